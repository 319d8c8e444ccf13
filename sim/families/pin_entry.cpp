// PIN entry on the virtual keypad: a state machine fed with scripted presses (the test command
// 7E 10, or TARVIX_SIM_KEYS for the simulator program), the randomised layout, PIN blocks in ISO
// 9564 formats 0, 1, 3 and 4 under the slot's PIN key, DUKPT PIN blocks, and offline PIN sent as
// VERIFY to the card in a contact slot. The keyed digits never leave in clear.
#include <openssl/bn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "simcards/readers.h"
#include "spsim/dukpt.h"
#include "spsim/mpos.h"
#include "spsim/pinpad.h"
#include "spsim/reader.h"

namespace spsim {
namespace {

constexpr std::uint8_t kPad = 0x65;
constexpr std::uint8_t kOk = 0x00;
using Phase = PinEntry::Phase;

void fail(Bytes& body, std::uint8_t status) { body = {status}; }

void wipe(std::string& s) {
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

void shuffle(PinEntry& e) {
    for (std::size_t i = e.layout.size() - 1; i > 0; --i) {
        std::size_t j = randomBytes(1)[0] % (i + 1);
        std::swap(e.layout[i], e.layout[j]);
    }
}

void start(PinPad& p, std::uint8_t minLen, std::uint8_t maxLen, std::uint32_t timeoutMs, std::uint8_t mode) {
    PinEntry& e = p.entry;
    wipe(e.digits);
    e.phase = Phase::kEntering;
    e.minLen = minLen != 0 ? minLen : 4;
    e.maxLen = maxLen != 0 ? std::max(maxLen, e.minLen) : 12;
    e.timeoutMs = timeoutMs;
    e.mode = mode;
    ++e.starts;
    shuffle(e);
    // Presses left from an earlier entry belong to it, not to this one. The simulator program's
    // keypad takes a script from the environment for every entry it starts.
    e.script.clear();
    const char* keys = std::getenv("TARVIX_SIM_KEYS");
    if (keys != nullptr) e.script.insert(e.script.end(), keys, keys + std::strlen(keys));
}

// One press of the script; its value as 65 07 reports it.
std::uint8_t press(PinEntry& e) {
    if (e.phase != Phase::kEntering || e.script.empty()) return kKeyNone;
    char k = e.script.front();
    e.script.pop_front();
    if (k >= '0' && k <= '9') {
        if (e.digits.size() < e.maxLen) e.digits.push_back(k);
        return kKeyDigit;
    }
    switch (k) {
        case 'B':
            if (!e.digits.empty()) e.digits.pop_back();
            return kKeyBackspace;
        case 'C':
            wipe(e.digits);
            return kKeyClear;
        case 'E':
            // An Enter before the shortest PIN is ignored, as keypads do.
            if (e.digits.size() >= e.minLen) e.phase = Phase::kDone;
            return kKeyEnter;
        case 'X':
            wipe(e.digits);
            e.phase = Phase::kCancelled;
            return kKeyCancel;
        case 'T':
            wipe(e.digits);
            e.phase = Phase::kTimedOut;
            return kKeyTimeout;
        default:
            return kKeyNone;
    }
}

// Runs the script to the end of entry; the status that stops a PIN from being used, or 0.
std::uint8_t finish(PinEntry& e) {
    while (e.phase == Phase::kEntering && !e.script.empty()) press(e);
    switch (e.phase) {
        case Phase::kDone:
            return kOk;
        case Phase::kEntering:
            return kPadPinPending;
        case Phase::kCancelled:
            return kPadCancelled;
        case Phase::kTimedOut:
            return kPadPinTimeout;
        case Phase::kIdle:
            break;
    }
    return kPadNoEntry;
}

void endEntry(PinEntry& e) {
    wipe(e.digits);
    e.phase = Phase::kIdle;
}

Bytes pack(const std::string& nibbles) {
    Bytes b(nibbles.size() / 2);
    for (std::size_t i = 0; i < b.size(); ++i) {
        auto v = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); };
        b[i] = static_cast<std::uint8_t>(v(nibbles[2 * i]) << 4 | v(nibbles[2 * i + 1]));
    }
    return b;
}

std::string randomNibbles(std::size_t n, int lowest) {
    std::string s;
    Bytes r = randomBytes(n);
    for (std::uint8_t b : r) s.push_back("0123456789ABCDEF"[lowest + b % (16 - lowest)]);
    return s;
}

// The clear block of ISO 9564 format 0, 1, 3 (8 bytes) or the 16-byte PIN field of format 4.
Bytes pinField(const std::string& pin, const std::string& pan, std::uint8_t format) {
    std::string f(1, "0123456789ABCDEF"[format]);
    f.push_back("0123456789ABCDEF"[pin.size()]);
    f += pin;
    if (format == 4) {
        f += std::string(16 - f.size(), 'A');
        f += randomNibbles(16, 0);
        return pack(f);
    }
    std::size_t fill = 16 - f.size();
    f += format == 0 ? std::string(fill, 'F') : format == 3 ? randomNibbles(fill, 10) : randomNibbles(fill, 0);
    Bytes block = pack(f);
    if (format == 0 || format == 3) {
        // The rightmost twelve digits without the check digit, behind four zeros.
        std::string digits = pan.size() > 1 ? pan.substr(0, pan.size() - 1) : "";
        digits =
            digits.size() >= 12 ? digits.substr(digits.size() - 12) : std::string(12 - digits.size(), '0') + digits;
        Bytes p = pack("0000" + digits);
        for (std::size_t i = 0; i < 8; ++i) block[i] ^= p[i];
    }
    return block;
}

Bytes panField4(const std::string& pan) {
    std::string f(1, "0123456789ABCDEF"[pan.size() > 12 ? pan.size() - 12 : 0]);
    f += pan.size() < 12 ? std::string(12 - pan.size(), '0') + pan : pan;
    f += std::string(32 - f.size(), '0');
    return pack(f);
}

bool digitsOnly(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The enciphered PIN block of the finished entry under the slot's PIN key.
void pinBlock(Sim& sim, std::uint8_t index, const std::string& pan, std::uint8_t format, Bytes& body) {
    PinPad& p = sim.state<PinPad>();
    if (format != 0 && format != 1 && format != 3 && format != 4) return fail(body, kPadBadRequest);
    if (format != 1 && (!digitsOnly(pan) || pan.empty() || pan.size() > 19)) return fail(body, kPadBadRequest);
    const Bytes& key = p.slots[index].pin;
    if (key.empty()) return fail(body, kPadNoKey);
    std::uint8_t st = finish(p.entry);
    if (st != kOk) {
        if (st != kPadPinPending) endEntry(p.entry);
        return fail(body, st);
    }
    Bytes clear = pinField(p.entry.digits, pan, format), out;
    endEntry(p.entry);
    bool ok;
    if (format == 4) {
        Bytes mid, pf = panField4(pan);
        ok = aesEcb(key, clear, mid, true);
        for (std::size_t i = 0; ok && i < 16; ++i) mid[i] ^= pf[i];
        ok = ok && aesEcb(key, mid, out, true);
    } else {
        ok = tdesEcb(key, clear, out, true);
    }
    std::fill(clear.begin(), clear.end(), 0);
    if (!ok) return fail(body, kPadCrypto);
    append(body, out);
}

// Offline PIN: VERIFY to the card in the slot, its status words as the answer.
void verify(Sim& sim, std::uint8_t slot, const Bytes& apdu, Bytes& body) {
    simcards::ContactSlot* s = sim.state<simcards::ContactSlots>().at(slot);
    if (s == nullptr || !s->card || !s->powered) return fail(body, kPadNoCard);
    Bytes rsp = s->card->transmit(apdu);
    if (rsp.size() < 2) return fail(body, kPadNoCard);
    body.insert(body.end(), rsp.end() - 2, rsp.end());
}

Bytes plainPinBlock(const std::string& pin) {
    std::string f = "2";
    f.push_back("0123456789ABCDEF"[pin.size()]);
    f += pin;
    f += std::string(16 - f.size(), 'F');
    return pack(f);
}

// m^e mod n, left-padded to the modulus length.
Bytes rsaRaw(const Bytes& modulus, const Bytes& exponent, const Bytes& m) {
    BIGNUM* n = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
    BIGNUM* e = BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr);
    BIGNUM* x = BN_bin2bn(m.data(), static_cast<int>(m.size()), nullptr);
    BIGNUM* y = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    Bytes out(modulus.size(), 0);
    if (BN_mod_exp(y, x, e, n, ctx) == 1) BN_bn2binpad(y, out.data(), static_cast<int>(out.size()));
    BN_CTX_free(ctx);
    BN_clear_free(x);
    BN_free(y);
    BN_free(e);
    BN_free(n);
    return out;
}

void install(Sim& sim) {
    // A PIN entry under way lives in working memory: a reset SP has none (its keys stay).
    sim.onReset([](Sim& s) { endEntry(s.state<PinPad>().entry); });
    sim.on(kPad, 0x00, [](Sim& s, const Command& c, Bytes& body) {
        Reader r(c.data);
        std::uint8_t minLen = r.u8(), maxLen = r.u8(), seconds = r.u8(), mode = r.u8();
        if (!r.done()) return fail(body, kPadBadRequest);
        start(s.state<PinPad>(), minLen, maxLen, seconds * 1000u, mode);
        body = {kOk};
    });
    sim.on(kPad, 0x50, [](Sim& s, const Command& c, Bytes& body) {
        Reader r(c.data);
        std::uint8_t minLen = r.u8(), maxLen = r.u8();
        std::uint32_t ms = r.be32();
        std::uint8_t mode = r.u8();
        if (!r.done()) return fail(body, kPadBadRequest);
        start(s.state<PinPad>(), minLen, maxLen, ms, mode);
        body = {kOk};
    });
    sim.on(kPad, 0x01, [](Sim& s, const Command& c, Bytes& body) {
        if (!c.data.empty()) return fail(body, kPadBadRequest);
        auto& e = s.state<PinPad>().entry;
        body = {kOk};
        body.insert(body.end(), e.layout.begin(), e.layout.end());
    });
    // 65 02 ends PIN entry, or closes the PIN pad of an MPOS session: the same empty request,
    // told apart by what is running.
    sim.on(kPad, 0x02, [](Sim& s, const Command& c, Bytes& body) {
        if (!c.data.empty()) return fail(body, kPadBadRequest);
        auto& e = s.state<PinPad>().entry;
        body = {kOk};
        if (e.phase == Phase::kEntering || e.phase == Phase::kDone) {
            endEntry(e);
            e.script.clear();
            e.phase = Phase::kCancelled;
            return;
        }
        mposClosePad(s);
    });
    sim.on(kPad, 0x03, [](Sim& s, const Command& c, Bytes& body) {
        Reader r(c.data);
        Bytes layout = r.bytes(r.u8());
        Bytes sorted = layout;
        std::sort(sorted.begin(), sorted.end());
        if (!r.done() || sorted != Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) return fail(body, kPadBadRequest);
        auto& e = s.state<PinPad>().entry;
        std::copy(layout.begin(), layout.end(), e.layout.begin());
        body = {kOk};
    });
    // Key slot, PAN, format (0, 1, 3, 4), and a byte the virtual pad does not use.
    sim.on(kPad, 0x04, [](Sim& s, const Command& c, Bytes& body) {
        Reader r(c.data);
        std::uint8_t index = r.u8();
        Bytes pan = r.bytes(r.u8());
        std::uint8_t format = r.u8();
        r.u8();
        if (!r.done()) return fail(body, kPadBadRequest);
        body = {kOk};
        pinBlock(s, index, std::string(pan.begin(), pan.end()), format, body);
    });
    sim.on(kPad, 0x11, [](Sim& s, const Command& c, Bytes& body) {
        Reader r(c.data);
        Bytes pan = r.bytes(r.u8());
        if (!r.done()) return fail(body, kPadBadRequest);
        body = {kOk};
        pinBlock(s, s.state<PinPad>().active, std::string(pan.begin(), pan.end()), 0, body);
    });
    sim.on(kPad, 0x07, [](Sim& s, const Command& c, Bytes& body) {
        if (!c.data.empty()) return fail(body, kPadBadRequest);
        body = {kOk, press(s.state<PinPad>().entry)};
    });
    // DUKPT: slot, PAN, format (0 or 3), a byte not used; the block then the KSN.
    sim.on(kPad, 0x08, [](Sim& s, const Command& c, Bytes& body) {
        Reader r(c.data);
        std::uint8_t index = r.u8();
        Bytes panBytes = r.bytes(r.u8());
        std::uint8_t format = r.u8();
        r.u8();
        std::string pan(panBytes.begin(), panBytes.end());
        if (!r.done() || (format != 0 && format != 3) || !digitsOnly(pan) || pan.empty())
            return fail(body, kPadBadRequest);
        PinPad& p = s.state<PinPad>();
        auto it = p.dukpt.find(index);
        if (it == p.dukpt.end() || !it->second.loaded) return fail(body, kPadNoKey);
        std::uint8_t st = finish(p.entry);
        if (st != kOk) {
            if (st != kPadPinPending) endEntry(p.entry);
            return fail(body, st);
        }
        Bytes clear = pinField(p.entry.digits, pan, format), out;
        endEntry(p.entry);
        Bytes key = dukptVariant(dukptNext(it->second), DukptUse::kPin);
        bool ok = tdesEcb(key, clear, out, true);
        std::fill(clear.begin(), clear.end(), 0);
        if (!ok) return fail(body, kPadCrypto);
        body = {kOk};
        append(body, out);
        body.insert(body.end(), it->second.ksn.begin(), it->second.ksn.end());
    });
    // Offline plaintext PIN: the parameter is the contact slot.
    sim.on(kPad, 0x05, [](Sim& s, const Command& c, Bytes& body) {
        if (c.data.size() != 1) return fail(body, kPadBadRequest);
        PinPad& p = s.state<PinPad>();
        std::uint8_t st = finish(p.entry);
        if (st != kOk) return fail(body, st);
        Bytes apdu = {0x00, 0x20, 0x00, 0x80, 0x08};
        append(apdu, plainPinBlock(p.entry.digits));
        endEntry(p.entry);
        body = {kOk};
        verify(s, c.data[0], apdu, body);
        std::fill(apdu.begin(), apdu.end(), 0);
    });
    // Offline enciphered PIN: slot, the card's challenge, key data = modulus || 3-byte exponent;
    // the card gets 7F || PIN block || challenge || random padding under its key.
    sim.on(kPad, 0x06, [](Sim& s, const Command& c, Bytes& body) {
        Reader r(c.data);
        std::uint8_t slot = r.u8();
        Bytes challenge = r.bytes(8);
        std::size_t q = r.u8(), rem = r.u8();
        Bytes keyData = r.bytes(q * 255 + rem);
        if (!r.done() || keyData.size() < 3 + 16 + 8) return fail(body, kPadBadRequest);
        Bytes modulus(keyData.begin(), keyData.end() - 3), exponent(keyData.end() - 3, keyData.end());
        PinPad& p = s.state<PinPad>();
        std::uint8_t st = finish(p.entry);
        if (st != kOk) return fail(body, st);
        Bytes m = {0x7F};
        append(m, plainPinBlock(p.entry.digits));
        endEntry(p.entry);
        append(m, challenge);
        append(m, randomBytes(modulus.size() - m.size()));
        Bytes apdu = {0x00, 0x20, 0x00, 0x88, static_cast<std::uint8_t>(modulus.size())};
        append(apdu, rsaRaw(modulus, exponent, m));
        std::fill(m.begin(), m.end(), 0);
        body = {kOk};
        verify(s, slot, apdu, body);
    });
    // 0C 05 with two bytes is the LEDs; without a body it resets the PIN pad.
    sim.claim(
        0x0C, 0x05, [](Sim&, const Command& c) { return c.data.empty(); },
        [](Sim& s, const Command&, Bytes& body) {
            padInit(s);
            body = {kOk};
        });
    sim.on(kTestClass, kTestKeys, [](Sim& s, const Command& c, Bytes& body) {
        pressKeys(s, std::string(c.data.begin(), c.data.end()));
        body = {kOk};
    });
}

const bool registered = registerFamily("pinpad-entry", install);

}  // namespace

void padInit(Sim& sim) {
    PinPad& p = sim.state<PinPad>();
    endEntry(p.entry);
    p.entry.script.clear();
    ++p.inits;
}

void pressKeys(Sim& sim, const std::string& keys) {
    std::lock_guard<std::recursive_mutex> g(sim.mutex());
    auto& script = sim.state<PinPad>().entry.script;
    script.insert(script.end(), keys.begin(), keys.end());
}

}  // namespace spsim
