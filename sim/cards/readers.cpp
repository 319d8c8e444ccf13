// Contact slots and the contactless field of the virtual SP.
#include "simcards/readers.h"

namespace simcards {

// Places cards in numbered contact slots or in a shared contactless field, and tells a card when
// it is taken out. insertCards() reads a text list and sends each new card to one of the two.
// Replacing or removing a card leaves its slot unpowered, and a slot number out of range is
// ignored.
void ContactSlots::insert(std::uint8_t slot, std::shared_ptr<Card> card) {
    if (ContactSlot* s = at(slot)) {
        if (s->card) s->card->removed();
        s->card = std::move(card);
        s->powered = false;
    }
}

void ContactSlots::remove(std::uint8_t slot) { insert(slot, nullptr); }

// Returns nullptr for a number out of range; callers must test it.
ContactSlot* ContactSlots::at(std::uint8_t slot) { return slot < kSlots ? &slots_[slot] : nullptr; }

void RfField::insert(std::shared_ptr<Card> card) { cards_.push_back(std::move(card)); }

// Each card hears removed() while the field still holds it, before the references are dropped.
void RfField::clear() {
    for (auto& c : cards_) c->removed();
    cards_.clear();
    active = false;
}

// Takes a list such as "slot0=a,field=b" and returns the entries it could not place, joined by
// commas; an empty result means all were placed. A later entry for the same slot replaces the
// earlier card.
std::string insertCards(const std::string& list, ContactSlots& slots, RfField& field) {
    std::string refused;
    std::size_t pos = 0;
    while (pos <= list.size()) {
        std::size_t end = list.find(',', pos);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(pos, end - pos);
        pos = end + 1;
        if (entry.empty()) continue;
        std::size_t eq = entry.find('=');
        std::string where = entry.substr(0, eq);
        auto card = eq == std::string::npos ? nullptr : makeCard(entry.substr(eq + 1));
        // Exactly one digit may follow "slot", so "slot10" is refused. The lower bound is tested
        // before the subtraction is cast to unsigned.
        bool slot = where.size() == 5 && where.compare(0, 4, "slot") == 0 && where[4] >= '0' &&
                    static_cast<std::size_t>(where[4] - '0') < ContactSlots::kSlots;
        if (card && slot) {
            slots.insert(static_cast<std::uint8_t>(where[4] - '0'), card);
        } else if (card && where == "field") {
            field.insert(card);
        } else {
            refused += (refused.empty() ? "" : ",") + entry;
        }
    }
    return refused;
}

// With no card or several in the field there is no single answer, hence nullptr. The field keeps
// ownership.
Card* RfField::single() const { return cards_.size() == 1 ? cards_.front().get() : nullptr; }

}  // namespace simcards
