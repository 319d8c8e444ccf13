// The kernel's RSA public operation (sdkEmvRSAPublicKeyDecrypt, mp_modexp) and EmvHash beside OpenSSL.
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <vector>

#include "crypto/mp.h"
#include "nalvo/crypto.h"
#include "ratio_main.h"

namespace {
using Bytes = std::vector<unsigned char>;

// The same key in both forms: pkey for OpenSSL, and n and e as big-endian bytes for the kernel.
// The cached keys live until the process ends.
struct Key {
    EVP_PKEY* pkey;
    Bytes n, e;
};

// Caches by size and exponent, so both sides of a comparison work on the same key and the key is
// made before any timed loop. The returned reference stays valid as more keys are added, because
// std::map does not move its nodes.
const Key& key(unsigned bits, unsigned long e) {
    static std::map<std::pair<unsigned, unsigned long>, Key> keys;
    auto it = keys.find({bits, e});
    if (it != keys.end()) return it->second;
    Key k{};
    k.pkey = benchratio::rsaKey(bits, e);
    // A null pointer makes OpenSSL allocate the BIGNUM, which is freed here; it is set to null
    // again before the second call so that the freed one is not reused.
    BIGNUM* v = nullptr;
    EVP_PKEY_get_bn_param(k.pkey, "n", &v);
    k.n.resize((bits + 7) / 8);
    BN_bn2binpad(v, k.n.data(), int(k.n.size()));
    BN_free(v);
    v = nullptr;
    EVP_PKEY_get_bn_param(k.pkey, "e", &v);
    // Three bytes hold both exponents used: 3 becomes 00 00 03 and 65537 becomes 01 00 01.
    k.e.resize(3);
    BN_bn2binpad(v, k.e.data(), 3);
    BN_free(v);
    return keys.emplace(std::make_pair(bits, e), k).first->second;
}

// The fixed seed gives both sides identical bytes. The zero first byte keeps the number below the
// modulus, which an unpadded RSA operation requires; len must be at least 1.
Bytes input(std::size_t len) {
    std::mt19937 rng(9);
    Bytes x(len);
    for (auto& b : x) b = static_cast<unsigned char>(rng());
    x[0] = 0;
    return x;
}

void oursPublic(benchmark::State& st, unsigned bits, unsigned long e) {
    const Key& k = key(bits, e);
    Bytes x = input(k.n.size()), out(k.n.size());
    u32 outLen = 0;
    // 1024 and 1984 bits (128 and 248 bytes) take the key record; 2048 bits (256 bytes) go to
    // mp_modexp below.
    if (k.n.size() <= 248) {
        EmvRsaPublicKey rec{};
        rec.usKeyBits = u16(bits);
        std::memcpy(rec.aucModulus, k.n.data(), k.n.size());
        std::memcpy(rec.aucExponent, k.e.data(), 3);
        for (auto _ : st) {
            sdkEmvRSAPublicKeyDecrypt(out.data(), &outLen, x.data(), u32(x.size()), &rec);
            benchmark::DoNotOptimize(out.data());
        }
        return;
    }
    // Beyond the 248-byte key record: the same operation through mp_modexp.
    const int units = int(k.n.size() / 2);
    std::vector<MP_UNIT> b(units), ex(units, 0), m(units), r(units);
    // Turns big-endian bytes into 16-bit units, lowest first, padding with zeros. For 01 00 01,
    // unit 0 is 0001, unit 1 is 0001 and the rest are 0.
    auto toUnits = [&](const Bytes& v, std::vector<MP_UNIT>& u) {
        for (int i = 0; i < units; ++i) {
            std::size_t lo = 2 * std::size_t(i);
            u[i] = MP_UNIT((lo < v.size() ? v[v.size() - 1 - lo] : 0) |
                           (lo + 1 < v.size() ? v[v.size() - 2 - lo] << 8 : 0));
        }
    };
    toUnits(x, b);
    toUnits(k.n, m);
    toUnits(k.e, ex);
    // mp_modexp gets bare pointers without a length, so the unit count must be set first.
    crypto::mpSetPrecision(units);
    for (auto _ : st) {
        mp_modexp(r.data(), b.data(), ex.data(), m.data());
        benchmark::DoNotOptimize(r.data());
    }
}

void sslPublic(benchmark::State& st, unsigned bits, unsigned long e) {
    const Key& k = key(bits, e);
    Bytes x = input(k.n.size()), out(256);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k.pkey, nullptr);
    EVP_PKEY_encrypt_init(ctx);
    // Without padding the encrypt call is the plain x^e mod n, the operation being compared.
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
    for (auto _ : st) {
        // An in-out value: the call replaces the capacity with the bytes written, so it is set
        // anew on each pass.
        std::size_t outLen = out.size();
        EVP_PKEY_encrypt(ctx, out.data(), &outLen, x.data(), x.size());
        benchmark::DoNotOptimize(out.data());
    }
    EVP_PKEY_CTX_free(ctx);
}

template <int Len>
void oursSha1(benchmark::State& st) {
    Bytes d = input(Len);
    u8 out[20];
    for (auto _ : st) {
        EmvHash(d.data(), Len, out);
        benchmark::DoNotOptimize(out);
    }
}
template <int Len>
void sslSha1(benchmark::State& st) {
    Bytes d = input(Len);
    unsigned char out[20];
    for (auto _ : st) {
        SHA1(d.data(), Len, out);
        benchmark::DoNotOptimize(out);
    }
}
// What follows the slash must be the same on both sides, as it names the pair being compared.
BENCHMARK(oursSha1<64>)->Name("ours/emvhash_sha1_64B");
BENCHMARK(sslSha1<64>)->Name("openssl/emvhash_sha1_64B");
BENCHMARK(oursSha1<4096>)->Name("ours/emvhash_sha1_4KiB");
BENCHMARK(sslSha1<4096>)->Name("openssl/emvhash_sha1_4KiB");

// Registers 3 sizes by 2 exponents for both sides, 12 benchmarks, and must run before
// benchratio::run. The goals in main refer to names built here, so a change of format must be made
// there too.
void registerRsa() {
    for (unsigned bits : {1024u, 1984u, 2048u}) {
        for (unsigned long e : {3ul, 65537ul}) {
            std::string name = "kernel_rsa" + std::to_string(bits) + "_pub_e" + std::to_string(e);
            benchmark::RegisterBenchmark(("ours/" + name).c_str(), oursPublic, bits, e);
            benchmark::RegisterBenchmark(("openssl/" + name).c_str(), sslPublic, bits, e);
        }
    }
}
}  // namespace

int main(int argc, char** argv) {
    registerRsa();
    return benchratio::run(argc, argv, "emvhash",
                           {{"kernel_rsa1024_pub_e65537", 1.0}, {"kernel_rsa2048_pub_e65537", 1.0}});
}
