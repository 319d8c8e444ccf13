// Fixture of the memory-card tests: virtual cards by profile name in the field (already found
// by a search) or a contact slot, and scripted SP answers for the bounds.
#pragma once
#include <cstring>

#include "cards_fixture.h"
#include "platform/platform.h"
#include "simcards/profiles.h"
#include "tarvix/link.h"

namespace cardtest {

inline constexpr u8 kCanary = 0xEE;

class MemoryCardLink : public CardLink {
protected:
    // A card of the named profile in the powered field, as a search would have left it.
    template <class C>
    std::shared_ptr<C> present(const std::string& profile) {
        auto card = std::dynamic_pointer_cast<C>(simcards::makeCard(profile));
        EXPECT_TRUE(card) << profile;
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        field().clear();
        if (card) field().insert(card);
        field().powered = true;
        field().active = true;
        return card;
    }
    template <class C>
    std::shared_ptr<C> insertProfile(const std::string& profile, u8 slot = 0) {
        auto card = std::dynamic_pointer_cast<C>(simcards::makeCard(profile));
        EXPECT_TRUE(card) << profile;
        std::lock_guard<std::recursive_mutex> g(sim.mutex());
        slots().insert(slot, card);
        return card;
    }
    // Command cls/num answers body from now on.
    void answer(u8 cls, u8 num, const std::string& bodyHex) {
        Bytes body = fromHex(bodyHex);
        sim.on(cls, num, [body](spsim::Sim&, const spsim::Command&, spsim::Bytes& out) { out = body; });
    }
    void answer(u8 cls, u8 num, Bytes body) {
        sim.on(cls, num, [body](spsim::Sim&, const spsim::Command&, spsim::Bytes& out) { out = body; });
    }
    std::string lastRequest() { return sim.requestCount() == 0 ? "<none>" : request(sim.requestCount() - 1); }
    // The test-clock milliseconds a call waits for an answer that never comes (it must time out).
    template <class F>
    u32 waitedFor(F call) {
        platform::testclock::enable(true);
        {
            std::lock_guard<std::recursive_mutex> g(sim.mutex());
            sim.faults().drop = 1;
        }
        const u32 start = sdkSysGetTimer();
        EXPECT_EQ(call(), SDK_TIMEOUT);
        return sdkSysGetTimer() - start;
    }
    // No log line shows any of the secrets.
    void expectNotLogged(const std::vector<std::string>& secrets) {
        bool stars = false;
        for (const auto& line : log.lines()) {
            for (const auto& s : secrets) EXPECT_EQ(line.find(s), std::string::npos) << line;
            if (line == "**") stars = true;
        }
        EXPECT_TRUE(stars) << "secret exchanges are dumped as their length and **";
    }
};

// A buffer of n bytes, then canaries.
struct Canaried {
    explicit Canaried(std::size_t n) : size(n), bytes(n + 16, kCanary) {}
    u8* data() { return bytes.data(); }
    bool tailIntact() const {
        for (std::size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kCanary) return false;
        return true;
    }
    std::string hex(std::size_t n) const { return toHex(bytes.data(), n); }
    std::size_t size;
    Bytes bytes;
};

inline std::string status(u8 s, std::size_t n, u8 fill = 0x5A) {
    Bytes b(n + 1, fill);
    b[0] = s;
    return toHex(b);
}

}  // namespace cardtest
