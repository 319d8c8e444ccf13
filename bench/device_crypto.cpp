// The device library's crypto beside OpenSSL: hashes, block ciphers, CRC-32 and raw RSA.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <vector>

#include "ratio_main.h"
#include "tarvix/crypto.h"

namespace {
using Bytes = std::vector<unsigned char>;

// A fixed seed gives the same bytes on every run, so a driver of ours and an OpenSSL driver that
// pass the same seed and length work on identical data.
Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    return b;
}

// ---- hashes -------------------------------------------------------------------
// One driver for every hash, ours and OpenSSL's: Fn(data, length, out) into an OutLen-byte digest.
template <auto Fn, int OutLen, int Len>
void hashBench(benchmark::State& st) {
    // Input is drawn before the timed loop, so only the hash itself is measured.
    Bytes d = randomBytes(Len, 1);
    unsigned char out[OutLen];
    for (auto _ : st) {
        Fn(d.data(), Len, out);
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(st.iterations() * Len);
}
BENCHMARK(hashBench<sdkMathSHA1, 20, 64>)->Name("ours/sha1_64B");
BENCHMARK(hashBench<SHA1, 20, 64>)->Name("openssl/sha1_64B");
BENCHMARK(hashBench<sdkMathSHA1, 20, 4096>)->Name("ours/sha1_4KiB");
BENCHMARK(hashBench<SHA1, 20, 4096>)->Name("openssl/sha1_4KiB");
BENCHMARK(hashBench<sdkMathSHA256, 32, 64>)->Name("ours/sha256_64B");
BENCHMARK(hashBench<SHA256, 32, 64>)->Name("openssl/sha256_64B");
BENCHMARK(hashBench<sdkMathSHA256, 32, 4096>)->Name("ours/sha256_4KiB");
BENCHMARK(hashBench<SHA256, 32, 4096>)->Name("openssl/sha256_4KiB");

// ---- block ciphers, ECB over 1 KiB ------------------------------------------------
constexpr int kEcb = 1024;

// Each pass makes 1024 / 8 = 128 separate calls, and each call is handed the raw 8-byte key. The
// OpenSSL driver below prepares its key schedule once, outside the loop.
void oursDes(benchmark::State& st) {
    Bytes key = randomBytes(8, 2), in = randomBytes(kEcb, 3), out(kEcb);
    for (auto _ : st) {
        for (int i = 0; i < kEcb; i += 8) des(in.data() + i, out.data() + i, key.data(), 1);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(st.iterations() * kEcb);
}
void sslDes(benchmark::State& st) {
    Bytes key = randomBytes(8, 2), in = randomBytes(kEcb, 3), out(kEcb);
    DES_key_schedule ks;
    // The key is random bytes without DES parity bits, which the checked variant would refuse; the
    // unchecked one takes it as it stands.
    DES_set_key_unchecked(reinterpret_cast<DES_cblock*>(key.data()), &ks);
    for (auto _ : st) {
        for (int i = 0; i < kEcb; i += 8) {
            DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(in.data() + i),
                            reinterpret_cast<DES_cblock*>(out.data() + i), &ks, DES_ENCRYPT);
        }
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(st.iterations() * kEcb);
}
// Tdes builds its two schedules on every call; the OpenSSL side keeps its context.
void oursTdes(benchmark::State& st) {
    Bytes key = randomBytes(16, 4), in = randomBytes(kEcb, 5), out(kEcb);
    for (auto _ : st) {
        // The last argument is 1024 / 8 = 128, the number of 8-byte blocks in the buffer, so one
        // call covers the whole KiB.
        Tdes(in.data(), out.data(), key.data(), 1, kEcb / 8);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(st.iterations() * kEcb);
}
// Shared driver for the EVP ciphers. The key is set once and the context reused for every pass.
// EncryptFinal isn't needed: with padding off and 1024 a multiple of both the 8- and 16-byte block
// sizes, each Update writes out all of its input.
void sslCipher(benchmark::State& st, const EVP_CIPHER* cipher, const Bytes& key) {
    Bytes in = randomBytes(kEcb, 5), out(kEcb + 32);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int len = 0;
    for (auto _ : st) {
        EVP_EncryptUpdate(ctx, out.data(), &len, in.data(), kEcb);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    st.SetBytesProcessed(st.iterations() * kEcb);
}
// Two-key triple DES with a 16-byte key; seed 4 gives the key that oursTdes uses, and sslCipher's
// seed 5 gives the same plaintext.
void sslTdes(benchmark::State& st) { sslCipher(st, EVP_des_ede_ecb(), randomBytes(16, 4)); }
void oursAes(benchmark::State& st) {
    Bytes key = randomBytes(16, 6), in = randomBytes(kEcb, 7), out(kEcb);
    // The key goes in here, ahead of the timed loop. AES_Encrypt isn't passed it, so this call has
    // to come first.
    AES_Init(key.data());
    for (auto _ : st) {
        AES_Encrypt(in.data(), out.data(), kEcb, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(st.iterations() * kEcb);
}
void sslAes(benchmark::State& st) { sslCipher(st, EVP_aes_128_ecb(), randomBytes(16, 6)); }
BENCHMARK(oursDes)->Name("ours/des_ecb_1KiB");
BENCHMARK(sslDes)->Name("openssl/des_ecb_1KiB");
BENCHMARK(oursTdes)->Name("ours/tdea_ecb_1KiB");
BENCHMARK(sslTdes)->Name("openssl/tdea_ecb_1KiB");
BENCHMARK(oursAes)->Name("ours/aes128_ecb_1KiB");
BENCHMARK(sslAes)->Name("openssl/aes128_ecb_1KiB");

void oursCrc32(benchmark::State& st) {
    Bytes d = randomBytes(4096, 8);
    for (auto _ : st) benchmark::DoNotOptimize(sdkMathCRC32(d.data(), 4096, 0));
    st.SetBytesProcessed(st.iterations() * 4096);
}
BENCHMARK(oursCrc32)->Name("ours/crc32_4KiB");

// ---- RSA ------------------------------------------------------------------------------
struct Key {
    EVP_PKEY* pkey;
    SdkRsaPublicKey pub;
    SdkRsaPrivateKey priv;
};

// Copies one number of the key into a fixed-width field, big-endian and filled with zeros on the
// left: 65537 in 256 bytes is 253 zeros, then 01 00 01. OpenSSL allocates the BIGNUM because v
// starts null, so it is freed here.
void field(EVP_PKEY* k, const char* name, u8* out, std::size_t width) {
    BIGNUM* v = nullptr;
    EVP_PKEY_get_bn_param(k, name, &v);
    BN_bn2binpad(v, out, int(width));
    BN_free(v);
}

// Makes each key once per (bits, e) pair and keeps it, so both sides are timed on the same key.
// The returned reference stays valid while further keys are added, because inserting into a
// std::map doesn't move its elements.
const Key& key(unsigned bits, unsigned long e) {
    static std::map<std::pair<unsigned, unsigned long>, Key> keys;
    auto it = keys.find({bits, e});
    if (it != keys.end()) return it->second;
    Key k{};
    k.pkey = benchratio::rsaKey(bits, e);
    k.pub.uiBits = k.priv.uiBits = bits;
    field(k.pkey, "n", k.pub.aucModulus, 256);
    field(k.pkey, "e", k.pub.aucExponent, 256);
    std::memcpy(k.priv.aucModulus, k.pub.aucModulus, 256);
    // The two primes, their CRT exponents and the coefficient each get a 128-byte slot, half the
    // modulus width. For a 1024-bit key a prime is 64 bytes, so the first 64 bytes of its slot are
    // zero.
    field(k.pkey, "rsa-factor1", k.priv.aucPrime[0], 128);
    field(k.pkey, "rsa-factor2", k.priv.aucPrime[1], 128);
    field(k.pkey, "rsa-exponent1", k.priv.aucPrimeExponent[0], 128);
    field(k.pkey, "rsa-exponent2", k.priv.aucPrimeExponent[1], 128);
    field(k.pkey, "rsa-coefficient1", k.priv.aucCoefficient, 128);
    return keys.emplace(std::make_pair(bits, e), k).first->second;
}

Bytes input(const Key& k) {
    // Rounded up to whole bytes: 1024 bits give 128, 1984 give 248 and 2048 give 256.
    u32 len = (k.pub.uiBits + 7) / 8;
    Bytes x = randomBytes(len, 9);
    // The modulus has its top bit set, so its first byte is at least 0x80 and any number of the
    // same length starting with 0 is smaller. Raw RSA needs an input below the modulus.
    x[0] = 0;  // below the modulus
    return x;
}

void oursPublic(benchmark::State& st, unsigned bits, unsigned long e) {
    // The first request for a key generates it, so this must stay outside the timed loop.
    const Key& k = key(bits, e);
    Bytes x = input(k), out(256);
    u32 outLen = 0;
    for (auto _ : st) {
        sdkMathRSAPubKeyDecrypt(out.data(), &outLen, x.data(), u32(x.size()), &k.pub);
        benchmark::DoNotOptimize(out.data());
    }
}
// Raw RSA through EVP: encrypt is the public operation and decrypt the private one. Without
// padding, the input must be exactly as long as the modulus, which input() provides.
void sslOp(benchmark::State& st, unsigned bits, unsigned long e, bool priv) {
    const Key& k = key(bits, e);
    Bytes x = input(k), out(256);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k.pkey, nullptr);
    if (priv) {
        EVP_PKEY_decrypt_init(ctx);
    } else {
        EVP_PKEY_encrypt_init(ctx);
    }
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
    for (auto _ : st) {
        // An in-out argument: it goes in as the room in out and comes back as the length written,
        // so it is set again on every pass.
        std::size_t outLen = out.size();
        if (priv) {
            EVP_PKEY_decrypt(ctx, out.data(), &outLen, x.data(), x.size());
        } else {
            EVP_PKEY_encrypt(ctx, out.data(), &outLen, x.data(), x.size());
        }
        benchmark::DoNotOptimize(out.data());
    }
    EVP_PKEY_CTX_free(ctx);
}
void oursPrivate(benchmark::State& st, unsigned bits) {
    // The exponent must match the 65537 given to sslOp for the private row, or the two sides would
    // be timed on different keys.
    const Key& k = key(bits, 65537);
    Bytes x = input(k), out(256);
    u32 outLen = 0;
    for (auto _ : st) {
        sdkMathRSAPrivateDecrypt(out.data(), &outLen, x.data(), u32(x.size()), &k.priv);
        benchmark::DoNotOptimize(out.data());
    }
}

// Both sides of a pair get the same name after the "ours/" or "openssl/" prefix. Three sizes and
// two exponents make six public pairs, and the 2048-bit private pair follows.
void registerRsa() {
    for (unsigned bits : {1024u, 1984u, 2048u}) {
        for (unsigned long e : {3ul, 65537ul}) {
            std::string name = "rsa" + std::to_string(bits) + "_pub_e" + std::to_string(e);
            benchmark::RegisterBenchmark(("ours/" + name).c_str(), oursPublic, bits, e);
            benchmark::RegisterBenchmark(("openssl/" + name).c_str(), sslOp, bits, e, false);
        }
    }
    benchmark::RegisterBenchmark("ours/rsa2048_crt_private", oursPrivate, 2048u);
    benchmark::RegisterBenchmark("openssl/rsa2048_crt_private", sslOp, 2048u, 65537ul, true);
}
}  // namespace

int main(int argc, char** argv) {
    // Registration comes first, since benchmarks added after the run has started wouldn't be part
    // of it.
    registerRsa();
    return benchratio::run(argc, argv, "sha|des|tdea|aes",
                           {{"rsa1024_pub_e65537", 1.0}, {"rsa2048_pub_e65537", 1.0}, {"rsa2048_crt_private", 2.0}},
                           "rsa2048_crt_private");
}
