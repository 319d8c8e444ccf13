// The simulator's keypad and stripe head, fed through the library's raw device exchange.
#include "pad_sim.h"

#include <cstring>

#include "connection.h"
#include "tarvix/link.h"
#include "tarvix/system.h"

namespace tool {
namespace {
constexpr u8 kTestClass = 0x7E;
constexpr const char* kSimFirmware = "SPSIM";
constexpr u32 kPort = 3, kRate = 115200, kTimeoutMs = 1000;
}  // namespace

// Compares only the beginning of the version text, so anything may follow the prefix. A failed
// call, including a lock that did not come, counts as not being the simulator.
bool onSimulator() {
    u8 ver[64] = {};
    s32 ret = locked("sdkSysFirmwareVer", [&] { return sdkSysFirmwareVer(ver); });
    return ret >= 0 && std::strncmp(reinterpret_cast<char*>(ver), kSimFirmware, std::strlen(kSimFirmware)) == 0;
}

// Opening, sending, receiving and closing run under one lock, so another process that takes the
// lock cannot cut in. The data goes with its length, so the zero bytes between tracks are kept.
void simFeed(u8 num, const std::string& data) {
    locked("the simulator", [&] {
        const u8 code[2] = {kTestClass, num};
        s32 ret = sdkDeviceOpen(kPort, kRate);
        if (ret == 0)
            ret = sdkDeviceSendData(code, reinterpret_cast<const u8*>(data.data()), static_cast<u32>(data.size()));
        u8 body[3088];
        if (ret >= 0) ret = sdkDeviceRecvData(body, kTimeoutMs);
        sdkDeviceClose(kPort);
        return ret;
    });
}

}  // namespace tool
