// Contact card reader (class 0x01): power, presence, resets and APDUs for the cards in the
// contact slots.
#include <cstdio>
#include <cstdlib>

#include "simcards/readers.h"
#include "spsim/sim.h"

namespace spsim {
namespace {

using simcards::ContactSlot;
using simcards::ContactSlots;

constexpr std::uint8_t kClass = 0x01;

// High byte first: 258 is appended as 01 02.
void put16(Bytes& b, std::size_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// The slot of the request's first byte, or nullptr with the failure status in body.
ContactSlot* slotOf(Sim& sim, const Command& c, Bytes& body, bool needCard = true) {
    if (c.data.empty()) {
        body = {simcards::kStBadRequest};
        return nullptr;
    }
    ContactSlot* s = sim.state<ContactSlots>().at(c.data[0]);
    if (s == nullptr) {
        body = {simcards::kStBadSlot};
        return nullptr;
    }
    // Power-off passes needCard as false, so it succeeds on an empty slot too; the other commands
    // need a card.
    if (needCard && !s->card) {
        body = {simcards::kStNoCard};
        return nullptr;
    }
    return s;
}

// Resetting also powers the slot, which the APDU command requires. The answer is the status, one
// length byte and the ATR.
void reset(Sim& sim, const Command& c, Bytes& body) {
    ContactSlot* s = slotOf(sim, c, body);
    if (s == nullptr) return;
    Bytes atr = s->card->reset();
    s->powered = true;
    body = {0x00, static_cast<std::uint8_t>(atr.size())};
    body.insert(body.end(), atr.begin(), atr.end());
}

// Cards the simulator program starts with, from TARVIX_SIM_CARDS (see simcards::insertCards).
void insertStartingCards(Sim& sim) {
    const char* list = std::getenv("TARVIX_SIM_CARDS");
    if (list == nullptr) return;
    std::string refused = simcards::insertCards(list, sim.state<ContactSlots>(), sim.state<simcards::RfField>());
    if (!refused.empty()) std::fprintf(stderr, "tarvix-spsim: cards not inserted: %s\n", refused.c_str());
}

void install(Sim& sim) {
    // Runs before the handlers are registered, so the starting cards are in place by the first
    // command.
    insertStartingCards(sim);
    sim.on(kClass, 0x01, reset);
    sim.on(kClass, 0x08, [](Sim& s, const Command& c, Bytes& body) {
        if (c.data.size() != 3) {
            body = {simcards::kStBadRequest};
            return;
        }
        // The options are recorded before the slot is checked, so they are kept even when the
        // reset then fails for a bad slot or a missing card.
        s.state<ContactSlots>().resetOptions.emplace_back(c.data[1], c.data[2]);
        reset(s, c, body);
    });
    sim.on(kClass, 0x02, [](Sim& s, const Command& c, Bytes& body) {
        ContactSlot* slot = slotOf(s, c, body, false);
        if (slot == nullptr) return;
        slot->powered = false;
        body = {0x00};
    });
    // Resets and powers the card as reset() does, but leaves the ATR out of the answer.
    sim.on(kClass, 0x03, [](Sim& s, const Command& c, Bytes& body) {
        ContactSlot* slot = slotOf(s, c, body);
        if (slot == nullptr) return;
        slot->card->reset();
        slot->powered = true;
        body = {0x00};
    });
    // slotOf() does the whole check: a bad slot or missing card has already set the body, so only
    // success is filled in here.
    sim.on(kClass, 0x05, [](Sim& s, const Command& c, Bytes& body) {
        if (slotOf(s, c, body) != nullptr) body = {0x00};
    });
    sim.on(kClass, 0x54, [](Sim& s, const Command& c, Bytes& body) {
        ContactSlot* slot = slotOf(s, c, body);
        if (slot == nullptr) return;
        if (!slot->powered) {
            body = {simcards::kStNotPowered};
            return;
        }
        // The request is slot, two length bytes, then the APDU: a length of 00 05 needs 8 bytes in
        // all. The size test comes first so that the subtraction cannot go below zero.
        if (c.data.size() < 3 || ((static_cast<std::size_t>(c.data[1]) << 8) | c.data[2]) != c.data.size() - 3) {
            body = {simcards::kStBadRequest};
            return;
        }
        Bytes rsp = slot->card->transmit(Bytes(c.data.begin() + 3, c.data.end()));
        // The forced status is taken after the card has run the APDU, so the card's state has
        // moved on and its response is still returned even when a failure is reported.
        auto& forced = s.state<ContactSlots>().forcedStatus;
        std::uint8_t status = 0x00;
        if (!forced.empty()) {
            status = forced.front();
            forced.pop_front();
        }
        // A silent card overrides the forced status, which is used up all the same. The answer
        // then still carries a zero length.
        if (rsp.empty()) status = simcards::kStCardMute;
        body = {status};
        put16(body, rsp.size());
        body.insert(body.end(), rsp.begin(), rsp.end());
    });
}

const bool registered = registerFamily("icc", install);

}  // namespace
}  // namespace spsim
