// The tunnel through the SP's external port to a device behind it (a far card reader, a far boot
// loader): the same exchange as sp::exchange, on the port's frame sender and receive path.
#pragma once
#include "link/exchange.h"

namespace sp {

// Routes the link to the external port (enable 1, port 0) for the life of the object and routes it
// back on every path; a refused routing is result() and is returned after the restore.
class PortRoute {
public:
    PortRoute();
    ~PortRoute();
    PortRoute(const PortRoute&) = delete;
    PortRoute& operator=(const PortRoute&) = delete;
    s32 result() const { return enabled_; }

private:
    s32 enabled_;
};

// One exchange with the device behind the port, the route already set (several exchanges under one
// PortRoute). The port's receive path keeps its own poll budget, so timeoutMs is not used; it is
// there so that either road fits where an exchange is passed. Result as sp::exchange.
s32 portExchange(Cmd c, const Request& r, u32 timeoutMs, Response& rsp);

// Route, one exchange, route back.
s32 tunnel(Cmd c, const Request& r, u32 timeoutMs, Response& rsp);

}  // namespace sp
