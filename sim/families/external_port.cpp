// The external port (0C 34 set, 0C 35 package/query, 0C 36 poll) and the Bluetooth printer
// pass-through (60 13): a buffer with scripted free space and what the far device sends back.
#include <algorithm>
#include <deque>

#include "spsim/families.h"

namespace spsim {
namespace {

constexpr std::uint8_t kLink = 0x0C;
constexpr std::uint8_t kPrinter = 0x60;

// Each call uses up one scripted room value, so it must run once per answer. A room of 0x0400
// gives the body 00 04 00.
void answerRoom(StreamSink& s, Bytes& body) {
    std::uint16_t room = s.nextRoom();
    body = {0x00, static_cast<std::uint8_t>(room >> 8), static_cast<std::uint8_t>(room)};
}

void package(StreamSink& s, const Command& c, Bytes& body) {
    if (c.data.size() < 2) {
        body = {0x01};
        return;
    }
    std::size_t n = (static_cast<std::size_t>(c.data[0]) << 8) | c.data[1];
    // A zero length is a free-space query. It is tested before the length match, so bytes after
    // the prefix are ignored and nothing is stored.
    if (n == 0) {
        ++s.queries;
        answerRoom(s, body);
        return;
    }
    if (n != c.data.size() - 2) {
        body = {0x02};
        return;
    }
    // The package is stored whatever the free space; the room is only reported back, not enforced.
    s.packages.emplace_back(c.data.begin() + 2, c.data.end());
    answerRoom(s, body);
}

void install(Sim& sim) {
    sim.on(kLink, 0x34, [](Sim& s, const Command& c, Bytes& body) {
        auto& port = s.state<ExternalPort>();
        // Only the value 1 enables the port; any other value or an empty request disables it, and
        // the answer is still success.
        port.enabled = c.data.size() >= 1 && c.data[0] == 1;
        port.port = c.data.size() >= 2 ? c.data[1] : 0;
        body = {0x00};
    });
    sim.on(kLink, 0x35, [](Sim& s, const Command& c, Bytes& body) { package(s.state<ExternalPort>().sink, c, body); });
    sim.on(kLink, 0x36, [](Sim& s, const Command&, Bytes& body) {
        auto& port = s.state<ExternalPort>();
        // With no poll scripted the chunk stays empty and the answer is 00 00 00: success with
        // zero length.
        Bytes chunk;
        if (!port.polls.empty()) {
            chunk = port.polls.front();
            port.polls.pop_front();
        }
        ++port.pollCount;
        body = {0x00, static_cast<std::uint8_t>(chunk.size() >> 8), static_cast<std::uint8_t>(chunk.size())};
        body.insert(body.end(), chunk.begin(), chunk.end());
    });
    sim.on(kPrinter, 0x13,
           [](Sim& s, const Command& c, Bytes& body) { package(s.state<BluePrinter>().sink, c, body); });
}

const bool registered = registerFamily("external-port", install);

}  // namespace

// Scripted values are used in order, one per call; once they run out, the fixed room applies.
std::uint16_t StreamSink::nextRoom() {
    if (script.empty()) return room;
    std::uint16_t r = script.front();
    script.pop_front();
    return r;
}

}  // namespace spsim
