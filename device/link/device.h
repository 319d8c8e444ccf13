// The SP's own road: the connect mode's driver, looked up once when the road is made and used for
// its open, send, receive (with the last-response recovery) and close.
#pragma once
#include "link/driver.h"
#include "link/exchange.h"

namespace sp {

class SpRoad final : public Road {
public:
    SpRoad();
    s32 open() const override;
    void close() const override;
    s32 send(const u8* code, const u8* data, u32 len) const override;
    s32 recv(u8* buf, u32 size, u32 timeoutMs) const override;

private:
    const Driver& driver_;
};

}  // namespace sp
