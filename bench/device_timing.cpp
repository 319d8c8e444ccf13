// Timing leaks in the style of dudect: many runs with two classes of secret input (one fixed,
// one random, interleaved at random), Welch's t-test on the two timing distributions. |t| above
// 4.5 means the classes are told apart by time. Each constant-time path runs beside a
// deliberately leaky reference, which must fail, so a pass means something.
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/crypto/aes_core.h"
#include "common/crypto/bignum.h"
#include "link/channel/channel.h"
#include "ratio_main.h"
#include "tarvix/crypto.h"
#include "tarvix/scp03.h"

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace {
using Bytes = std::vector<u8>;

inline std::uint64_t ticks() {
#if defined(__x86_64__)
    _mm_lfence();
    std::uint64_t t = __rdtsc();
    _mm_lfence();
    return t;
#else
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
#endif
}

// Welch's t over the samples of each class below a common threshold.
double welch(const std::vector<double>& t, const std::vector<int>& cls, double limit) {
    double n[2] = {}, mean[2] = {}, m2[2] = {};
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] > limit) continue;
        const int c = cls[i];
        n[c] += 1;
        const double d = t[i] - mean[c];
        mean[c] += d / n[c];
        m2[c] += d * (t[i] - mean[c]);
    }
    if (n[0] < 2 || n[1] < 2) return 0;
    const double v0 = m2[0] / (n[0] - 1), v1 = m2[1] / (n[1] - 1);
    return (mean[0] - mean[1]) / std::sqrt(v0 / n[0] + v1 / n[1]);
}

// prepare(class, sample index) sets up the input of one run outside the timing; run() is timed.
// The largest |t| over the whole set and the sets cropped at a few percentiles (as dudect does:
// the slow tail is mostly interrupts).
double leakT(std::size_t samples, const std::function<void(int, std::size_t)>& prepare,
             const std::function<void()>& run) {
    std::mt19937 rng(99);
    std::vector<int> cls(samples);
    for (auto& c : cls) c = int(rng() & 1);
    std::vector<double> t(samples);
    for (std::size_t i = 0; i < samples / 20; ++i) {  // warm-up
        prepare(cls[i], i);
        run();
    }
    for (std::size_t i = 0; i < samples; ++i) {
        prepare(cls[i], i);
        const std::uint64_t a = ticks();
        run();
        t[i] = double(ticks() - a);
    }
    std::vector<double> sorted = t;
    std::sort(sorted.begin(), sorted.end());
    double worst = 0;
    for (double pct : {1.0, 0.99, 0.9, 0.75, 0.5}) {
        const double limit = sorted[std::min(samples - 1, std::size_t(pct * double(samples - 1)))];
        worst = std::max(worst, std::fabs(welch(t, cls, limit)));
    }
    return worst;
}

void line(const char* name, std::size_t samples, double t, bool leakyReference) {
    const char* verdict = t < 4.5 ? "no leak found" : "LEAKS";
    if (leakyReference) verdict = t < 4.5 ? "NOT DETECTED (test too weak)" : "leaks, as it should";
    std::printf("%-44s %9zu %9.2f   %s\n", name, samples, t, verdict);
    std::fflush(stdout);
}

Bytes randomBytes(std::mt19937& rng, std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = u8(rng());
    return b;
}

// ---- AES: a fixed block against random blocks under one secret key ---------------------
// The leaky reference computes the S-box through a product loop that stops early.
u8 slowMul(u8 a, u8 b) {
    u8 r = 0;
    while (b != 0) {
        if (b & 1) r ^= a;
        a = u8((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
        b >>= 1;
    }
    return r;
}
u8 leakySbox(u8 x) {
    u8 inv = 0;
    for (int c = 1; c < 256 && x != 0; ++c) {
        if (slowMul(x, u8(c)) == 1) {
            inv = u8(c);
            break;
        }
    }
    u8 s = inv;
    for (int k = 1; k < 5; ++k) s ^= u8((inv << k) | (inv >> (8 - k)));
    return u8(s ^ 0x63);
}
void leakyRounds(const u8* key, u8* st) {
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < 16; ++i) st[i] = leakySbox(u8(st[i] ^ key[i]));
    }
}

void aesChecks(std::mt19937& rng) {
    const Bytes key = randomBytes(rng, 16);
    crypto::Aes128 s;
    crypto::aes128Schedule(s, key.data());
    std::vector<Bytes> inputs(64);
    for (auto& in : inputs) in = randomBytes(rng, 16);
    const Bytes fixed(16, 0);
    u8 block[16];
    auto prepare = [&](int c, std::size_t i) { std::memcpy(block, c == 0 ? fixed.data() : inputs[i % 64].data(), 16); };
    for (bool software : {false, true}) {
        if (!software && !crypto::aesHardwareAvailable()) continue;
        crypto::aesUseSoftware(software);
        const std::size_t n = software ? 100000 : 400000;
        line(software ? "aes128 encrypt, software path" : "aes128 encrypt, AES instructions", n,
             leakT(n, prepare, [&] { crypto::aes128Encrypt(s, block, block); }), false);
        line(software ? "aes128 decrypt, software path" : "aes128 decrypt, AES instructions", n,
             leakT(n, prepare, [&] { crypto::aes128Decrypt(s, block, block); }), false);
    }
    crypto::aesUseSoftware(false);
    line("aes reference with an early-exit S-box", 20000,
         leakT(20000, prepare, [&] { leakyRounds(key.data(), block); }), true);
}

// ---- RSA private: a fixed ciphertext against random ones, one secret key ---------------
void field(EVP_PKEY* k, const char* name, u8* out, std::size_t width) {
    BIGNUM* v = nullptr;
    EVP_PKEY_get_bn_param(k, name, &v);
    BN_bn2binpad(v, out, int(width));
    BN_free(v);
}

SdkRsaPrivateKey privateKey(unsigned bits) {
    EVP_PKEY* pkey = benchratio::rsaKey(bits, 65537);
    SdkRsaPrivateKey sk{};
    sk.uiBits = bits;
    field(pkey, "n", sk.aucModulus, 256);
    field(pkey, "rsa-factor1", sk.aucPrime[0], 128);
    field(pkey, "rsa-factor2", sk.aucPrime[1], 128);
    field(pkey, "rsa-exponent1", sk.aucPrimeExponent[0], 128);
    field(pkey, "rsa-exponent2", sk.aucPrimeExponent[1], 128);
    field(pkey, "rsa-coefficient1", sk.aucCoefficient, 128);
    EVP_PKEY_free(pkey);
    return sk;
}

// A fixed ciphertext against random ones; the 2048-bit key runs on the vector products where the
// processor has them, and again on the limb rows.
std::vector<Bytes> rsaPrivateChecks(std::mt19937& rng, unsigned bits, const SdkRsaPrivateKey& sk) {
    const u32 len = bits / 8;
    std::vector<Bytes> inputs(64);
    for (auto& in : inputs) {
        in = randomBytes(rng, len);
        in[0] = 0;  // below the modulus
    }
    Bytes fixed(len, 0);
    fixed[len - 1] = 2;
    Bytes x(len), out(256);
    u32 outLen = 0;
    auto prepare = [&](int c, std::size_t i) { x = c == 0 ? fixed : inputs[i % 64]; };
    const auto op = [&] { sdkMathRSAPrivateDecrypt(out.data(), &outLen, x.data(), len, &sk); };
    const std::string name = "rsa" + std::to_string(bits) + " CRT private";
    if (bits == 1024) {
        line((name + " (sdkMathRSAPrivateDecrypt)").c_str(), 6000, leakT(6000, prepare, op), false);
        return inputs;
    }
    line((name + ", fastest path").c_str(), 6000, leakT(6000, prepare, op), false);
    crypto::bn::useVectorRows(false);
    line((name + ", limb rows").c_str(), 4000, leakT(4000, prepare, op), false);
    crypto::bn::useVectorRows(true);
    return inputs;
}

void rsaChecks(std::mt19937& rng) {
    constexpr unsigned kBits = 1024;
    const SdkRsaPrivateKey sk = privateKey(kBits);
    const u32 len = kBits / 8;
    const std::vector<Bytes> inputs = rsaPrivateChecks(rng, kBits, sk);
    rsaPrivateChecks(rng, 2048, privateKey(2048));

    // The leaky reference: square and multiply on the set bits of a secret exponent, a
    // sparse one against random ones (the public-exponent path of the NN_ interface).
    constexpr u32 kDigits = kBits / 32;
    NN_DIGIT m[kDigits], b[kDigits], r[kDigits], e[kDigits];
    NN_Decode(m, kDigits, sk.aucModulus + 256 - len, len);
    NN_Decode(b, kDigits, inputs[0].data(), len);
    std::vector<std::vector<NN_DIGIT>> exps(64, std::vector<NN_DIGIT>(kDigits));
    for (auto& ex : exps) {
        for (auto& d : ex) d = NN_DIGIT(rng());
    }
    auto prepareExp = [&](int c, std::size_t i) {
        if (c == 0) {
            std::memset(e, 0, sizeof e);
            e[kDigits - 1] = 0x80000000u;
        } else {
            std::memcpy(e, exps[i % 64].data(), sizeof e);
        }
    };
    line("rsa reference: square and multiply on set bits", 600,
         leakT(600, prepareExp, [&] { NN_ModExp(r, b, e, kDigits, m, kDigits); }), true);
}

// ---- SCP03 response MAC: wrong in its first byte against wrong in its last ------------------
void macChecks(std::mt19937& rng) {
    const Bytes key = randomBytes(rng, 16), chain = randomBytes(rng, 16);
    std::memcpy(channel::session().srmac, key.data(), 16);
    std::memcpy(channel::session().chain, chain.data(), 16);
    // The right tag of an empty response with 90 00: CMAC over the chaining value and the status.
    Bytes macInput = chain;
    macInput.push_back(0x90);
    macInput.push_back(0x00);
    u8 full[16];
    CMAC(macInput.data(), u32(macInput.size()), key.data(), 0, full);
    u8 resp[8], out[16];
    u32 outLen = 0;
    auto prepare = [&](int c, std::size_t) {
        std::memcpy(resp, full, 8);
        resp[c == 0 ? 7 : 0] ^= 0x01;
    };
    line("scp03 response MAC compare (UnwrapResp)", 200000,
         leakT(200000, prepare, [&] { UnwrapResp(resp, 8, 0x90, 0x00, out, &outLen); }), false);

    // The leaky reference: a compare that stops at the first difference.
    volatile int sink = 0;
    auto leakyCompare = [&] {
        const volatile u8* a = resp;
        int i = 0;
        while (i < 8 && a[i] == full[i]) ++i;
        sink = i;
    };
    line("mac compare reference stopping at a difference", 400000, leakT(400000, prepare, leakyCompare), true);
    (void)sink;
}
}  // namespace

int main() {
    std::printf("\n== timing leaks, dudect style: Welch's t of two secret-input classes (|t| < 4.5: none found) ==\n");
    std::printf("%-44s %9s %9s   %s\n", "case", "samples", "|t|", "verdict");
    std::mt19937 rng(7);
    aesChecks(rng);
    rsaChecks(rng);
    macChecks(rng);
    return 0;
}
