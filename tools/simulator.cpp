// The simulator-only card commands, sent as one exchange through the library's device exchange.
#include "simulator.h"

#include "connection.h"
#include "report.h"
#include "tarvix/link.h"

namespace tool {
namespace {
constexpr u8 kTestClass = 0x7E;
constexpr u8 kPlaceCard = 0x20;       // the simulator's test class: 10..12 are the PIN pad's
constexpr u8 kUnknownCommand = 0xFE;  // what the SP answers to a class it does not have
constexpr u32 kPort = 3;
constexpr u32 kRate = 115200;
constexpr u32 kTimeoutMs = 3500;
}  // namespace

int simPlaceCard(const char* what, u8 where, const std::string& kind) {
    if (int e = connect(); e != kOk) return e;
    std::string data(1, static_cast<char>(where));
    data += kind;
    static u8 body[3088];
    const s32 n = locked("the card command", [&] {
        s32 r = sdkDeviceOpen(kPort, kRate);
        const u8 cmd[2] = {kTestClass, kPlaceCard};
        if (r == 0) r = sdkDeviceSendData(cmd, reinterpret_cast<const u8*>(data.data()), static_cast<u32>(data.size()));
        if (r >= 0) r = sdkDeviceRecvData(body, kTimeoutMs);
        sdkDeviceClose(kPort);
        return r;
    });
    if (n < 0) return report(what, n);
    if (n == 0) return report(what, SDK_RECVERR);
    if (body[0] == kUnknownCommand) {
        complain("%s: only the virtual SP (tarvix-spsim) has this command", what);
        return kRefused;
    }
    if (body[0] != 0) {
        // The simulator says why in text after the status byte.
        complain("%s: %.*s", what, static_cast<int>(n - 1), reinterpret_cast<const char*>(body + 1));
        return kRefused;
    }
    return kOk;
}

}  // namespace tool
