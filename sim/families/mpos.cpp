// The MPOS card session of the virtual SP (class 0x27): a search over the contact slot and the
// field, card processing that selects the payment application of the card found, and the card
// number, track 2 and field 55 data handed out enciphered under the transport key.
#include "spsim/mpos.h"

#include <algorithm>

#include "simcards/readers.h"
#include "spsim/pinpad.h"
#include "spsim/reader.h"
#include "spsim/system.h"

namespace spsim {
namespace {

// Runs a payment session as a series of commands that share one MposState. A search records which
// interface holds a card, processing selects an application on that card and rebuilds field 55,
// and later commands hand out the results. The data commands refuse until processing has
// succeeded, and a new search closes them again. Card number and track 2 are not read from the
// card: they come from the session state, where the test command can replace them.
constexpr std::uint8_t kMpos = 0x27;
constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kContact = 0x01, kContactless = 0x02;
constexpr std::uint8_t kNoCard = 0x01, kNotProcessed = 0x02, kBadRequest = 0x03, kNoTag = 0x04;

void fail(Bytes& body, std::uint8_t status) { body = {status}; }

// The tag is written in one or two bytes, high byte first, and the length in one, which as a BER
// short form covers values up to 127 bytes. Tag 9F36 with the value 00 01 becomes 9F 36 02 00 01.
void tlv(Bytes& out, std::uint16_t tag, const Bytes& v) {
    if (tag > 0xFF) out.push_back(static_cast<std::uint8_t>(tag >> 8));
    out.push_back(static_cast<std::uint8_t>(tag));
    out.push_back(static_cast<std::uint8_t>(v.size()));
    append(out, v);
}

Bytes bcd(std::uint32_t v, std::size_t bytes) {
    Bytes out(bytes, 0);
    // Fills from the right, two decimal digits to a byte. For 12345 in six bytes the rounds write
    // 45, 23 and 01, giving 00 00 00 01 23 45. Digits that do not fit would be lost at the top,
    // but six bytes hold twelve digits and a 32-bit value has at most ten.
    for (std::size_t i = bytes; i > 0 && v > 0; --i) {
        out[i - 1] = static_cast<std::uint8_t>(v % 10 | (v / 10 % 10) << 4);
        v /= 100;
    }
    return out;
}

// Only contact slot 0 takes part in a session. Any other type gives null, including the 0 that a
// search without a result leaves in cardType, so processing then ends in kNoCard.
simcards::Card* cardIn(Sim& s, std::uint8_t type) {
    if (type == kContact) {
        simcards::ContactSlot* slot = s.state<simcards::ContactSlots>().at(0);
        return slot != nullptr && slot->card ? slot->card.get() : nullptr;
    }
    return type == kContactless ? s.state<simcards::RfField>().single() : nullptr;
}

// The application the card answers for, as its FCI names it (tag 84), or empty.
Bytes selectApplication(simcards::Card* card) {
    static const Bytes kAid = {0xA0, 0x00, 0x00, 0x00, 0x03, 0x10, 0x10};
    Bytes apdu = {0x00, 0xA4, 0x04, 0x00, static_cast<std::uint8_t>(kAid.size())};
    append(apdu, kAid);
    apdu.push_back(0x00);
    card->reset();
    Bytes rsp = card->transmit(apdu);
    // The last two bytes are the status words, and only the first of them is compared. The caller
    // reports an empty result as kNoCard.
    if (rsp.size() < 2 || rsp[rsp.size() - 2] != 0x90) return {};
    // Looks at each offset for 84 with a length that stays within the data before the status
    // words. In 6F 09 84 07 and seven AID bytes the match is at offset 2, and 2 + 2 + 7 = 11 just
    // fits the 11 data bytes.
    for (std::size_t i = 0; i + 1 < rsp.size() - 2; ++i) {
        if (rsp[i] == 0x84 && i + 2 + rsp[i + 1] <= rsp.size() - 2)
            return Bytes(rsp.begin() + static_cast<std::ptrdiff_t>(i + 2),
                         rsp.begin() + static_cast<std::ptrdiff_t>(i + 2 + rsp[i + 1]));
    }
    // The card accepted the SELECT without naming itself, so the AID that was asked for stands in.
    return kAid;
}

// Text with its length (1 or 2 bytes) in front, zero-padded to blocks, enciphered.
void enciphered(Sim& s, const Bytes& data, std::size_t lengthBytes, Bytes& body) {
    Bytes plain;
    if (lengthBytes == 2) plain.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    plain.push_back(static_cast<std::uint8_t>(data.size()));
    append(plain, data);
    // The length in front counts only the data, which lets the receiver cut the zeros off again. A
    // 16-digit card number makes 1 + 16 = 17 bytes, padded to 24; a length that is already a
    // multiple of 8 gets no padding.
    plain.resize((plain.size() + 7) / 8 * 8, 0);
    // Sixteen key bytes select two-key TDES. With the padding above, both length conditions of
    // tdesEcb are met.
    Bytes key(s.state<SystemState>().transportKey, s.state<SystemState>().transportKey + 16), enc;
    tdesEcb(key, plain, enc, true);
    body = {kOk};
    append(body, enc);
}

// The value of a primitive tag in field 55, or nothing.
bool findTag(const Bytes& f55, std::uint16_t tag, Bytes& value) {
    std::size_t i = 0;
    while (i < f55.size()) {
        std::uint16_t t = f55[i++];
        // Low five bits all set mean that a second tag byte follows: 9F 36 reads as 0x9F36, while
        // 95 stands alone. Tags of at most two bytes and one-byte lengths match what tlv writes.
        // Data that ends inside an element counts as not found.
        if ((t & 0x1F) == 0x1F && i < f55.size()) t = static_cast<std::uint16_t>(t << 8 | f55[i++]);
        if (i >= f55.size()) return false;
        std::size_t n = f55[i++];
        if (i + n > f55.size()) return false;
        if (t == tag) {
            value.assign(f55.begin() + static_cast<std::ptrdiff_t>(i),
                         f55.begin() + static_cast<std::ptrdiff_t>(i + n));
            return true;
        }
        i += n;
    }
    return false;
}

using Fill = void (*)(Sim& s, MposState& m, Reader& r, Bytes& body);

void on(Sim& sim, std::uint8_t num, Fill fill) {
    sim.on(kMpos, num, [fill](Sim& s, const Command& c, Bytes& body) {
        auto& m = s.state<MposState>();
        Reader r(c.data);
        // Handlers start from a success answer, so they write the body only to fail or to add
        // data. A forced status replaces just the first byte, after the handler has run: its state
        // changes and any data stay. Each command that comes through here takes one entry from the
        // queue.
        body = {kOk};
        fill(s, m, r, body);
        if (!m.forcedStatus.empty() && !body.empty()) {
            body[0] = m.forcedStatus.front();
            m.forcedStatus.pop_front();
        }
    });
}

void install(Sim& sim) {
    // Selector 1: bit 0 the contact slot, bit 1 the field; the card type found follows the status.
    on(sim, 0x00, [](Sim& s, MposState& m, Reader& r, Bytes& body) {
        std::uint8_t allowed = r.u8();
        r.u8();
        r.u8();
        if (!r.done()) return fail(body, kBadRequest);
        m.searching = true;
        m.processed = false;
        m.padOpen = true;
        m.cardType = 0;
        // The contact slot is tried first, so with both bits set and a card in both places the
        // answer is 00 01. With no card it is 01 00, and searching stays true.
        for (std::uint8_t type : {kContact, kContactless}) {
            if ((allowed & type) != 0 && cardIn(s, type) != nullptr) {
                m.cardType = type;
                break;
            }
        }
        body = {m.cardType != 0 ? kOk : kNoCard, m.cardType};
        if (m.cardType != 0) m.searching = false;
    });
    on(sim, 0x01, [](Sim&, MposState& m, Reader& r, Bytes& body) {
        Bytes tags = r.bytes(r.u8());
        if (!r.done()) return fail(body, kBadRequest);
        m.tags = tags;
    });
    on(sim, 0x05, [](Sim& s, MposState& m, Reader& r, Bytes& body) {
        r.u8();
        m.amount = r.be32();
        m.dateTime = r.bytes(7);
        r.u8();
        if (!r.done()) return fail(body, kBadRequest);
        simcards::Card* card = cardIn(s, m.cardType);
        if (card == nullptr) return fail(body, kNoCard);
        Bytes aid = selectApplication(card);
        if (aid.empty()) return fail(body, kNoCard);
        Bytes& f = m.card.field55;
        // Emptied first, as tlv only appends and a second run would otherwise add to the first.
        // With a seven-byte AID the elements below come to 79 bytes.
        f.clear();
        // The cryptogram is random, like 9F37 below, and not computed by the card, so two runs
        // with equal input differ in these values.
        tlv(f, 0x9F26, randomBytes(8));
        tlv(f, 0x9F27, {0x80});
        tlv(f, 0x9F10, {0x07, 0x01, 0x01, 0x03, 0xA0, 0x00, 0x00});
        tlv(f, 0x9F37, randomBytes(4));
        tlv(f, 0x9F36, {0x00, 0x01});
        tlv(f, 0x95, {0x00, 0x00, 0x00, 0x00, 0x00});
        // Tag 9A holds a three-byte date, YYMMDD, taken from bytes 1 to 3 of the seven; byte 0 is
        // left out.
        tlv(f, 0x9A, Bytes(m.dateTime.begin() + 1, m.dateTime.begin() + 4));
        tlv(f, 0x9C, {0x00});
        tlv(f, 0x9F02, bcd(m.amount, 6));
        tlv(f, 0x5F2A, {0x01, 0x56});
        tlv(f, 0x82, {0x7C, 0x00});
        tlv(f, 0x84, aid);
        // Set last, so the data commands open only once field 55 is complete.
        m.processed = true;
    });
    on(sim, 0x02, [](Sim& s, MposState& m, Reader& r, Bytes& body) {
        r.u8();
        if (!r.done()) return fail(body, kBadRequest);
        if (!m.processed) return fail(body, kNotProcessed);
        enciphered(s, m.card.field55, 2, body);
    });
    on(sim, 0x03, [](Sim& s, MposState& m, Reader& r, Bytes& body) {
        r.u8();
        if (!r.done()) return fail(body, kBadRequest);
        if (!m.processed) return fail(body, kNotProcessed);
        enciphered(s, Bytes(m.card.track2.begin(), m.card.track2.end()), 1, body);
    });
    on(sim, 0x04, [](Sim& s, MposState& m, Reader& r, Bytes& body) {
        r.u8();
        if (!r.done()) return fail(body, kBadRequest);
        if (!m.processed) return fail(body, kNotProcessed);
        enciphered(s, Bytes(m.card.cardNo.begin(), m.card.cardNo.end()), 1, body);
    });
    on(sim, 0x06, [](Sim&, MposState& m, Reader& r, Bytes& body) {
        if (!r.done()) return fail(body, kBadRequest);
        // Stops the search only. Results of an earlier processing stay available.
        m.searching = false;
    });
    on(sim, 0x07, [](Sim&, MposState& m, Reader& r, Bytes& body) {
        std::uint16_t tag = r.be16();
        if (!r.done()) return fail(body, kBadRequest);
        Bytes v;
        // A one-byte tag goes with a leading zero byte.
        if (!m.processed || !findTag(m.card.field55, tag, v)) return fail(body, kNoTag);
        // Unlike commands 02 to 04 this sends the value in clear, behind its length: 9F36 gives 00
        // 02 00 01.
        body.push_back(static_cast<std::uint8_t>(v.size()));
        append(body, v);
    });
    sim.on(kTestClass, kTestMposCard, [](Sim& s, const Command& c, Bytes& body) {
        std::string f[2];
        std::size_t i = 0;
        // A zero byte ends the card number and a second one ends track 2; whatever follows is
        // ignored. An empty part keeps the stored value, so a request that begins with zero
        // changes track 2 alone.
        for (std::uint8_t ch : c.data) {
            if (ch == 0) {
                if (++i == 2) break;
                continue;
            }
            f[i].push_back(static_cast<char>(ch));
        }
        auto& m = s.state<MposState>();
        if (!f[0].empty()) m.card.cardNo = f[0];
        if (!f[1].empty()) m.card.track2 = f[1];
        body = {kOk};
    });
}

const bool registered = registerFamily("mpos", install);

}  // namespace

// Reached from the PIN pad's 65 02 when no PIN entry is running or finished. The counter goes up
// on each call, even if the pad was not open.
void mposClosePad(Sim& sim) {
    auto& m = sim.state<MposState>();
    m.padOpen = false;
    ++m.padCloses;
}

}  // namespace spsim
