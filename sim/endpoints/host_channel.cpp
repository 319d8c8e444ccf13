// Host-channel endpoint: frames handed over by the library's send entry, bodies back
// through its receive entry (the host channel carries no framing on the way back).
#include "spsim/endpoints.h"
#include "tarvix/errors.h"

namespace spsim {
namespace {
HostChannel* gChannel = nullptr;
}

HostChannel::HostChannel(Sim& sim) : sim_(sim) { gChannel = this; }
HostChannel::~HostChannel() {
    if (gChannel == this) gChannel = nullptr;
}

std::int32_t HostChannel::send(const std::uint8_t* frame, std::uint32_t size) {
    if (gChannel == nullptr) return SDK_ERR;
    RequestParser parser;
    std::vector<Bytes> frames;
    parser.feed(frame, size, frames);
    for (const Bytes& f : frames) {
        Outgoing o = gChannel->sim_.respond(f);
        if (!o.answer || o.frame.size() < 4) continue;
        gChannel->answers_.emplace_back(o.frame.begin() + 3, o.frame.end() - 1);
    }
    return static_cast<std::int32_t>(size);
}

std::int32_t HostChannel::recv(std::uint8_t* body, std::uint32_t) {
    if (gChannel == nullptr || gChannel->answers_.empty()) return SDK_TIMEOUT;
    Bytes b = gChannel->answers_.front();
    gChannel->answers_.pop_front();
    std::copy(b.begin(), b.end(), body);
    return static_cast<std::int32_t>(b.size());
}

}  // namespace spsim
