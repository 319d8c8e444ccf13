// The programmable card, the processor card and the hex helpers.
#include "simcards/card.h"

#include <algorithm>
#include <cctype>

namespace simcards {

// Simulates cards that answer APDUs from canned data. ScriptedCard::transmit records the command,
// then tries the queued one-shot replies, the prefix rules, builtIn and at last the fallback, so a
// test can override built-in behaviour with a rule or a queued reply. ProcessorCard's builtIn
// handles selection by name and challenges, keeping the selected name until the next reset. The
// hex and status word helpers build the byte strings these answers are made of.
Bytes withSw(Bytes data, std::uint16_t s) {
    data.push_back(static_cast<std::uint8_t>(s >> 8));
    data.push_back(static_cast<std::uint8_t>(s));
    return data;
}

Bytes sw(std::uint16_t s) { return withSw({}, s); }

// Characters that are not hex digits are skipped even between two halves of a byte, so "1 2" gives
// 12. An odd last digit is dropped: "04 A" gives 04.
Bytes hex(const std::string& text) {
    Bytes out;
    int nibble = -1;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<std::uint8_t>((nibble << 4) | v));
            nibble = -1;
        }
    }
    return out;
}

ScriptedCard& ScriptedCard::on(const Bytes& prefix, Bytes response) {
    return on(prefix, [response](const Bytes&) { return response; });
}

ScriptedCard& ScriptedCard::on(const Bytes& prefix, Reply reply) {
    // The first matching rule wins, so add a longer prefix before a shorter one that covers it.
    rules_.emplace_back(prefix, std::move(reply));
    return *this;
}

ScriptedCard& ScriptedCard::then(Bytes response) {
    queue_.push_back(std::move(response));
    return *this;
}

Bytes ScriptedCard::reset() {
    ++resets;
    return atr;
}

bool ScriptedCard::builtIn(const Bytes&, Bytes&) { return false; }

Bytes ScriptedCard::transmit(const Bytes& apdu) {
    received.push_back(apdu);
    if (!queue_.empty()) {
        Bytes r = queue_.front();
        queue_.pop_front();
        return r;
    }
    for (const auto& rule : rules_) {
        // The size test keeps std::equal inside a short APDU; an empty prefix matches any command.
        if (apdu.size() >= rule.first.size() && std::equal(rule.first.begin(), rule.first.end(), apdu.begin()))
            return rule.second(apdu);
    }
    Bytes out;
    if (builtIn(apdu, out)) return out;
    return fallback;
}

ProcessorCard::ProcessorCard() {
    identity.type = 0x0A;
    identity.uid = hex("04 A2 5B 1A 7C 3D 80");
    identity.info = hex("44 00 20");  // ATQA and SAK
    identity.cardType = 0x0044;
    identity.sak = 0x20;
    // A copy taken now: changing atr later does not alter what reset() returns, which is ats.
    atr = ats;
}

ProcessorCard& ProcessorCard::application(const Bytes& name, Bytes fci) {
    apps_[name] = std::move(fci);
    return *this;
}

Bytes ProcessorCard::reset() {
    ++resets;
    // Only the selection is dropped; the applications and the challenge sequence carry on.
    selected.clear();
    return ats;
}

bool ProcessorCard::builtIn(const Bytes& apdu, Bytes& out) {
    constexpr std::uint8_t kSelect = 0xA4;
    constexpr std::uint8_t kChallenge = 0x84;
    if (apdu.size() < 4) {
        out = sw(kSwWrongLength);
        return true;
    }
    if (apdu[0] != 0x00 && apdu[0] != 0x80) {
        out = sw(kSwNoClass);
        return true;
    }
    if (apdu[1] == kSelect && apdu[2] == 0x04) {
        std::size_t lc = apdu.size() > 4 ? apdu[4] : 0;
        // Ensures the name lies inside the APDU before it is cut out. With lc 7 at least 12 bytes
        // are needed, and a bare 4-byte header is refused too.
        if (apdu.size() < 5 + lc) {
            out = sw(kSwWrongLength);
            return true;
        }
        Bytes name(apdu.begin() + 5, apdu.begin() + 5 + static_cast<long>(lc));
        auto it = apps_.find(name);
        // A failed selection leaves the earlier one in place.
        if (it == apps_.end()) {
            out = sw(kSwNotFound);
        } else {
            selected = name;
            out = withSw(it->second, kSwOk);
        }
        return true;
    }
    if (apdu[1] == kChallenge) {
        // A missing or zero length byte asks for 8 bytes.
        std::size_t le = apdu.size() > 4 && apdu[4] != 0 ? apdu[4] : 8;
        Bytes r;
        for (std::size_t i = 0; i < le; ++i) {
            // Each value follows from the one before, so the same starting value gives the same
            // challenges.
            challenge_ = challenge_ * 1103515245u + 12345u;
            r.push_back(static_cast<std::uint8_t>(challenge_ >> 16));
        }
        out = withSw(r, kSwOk);
        return true;
    }
    // Lets transmit go on to the fallback.
    return false;
}

}  // namespace simcards
