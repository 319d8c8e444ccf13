// Contactless reader (class 0x50) and the identity-card reader (class 0x10) on one field.
#include "simcards/readers.h"
#include "spsim/sim.h"

namespace spsim {
namespace {

using simcards::Card;
using simcards::RfField;

constexpr std::uint8_t kRf = 0x50;
constexpr std::uint8_t kId = 0x10;
constexpr std::uint8_t kWholeUid = 0x80;  // PICC UID mode 1: type with bit 7, the UID alone
constexpr std::size_t kIdChunk = 256;
// Start of the READ command that handler 0x02 below completes with a two-byte offset and a final
// 00.
const simcards::Bytes kIdRead = simcards::hex("80 B0");

// Appends a length high byte first, so 0x0123 goes out as 01 23. The value has to fit in 16 bits.
void put16(Bytes& b, std::size_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// The card in a powered field, or nullptr with the failure status in body.
Card* cardOf(Sim& sim, Bytes& body, bool needActive) {
    // The order of the checks decides which status the host sees: field power first, then an empty
    // or not yet activated field, and a collision last. With needActive set, two cards that no
    // search has activated therefore answer kStNoCard, not kStCollision. On nullptr the body is
    // already a complete answer, so callers just return.
    RfField& f = sim.state<RfField>();
    if (!f.powered) {
        body = {simcards::kStFieldOff};
        return nullptr;
    }
    if (f.count() == 0 || (needActive && !f.active)) {
        body = {simcards::kStNoCard};
        return nullptr;
    }
    Card* c = f.single();
    if (c == nullptr) body = {simcards::kStCollision};
    return c;
}

void ok(Bytes& body) { body = {0x00}; }

void installRf(Sim& sim) {
    sim.on(kRf, 0x01, [](Sim& s, const Command&, Bytes& body) {
        s.state<RfField>().powered = true;
        ok(body);
    });
    sim.on(kRf, 0x02, [](Sim& s, const Command&, Bytes& body) {
        RfField& f = s.state<RfField>();
        f.powered = false;
        // Activation does not outlive the field. After the next power-up a search (0x03) has to
        // succeed again before 0x00, 0x04 or 0x0C reach the card.
        f.active = false;
        ok(body);
    });
    sim.on(kRf, 0x03, [](Sim& s, const Command& c, Bytes& body) {
        RfField& f = s.state<RfField>();
        // Recorded before the card is looked up, so searches that fail are logged too. A request
        // without data is logged as 0.
        f.searches.push_back(c.data.empty() ? 0 : c.data[0]);
        Card* card = cardOf(s, body, false);
        if (card == nullptr) return;
        // Reached only with exactly one usable card in the field; this is what lets later calls of
        // cardOf with needActive succeed.
        f.active = true;
        simcards::RfIdentity id = card->rf();
        // UID and info each follow their own one-byte length. A 4-byte UID with 2 info bytes gives
        // 00, type, 04, UID, 02, info: 10 bytes in all.
        body = {0x00, id.type, static_cast<std::uint8_t>(id.uid.size())};
        body.insert(body.end(), id.uid.begin(), id.uid.end());
        body.push_back(static_cast<std::uint8_t>(id.info.size()));
        body.insert(body.end(), id.info.begin(), id.info.end());
    });
    sim.on(kRf, 0x00, [](Sim& s, const Command&, Bytes& body) {
        Card* card = cardOf(s, body, true);
        if (card == nullptr) return;
        Bytes ats = card->reset();
        body = {0x00};
        body.insert(body.end(), ats.begin(), ats.end());
    });
    sim.on(kRf, 0x04, [](Sim& s, const Command& c, Bytes& body) {
        Card* card = cardOf(s, body, true);
        if (card == nullptr) return;
        // The first two bytes give the length of the APDU behind them, high byte first: 00 05 must
        // be followed by exactly 5 bytes. The size test comes first because it guards both the
        // indexing and the subtraction of 2.
        if (c.data.size() < 2 || ((static_cast<std::size_t>(c.data[0]) << 8) | c.data[1]) != c.data.size() - 2) {
            body = {simcards::kStBadRequest};
            return;
        }
        Bytes rsp = card->transmit(Bytes(c.data.begin() + 2, c.data.end()));
        // A silent card still gets the length field, so the host reads kStCardMute followed by 00
        // 00.
        body = {static_cast<std::uint8_t>(rsp.empty() ? simcards::kStCardMute : 0x00)};
        put16(body, rsp.size());
        body.insert(body.end(), rsp.begin(), rsp.end());
    });
    sim.on(kRf, 0x05, [](Sim& s, const Command&, Bytes& body) {
        RfField& f = s.state<RfField>();
        // keepOnMove stands for a card that stays put, and it matters only while a card is there;
        // an empty field answers success either way.
        if (f.count() != 0 && f.keepOnMove) {
            body = {simcards::kStCardPresent};
            return;
        }
        // The virtual cardholder takes the card away when asked to.
        f.clear();
        ok(body);
    });
    sim.on(kRf, 0x0C, [](Sim& s, const Command&, Bytes& body) {
        Card* card = cardOf(s, body, true);
        if (card == nullptr) return;
        simcards::RfIdentity id = card->rf();
        // The card type goes out low byte first, the reverse of the lengths written by put16:
        // 0x0102 becomes 02 01.
        body = {0x00, static_cast<std::uint8_t>(id.cardType), static_cast<std::uint8_t>(id.cardType >> 8), id.sak};
    });
    sim.on(kRf, 0x0D, [](Sim& s, const Command&, Bytes& body) {
        // No earlier search is needed here, only power and a single card.
        Card* card = cardOf(s, body, false);
        if (card == nullptr) return;
        Bytes uid = card->idCardUid();
        if (uid.empty()) {
            body = {simcards::kStNotIdCard};
            return;
        }
        // The UID has no length byte; it runs to the end of the body.
        body = {0x00};
        body.insert(body.end(), uid.begin(), uid.end());
    });
    sim.on(kRf, 0x0F, [](Sim& s, const Command& c, Bytes& body) {
        s.state<RfField>().emulation = c.data;
        ok(body);
    });
    sim.on(kRf, 0x2F, [](Sim& s, const Command& c, Bytes& body) {
        if (c.data.size() != 2) {
            body = {simcards::kStBadRequest};
            return;
        }
        // High byte first: 01 2C is stored as 300.
        s.state<RfField>().felicaTime = static_cast<std::uint16_t>((c.data[0] << 8) | c.data[1]);
        ok(body);
    });
    sim.on(kRf, 0x30, [](Sim& s, const Command& c, Bytes& body) {
        Card* card = cardOf(s, body, false);
        if (card == nullptr) return;
        simcards::RfIdentity id = card->rf();
        // Only a first byte of exactly 1 selects the whole-UID form. Any other value, or no data,
        // gives the form with bit 7 of the type cleared and a length byte before the UID.
        bool whole = !c.data.empty() && c.data[0] == 1;
        body = {0x00, static_cast<std::uint8_t>(whole ? (id.type | kWholeUid) : (id.type & ~kWholeUid))};
        if (!whole) body.push_back(static_cast<std::uint8_t>(id.uid.size()));
        body.insert(body.end(), id.uid.begin(), id.uid.end());
    });
}

// Identity-card reader: a card with an identity-card UID in the powered reader.
Card* idCardOf(Sim& s, Bytes& body) {
    // Works on the same RfField as the contactless handlers but tests idPowered, so each reader is
    // switched on and off without touching the other.
    RfField& f = s.state<RfField>();
    if (!f.idPowered) {
        body = {simcards::kStFieldOff};
        return nullptr;
    }
    Card* card = f.single();
    if (card == nullptr || card->idCardUid().empty()) {
        // A lone card without an identity-card UID counts as no card for this reader; only two or
        // more cards are reported as a collision.
        body = {f.count() > 1 ? simcards::kStCollision : simcards::kStNoCard};
        return nullptr;
    }
    return card;
}

void installId(Sim& sim) {
    sim.on(kId, 0x00, [](Sim& s, const Command&, Bytes& body) {
        s.state<RfField>().idPowered = true;
        ok(body);
    });
    sim.on(kId, 0x05, [](Sim& s, const Command&, Bytes& body) {
        s.state<RfField>().idPowered = false;
        ok(body);
    });
    sim.on(kId, 0x03, [](Sim& s, const Command&, Bytes& body) {
        // On failure idCardOf has already filled the body, so it must not be overwritten here.
        if (idCardOf(s, body) != nullptr) ok(body);
    });
    sim.on(kId, 0x01, [](Sim& s, const Command&, Bytes& body) {
        Card* card = idCardOf(s, body);
        if (card == nullptr) return;
        Bytes a = card->reset();
        body = {0x00};
        body.insert(body.end(), a.begin(), a.end());
    });
    sim.on(kId, 0x02, [](Sim& s, const Command&, Bytes& body) {
        Card* card = idCardOf(s, body);
        if (card == nullptr) return;
        body = {0x00};
        // The reader reads the card's file in 256-byte chunks until a short one.
        for (std::size_t offset = 0; body.size() < 3000; offset += kIdChunk) {
            // The offset fills the two bytes after the command start, high byte first: the second
            // chunk is asked for with 80 B0 01 00 00. With full chunks the body holds 2817 bytes
            // after eleven reads and 3073 after twelve, where the 3000 limit ends the loop.
            Bytes apdu = kIdRead;
            apdu.push_back(static_cast<std::uint8_t>(offset >> 8));
            apdu.push_back(static_cast<std::uint8_t>(offset));
            apdu.push_back(0x00);
            Bytes r = card->transmit(apdu);
            // Only a failure of the first read is an error. A later one ends the file and keeps
            // what was collected, which matters for a file whose length is an exact multiple of
            // 256: its last chunk is full, so one more read follows.
            if (r.size() < 2 || r[r.size() - 2] != 0x90 || r[r.size() - 1] != 0x00) {
                if (offset == 0) body = {simcards::kStCardMute};
                return;
            }
            // The two status bytes of the card are cut off, so the chunks join without gaps.
            body.insert(body.end(), r.begin(), r.end() - 2);
            if (r.size() - 2 < kIdChunk) return;
        }
    });
    sim.on(kId, 0x04, [](Sim& s, const Command& c, Bytes& body) {
        Card* card = idCardOf(s, body);
        if (card == nullptr) return;
        if (c.data.size() != 2) {
            body = {simcards::kStBadRequest};
            return;
        }
        // The two request bytes pass straight into the APDU as its third and fourth bytes.
        Bytes r = card->transmit({0x80, 0xB2, c.data[0], c.data[1], 0x00});
        if (r.size() < 2 || r[r.size() - 2] != 0x90) {
            body = {simcards::kStCardMute};
            return;
        }
        body = {0x00};
        body.insert(body.end(), r.begin(), r.end() - 2);
    });
}

void install(Sim& sim) {
    installRf(sim);
    installId(sim);
}

// Initialising this constant is what registers the family, so no other code has to call install by
// name.
const bool registered = registerFamily("rf", install);

}  // namespace
}  // namespace spsim
