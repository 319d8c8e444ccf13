// "tarvix ping": one framed exchange with the SP on port 3 (the node under $TARVIX_SYSROOT
// on hosts), shown in the debug log at level 2.
#include <cstdio>
#include <cstring>

#include "connection.h"
#include "line.h"
#include "link_ping.h"
#include "report.h"
#include "table.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace tool {

// Builds and sends one frame: 0x02, a two-byte big-endian length, cls, num, the data and an LRC.
// The length counts cls, num and data, so "ping" gives 00 06 in a frame of 10 bytes. The result is
// negative on failure, otherwise the size received into body, which the caller must make large
// enough since no capacity is passed.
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
    // Starts at 1 because the leading 0x02 is not part of the checksum.
    for (std::uint32_t i = 1; i < size + 5; ++i) lrc ^= frame[i];
    frame[size + 5] = lrc;
    return locked("the echo", [&] {
        int ret = sdkUartOpen(3, 115200);
        if (ret != 0) return ret;
        sdkDebugHexMsg("Send Data =", frame, static_cast<s32>(size + 6));
        ret = sdkUartSend(3, frame, size + 6);
        if (ret >= 0) ret = sdkAPRecvData(body, timeoutMs);
        // Reached after a failed send or receive too, so an opened port is closed before the
        // result is returned.
        sdkUartClose(3);
        return ret;
    });
}

namespace {
int ping(const Command& self, const Args& args) {
    if (!Line(self, args).positional(0, 0)) return kUsage;
    static std::uint8_t body[3088];
    const std::uint8_t hello[] = {'p', 'i', 'n', 'g'};
    const int ret = pingSp(0x7E, 0x01, hello, sizeof hello, body, 3500);
    if (ret < 0) return report("ping", ret);
    // body is static and starts zeroed, so an empty reply would otherwise pass as status 0.
    if (ret == 0) return report("ping", SDK_RECVERR);
    if (body[0] != 0) {
        complain("ping: the SP answered status %u (only the virtual SP echoes)", body[0]);
        return kRefused;
    }
    // The status byte is not part of the echo: 5 received bytes print as 4.
    std::printf("ping: %d bytes echoed\n", ret - 1);
    return kOk;
}
const bool registered =
    registerCommand({"ping", "", "one framed echo on the SP's UART port 3",
                     "Sends the echo command 7E 01 \"ping\" on UART port 3 at 115200 bit/s without initialising\n"
                     "and prints how many bytes came back. Only the virtual SP knows the echo command.\n",
                     ping});
}  // namespace

}  // namespace tool
