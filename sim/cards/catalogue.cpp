// Ready-made cards by name, for the simulator program, the tool and the demo.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "simcards/card.h"
#include "simcards/emv_card.h"
#include "simcards/profiles.h"

namespace simcards {
namespace {
// The CA keys of the signed cards alive, newest first, in $TARVIX_SYSROOT/emv-capk for the
// terminal to load. A terminal holds one key per RID and index, so a card's key takes the place of
// an older card's under the same pair; the keys of the other cards stay.
struct KeyLine {
    std::weak_ptr<Card> card;
    Bytes ridIndex;
    std::string text;
};

std::shared_ptr<Card> leaveCaKey(std::shared_ptr<Card> card, const KeyChain& chain) {
    const char* root = std::getenv("TARVIX_SYSROOT");
    if (root == nullptr) return card;
    static std::mutex m;
    static std::vector<KeyLine> lines;
    std::lock_guard<std::mutex> lock(m);
    Bytes ridIndex = chain.rid;
    ridIndex.push_back(chain.index);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const KeyLine& l) { return l.card.expired() || l.ridIndex == ridIndex; }),
                lines.end());
    lines.insert(lines.begin(), KeyLine{card, ridIndex, capkLine(chain)});
    std::ofstream out(std::string(root) + "/emv-capk");
    for (const KeyLine& l : lines) out << l.text << "\n";
    return card;
}
}  // namespace

std::shared_ptr<Card> makeCard(const std::string& kind) {
    if (kind == "emv") {
        auto c = std::make_shared<ProcessorCard>();
        c->atr = hex("3B 6E 00 00 80 31 80 66 B0 84 12 01 6E 01 83 00 90 00");
        c->application(hex("32 50 41 59 2E 53 59 53 2E 44 44 46 30 31"),
                       hex("6F 23 84 0E 32 50 41 59 2E 53 59 53 2E 44 44 46 30 31 A5 11 BF 0C 0E 61 0C 4F 07 A0 00 "
                           "00 00 03 10 10 87 01 01"));
        c->application(hex("31 50 41 59 2E 53 59 53 2E 44 44 46 30 31"),
                       hex("6F 1A 84 0E 31 50 41 59 2E 53 59 53 2E 44 44 46 30 31 A5 08 88 01 01 5F 2D 02 65 6E"));
        c->application(hex("A0 00 00 00 03 10 10"),
                       hex("6F 1D 84 07 A0 00 00 00 03 10 10 A5 12 50 0A 56 49 52 54 55 41 4C 20 43 44 87 01 01 5F "
                           "2D 02 65 6E"));
        return c;
    }
    if (kind == "emv-dda") {
        // The terminal must trust this card's CA key: it is left in the sysroot for the tool to load.
        const std::string profile = readEmvProfile("pse_dda");
        const KeyChain chain = buildKeyChain(KeyChainSpec{}, profile);
        return leaveCaKey(std::shared_ptr<Card>(makeEmvCard(profile, chain).release()), chain);
    }
    if (kind.rfind("emv-pay:", 0) == 0) {
        // A payment card of a pay_* profile; its CA key goes to the sysroot as for emv-dda.
        const std::string profile = readEmvProfile(kind.substr(8));
        const KeyChain chain = buildKeyChain(KeyChainSpec{}, profile);
        return leaveCaKey(std::shared_ptr<Card>(makeEmvCard(profile, chain).release()), chain);
    }
    if (kind.rfind("emv-tap:", 0) == 0) {
        // A contactless card of a profile; its CA key goes to the sysroot under the RID of its last
        // application.
        const std::string profile = readEmvProfile(kind.substr(8));
        KeyChain chain = buildKeyChain(KeyChainSpec{}, profile);
        const EmvProfile parsed = parseEmvProfile(profile, chain.vars);
        if (!parsed.files.empty() && parsed.files.back().name.size() >= 5) {
            chain.rid = Bytes(parsed.files.back().name.begin(), parsed.files.back().name.begin() + 5);
            Bytes sum = chain.rid;
            sum.push_back(chain.index);
            sum.insert(sum.end(), chain.ca.n.begin(), chain.ca.n.end());
            sum.insert(sum.end(), chain.ca.e.begin(), chain.ca.e.end());
            chain.checksum = sha1(sum);
        }
        return leaveCaKey(std::shared_ptr<Card>(makeEmvCard(profile, chain).release()), chain);
    }
    if (kind == "scripted") return std::make_shared<ScriptedCard>();
    if (kind == "idcard") return std::make_shared<IdentityCard>();
    if (kind == "thaiid") return std::make_shared<ThaiIdCard>();
    return makeProfileCard(kind);
}

const std::vector<CardKind>& cardKinds() {
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<CardKind> kinds = [] {
        std::vector<CardKind> k = {
            {"emv", "payment card: ATR/ATS, PSE, PPSE and one application (A0 00 00 00 03 10 10)"},
            {"scripted", "programmable card answering 6D 00 to everything"},
            {"idcard", "card of the identity-card reader (field only): UID, data file, records"},
            {"thaiid", "Thai national ID card: the applet, four fields and a photograph"},
            {"emv-dda",
             "EMV contact card from the pse_dda profile, signed by a fresh key chain (CA key in "
             "$TARVIX_SYSROOT/emv-capk)"},
            {"emv-pay:PROFILE", "EMV contact card of a sim/cards/profiles/pay_*.emv profile, fresh key chain"},
            {"emv-tap:PROFILE",
             "EMV contactless card of a sim/cards/profiles/ppse_* or paypass_* profile, fresh key chain"},
        };
        // Memory cards come from the profile rows; "NAME:STORE" keeps the memory between runs.
        static std::vector<std::string> what;
        const auto& rows = allProfiles();
        // Reserving up front is essential: the list keeps c_str() pointers into these strings, and
        // a reallocation while adding rows could leave them dangling.
        what.reserve(rows.size());
        for (const auto& [name, row] : rows) {
            what.push_back(row.kind + " memory card (profile row; " + name + ":STORE keeps its memory)");
            // Both pointers are borrowed: the name belongs to the profile rows and the description
            // to the static vector, so neither may be changed or freed afterwards.
            k.push_back({name.c_str(), what.back().c_str()});
        }
        return k;
    }();
    return kinds;
}

std::string cardKindNames() {
    std::string names;
    // The separator goes before each name but the first, giving "emv, scripted, idcard" and so on.
    for (const CardKind& k : cardKinds()) names += (names.empty() ? "" : ", ") + std::string(k.name);
    return names;
}

}  // namespace simcards
