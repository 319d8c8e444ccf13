// OpenSSL wrappers of the crypto oracle.
#include "crypto/oracle.h"

#include <openssl/bn.h>
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "crypto/rsa_keys.h"

namespace oracle {
namespace {
// The key length picks the cipher: 8 bytes is single DES, 16 is triple DES with K3 = K1, 24 has
// three separate keys. The input is copied before the output is written, so in and out may be the
// same buffer, as the MAC functions pass them.
void desBlock(const Bytes& key, const std::uint8_t* in, std::uint8_t* out, bool encrypt) {
    DES_cblock k1, k2, k3;
    std::size_t n = key.size();
    std::memcpy(k1, key.data(), 8);
    // For an 8-byte key K2 and K3 repeat K1, which keeps the reads inside the key; the single DES
    // branch does not use them.
    std::memcpy(k2, n >= 16 ? key.data() + 8 : key.data(), 8);
    std::memcpy(k3, n == 24 ? key.data() + 16 : key.data(), 8);
    DES_key_schedule s1, s2, s3;
    // The unchecked variant takes keys with wrong parity and weak keys, so random test keys work.
    DES_set_key_unchecked(&k1, &s1);
    DES_set_key_unchecked(&k2, &s2);
    DES_set_key_unchecked(&k3, &s3);
    DES_cblock i, o;
    std::memcpy(i, in, 8);
    if (n == 8) {
        DES_ecb_encrypt(&i, &o, &s1, encrypt ? DES_ENCRYPT : DES_DECRYPT);
    } else {
        DES_ecb3_encrypt(&i, &o, &s1, &s2, &s3, encrypt ? DES_ENCRYPT : DES_DECRYPT);
    }
    std::memcpy(out, o, 8);
}

Bytes digest(const EVP_MD* md, const Bytes& in) {
    Bytes out(EVP_MD_get_size(md));
    unsigned int len = 0;
    EVP_Digest(in.data(), in.size(), out.data(), &len, md, nullptr);
    return out;
}

// Pads with zeros on the left to exactly len bytes. len must be large enough for v: modExp passes
// the modulus length and rsaKey takes the larger of the field and the number.
Bytes toBytes(const BIGNUM* v, std::size_t len) {
    Bytes out(len);
    BN_bn2binpad(v, out.data(), int(len));
    return out;
}
}  // namespace

Bytes desEcb(const Bytes& key, const Bytes& in, bool encrypt) {
    Bytes out(in.size());
    // Works on whole blocks; a tail shorter than 8 bytes is not encrypted and stays zero in the
    // output.
    for (std::size_t i = 0; i + 8 <= in.size(); i += 8) desBlock(key, in.data() + i, out.data() + i, encrypt);
    return out;
}

// An empty iv selects ECB, otherwise CBC is used.
Bytes aes128(const Bytes& key, const Bytes& iv, const Bytes& in, bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, iv.empty() ? EVP_aes_128_ecb() : EVP_aes_128_cbc(), nullptr, key.data(),
                      iv.empty() ? nullptr : iv.data(), encrypt ? 1 : 0);
    // Without padding the output is as long as the input, which must therefore be a multiple of 16
    // bytes.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(in.size() + 16);
    int len = 0, fin = 0;
    EVP_CipherUpdate(ctx, out.data(), &len, in.data(), int(in.size()));
    EVP_CipherFinal_ex(ctx, out.data() + len, &fin);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(std::size_t(len + fin));
    return out;
}

Bytes sha1(const Bytes& in) { return digest(EVP_sha1(), in); }
Bytes sha256(const Bytes& in) { return digest(EVP_sha256(), in); }

static Bytes zeroFilled(const Bytes& data) {
    Bytes padded = data;
    // Empty data becomes one zero block; otherwise zeros are added up to the next multiple of 8.
    // Lengths 0, 5, 8 and 9 become 8, 8, 8 and 16.
    if (padded.empty() || padded.size() % 8 != 0) padded.resize((padded.size() / 8 + 1) * 8, 0);
    return padded;
}

// CBC-MAC from a zero start value, with the full 8 bytes of the last state as the result. The key
// may have any length desBlock takes.
Bytes macAlg1(const Bytes& key, const Bytes& data) {
    Bytes padded = zeroFilled(data);
    std::uint8_t state[8] = {};
    for (std::size_t i = 0; i < padded.size(); i += 8) {
        for (int j = 0; j < 8; ++j) state[j] ^= padded[i + j];
        desBlock(key, state, state, true);
    }
    return Bytes(state, state + 8);
}

// Single DES chaining under the first key half; the second half comes in only after the last
// block.
Bytes macAlg3(const Bytes& key16, const Bytes& data) {
    Bytes padded = zeroFilled(data);
    Bytes k1(key16.begin(), key16.begin() + 8), k2(key16.begin() + 8, key16.begin() + 16);
    std::uint8_t state[8] = {};
    for (std::size_t i = 0; i < padded.size(); i += 8) {
        for (int j = 0; j < 8; ++j) state[j] ^= padded[i + j];
        desBlock(k1, state, state, true);
    }
    // Output transformation: D(K2) then E(K1) of the last CBC state.
    desBlock(k2, state, state, false);
    desBlock(k1, state, state, true);
    return Bytes(state, state + 8);
}

Bytes modExp(const Bytes& base, const Bytes& exp, const Bytes& mod) {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* b = BN_bin2bn(base.data(), int(base.size()), nullptr);
    BIGNUM* e = BN_bin2bn(exp.data(), int(exp.size()), nullptr);
    BIGNUM* m = BN_bin2bn(mod.data(), int(mod.size()), nullptr);
    BIGNUM* r = BN_new();
    BN_mod_exp(r, b, e, m, ctx);
    Bytes out = toBytes(r, mod.size());
    BN_free(b);
    BN_free(e);
    BN_free(m);
    BN_free(r);
    BN_CTX_free(ctx);
    return out;
}

RsaKey rsaKey(unsigned bits, unsigned long e) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY* pkey = nullptr;
    BIGNUM* pub = BN_new();
    BN_set_word(pub, e);
    if (EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, int(bits)) <= 0 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, pub) <= 0 || EVP_PKEY_keygen(ctx, &pkey) <= 0) {
        throw std::runtime_error("RSA key generation failed");
    }
    RsaKey k;
    k.bits = bits;
    // half rounds up, so a 1976-bit key has 247-byte n and d and 124-byte factors, which hold
    // primes of 988 bits.
    const std::size_t len = (bits + 7) / 8, half = (len + 1) / 2;
    struct Field {
        const char* name;
        Bytes* out;
        std::size_t len;
    } fields[] = {{"n", &k.n, len},
                  {"e", &k.e, 3},
                  {"d", &k.d, len},
                  {"rsa-factor1", &k.p, half},
                  {"rsa-factor2", &k.q, half},
                  {"rsa-exponent1", &k.dp, half},
                  {"rsa-exponent2", &k.dq, half},
                  {"rsa-coefficient1", &k.qinv, half}};
    for (auto& f : fields) {
        BIGNUM* v = nullptr;
        // v starts null, so OpenSSL allocates the number and this loop frees it.
        EVP_PKEY_get_bn_param(pkey, f.name, &v);
        *f.out = toBytes(v, std::max<std::size_t>(f.len, std::size_t(BN_num_bytes(v))));
        BN_free(v);
    }
    BN_free(pub);
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(ctx);
    return k;
}

// Generates a key on the first request for a (bits, e) pair. References stay valid when later keys
// are added, because map nodes do not move.
const RsaKey& cachedKey(unsigned bits, unsigned long e) {
    static std::map<std::pair<unsigned, unsigned long>, RsaKey> keys;
    auto it = keys.find({bits, e});
    if (it == keys.end()) it = keys.emplace(std::make_pair(bits, e), rsaKey(bits, e)).first;
    return it->second;
}

// The bytes follow from the generator's seed, so a failing input can be repeated.
Bytes randomBytes(std::mt19937& rng, std::size_t n) {
    Bytes out(n);
    for (auto& b : out) b = std::uint8_t(rng());
    return out;
}
}  // namespace oracle
