// The T variants' road: one frame through the SP's external port to the reader behind it.
#include "cards/commands.h"
#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace cards {
namespace {
constexpr u8 kEnable = 1;
constexpr u8 kDisable = 0;
constexpr u8 kPort = 0;

// Restores the normal route when the command ends, whatever happened.
class PortRoute {
public:
    PortRoute() : enabled_(sdkSetExternalPort(kEnable, kPort)) {
        sdkDebug("sdkSetExternalPort(1,0) = %d\n", static_cast<int>(enabled_));
    }
    ~PortRoute() { sdkSetExternalPort(kDisable, kPort); }
    PortRoute(const PortRoute&) = delete;
    PortRoute& operator=(const PortRoute&) = delete;
    s32 result() const { return enabled_; }

private:
    s32 enabled_;
};
}  // namespace

s32 tunnel(sp::Cmd c, const sp::Request& r, sp::Response& rsp) {
    rsp.setLength(0);
    if (!r.ok()) return SDK_PARAMERR;
    PortRoute route;
    if (route.result() != 0) return route.result();
    const u8 code[2] = {c.cls, c.num};
    s32 ret = sdkAPSendDataT(code, r.data(), static_cast<u32>(r.size()));
    if (ret < 0) return ret;
    u32 len = 0;
    ret = sdkExternalPortRcvT(&len, rsp.raw());
    if (ret < 0) return ret;
    if (len == 0 || len > rsp.capacity()) return SDK_RECVERR;
    rsp.setLength(len);
    return 0;
}

}  // namespace cards
