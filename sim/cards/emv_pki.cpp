// The test key chain: CA, issuer and ICC keys from OpenSSL, and the EMV certificates (EMV Book 2)
// with the variants the kernel's checks distinguish.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <stdexcept>

#include "simcards/emv_card.h"

namespace simcards {
namespace {
// Makes the keys and signatures with which a virtual card passes offline data authentication, or
// fails it in one chosen way. The CA key signs the issuer certificate, and the issuer key signs
// the ICC certificate and the static data signature. The results become hex text under their tag
// names, ready for the ${...} places of a profile. The profile is therefore parsed twice: first
// with those places empty, to collect the static data to be signed, and again with the real values
// when the card is made. The hash and raw RSA helpers also serve the card's own signatures.
Bytes bnBytes(const BIGNUM* b, std::size_t width) {
    Bytes out(width);
    // Pads with zeros on the left, so a number that happens to start with zero bytes keeps the
    // full width that moduli and signatures need.
    BN_bn2binpad(b, out.data(), static_cast<int>(width));
    return out;
}

// Exponent 3 gives the single byte 03. Any exponent other than 65537 has to fit in one byte.
Bytes expBytes(unsigned e) { return e == 65537 ? hex("01 00 01") : Bytes{static_cast<std::uint8_t>(e)}; }

void add(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Writes each byte as two digits and a space, which the profile's expression parser reads back as
// the same bytes.
std::string toHexText(const Bytes& b) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t c : b) {
        s += kHex[c >> 4];
        s += kHex[c & 0x0F];
        s += ' ';
    }
    return s;
}

Bytes tlvOf(const Bytes& tag, const Bytes& v) {
    // An empty value produces no object at all, so a key that fits its certificate whole leaves no
    // empty remainder tag in the record.
    if (v.empty()) return {};
    Bytes out = tag;
    // One length byte, after 81 if needed, covers values up to 255 bytes.
    if (v.size() >= 0x80) out.push_back(0x81);
    out.push_back(static_cast<std::uint8_t>(v.size()));
    add(out, v);
    return out;
}

// Digits packed in BCD, padded with F to n bytes.
Bytes packDigits(const std::string& d, std::size_t n) {
    Bytes out(n, 0xFF);
    for (std::size_t i = 0; i < d.size() && i < 2 * n; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>(d[i] - '0');
        // An even position writes its digit with F below it, and the next digit replaces that F.
        // "12345" in four bytes becomes 12 34 5F FF, and digits beyond 2n are dropped.
        out[i / 2] = (i % 2 == 0) ? static_cast<std::uint8_t>((v << 4) | 0x0F)
                                  : static_cast<std::uint8_t>((out[i / 2] & 0xF0) | v);
    }
    return out;
}

// A certificate of format 02 or 04 (public key certificate) for key `subject` under `signer`.
void keyCert(std::uint8_t format, const CertOptions& o, const std::string& id, const RsaKey& signer,
             const RsaKey& subject, const Bytes& staticData, Bytes* cert, Bytes* rem) {
    const std::size_t n = signer.n.size();
    const bool issuer = format == 0x02;
    // Bytes of the certificate not available to the modulus. For an issuer: 6A, format, 4 of
    // identifier, 2 of expiry, 3 of serial, two algorithm bytes, two lengths, 20 of hash and the
    // trailer make 36. The ICC's 10-byte PAN adds 6.
    const std::size_t fixed = issuer ? 36 : 42;
    Bytes rec{0x6A, o.format != 0 ? o.format : format};
    add(rec, packDigits(o.id ? *o.id : id, issuer ? 4 : 10));
    add(rec, hex(o.expiry));
    add(rec, o.serial);
    rec.push_back(o.hashAlgo);
    rec.push_back(0x01);
    rec.push_back(static_cast<std::uint8_t>(subject.n.size()));
    rec.push_back(static_cast<std::uint8_t>(subject.e.size()));
    // With a 128-byte signer an issuer certificate has room for 92 modulus bytes, so a 128-byte
    // subject key leaves 36 for the remainder. A shorter modulus is filled up with BB. The signer
    // must be longer than the fixed part.
    const std::size_t room = n - fixed;
    Bytes left(subject.n.begin(), subject.n.begin() + static_cast<long>(std::min(room, subject.n.size())));
    left.resize(room, 0xBB);
    add(rec, left);
    *rem = subject.n.size() > room ? Bytes(subject.n.begin() + static_cast<long>(room), subject.n.end()) : Bytes{};
    // The hash runs from the format byte on, then takes in what the certificate does not carry:
    // the remainder, the exponent and, for an ICC, the static data. An overridden format or
    // algorithm byte is hashed as well, so only that one check fails.
    Bytes h(rec.begin() + 1, rec.end());
    add(h, *rem);
    add(h, subject.e);
    if (!issuer) add(h, staticData);
    Bytes digest = sha1(h);
    // Flipping a bit after hashing keeps the record well formed, so a terminal gets as far as the
    // hash comparison.
    if (o.badHash) digest[0] ^= 0x01;
    add(rec, digest);
    rec.push_back(o.badTrailer ? 0xBD : 0xBC);
    *cert = rsaPrivate({signer.n, signer.d}, rec);
    // The length is altered after signing, so the certificate no longer has the size of the
    // signer's modulus.
    if (o.lengthDelta > 0) cert->insert(cert->end(), static_cast<std::size_t>(o.lengthDelta), 0x00);
    if (o.lengthDelta < 0) cert->resize(cert->size() - static_cast<std::size_t>(-o.lengthDelta));
}

Bytes ssadOf(const CertOptions& o, const RsaKey& issuer, const Bytes& staticData) {
    const std::size_t n = issuer.n.size();
    // Signed static data has format 03, a hash algorithm and a two-byte authentication code, then
    // BB up to n - 21, leaving space for the hash and trailer. The static data itself enters only
    // the hash.
    Bytes rec{0x6A, o.format != 0 ? o.format : static_cast<std::uint8_t>(0x03), o.hashAlgo, 0xDA, 0xC1};
    rec.resize(n - 21, 0xBB);
    Bytes h(rec.begin() + 1, rec.end());
    add(h, staticData);
    Bytes digest = sha1(h);
    if (o.badHash) digest[0] ^= 0x01;
    add(rec, digest);
    rec.push_back(0xBC);
    Bytes s = rsaPrivate({issuer.n, issuer.d}, rec);
    if (o.lengthDelta < 0) s.resize(s.size() - static_cast<std::size_t>(-o.lengthDelta));
    return s;
}

// Value of the first object with the tag in a flat or nested TLV list.
bool findTlv(const Bytes& b, std::size_t from, std::size_t to, std::uint32_t want, Bytes* out) {
    std::size_t at = from;
    while (at < to) {
        // Zero and FF bytes between objects are filler and are skipped before a tag is read.
        if (b[at] == 0x00 || b[at] == 0xFF) {
            ++at;
            continue;
        }
        std::uint32_t tag = b[at++];
        if ((tag & 0x1F) == 0x1F) {
            do {
                if (at >= to) return false;
                tag = (tag << 8) | b[at];
            } while (b[at++] & 0x80);
        }
        if (at >= to) return false;
        std::size_t len = b[at++];
        if (len == 0x81) len = at < to ? b[at++] : 0;
        if (at + len > to) return false;
        if (tag == want) {
            *out = Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + len));
            return true;
        }
        // Bit 0x20 of the first tag byte marks a constructed object. A two-byte tag such as BF0C
        // is shifted down first to reach that byte.
        const bool constructed = ((tag > 0xFF ? tag >> 8 : tag) & 0x20) != 0;
        // The search goes into the object before moving past it, so the first match in reading
        // order wins.
        if (constructed && findTlv(b, at, at + len, want, out)) return true;
        at += len;
    }
    return false;
}

// The static data the kernel will collect from the last application of the profile: AFL records listed for
// authentication, then the AIP when a tag list is present.
Bytes staticDataOf(const EmvProfile& p) {
    for (auto it = p.files.rbegin(); it != p.files.rend(); ++it) {
        const EmvFile& f = *it;
        // The search runs from the last file backwards and skips entries without a GPO response,
        // such as a payment directory.
        if (f.gpo.empty()) continue;
        Bytes aip, afl;
        // Format 1 has no inner tags: after tag and length come two AIP bytes, and the rest is the
        // AFL. Otherwise both are found by their tags.
        if (f.gpo[0] == 0x80 && f.gpo.size() >= 4) {
            aip = Bytes(f.gpo.begin() + 2, f.gpo.begin() + 4);
            afl = Bytes(f.gpo.begin() + 4, f.gpo.end());
        } else {
            findTlv(f.gpo, 0, f.gpo.size(), 0x82, &aip);
            findTlv(f.gpo, 0, f.gpo.size(), 0x94, &afl);
        }
        Bytes out;
        bool tagList = false;
        // Each AFL entry has four bytes: SFI in the upper five bits, first record, last record,
        // and how many from the first on are authenticated. For 08 01 03 01, records 1 to 3 of SFI
        // 1 are read but only record 1 is signed.
        for (std::size_t i = 0; i + 4 <= afl.size(); i += 4) {
            const int sfi = afl[i] >> 3;
            for (int r = afl[i + 1]; r <= afl[i + 2]; ++r) {
                auto it = f.records.find({sfi, r});
                if (it == f.records.end()) continue;
                const Bytes& rec = it->second;
                Bytes dummy;
                // Looked for before the filter below, because the tag list may sit in a record
                // that is not itself authenticated.
                tagList = tagList || findTlv(rec, 0, rec.size(), 0x9F4A, &dummy);
                if (r - afl[i + 1] >= afl[i + 3]) continue;
                // EMV includes records of SFI 1 to 10 without their 70 tag and length, but records
                // of higher SFIs whole.
                if (sfi > 10) {
                    add(out, rec);
                } else if (rec.size() > 2) {
                    add(out, Bytes(rec.begin() + (rec[1] == 0x81 ? 3 : 2), rec.end()));
                }
            }
        }
        if (tagList) add(out, aip);
        return out;
    }
    return {};
}
}  // namespace

Bytes sha1(const Bytes& in) {
    Bytes out(SHA_DIGEST_LENGTH);
    SHA1(in.data(), in.size(), out.data());
    return out;
}

// Computes in^d mod n with no padding of its own, so callers pass a complete record whose value is
// below the modulus. The same operation signs and, for an enciphered PIN, deciphers. The result
// has the length of n.
Bytes rsaPrivate(const RsaPrivate& key, const Bytes& in) {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* n = BN_bin2bn(key.n.data(), static_cast<int>(key.n.size()), nullptr);
    BIGNUM* d = BN_bin2bn(key.d.data(), static_cast<int>(key.d.size()), nullptr);
    BIGNUM* m = BN_bin2bn(in.data(), static_cast<int>(in.size()), nullptr);
    BIGNUM* r = BN_new();
    BN_mod_exp(r, m, d, n, ctx);
    Bytes out = bnBytes(r, key.n.size());
    BN_free(r);
    BN_free(m);
    BN_free(d);
    BN_free(n);
    BN_CTX_free(ctx);
    return out;
}

// Key generation is slow, so each pair of size and exponent is generated once per process. Two
// roles that ask for the same pair get the same key. The returned reference stays valid because
// map entries do not move.
const RsaKey& testRsaKey(int bits, unsigned exponent) {
    static std::map<std::pair<int, unsigned>, RsaKey> cache;
    auto it = cache.find({bits, exponent});
    if (it != cache.end()) return it->second;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY* pkey = nullptr;
    BIGNUM* e = BN_new();
    BN_set_word(e, exponent);
    if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) <= 0 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) <= 0 || EVP_PKEY_keygen(ctx, &pkey) <= 0)
        throw std::runtime_error("RSA key generation failed");
    // OpenSSL allocates both numbers when given null pointers, and they belong to this function
    // until freed below.
    BIGNUM *n = nullptr, *d = nullptr;
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_D, &d);
    // The width assumes a key size that is a multiple of 8.
    RsaKey k{bnBytes(n, static_cast<std::size_t>(bits / 8)), expBytes(exponent),
             bnBytes(d, static_cast<std::size_t>(bits / 8))};
    BN_free(n);
    BN_free(d);
    BN_free(e);
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(ctx);
    return cache.emplace(std::make_pair(bits, exponent), k).first->second;
}

KeyChain buildKeyChain(const KeyChainSpec& s, const std::string& profileText) {
    KeyChain c;
    c.ca = testRsaKey(s.caBits, s.caExp);
    c.issuer = testRsaKey(s.issuerBits, s.issuerExp);
    c.icc = testRsaKey(s.iccBits, s.iccExp);
    c.index = s.capkIndex;
    // Signatures depend on the records and the records contain the signatures, so the first parse
    // uses empty values. Places for these tags therefore belong in records outside the
    // authenticated ones, otherwise the card would return data that the hash did not cover.
    std::map<std::string, std::string> empty;
    for (const char* v : {"8F", "90", "92", "9F32", "93", "9F46", "9F47", "9F48"}) empty[v] = "";
    // Rounds up to whole bytes: 16 digits take 8 bytes, 19 take 10 with a final F.
    empty["PAN"] = toHexText(packDigits(s.pan, (s.pan.size() + 1) / 2));
    const Bytes staticData = staticDataOf(parseEmvProfile(profileText, empty));

    Bytes issuerCert, issuerRem, iccCert, iccRem;
    // The issuer identifier is the first six PAN digits, which packing fills to four bytes with
    // FF.
    keyCert(0x02, s.issuer, s.pan.substr(0, 6), c.ca, c.issuer, {}, &issuerCert, &issuerRem);
    keyCert(0x04, s.icc, s.pan, c.issuer, c.icc, staticData, &iccCert, &iccRem);
    const Bytes ssad = ssadOf(s.ssad, c.issuer, staticData);
    c.vars = empty;
    c.vars["8F"] = toHexText(tlvOf({0x8F}, {s.capkIndex}));
    c.vars["90"] = toHexText(tlvOf({0x90}, issuerCert));
    c.vars["92"] = toHexText(tlvOf({0x92}, issuerRem));
    c.vars["9F32"] = toHexText(tlvOf({0x9F, 0x32}, c.issuer.e));
    c.vars["93"] = toHexText(tlvOf({0x93}, ssad));
    c.vars["9F46"] = toHexText(tlvOf({0x9F, 0x46}, iccCert));
    c.vars["9F47"] = toHexText(tlvOf({0x9F, 0x47}, c.icc.e));
    c.vars["9F48"] = toHexText(tlvOf({0x9F, 0x48}, iccRem));
    // The CA key checksum is SHA-1 over RID, index, modulus and exponent in this order. The
    // flipped bit spoils the checksum alone and leaves the key usable.
    Bytes sum = c.rid;
    sum.push_back(c.index);
    add(sum, c.ca.n);
    add(sum, c.ca.e);
    c.checksum = sha1(sum);
    if (s.badCapkChecksum) c.checksum[0] ^= 0x01;
    return c;
}

// The text must be the one given to buildKeyChain, since the ICC certificate covers its records.
// The private key set here is the partner of the key in that certificate.
std::unique_ptr<EmvCard> makeEmvCard(const std::string& profileText, const KeyChain& chain) {
    EmvProfile p = parseEmvProfile(profileText, chain.vars);
    p.iccKey = RsaPrivate{chain.icc.n, chain.icc.d};
    return std::make_unique<EmvCard>(std::move(p));
}

}  // namespace simcards

namespace simcards {
std::string capkLine(const KeyChain& c) {
    // RID, index, modulus, exponent, checksum: what an acquirer hands the terminal for this CA key.
    Bytes idx{c.index};
    // Hex text already ends in a space, so each bar stands apart from the bytes on both sides.
    return toHexText(c.rid) + "| " + toHexText(idx) + "| " + toHexText(c.ca.n) + "| " + toHexText(c.ca.e) + "| " +
           toHexText(c.checksum);
}
}  // namespace simcards
