// "tarvix ping": one framed exchange with the SP on port 3 (the node under $TARVIX_SYSROOT
// on hosts), shown in the debug log at level 2.
#include <cstdio>
#include <cstring>

#include "command.h"
#include "link_ping.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace tool {

int pingSp(std::uint8_t cls, std::uint8_t num, const std::uint8_t* data, std::uint32_t size, std::uint8_t* body,
           std::uint32_t timeoutMs) {
    constexpr std::uint32_t kMaxData = 64;
    if (size > kMaxData) return SDK_PARAMERR;
    std::uint8_t frame[kMaxData + 6];
    std::uint32_t len = size + 2;
    frame[0] = 0x02;
    frame[1] = static_cast<std::uint8_t>(len >> 8);
    frame[2] = static_cast<std::uint8_t>(len);
    frame[3] = cls;
    frame[4] = num;
    if (size > 0) std::memcpy(frame + 5, data, size);
    std::uint8_t lrc = 0;
    for (std::uint32_t i = 1; i < size + 5; ++i) lrc ^= frame[i];
    frame[size + 5] = lrc;
    int ret = sdkUartOpen(3, 115200);
    if (ret != 0) return ret;
    sdkDebugHexMsg("Send Data =", frame, static_cast<s32>(size + 6));
    ret = sdkUartSend(3, frame, size + 6);
    if (ret >= 0) ret = sdkAPRecvData(body, timeoutMs);
    sdkUartClose(3);
    return ret;
}

namespace {
int ping(const Args&) {
    static std::uint8_t body[3088];
    const std::uint8_t hello[] = {'p', 'i', 'n', 'g'};
    int ret = pingSp(0x7E, 0x01, hello, sizeof hello, body, 3500);
    std::printf("ping: %d\n", ret);
    return ret > 0 && body[0] == 0 ? 0 : 1;
}
const bool registered = registerCommand({"ping", "one framed exchange with the SP on port 3", ping});
}  // namespace

}  // namespace tool
