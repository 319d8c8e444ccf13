// SCP03 on the SP side, written on OpenSSL so that it checks the library's channel code
// independently: 0C 56 INITIALIZE UPDATE, 0C 57 EXTERNAL AUTHENTICATE, and the unwrap/wrap
// the contact-card family applies to 01 54 APDUs while the channel is open.
#include "spsim/scp03.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace spsim {
namespace ossl {
namespace {
// Holds the SP's end of an SCP03 secure channel: AES and CMAC helpers on OpenSSL at the bottom,
// the channel state machine above them. initializeUpdate draws a card challenge and derives the
// session keys, externalAuthenticate checks the host against them and opens the channel, and from
// then on unwrapCommand and wrapResponse translate single APDUs. They share the session keys, the
// MAC chaining value and the encryption counter, so each response has to be wrapped after its own
// command was unwrapped and before the next one is.
struct CipherCtx {
    EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(p); }
};

// Padding is off, so data must be a whole number of cipher blocks; callers add or strip padding
// themselves. Any OpenSSL failure gives an empty result, the same as empty input does. The key
// length is not checked here: the cipher simply reads as many bytes as it needs.
Bytes run(const EVP_CIPHER* cipher, const Bytes& key, const Bytes* iv, const Bytes& data, bool encrypt) {
    CipherCtx ctx;
    Bytes out(data.size() + 32);
    int n = 0;
    int tail = 0;
    if (EVP_CipherInit_ex(ctx.p, cipher, nullptr, key.data(), iv != nullptr ? iv->data() : nullptr, encrypt ? 1 : 0) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(ctx.p, 0) != 1 ||
        EVP_CipherUpdate(ctx.p, out.data(), &n, data.data(), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.p, out.data() + n, &tail) != 1) {
        return {};
    }
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}
}  // namespace

Bytes aesEcb(const Bytes& key, const Bytes& block, bool encrypt) {
    return run(EVP_aes_128_ecb(), key, nullptr, block, encrypt);
}
Bytes aesCbc(const Bytes& key, const Bytes& iv, const Bytes& data, bool encrypt) {
    return run(EVP_aes_128_cbc(), key, &iv, data, encrypt);
}
// Two-key triple DES: the first 8 key bytes serve for the first and third pass, the last 8 for the
// middle one.
Bytes tdes2Ecb(const Bytes& key16, const Bytes& block8, bool encrypt) {
    return run(EVP_des_ede_ecb(), key16, nullptr, block8, encrypt);
}

// Returns the full 16-byte tag, or nothing on failure. Callers cut it to 8 bytes where it travels,
// but the chaining value needs all 16.
Bytes aesCmac(const Bytes& key, const Bytes& data) {
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "CMAC", nullptr), EVP_MAC_free);
    if (!mac) return {};
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()), EVP_MAC_CTX_free);
    char cipher[] = "AES-128-CBC";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher, 0), OSSL_PARAM_END};
    Bytes tag(16);
    std::size_t n = 0;
    if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1 ||
        EVP_MAC_update(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_MAC_final(ctx.get(), tag.data(), &n, tag.size()) != 1) {
        return {};
    }
    tag.resize(n);
    return tag;
}

Bytes random(std::size_t n) {
    Bytes b(n);
    if (n > 0) RAND_bytes(b.data(), static_cast<int>(n));
    return b;
}

// Takes digits in pairs and stops at the end of the text, so a lone last digit is dropped. Setting
// bit 0x20 folds upper case to lower: "4F" gives 4 and 15, hence 0x4F. Characters are not
// validated.
Bytes fromHex(const char* hex) {
    Bytes out;
    auto nib = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (const char* p = hex; p[0] != 0 && p[1] != 0; p += 2) {
        out.push_back(static_cast<std::uint8_t>(nib(p[0]) << 4 | nib(p[1])));
    }
    return out;
}
}  // namespace ossl

namespace {
constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kRefused = 0x01;     // bad length or no INITIALIZE UPDATE before
constexpr std::uint8_t kAuthFailed = 0x02;  // host cryptogram or C-MAC wrong
// Part of the header the host's C-MAC is computed over, so a host that asks for another level ends
// in kAuthFailed.
constexpr std::uint8_t kSecurityLevel = 0x33;
constexpr std::size_t kBlock = 16;
constexpr std::size_t kHalf = 8;

// Sim-only static keys until a test sets its own.
constexpr const char* kDefaultEnc = "404142434445464748494A4B4C4D4E4F";
constexpr const char* kDefaultMac = "505152535455565758595A5B5C5D5E5F";

Bytes cat(std::initializer_list<const Bytes*> parts) {
    Bytes out;
    for (const Bytes* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}
Bytes first(const Bytes& b, std::size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<long>(std::min(n, b.size())));
}
}  // namespace

Scp03Sp::Scp03Sp() : enc_(ossl::fromHex(kDefaultEnc)), mac_(ossl::fromHex(kDefaultMac)), chain_(kBlock, 0) {}

// Session keys derived from the old static keys must not live on, so a key change also closes the
// channel.
void Scp03Sp::setStaticKeys(const Bytes& enc, const Bytes& mac) {
    enc_ = enc;
    mac_ = mac;
    close();
}

// The session keys and challenges stay in memory, but with both flags down externalAuthenticate
// and unwrapCommand refuse to use them.
void Scp03Sp::close() {
    open_ = false;
    authPending_ = false;
    counter_ = 0;
    chain_.assign(kBlock, 0);
}

// The CMAC input is 32 bytes: 11 zeros, the constant, a zero separator, the output length in bits,
// the block counter 1 and both challenges. Only one CMAC block is made, so bits can be at most
// 128. For 64 the length field is 00 40 and the first 8 bytes of the tag are returned.
Bytes Scp03Sp::derive(const Bytes& key, std::uint8_t constant, std::uint16_t bits) const {
    Bytes input(11, 0);
    input.push_back(constant);
    input.push_back(0x00);
    input.push_back(static_cast<std::uint8_t>(bits >> 8));
    input.push_back(static_cast<std::uint8_t>(bits));
    input.push_back(0x01);
    input.insert(input.end(), hostChallenge_.begin(), hostChallenge_.end());
    input.insert(input.end(), cardChallenge_.begin(), cardChallenge_.end());
    return first(ossl::aesCmac(key, input), bits / 8);
}

// The counter sits big-endian in the last four bytes. With counter 1 and marker 0x80 the block is
// 80, fourteen zeros, 01, which is then encrypted under the session encryption key. The marker
// keeps command and response vectors apart under the same counter.
Bytes Scp03Sp::icv(std::uint8_t marker) const {
    Bytes block(kBlock, 0);
    block[0] = marker;
    for (int i = 0; i < 4; ++i) block[kBlock - 1 - i] = static_cast<std::uint8_t>(counter_ >> (8 * i));
    return ossl::aesEcb(senc_, block, true);
}

Bytes Scp03Sp::initializeUpdate(const Bytes& hostChallenge) {
    // Closing comes first, so even a request with a bad length ends a channel that was open.
    close();
    if (hostChallenge.size() != kHalf) return {kRefused};
    hostChallenge_ = hostChallenge;
    cardChallenge_ = ossl::random(kHalf);
    // Both challenges must be in place by now, because derive reads them from the members. The
    // card cryptogram further down needs smac_ in turn.
    senc_ = derive(enc_, 0x04, 128);
    smac_ = derive(mac_, 0x06, 128);
    srmac_ = derive(mac_, 0x07, 128);
    authPending_ = true;
    Bytes body{kOk};
    Bytes cardCryptogram = derive(smac_, 0x00, 64);
    body.insert(body.end(), cardChallenge_.begin(), cardChallenge_.end());
    body.insert(body.end(), cardCryptogram.begin(), cardCryptogram.end());
    return body;
}

// A wrong length leaves the pending handshake usable, but once the cryptograms are looked at the
// attempt is spent: after a failure the host must start again with INITIALIZE UPDATE.
Bytes Scp03Sp::externalAuthenticate(const Bytes& data) {
    if (!authPending_ || data.size() != 2 * kHalf) return {kRefused};
    authPending_ = false;
    const Bytes hostCryptogram(data.begin(), data.begin() + kHalf);
    const Bytes cmac(data.begin() + kHalf, data.end());
    const Bytes header{0x84, 0x82, kSecurityLevel, 0x00, 0x10};
    const Bytes zero(kBlock, 0);
    // No command came before this one, so the chaining value in front of the header is a block of
    // zeros. The last header byte, 0x10, counts cryptogram and MAC together.
    const Bytes tag = ossl::aesCmac(smac_, cat({&zero, &header, &hostCryptogram}));
    if (hostCryptogram != derive(smac_, 0x01, 64) || first(tag, kHalf) != cmac) return {kAuthFailed};
    // The whole tag is kept, not just the 8 bytes compared, as the start of the MAC chain for the
    // first wrapped command.
    chain_ = tag;
    counter_ = 1;
    open_ = true;
    return {kOk};
}

// On failure plain, the chaining value and the counter all stay as they were. Example: 3 data
// bytes pad to 16, Lc is 16 + 8 = 24, and the APDU is 29 bytes long, or 30 with Le.
bool Scp03Sp::unwrapCommand(const Bytes& w, Bytes& plain) {
    if (!open_ || w.size() < 5 + kHalf) return false;
    const std::size_t lc = w[4];
    // Header, Lc, ciphertext, C-MAC, and an Le when one byte is left over.
    bool hasLe;
    if (w.size() == 5 + lc) {
        hasLe = false;
    } else if (w.size() == 6 + lc) {
        hasLe = true;
    } else {
        return false;
    }
    if (lc < kHalf) return false;
    const std::size_t cipherLen = lc - kHalf;
    // The MAC covers the header with Lc as sent, which already includes the MAC's own 8 bytes, but
    // not Le. It is checked before anything is decrypted.
    const Bytes macInput(w.begin(), w.begin() + static_cast<long>(5 + cipherLen));
    const Bytes tag = ossl::aesCmac(smac_, cat({&chain_, &macInput}));
    if (first(tag, kHalf) !=
        Bytes(w.begin() + static_cast<long>(5 + cipherLen), w.begin() + static_cast<long>(5 + lc))) {
        return false;
    }
    Bytes data;
    if (cipherLen > 0) {
        if (cipherLen % kBlock != 0) return false;
        data =
            ossl::aesCbc(senc_, icv(0x00), Bytes(w.begin() + 5, w.begin() + static_cast<long>(5 + cipherLen)), false);
        // Searches backwards through the last block for the 0x80 marker, with only zeros allowed
        // after it. For 01 02 03 80 and twelve zeros, pad lies 12 steps from the end, rend() - pad
        // is 4, and 3 bytes remain.
        auto pad = std::find(data.rbegin(), data.rbegin() + kBlock, 0x80);
        if (pad == data.rbegin() + kBlock || !std::all_of(data.rbegin(), pad, [](std::uint8_t b) { return b == 0; })) {
            return false;
        }
        data.resize(static_cast<std::size_t>(data.rend() - pad) - 1);
    }
    plain.assign(w.begin(), w.begin() + 4);
    // A command without data gets no Lc byte in the plain APDU, also when the ciphertext held
    // nothing but padding.
    if (!data.empty()) {
        plain.push_back(static_cast<std::uint8_t>(data.size()));
        plain.insert(plain.end(), data.begin(), data.end());
    }
    if (hasLe) plain.push_back(w.back());
    chain_ = tag;
    // The response of this command is enciphered under the counter after the host's increment.
    ++counter_;
    ++unwrapped_;
    return true;
}

// Error statuses go back bare, without data or MAC; 90 00 and the 62 and 63 warnings are
// protected. The chaining value is still the tag of the command just unwrapped, which ties the
// response to it.
Bytes Scp03Sp::wrapResponse(const Bytes& data, std::uint8_t sw1, std::uint8_t sw2) {
    const Bytes sw{sw1, sw2};
    if (!((sw1 == 0x90 && sw2 == 0x00) || sw1 == 0x62 || sw1 == 0x63)) return sw;
    Bytes cipher;
    if (!data.empty()) {
        Bytes padded = data;
        // The marker is added even to full blocks, so 15 bytes become 16 but 16 become 32. Empty
        // data is not padded at all, and the response is then just R-MAC and status.
        padded.push_back(0x80);
        while (padded.size() % kBlock != 0) padded.push_back(0x00);
        cipher = ossl::aesCbc(senc_, icv(0x80), padded, true);
    }
    const Bytes rmac = first(ossl::aesCmac(srmac_, cat({&chain_, &cipher, &sw})), kHalf);
    return cat({&cipher, &rmac, &sw});
}

namespace {
void install(Sim& sim) {
    // A reset SP has no session keys left: the host must authenticate again.
    sim.onReset([](Sim& s) { scp03(s).close(); });
    sim.on(0x0C, 0x56, [](Sim& s, const Command& c, Bytes& body) { body = scp03(s).initializeUpdate(c.data); });
    sim.on(0x0C, 0x57, [](Sim& s, const Command& c, Bytes& body) { body = scp03(s).externalAuthenticate(c.data); });
}
const bool registered = registerFamily("scp03", install);
}  // namespace

}  // namespace spsim
