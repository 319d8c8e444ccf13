// Contact slots and the contactless field of the virtual SP.
#include "simcards/readers.h"

namespace simcards {

void ContactSlots::insert(std::uint8_t slot, std::shared_ptr<Card> card) {
    if (ContactSlot* s = at(slot)) {
        if (s->card) s->card->removed();
        s->card = std::move(card);
        s->powered = false;
    }
}

void ContactSlots::remove(std::uint8_t slot) { insert(slot, nullptr); }

ContactSlot* ContactSlots::at(std::uint8_t slot) { return slot < kSlots ? &slots_[slot] : nullptr; }

void RfField::insert(std::shared_ptr<Card> card) { cards_.push_back(std::move(card)); }

void RfField::clear() {
    for (auto& c : cards_) c->removed();
    cards_.clear();
    active = false;
}

Card* RfField::single() const { return cards_.size() == 1 ? cards_.front().get() : nullptr; }

}  // namespace simcards
