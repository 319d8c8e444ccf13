// The exchange every command operation is written on: one road opened, one frame sent, one body
// received, the road closed on every path, whatever road the exchange takes.
#include "link/exchange.h"

#include "common/util/reentrant.h"
#include "link/bus/usb_host.h"
#include "link/device.h"
#include "link/dump.h"
#include "link/frame.h"

namespace sp {
namespace {
common::ReentrantLock gLink;
}  // namespace

LinkHold::LinkHold() { gLink.lock(); }
LinkHold::~LinkHold() { gLink.unlock(); }

// Closes the road on every path, whatever its open gave.
class RoadSession {
public:
    explicit RoadSession(const Road& road) : road_(road), open_(road.open()) {}
    ~RoadSession() { road_.close(); }
    RoadSession(const RoadSession&) = delete;
    RoadSession& operator=(const RoadSession&) = delete;
    s32 openResult() const { return open_; }

private:
    // Held by reference, so the road must outlive the session.
    const Road& road_;
    s32 open_;
};

void wipeLinkBuffers() {
    wipeSendFrames();
    usb::wipeStaging();
}

// A secret exchange leaves nothing in the link's buffers once it has ended, road closed.
class WipeAfter {
public:
    explicit WipeAfter(bool secret) : secret_(secret) {}
    ~WipeAfter() {
        if (secret_) wipeLinkBuffers();
    }
    WipeAfter(const WipeAfter&) = delete;
    WipeAfter& operator=(const WipeAfter&) = delete;

private:
    bool secret_;
};

s32 exchangeOn(const Road& road, Cmd c, const Request& r, u32 timeoutMs, Response& rsp) {
    rsp.setLength(0);
    if (!r.ok()) return SDK_PARAMERR;
    LinkHold oneAtATime;
    WipeAfter wipe(r.isSecret());
    if (r.isSecret()) rsp.markSecret();
    SecretScope secret(r.isSecret());
    RoadSession session(road);
    if (session.openResult() != 0) return session.openResult();
    const u8 code[2] = {c.cls, c.num};
    s32 ret = road.send(code, r.data(), static_cast<u32>(r.size()));
    if (ret < 0) return ret;
    ret = road.recv(rsp.raw(), static_cast<u32>(rsp.capacity()), timeoutMs);
    if (ret < 0) return ret;
    if (ret == 0 || static_cast<std::size_t>(ret) > rsp.capacity()) return SDK_RECVERR;
    rsp.setLength(static_cast<std::size_t>(ret));
    return ret;
}

s32 exchange(Cmd c, const Request& r, u32 timeoutMs, Response& rsp) {
    const SpRoad road{};
    return exchangeOn(road, c, r, timeoutMs, rsp);
}

s32 call(Cmd c, const Request& r, u32 timeoutMs, StatusMap map) {
    Response rsp;
    s32 n = exchange(c, r, timeoutMs, rsp);
    // A result that is not negative is at least 1, so status() reads a received byte and not its
    // default of 0.
    return n < 0 ? n : map(rsp.status());
}

}  // namespace sp
