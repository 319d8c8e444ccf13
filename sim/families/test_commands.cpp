// Command set for tests, the demo and the tool (class 0x7E): echo, chosen status, fill, raw body,
// and cards put in or taken out while the simulator runs. No real SP has this class.
#include "simcards/readers.h"
#include "spsim/fault_rate.h"
#include "spsim/sim.h"

namespace spsim {
namespace {

// Status and a text after it, for the tool to print.
void refuse(Bytes& body, const std::string& why) {
    body = {simcards::kStBadRequest};
    body.insert(body.end(), why.begin(), why.end());
}

// data[0]: contact slot, or kTestField; the rest: the card kind, empty to take the card out.
void placeCard(Sim& s, const Command& c, Bytes& body) {
    if (c.data.empty()) return refuse(body, "no slot given");
    const std::string kind(c.data.begin() + 1, c.data.end());
    std::shared_ptr<simcards::Card> card = kind.empty() ? nullptr : simcards::makeCard(kind);
    if (!kind.empty() && !card)
        return refuse(body, "unknown card kind '" + kind + "' (kinds: " + simcards::cardKindNames() + ")");
    if (c.data[0] == kTestField) {
        auto& field = s.state<simcards::RfField>();
        field.clear();
        if (card) field.insert(card);
        body = {0x00};
        return;
    }
    auto& slots = s.state<simcards::ContactSlots>();
    if (slots.at(c.data[0]) == nullptr) {
        return refuse(body, "no slot " + std::to_string(c.data[0]) + " (slots 0 to " +
                                std::to_string(simcards::ContactSlots::kSlots - 1) + ")");
    }
    if (!card && !slots.at(c.data[0])->card) return refuse(body, "no card in slot " + std::to_string(c.data[0]));
    slots.insert(c.data[0], card);
    body = {0x00};
}

void install(Sim& sim) {
    sim.on(kTestClass, kTestEcho, [](Sim&, const Command& c, Bytes& body) {
        body = {0x00};
        body.insert(body.end(), c.data.begin(), c.data.end());
    });
    sim.on(kTestClass, kTestStatus,
           [](Sim&, const Command& c, Bytes& body) { body = c.data.empty() ? Bytes{0x00} : c.data; });
    sim.on(kTestClass, kTestFill, [](Sim&, const Command& c, Bytes& body) {
        std::size_t n = c.data.size() >= 2 ? (static_cast<std::size_t>(c.data[0]) << 8) | c.data[1] : 0;
        body = {0x00};
        for (std::size_t i = 0; i < n; ++i) body.push_back(static_cast<std::uint8_t>(i));
    });
    sim.on(kTestClass, kTestRaw, [](Sim&, const Command& c, Bytes& body) { body = c.data; });
    sim.on(kTestClass, kTestPlaceCard, placeCard);
    // data[0] 0: hold the drawn faults back, 1: let them go on.
    sim.on(kTestClass, kTestFaults, [](Sim& s, const Command& c, Bytes& body) {
        if (c.data.size() != 1 || c.data[0] > 1) return refuse(body, "faults take one byte, 0 or 1");
        s.faultRate().pause(c.data[0] == 0);
        body = {0x00};
    });
}

const bool registered = registerFamily("test", install);

}  // namespace
}  // namespace spsim
