// The virtual EMV contact card: files, records, GPO, GET DATA, INTERNAL AUTHENTICATE, GENERATE AC
// (with CDA), VERIFY, and per-command faults, all taken from its profile.
#include "simcards/emv_card.h"

#include <algorithm>

#include "simcards/issuer.h"

namespace simcards {
namespace {
// Plays the card side of an EMV session: each APDU is classed by its instruction byte, answered
// from the profile, and the answer is then altered by the first fault that applies. Apart from
// SELECT itself and GET CHALLENGE, commands need a file chosen by an earlier SELECT. State passes
// between commands: GPO keeps the PDOL values that later signatures cover, GENERATE AC keeps the
// cryptogram that EXTERNAL AUTHENTICATE is checked against, and GET CHALLENGE keeps the number an
// enciphered PIN must repeat. Try counters, data objects and the blocked status are changed in the
// card's own profile, so they outlive a reset.
constexpr std::uint16_t kSwNoRecord = 0x6A83, kSwNoData = 0x6A88, kSwBlocked = 0x6983;

// The length takes its shortest BER form: 127 bytes give 7F, 128 give 81 80, and 256, the size of
// a 2048-bit signature, give 82 01 00.
Bytes tlv(const Bytes& tag, const Bytes& value) {
    Bytes out = tag;
    if (value.size() >= 0x100) {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(value.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(value.size()));
    } else if (value.size() >= 0x80) {
        out.push_back(0x81);
        out.push_back(static_cast<std::uint8_t>(value.size()));
    } else {
        out.push_back(static_cast<std::uint8_t>(value.size()));
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

void add(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// These words are what a profile's fault statement names, so renaming one here stops the faults
// written for it from matching.
std::string kindOf(std::uint8_t ins) {
    switch (ins) {
        case 0xA4:
            return "select";
        case 0xA8:
            return "gpo";
        case 0xB2:
            return "read";
        case 0xAE:
            return "gac";
        case 0x88:
            return "ia";
        case 0xCA:
            return "getdata";
        case 0x84:
            return "challenge";
        case 0x20:
            return "verify";
        case 0x82:
            return "extauth";
        case 0x2A:
            return "ccc";
        case 0x16:
        case 0x18:
        case 0x1E:
        case 0x24:
        case 0xDA:
        case 0xDC:
            return "script";
        default:
            return "other";
    }
}

// Takes Lc from the fifth byte and ignores whatever follows the data, such as Le. A command
// without data, or with an Lc larger than what was sent, yields empty bytes, so callers check
// sizes themselves.
Bytes dataOf(const Bytes& apdu) {
    if (apdu.size() < 6) return {};
    const std::size_t lc = apdu[4];
    if (apdu.size() < 5 + lc) return {};
    return Bytes(apdu.begin() + 5, apdu.begin() + 5 + static_cast<long>(lc));
}

// A primitive object at the top level of a template's value.
bool findTlvIn(const Bytes& b, std::uint32_t want, Bytes* out) {
    std::size_t at = 0;
    while (at < b.size()) {
        std::uint32_t tag = b[at++];
        // Low five bits all set mean the tag goes on, and each further byte with its high bit set
        // announces another: 9F 69 is read as 0x9F69.
        if ((tag & 0x1F) == 0x1F) {
            while (at < b.size() && (tag = (tag << 8) | b[at], (b[at++] & 0x80) != 0)) {
            }
        }
        if (at >= b.size()) return false;
        std::size_t len = b[at++];
        if (len == 0x81) len = at < b.size() ? b[at++] : 0;
        if (at + len > b.size()) return false;
        if (tag == want) {
            *out = Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + len));
            return true;
        }
        // Steps over the whole value, so objects nested inside a constructed one are not searched.
        at += len;
    }
    return false;
}

bool startsWith(const Bytes& a, const Bytes& prefix) {
    return a.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), a.begin());
}
}  // namespace

EmvCard::EmvCard(EmvProfile profile) : p_(std::move(profile)) {}

// Only the selection is dropped. The transaction counter, PIN tries, last challenge and fault
// counters carry on as on a card that was merely powered down.
Bytes EmvCard::reset() {
    selected_ = -1;
    return p_.atr;
}

// Points into the card's own profile, so a command that writes through it changes what later
// commands see. Null until a SELECT has succeeded since the last reset.
EmvFile* EmvCard::current() { return selected_ < 0 ? nullptr : &p_.files[static_cast<std::size_t>(selected_)]; }

Bytes EmvCard::transmit(const Bytes& apdu) {
    received.push_back(apdu);
    std::string kind;
    // The command runs in full before any fault is looked at, so a faulted GENERATE AC still
    // advances the counter and a faulted VERIFY still uses up a try.
    Bytes out = answer(apdu, kind);
    for (const EmvFault& f : p_.faults) {
        if (f.command != kind && f.command != "any") continue;
        // Counts under the fault's own command word, so faults with the same word share one
        // counter. For a single fault with skip 1 and times 2, n is 0 on the first match and
        // passes, then 1 and 2 are altered, and 3 passes again. A negative times has no end.
        const int n = seen_[f.command]++;
        if (n < f.skip || (f.times >= 0 && n >= f.skip + f.times)) continue;
        if (f.fail) return {};
        // Splitting here relies on each answer ending in a two-byte status word.
        Bytes body(out.begin(), out.end() - 2);
        Bytes sw(out.end() - 2, out.end());
        if (f.body) body = *f.body;
        // A fault that sets only a status word drops the data too, as a card reporting an error
        // would. With any body option present the data stays and just the status changes.
        if (f.sw && !f.body && f.truncate < 0 && f.oversize == 0 && f.append.empty()) body.clear();
        if (f.truncate >= 0 && static_cast<std::size_t>(f.truncate) < body.size())
            body.resize(static_cast<std::size_t>(f.truncate));
        body.insert(body.end(), static_cast<std::size_t>(f.oversize), 0x00);
        add(body, f.append);
        if (f.sw) sw = {static_cast<std::uint8_t>(*f.sw >> 8), static_cast<std::uint8_t>(*f.sw)};
        add(body, sw);
        return body;
    }
    return out;
}

Bytes EmvCard::answer(const Bytes& apdu, std::string& kind) {
    // Leaves kind empty, so a fault for "any" can still apply to a command this short.
    if (apdu.size() < 4) return sw(kSwWrongLength);
    kind = kindOf(apdu[1]);
    if (kind == "select") return select(apdu);
    EmvFile* f = current();
    if (kind == "challenge") {
        challenge_.clear();
        ++challenges_;
        // The challenge is predictable but differs from the one before: with challenges_ at 1 the
        // bytes run from 38 to 3F, with 2 from 40 to 47.
        for (int i = 0; i < 8; ++i) challenge_.push_back(static_cast<std::uint8_t>(0x30 + i + 8 * challenges_));
        return withSw(challenge_, kSwOk);
    }
    if (f == nullptr) return sw(kSwNotSatisfied);
    if (kind == "read") {
        // P2 carries the SFI in its upper five bits and P1 the record number, so P1 02 with P2 0C
        // looks up record 2 of SFI 1.
        auto it = f->records.find({apdu[3] >> 3, apdu[2]});
        return it == f->records.end() ? sw(kSwNoRecord) : withSw(it->second, kSwOk);
    }
    if (kind == "gpo") return gpo(apdu);
    if (kind == "getdata") {
        // P1 and P2 together form the tag. The stored bytes go out as they are, so they must
        // already include tag and length.
        auto it = f->data.find(static_cast<std::uint16_t>((apdu[2] << 8) | apdu[3]));
        return it == f->data.end() ? sw(kSwNoData) : withSw(it->second, kSwOk);
    }
    if (kind == "ia") return internalAuth(apdu);
    if (kind == "gac") return generateAc(apdu);
    if (kind == "verify") return verify(apdu);
    if (kind == "ccc") return f->ccc.empty() ? sw(kSwNoInstruction) : withSw(f->ccc, f->cccSw);
    if (kind == "extauth") return externalAuth(apdu);
    if (kind == "script") return script(apdu);
    return sw(kSwNoInstruction);
}

Bytes EmvCard::select(const Bytes& apdu) {
    const Bytes name = dataOf(apdu);
    // The low bits of P2 ask for the next occurrence, which searches on from the file after the
    // selected one. Without a selection it starts at the first file.
    const bool next = (apdu[3] & 0x03) == 0x02;
    std::size_t from = next && selected_ >= 0 ? static_cast<std::size_t>(selected_) + 1 : 0;
    int found = -1;
    // A first SELECT prefers an exact name anywhere in the profile over an earlier file that
    // merely begins with the requested name.
    if (!next) {
        for (std::size_t i = 0; i < p_.files.size() && found < 0; ++i) {
            if (p_.files[i].name == name) found = static_cast<int>(i);
        }
    }
    for (std::size_t i = from; i < p_.files.size() && found < 0; ++i) {
        // An empty name is a prefix of everything and is therefore kept from matching here.
        if (startsWith(p_.files[i].name, name) && !name.empty()) found = static_cast<int>(i);
    }
    if (found < 0) return sw(kSwNotFound);
    const EmvFile& f = p_.files[static_cast<std::size_t>(found)];
    // Warnings 62xx and 63xx still select the file and return its FCI, which is how a blocked
    // application with 6283 behaves. Any other status goes out alone and leaves the previous
    // selection in place.
    const bool answered = (f.sw >> 8) == 0x90 || (f.sw >> 8) == 0x62 || (f.sw >> 8) == 0x63;
    if (!answered) return sw(f.sw);
    selected_ = found;
    return withSw(f.fci, f.sw);
}

Bytes EmvCard::gpo(const Bytes& apdu) {
    EmvFile* f = current();
    const Bytes data = dataOf(apdu);
    // Strips the 83 tag and its length, three bytes when the length starts with 81. This is stored
    // before the checks below because fDDA and a later CDA signature both cover these values.
    pdolData_ = data.size() >= 2 ? Bytes(data.begin() + (data[1] == 0x81 ? 3 : 2), data.end()) : Bytes{};
    // With no GPO body the configured error is returned. A status of 9000 would promise data that
    // is not there, so it is replaced.
    if (f->gpo.empty()) return sw(f->gpoSw == kSwOk ? kSwNotSatisfied : f->gpoSw);
    if (!f->fdda || !p_.iccKey || f->gpo.size() < 2 || f->gpo[0] != 0x77) return withSw(f->gpo, f->gpoSw);
    return withSw(tlv({0x77}, fddaBody(*f)), f->gpoSw);
}

// The GPO template's objects plus the fDDA signature (9F4B) over this presentation's data.
Bytes EmvCard::fddaBody(const EmvFile& f) const {
    const std::size_t head = f.gpo[1] == 0x81 ? 3 : 2;
    Bytes inner(f.gpo.begin() + static_cast<long>(head), f.gpo.end());
    // A field that lies beyond the PDOL data the terminal sent is taken as zeros of the same
    // length.
    auto slice = [&](std::size_t at, std::size_t n) {
        return pdolData_.size() >= at + n
                   ? Bytes(pdolData_.begin() + static_cast<long>(at), pdolData_.begin() + static_cast<long>(at + n))
                   : Bytes(n, 0);
    };
    Bytes extra = slice(f.fddaUn, 4);
    Bytes authData;
    // When the response carries 9F69, the signature covers amount, currency and the 9F69 value as
    // well as the terminal's unpredictable number. The order must match the one the terminal
    // hashes.
    if (findTlvIn(inner, 0x9F69, &authData)) {
        add(extra, slice(f.fddaAmount, 6));
        add(extra, slice(f.fddaCurrency, 2));
        add(extra, authData);
    }
    // One extra byte goes into the hash only, so the signature still opens to a well-formed record
    // and just the hash comparison fails.
    if (f.badFdda) extra.push_back(0x00);
    Bytes dd{static_cast<std::uint8_t>(f.dynamicNumber.size())};
    add(dd, f.dynamicNumber);
    add(inner, tlv({0x9F, 0x4B}, sign(0x05, dd, extra)));
    return inner;
}

Bytes EmvCard::sign(std::uint8_t format, const Bytes& dd, const Bytes& extra) const {
    const std::size_t n = p_.iccKey->n.size();
    // The record fills the modulus exactly: for a 128-byte key the header, data and BB padding
    // take 107 bytes, the hash 20 and the trailer BC one. The data may be at most n - 25 bytes,
    // since the resize would cut a longer one. Callers check that iccKey is set.
    Bytes rec{0x6A, format, 0x01, static_cast<std::uint8_t>(dd.size())};
    add(rec, dd);
    rec.resize(n - 21, 0xBB);
    // The hash starts at the format byte, leaving out 6A, and ends with data the terminal knows
    // but the signature does not carry.
    Bytes h(rec.begin() + 1, rec.end());
    add(h, extra);
    add(rec, sha1(h));
    rec.push_back(0xBC);
    return rsaPrivate(*p_.iccKey, rec);
}

Bytes EmvCard::internalAuth(const Bytes& apdu) {
    EmvFile* f = current();
    if (f->iaFormat == 0) return sw(kSwNoInstruction);
    if (!p_.iccKey) return sw(kSwNotSatisfied);
    Bytes dd{static_cast<std::uint8_t>(f->dynamicNumber.size())};
    add(dd, f->dynamicNumber);
    const Bytes sdad = sign(0x05, dd, dataOf(apdu));
    return withSw(f->iaFormat == 1 ? tlv({0x80}, sdad) : tlv({0x77}, tlv({0x9F, 0x4B}, sdad)), kSwOk);
}

Bytes EmvCard::generateAc(const Bytes& apdu) {
    EmvFile* f = current();
    const Bytes data = dataOf(apdu);
    // Unless the profile fixes the CID, the card grants what the top two bits of P1 request: 80
    // for an ARQC, 40 for a TC, 00 for an AAC.
    const std::uint8_t cid = f->gacCid ? *f->gacCid : static_cast<std::uint8_t>(apdu[2] & 0xC0);
    const Bytes atc{static_cast<std::uint8_t>(atc_ >> 8), static_cast<std::uint8_t>(atc_)};
    ++atc_;
    // Without an issuer master key the cryptogram is only a stand-alone value, the first 8 bytes
    // of a hash over the command data, and nothing is kept for EXTERNAL AUTHENTICATE.
    Bytes ac = sha1(data);
    ac.resize(8);
    if (!f->imk.empty()) {
        // atc_ has already moved on, so one is taken off to use the same counter value that the
        // response reports.
        ac = issuer::applicationCryptogram(issuer::iccMasterKey(f->imk, f->pan, f->psn), atc_ - 1, data);
        lastAc_ = ac;
        lastAtc_ = static_cast<std::uint16_t>(atc_ - 1);
    }
    const Bytes iad = f->iad;
    // CDA needs the request bit in P1, the profile's consent and an ICC key, and is not done for
    // an AAC. It takes priority over format 1, which has no place for a signature.
    const bool cda = (apdu[2] & 0x10) != 0 && f->cda && p_.iccKey && cid != 0x00;
    if (!cda && f->gacFormat == 1) {
        Bytes v{cid};
        add(v, atc);
        add(v, ac);
        add(v, iad);
        return withSw(tlv({0x80}, v), kSwOk);
    }
    const Bytes oCid = tlv({0x9F, 0x27}, {cid}), oAtc = tlv({0x9F, 0x36}, atc), oIad = tlv({0x9F, 0x10}, iad);
    Bytes v;
    if (!cda) {
        add(v, oCid);
        add(v, oAtc);
        add(v, tlv({0x9F, 0x26}, ac));
        add(v, oIad);
        return withSw(tlv({0x77}, v), kSwOk);
    }
    // Hashes the PDOL values, this command's data and the response objects in the order they are
    // sent, with the signature itself left out. Changing the order of the response below means
    // changing it here too.
    Bytes hashed = pdolData_;
    add(hashed, data);
    add(hashed, oCid);
    add(hashed, oAtc);
    add(hashed, oIad);
    Bytes dd{static_cast<std::uint8_t>(f->dynamicNumber.size())};
    add(dd, f->dynamicNumber);
    // A separate signed CID lets the signature disagree with the CID sent in clear, to exercise
    // the terminal's comparison of the two.
    dd.push_back(f->signedCid ? *f->signedCid : cid);
    // The cryptogram travels only inside the signed data, so a CDA response has no 9F26 object.
    add(dd, ac);
    add(dd, sha1(hashed));
    const Bytes un = data.size() >= f->cdolUnOffset + 4 ? Bytes(data.begin() + static_cast<long>(f->cdolUnOffset),
                                                                data.begin() + static_cast<long>(f->cdolUnOffset) + 4)
                                                        : Bytes{};
    add(v, oCid);
    add(v, oAtc);
    add(v, tlv({0x9F, 0x4B}, sign(0x05, dd, un)));
    add(v, oIad);
    return withSw(tlv({0x77}, v), kSwOk);
}

Bytes EmvCard::verify(const Bytes& apdu) {
    EmvFile* f = current();
    if (f->pin.empty()) return sw(kSwNoInstruction);
    if (f->pinTries == 0) return sw(kSwBlocked);
    Bytes block = dataOf(apdu);
    if (apdu[3] == 0x88) {
        if (!p_.iccKey) return sw(kSwNotSatisfied);
        // The deciphered block is 7F, the 8-byte PIN block, the 8-byte challenge and padding. A
        // mismatch returns before the counter is touched, so it costs no try.
        const Bytes plain = rsaPrivate(*p_.iccKey, block);
        if (plain.size() < 17 || plain[0] != 0x7F || Bytes(plain.begin() + 9, plain.begin() + 17) != challenge_)
            return sw(0x6A80);
        block = Bytes(plain.begin() + 1, plain.begin() + 9);
    } else if (apdu[3] != 0x80) {
        return sw(kSwWrongParams);
    }
    std::string digits;
    // The PIN block starts with a 2 and the digit count: 24 12 34 FF and so on gives "1234". The
    // loop stops at 14 digits, all that the seven remaining bytes hold. A malformed block leaves
    // digits empty and counts as a wrong PIN.
    if (block.size() == 8 && (block[0] >> 4) == 2) {
        const int n = block[0] & 0x0F;
        for (int i = 0; i < n && i < 14; ++i) {
            const std::uint8_t b = block[1 + i / 2];
            digits += static_cast<char>('0' + ((i % 2 == 0) ? b >> 4 : b & 0x0F));
        }
    }
    if (digits == f->pin) {
        f->pinTries = 3;
        return sw(kSwOk);
    }
    // The counter is above zero here because of the check at the top. Going from 3 to 2 answers
    // 63C2, and reaching 0 answers with the blocked status at once.
    --f->pinTries;
    return f->pinTries == 0 ? sw(kSwBlocked) : sw(static_cast<std::uint16_t>(0x63C0 | f->pinTries));
}

Bytes EmvCard::externalAuth(const Bytes& apdu) {
    EmvFile* f = current();
    if (f->imk.empty()) return sw(kSwOk);
    const Bytes d = dataOf(apdu);
    if (lastAc_.empty()) return sw(kSwNotSatisfied);
    const Bytes mk = issuer::iccMasterKey(f->imk, f->pan, f->psn);
    bool ok = false;
    // Ten bytes are read as method 1, an 8-byte ARPC and a 2-byte response code. Other lengths
    // from eight up are method 2: a 4-byte ARPC, 4 status bytes and optional further data.
    if (d.size() == 10) {
        ok = issuer::arpcMethod1(mk, lastAc_, Bytes(d.begin() + 8, d.end())) == Bytes(d.begin(), d.begin() + 8);
    } else if (d.size() >= 8) {
        const Bytes sk = issuer::commonSessionKey(mk, issuer::atcDiversifier(lastAtc_));
        ok = issuer::arpcMethod2(sk, lastAc_, Bytes(d.begin() + 4, d.begin() + 8), Bytes(d.begin() + 8, d.end())) ==
             Bytes(d.begin(), d.begin() + 4);
    }
    return sw(ok ? kSwOk : 0x6300);
}

// Issuer script commands take effect: PIN unblock resets the try counter, PUT DATA 9F79 sets the EC
// balance, APPLICATION BLOCK blocks the application. Their MACs are not checked.
Bytes EmvCard::script(const Bytes& apdu) {
    EmvFile* f = current();
    const Bytes d = dataOf(apdu);
    if (apdu[1] == 0x24) f->pinTries = 3;
    // SELECT treats 6283 as a warning, so the blocked application can still be selected and shows
    // its FCI.
    if (apdu[1] == 0x1E) f->sw = 0x6283;
    if (apdu[1] == 0xDA && apdu[2] == 0x9F && apdu[3] == 0x79 && d.size() >= 6) {
        // Stored with tag and length because GET DATA returns the entry unchanged.
        Bytes v = {0x9F, 0x79, 0x06};
        v.insert(v.end(), d.begin(), d.begin() + 6);
        f->data[0x9F79] = v;
    }
    return sw(kSwOk);
}

}  // namespace simcards
