// The external-port tunnel: the exchange's own steps on the port's road.
#include "link/port/tunnel.h"

#include "tarvix/debug.h"
#include "tarvix/link.h"

namespace sp {
namespace {
// Supplies exchangeOn with two roads through the external port, alike in sender and receiver but
// not in routing. kPortRoad leaves the route alone and suits several exchanges under one
// PortRoute; kTunnelRoad switches the port on and off around its own exchange.
constexpr u8 kEnable = 1;
constexpr u8 kDisable = 0;
constexpr u8 kPort = 0;

s32 portRecv(u8* buf, u32, u32) {
    u32 len = 0;
    return sdkExternalPortRcvT(&len, buf);
}

s32 route() {
    s32 ret = sdkSetExternalPort(kEnable, kPort);
    sdkDebug("sdkSetExternalPort(1,0) = %d\n", static_cast<int>(ret));
    return ret;
}
void routeBack() { sdkSetExternalPort(kDisable, kPort); }

// Through a port already routed (a PortRoute held across several exchanges).
class PortRoad : public Road {
public:
    s32 open() const override { return 0; }
    void close() const override {}
    s32 send(const u8* code, const u8* data, u32 len) const override { return sdkAPSendDataT(code, data, len); }
    s32 recv(u8* buf, u32 size, u32 timeoutMs) const override { return portRecv(buf, size, timeoutMs); }
};

// Routed for this one exchange and routed back after it.
class TunnelRoad final : public PortRoad {
public:
    s32 open() const override { return route(); }
    void close() const override { routeBack(); }
};

const PortRoad kPortRoad{};
const TunnelRoad kTunnelRoad{};
}  // namespace

PortRoute::PortRoute() : enabled_(route()) {}
PortRoute::~PortRoute() { routeBack(); }

s32 portExchange(Cmd c, const Request& r, u32 timeoutMs, Response& rsp) {
    return exchangeOn(kPortRoad, c, r, timeoutMs, rsp);
}

s32 tunnel(Cmd c, const Request& r, u32 timeoutMs, Response& rsp) {
    return exchangeOn(kTunnelRoad, c, r, timeoutMs, rsp);
}

}  // namespace sp
