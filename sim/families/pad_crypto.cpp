// The PIN pad's block ciphers and MACs, all from OpenSSL's libcrypto.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>

#include "spsim/pinpad.h"

namespace spsim {
namespace {

// Wraps the block ciphers so that key length alone picks the variant, and builds the two MACs on
// top of them. The ECB and CBC functions all go through run, which works without padding, so
// callers bring whole blocks. A bad key or data length is reported as false by the ciphers and as
// an empty result by the MACs.
constexpr std::size_t kDes = 8;

// The TDES cipher for a key of 8 (K K K), 16 (K1 K2 K1) or 24 bytes, and the key OpenSSL takes.
const EVP_CIPHER* tdesCipher(const Bytes& key, Bytes& expanded, bool cbc) {
    if (key.size() == kDes) {
        expanded = key;
        expanded.insert(expanded.end(), key.begin(), key.end());
    } else if (key.size() == 2 * kDes || key.size() == 3 * kDes) {
        expanded = key;
    } else {
        return nullptr;
    }
    // With two equal halves, the first two steps of encrypt-decrypt-encrypt cancel out, so an
    // eight-byte key works as single DES. macAlg3 relies on this.
    if (expanded.size() == 2 * kDes) return cbc ? EVP_des_ede_cbc() : EVP_des_ede_ecb();
    return cbc ? EVP_des_ede3_cbc() : EVP_des_ede3_ecb();
}

bool run(const EVP_CIPHER* c, const Bytes& key, const Bytes& in, Bytes& out, bool encrypt) {
    // Padding is off, so a partial block could not be finished and is refused before out is
    // touched. Empty input passes and gives empty output.
    if (c == nullptr || in.size() % static_cast<std::size_t>(EVP_CIPHER_get_block_size(c)) != 0) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    static const std::uint8_t kZeroIv[16] = {};
    // The output is cleared before the input is read, so in and out must be different objects.
    out.assign(in.size(), 0);
    int n = 0;
    bool ok = EVP_CipherInit_ex(ctx, c, nullptr, key.data(), kZeroIv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              (in.empty() || EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1);
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

Bytes zeroPadded(const Bytes& data, std::size_t block) {
    Bytes d = data;
    // Empty data becomes one whole zero block, 8 bytes stay 8, and 9 become 16. The result is
    // therefore at least one block long, which the MACs need to take their last block.
    if (d.empty() || d.size() % block != 0) d.resize((d.size() / block + 1) * block, 0);
    return d;
}

}  // namespace

bool tdesEcb(const Bytes& key, const Bytes& in, Bytes& out, bool encrypt) {
    Bytes k;
    const EVP_CIPHER* c = tdesCipher(key, k, false);
    return c != nullptr && run(c, k, in, out, encrypt);
}

bool tdesCbc(const Bytes& key, const Bytes& in, Bytes& out, bool encrypt) {
    Bytes k;
    const EVP_CIPHER* c = tdesCipher(key, k, true);
    return c != nullptr && run(c, k, in, out, encrypt);
}

bool sm4Ecb(const Bytes& key, const Bytes& in, Bytes& out, bool encrypt) {
    return key.size() == 16 && run(EVP_sm4_ecb(), key, in, out, encrypt);
}

bool aesEcb(const Bytes& key, const Bytes& in, Bytes& out, bool encrypt) {
    const EVP_CIPHER* c = key.size() == 16   ? EVP_aes_128_ecb()
                          : key.size() == 24 ? EVP_aes_192_ecb()
                          : key.size() == 32 ? EVP_aes_256_ecb()
                                             : nullptr;
    return c != nullptr && run(c, key, in, out, encrypt);
}

Bytes macAlg1(const Bytes& key, const Bytes& data) {
    Bytes out;
    if (!tdesCbc(key, zeroPadded(data, kDes), out, true)) return {};
    // The MAC is the last CBC block, which depends on all blocks before it.
    return Bytes(out.end() - kDes, out.end());
}

Bytes macAlg3(const Bytes& key, const Bytes& data) {
    if (key.size() != 2 * kDes) return {};
    // The left key alone chains the whole message in single DES, and the right key enters only at
    // the final block. For a one-block message this equals two-key TDES of that block.
    Bytes left(key.begin(), key.begin() + kDes);
    Bytes chain;
    if (!tdesCbc(left, zeroPadded(data, kDes), chain, true)) return {};
    Bytes last(chain.end() - kDes, chain.end());
    // The last block goes through the right key's decryption and the left key's encryption again.
    Bytes right(key.begin() + kDes, key.end()), mid, out;
    if (!tdesEcb(right, last, mid, false) || !tdesEcb(left, mid, out, true)) return {};
    return out;
}

Bytes randomBytes(std::size_t n) {
    Bytes b(n);
    if (n > 0) RAND_bytes(b.data(), static_cast<int>(n));
    return b;
}

Bytes hexBytes(const std::string& hex) {
    Bytes out;
    int hi = -1;
    for (char ch : hex) {
        // Separators are skipped even between the two digits of a byte, so "1 2:3" gives the
        // single byte 12; the unpaired 3 at the end is dropped.
        if (!std::isxdigit(static_cast<unsigned char>(ch))) continue;
        int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

}  // namespace spsim
