// The SP's card readers as the simulator keeps them: a set of contact slots (slot 0 the
// customer slot) and one contactless field, each holding virtual cards.
#pragma once
#include <array>
#include <deque>

#include "simcards/card.h"

namespace simcards {

// Status bytes the virtual SP answers for card-reader failures (its own numbering).
inline constexpr std::uint8_t kStNoCard = 0x01;
inline constexpr std::uint8_t kStNotPowered = 0x02;
inline constexpr std::uint8_t kStCardMute = 0x03;
inline constexpr std::uint8_t kStBadSlot = 0x04;
inline constexpr std::uint8_t kStFieldOff = 0x05;
inline constexpr std::uint8_t kStCollision = 0x06;
inline constexpr std::uint8_t kStCardPresent = 0x07;
inline constexpr std::uint8_t kStNotIdCard = 0x08;
inline constexpr std::uint8_t kStBadRequest = 0x09;
inline constexpr std::uint8_t kStWrongKind = 0x0B;  // the card in place does not take the command

struct ContactSlot {
    std::shared_ptr<Card> card;
    bool powered = false;
};

class ContactSlots {
public:
    static constexpr std::size_t kSlots = 4;
    static constexpr std::uint8_t kCustomer = 0;

    void insert(std::uint8_t slot, std::shared_ptr<Card> card);
    void remove(std::uint8_t slot);
    // nullptr for a slot number the reader does not have.
    ContactSlot* at(std::uint8_t slot);

    // Status bytes for the next APDU answers; the card's response is still sent with them.
    std::deque<std::uint8_t> forcedStatus;
    // Status bytes for the next resets, answered without an ATR (a card that does not answer).
    std::deque<std::uint8_t> resetStatus;
    // Option bytes of every extended reset, in order.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> resetOptions;

private:
    std::array<ContactSlot, kSlots> slots_;
};

class RfField {
public:
    void insert(std::shared_ptr<Card> card);
    // Takes every card out of the field.
    void clear();
    // The one card a search finds; nullptr when the field is empty or holds several.
    Card* single() const;
    std::size_t count() const { return cards_.size(); }

    bool powered = false;
    bool active = false;      // a card was found and not yet removed
    bool keepOnMove = false;  // move card answers "still present" instead of taking the card
    std::uint16_t felicaTime = 0;
    Bytes emulation;  // last card-emulation data
    bool idPowered = false;
    // Search modes, in order.
    std::vector<std::uint8_t> searches;

private:
    std::vector<std::shared_ptr<Card>> cards_;
};

// A search activates the card anew: it starts a fresh session (card level, no authentication),
// as a card does after its reselection. Kept by the families of the memory cards.
struct Activation {
    std::size_t searches = 0;
    // True once for each search since the last call.
    bool renewed(std::size_t searchCount) {
        bool fresh = searchCount != searches;
        searches = searchCount;
        return fresh;
    }
};

// The active card of a powered field as kind C, starting its fresh session after a search; or
// nullptr with the failure status in body.
template <class C>
C* activeCardAs(RfField& f, Activation& activation, Bytes& body) {
    if (!f.powered || f.count() == 0 || !f.active) {
        body = {f.powered ? kStNoCard : kStFieldOff};
        return nullptr;
    }
    Card* c = f.single();
    C* typed = dynamic_cast<C*>(c);
    if (typed == nullptr) {
        body = {c == nullptr ? kStCollision : kStWrongKind};
        return nullptr;
    }
    if (activation.renewed(f.searches.size())) c->removed();
    return typed;
}

// Puts cards in from a list such as "slot0=emv,slot1=thaiid,field=emv" (kinds of makeCard).
// Returns the entries it could not use, empty when all went in.
std::string insertCards(const std::string& list, ContactSlots& slots, RfField& field);

}  // namespace simcards
