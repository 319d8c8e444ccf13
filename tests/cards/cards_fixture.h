// Fixture of the card-reader tests: the library on a pty against the virtual SP, with
// helpers to put virtual cards into its contact slots and field.
#pragma once
#include "link/link_fixture.h"
#include "simcards/readers.h"

namespace cardtest {

using simcards::Bytes;
using testsupport::fromHex;
using testsupport::toHex;

class CardLink : public linktest::UartLink {
protected:
    simcards::ContactSlots& slots() { return sim.state<simcards::ContactSlots>(); }
    simcards::RfField& field() { return sim.state<simcards::RfField>(); }

    template <class C>
    std::shared_ptr<C> insert(std::uint8_t slot = simcards::ContactSlots::kCustomer) {
        auto card = std::make_shared<C>();
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        slots().insert(slot, card);
        return card;
    }
    template <class C>
    std::shared_ptr<C> bring() {
        auto card = std::make_shared<C>();
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        field().insert(card);
        field().powered = true;
        return card;
    }
    // The command data of the i-th request (code included), as hex.
    std::string request(std::size_t i) {
        auto reqs = sim.requests();
        if (i >= reqs.size()) return "<none>";
        const Bytes& f = reqs[i];
        return toHex(f.data() + 3, f.size() - 4);
    }
};

// n bytes counting from 0, then SW 90 00.
inline Bytes counted(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
    return simcards::withSw(b, simcards::kSwOk);
}

}  // namespace cardtest
