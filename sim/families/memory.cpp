// Memory cards (class 0x01): the commands of the synchronous cards in the contact slots. The
// initialisation of each kind powers its card; the rest go to a powered card of that kind.
#include "simcards/memcards.h"
#include "simcards/readers.h"
#include "spsim/sim.h"

namespace spsim {
namespace {

using simcards::CardStatus;
using simcards::MemoryCard;

constexpr std::uint8_t kIcc = 0x01;
// Each kind's commands: its initialisation and how many follow it.
constexpr std::pair<std::uint8_t, std::uint8_t> kRanges[] = {{0x20, 8}, {0x30, 8}, {0x3A, 3}, {0x60, 10},
                                                             {0x70, 9}, {0x80, 7}, {0x90, 9}};

void memoryCommand(Sim& sim, const Command& c, Bytes& body, bool init) {
    if (c.data.empty()) {
        body = {simcards::kStBadRequest};
        return;
    }
    simcards::ContactSlot* slot = sim.state<simcards::ContactSlots>().at(c.data[0]);
    if (slot == nullptr || !slot->card) {
        body = {slot == nullptr ? simcards::kStBadSlot : simcards::kStNoCard};
        return;
    }
    auto* card = dynamic_cast<MemoryCard*>(slot->card.get());
    if (card == nullptr) {
        body = {simcards::kStWrongKind};
        return;
    }
    if (init) {
        card->reset();
        slot->powered = true;
    } else if (!slot->powered) {
        body = {simcards::kStNotPowered};
        return;
    }
    CardStatus st = CardStatus::kOk;
    Bytes out;
    if (!card->command(c.num, Bytes(c.data.begin() + 1, c.data.end()), st, out)) {
        body = {simcards::kStWrongKind};
        return;
    }
    body = {simcards::spStatus(st)};
    if (st == CardStatus::kOk) body.insert(body.end(), out.begin(), out.end());
}

void install(Sim& sim) {
    for (auto [first, count] : kRanges) {
        for (std::uint8_t n = first; n < first + count; ++n) {
            const bool init = n == first;
            sim.on(kIcc, n, [init](Sim& s, const Command& c, Bytes& body) { memoryCommand(s, c, body, init); });
        }
    }
}

const bool registered = registerFamily("memory", install);

}  // namespace
}  // namespace spsim
