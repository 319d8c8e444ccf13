// The virtual cards' issuer: key derivation, cryptograms and authorisation answers.
#include "simcards/issuer.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace simcards::issuer {
namespace {
// Plays the issuer for the simulator's EMV cards. It derives a card's master key from the issuer
// key and the card number, turns that into a session key for one transaction counter, and uses
// these keys to check the card's cryptogram and to compute the response to it. The block
// operations rest on ecb, which runs without padding and therefore throws on input that is not
// whole blocks. Host::authorise ties the steps together and returns the response code with the
// tags to send back, scripts last.
Bytes ecb(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& block, bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(block.size() + 16);
    int n = 0, m = 0;
    const bool ok = ctx != nullptr &&
                    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), nullptr, encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                    EVP_CipherUpdate(ctx, out.data(), &n, block.data(), static_cast<int>(block.size())) == 1 &&
                    EVP_CipherFinal_ex(ctx, out.data() + n, &m) == 1;
    // Freed before ok is tested, so the throw below does not leak the context; OpenSSL accepts a
    // null one here.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) throw std::runtime_error("issuer: cipher failed");
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

Bytes des(const Bytes& key8, const Bytes& block, bool encrypt) {
    // Single DES is a legacy cipher in OpenSSL 3; K1 K1 K1 under TDES gives the same block.
    Bytes k3(key8);
    k3.insert(k3.end(), key8.begin(), key8.end());
    k3.insert(k3.end(), key8.begin(), key8.end());
    return ecb(EVP_des_ede3_ecb(), k3, block, encrypt);
}

// Bit 0 is rewritten so that each byte has an odd number of ones: 0x00 becomes 0x01, 0x03 becomes
// 0x02, and 0xFE stays as it is.
void oddParity(Bytes& k) {
    for (auto& b : k) {
        int ones = 0;
        for (int i = 1; i < 8; ++i) ones += (b >> i) & 1;
        b = static_cast<std::uint8_t>((b & 0xFE) | (ones % 2 == 0 ? 1 : 0));
    }
}

// The result has the length of a; where b is shorter, the rest of a passes through unchanged.
Bytes xorBytes(Bytes a, const Bytes& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] ^= b[i];
    return a;
}

// Packs two decimal digits into a byte, so "1234" gives 12 34. Callers pass an even number of
// digits, as a last single one is not packed.
Bytes digitsBcd(const std::string& digits) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(((digits[i] - '0') << 4) | (digits[i + 1] - '0')));
    return out;
}

// A 4-byte script MAC placeholder: the card does not check script MACs; the host signs with the IMK's left half.
Bytes scriptMac(const Bytes& header) {
    Bytes key = hex(kTestImk);
    Bytes m = mac3(key, header, 2);
    // mac3 uses both halves of its 16-byte key and returns eight bytes, of which the script
    // carries the first four.
    m.resize(4);
    return m;
}
}  // namespace

Bytes tdesEncrypt(const Bytes& key16, const Bytes& block8) { return ecb(EVP_des_ede_ecb(), key16, block8, true); }

// The number and sequence are cut to their last 16 digits, or filled with zeros on the left. PAN
// 1234567890123456 with sequence 01 gives 3456789012345601. The left key half encrypts that block,
// the right half its complement.
Bytes iccMasterKey(const Bytes& imk, const std::string& pan, const std::string& psn) {
    std::string y = pan + (psn.empty() ? "00" : psn);
    if (y.size() < 16) y = std::string(16 - y.size(), '0') + y;
    y = y.substr(y.size() - 16);
    const Bytes yb = digitsBcd(y);
    Bytes mk = tdesEncrypt(imk, yb);
    const Bytes right = tdesEncrypt(imk, xorBytes(yb, Bytes(8, 0xFF)));
    mk.insert(mk.end(), right.begin(), right.end());
    oddParity(mk);
    return mk;
}

// The halves differ only through the third byte of r8, which is overwritten. Counter 0x0012 gives
// 00 12 F0 00... for the left half and 00 12 0F 00... for the right.
Bytes commonSessionKey(const Bytes& mk, const Bytes& r8) {
    Bytes l = r8, r = r8;
    l[2] = 0xF0;
    r[2] = 0x0F;
    Bytes sk = tdesEncrypt(mk, l);
    const Bytes right = tdesEncrypt(mk, r);
    sk.insert(sk.end(), right.begin(), right.end());
    oddParity(sk);
    return sk;
}

Bytes atcDiversifier(std::uint16_t atc) {
    Bytes r(8, 0);
    r[0] = static_cast<std::uint8_t>(atc >> 8);
    r[1] = static_cast<std::uint8_t>(atc);
    return r;
}

// The retail MAC: a single-DES CBC chain under the first key half, with only the last block also
// passing through the second. Padding 2 adds 0x80 before the zeros, so 8 bytes of data grow to 16;
// any other value adds zeros alone, and empty data still makes one block.
Bytes mac3(const Bytes& key16, const Bytes& data, int padding) {
    Bytes d = data;
    if (padding == 2) d.push_back(0x80);
    while (d.size() % 8 != 0 || d.empty()) d.push_back(0x00);
    const Bytes k1(key16.begin(), key16.begin() + 8), k2(key16.begin() + 8, key16.begin() + 16);
    Bytes h(8, 0);
    for (std::size_t i = 0; i < d.size(); i += 8)
        h = des(k1, xorBytes(Bytes(d.begin() + static_cast<long>(i), d.begin() + static_cast<long>(i) + 8), h), true);
    return des(k1, des(k2, h, false), true);
}

// Only the first two bytes of arc count, and a shorter one throws. They change just the head of
// the cryptogram: 11 22 with code 30 30 becomes 21 12 before encryption.
Bytes arpcMethod1(const Bytes& key16, const Bytes& arqc, const Bytes& arc) {
    Bytes x(8, 0);
    x[0] = arc.at(0);
    x[1] = arc.at(1);
    return tdesEncrypt(key16, xorBytes(arqc, x));
}

Bytes arpcMethod2(const Bytes& key16, const Bytes& arqc, const Bytes& csu, const Bytes& prop) {
    Bytes d = arqc;
    d.insert(d.end(), csu.begin(), csu.end());
    d.insert(d.end(), prop.begin(), prop.end());
    Bytes m = mac3(key16, d, 2);
    m.resize(4);
    return m;
}

// Because the counter goes into the session key, the same data under another counter gives a
// different cryptogram.
Bytes applicationCryptogram(const Bytes& mk, std::uint16_t atc, const Bytes& gacData) {
    return mac3(commonSessionKey(mk, atcDiversifier(atc)), gacData, 2);
}

// The length byte 04 counts only the MAC, which covers the five header bytes before it.
Bytes pinUnblock() {
    Bytes c = hex("84 24 00 00 04");
    const Bytes m = scriptMac(c);
    c.insert(c.end(), m.begin(), m.end());
    return c;
}

Bytes applicationBlock() {
    Bytes c = hex("84 1E 00 00 04");
    const Bytes m = scriptMac(c);
    c.insert(c.end(), m.begin(), m.end());
    return c;
}

// The length 0x0A is six balance bytes plus the four of the MAC, so bcd12 must hold exactly 12
// digits.
Bytes putEcBalance(const std::string& bcd12) {
    Bytes c = hex("04 DA 9F 79 0A");
    const Bytes v = digitsBcd(bcd12);
    c.insert(c.end(), v.begin(), v.end());
    const Bytes m = scriptMac(c);
    c.insert(c.end(), m.begin(), m.end());
    return c;
}

// Lengths are written as one byte, so the contents must stay below 128 bytes to be valid BER. A
// single nine-byte command gives 7 + 2 + 9 = 18, written as 0x12.
Bytes scriptTemplate(const Script& s) {
    Bytes v = {0x9F,
               0x18,
               0x04,
               static_cast<std::uint8_t>(s.id >> 24),
               static_cast<std::uint8_t>(s.id >> 16),
               static_cast<std::uint8_t>(s.id >> 8),
               static_cast<std::uint8_t>(s.id)};
    for (const Bytes& c : s.commands) {
        v.push_back(0x86);
        v.push_back(static_cast<std::uint8_t>(c.size()));
        v.insert(v.end(), c.begin(), c.end());
    }
    Bytes out{static_cast<std::uint8_t>(s.tag), static_cast<std::uint8_t>(v.size())};
    out.insert(out.end(), v.begin(), v.end());
    return out;
}

Bytes dolData(const Bytes& dol, const std::function<Bytes(std::uint32_t)>& value) {
    Bytes out;
    std::size_t at = 0;
    while (at < dol.size()) {
        std::uint32_t tag = dol[at++];
        // Five low bits set announce further tag bytes, each with its top bit set except the last:
        // 9F 02 06 reads as tag 0x9F02 with length 6.
        if ((tag & 0x1F) == 0x1F) {
            while (at < dol.size()) {
                const std::uint8_t b = dol[at++];
                tag = (tag << 8) | b;
                if ((b & 0x80) == 0) break;
            }
        }
        if (at >= dol.size()) break;
        const std::size_t n = dol[at++];
        Bytes v = value(tag);
        // The list dictates the length: a short value gets zeros on the right, a long one loses
        // its tail.
        v.resize(n, 0x00);
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

Answer Host::authorise(const Request& r) const {
    Answer a;
    const Bytes mk = iccMasterKey(imk, r.pan, r.psn);
    a.arqcValid = applicationCryptogram(mk, r.atc, r.cdol1Data) == r.arqc;
    // A wrong cryptogram ends here with code 05 and an empty tlv, so neither a response nor a
    // script goes to the card.
    if (!a.arqcValid) {
        a.code = "05";
        return a;
    }
    a.code = decision == Decision::Approve ? "00" : decision == Decision::Referral ? "01" : "05";
    const Bytes arc{static_cast<std::uint8_t>(a.code[0]), static_cast<std::uint8_t>(a.code[1])};
    Bytes auth91;
    if (arpcMethod == 2) {
        const Bytes csu = hex(decision == Decision::Approve ? "00 80 00 00" : "00 00 00 00");
        auth91 = arpcMethod2(commonSessionKey(mk, atcDiversifier(r.atc)), r.arqc, csu);
        // The CSU travels behind its four-byte MAC because the card needs it to recompute that
        // MAC: 8 bytes in all, against 10 for method 1.
        auth91.insert(auth91.end(), csu.begin(), csu.end());
    } else {
        auth91 = arpcMethod1(mk, r.arqc, arc);
        auth91.insert(auth91.end(), arc.begin(), arc.end());
    }
    a.tlv = {0x91, static_cast<std::uint8_t>(auth91.size())};
    a.tlv.insert(a.tlv.end(), auth91.begin(), auth91.end());
    if (decision == Decision::Approve) {
        const Bytes code89 = hex("89 06 31 32 33 34 35 36");
        a.tlv.insert(a.tlv.end(), code89.begin(), code89.end());
    }
    // Scripts are sent whatever the decision was, as long as the cryptogram matched.
    for (const Script& s : scripts) {
        const Bytes t = scriptTemplate(s);
        a.tlv.insert(a.tlv.end(), t.begin(), t.end());
    }
    return a;
}
}  // namespace simcards::issuer
