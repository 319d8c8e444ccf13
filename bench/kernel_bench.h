// What the kernel benchmarks share beyond the hosts kit's callbacks (hosts/emv_callbacks.h): fixed
// randomness, a PIN that is entered at once, and the RSA floor of a key chain.
#pragma once
#include <benchmark/benchmark.h>

#include <cstring>

#include "hosts/emv_callbacks.h"
#include "nalvo/crypto.h"
#include "simcards/emv_card.h"
#include "tarvix/types.h"

namespace kbench {
// Fixed randomness keeps the recorded card answers valid when they are replayed.
inline s32 fixedRand(u8* o, u32 n) {
    std::memset(o, 0x42, n);
    return 0;
}
inline s32 pin(u8, const u8*, const void*, u8*) { return 0; }

// The three public-key recoveries a CDA transaction on this chain performs, and nothing else.
inline void rsaFloorOf(benchmark::State& state, const simcards::KeyChain& chain) {
    auto key = [](const simcards::RsaKey& k) {
        EmvRsaPublicKey p{};
        p.usKeyBits = static_cast<u16>(k.n.size() * 8);
        std::memcpy(p.aucModulus, k.n.data(), k.n.size());
        p.aucExponent[2] = 3;
        return p;
    };
    const EmvRsaPublicKey ca = key(chain.ca), issuer = key(chain.issuer), icc = key(chain.icc);
    const simcards::Bytes cert(chain.ca.n.size(), 0x11), iccCert(chain.issuer.n.size(), 0x22),
        sdad(chain.icc.n.size(), 0x33);
    u8 out[248];
    u32 n = 0;
    for (auto _ : state) {
        sdkEmvRSAPublicKeyDecrypt(out, &n, cert.data(), static_cast<u32>(cert.size()), &ca);
        sdkEmvRSAPublicKeyDecrypt(out, &n, iccCert.data(), static_cast<u32>(iccCert.size()), &issuer);
        sdkEmvRSAPublicKeyDecrypt(out, &n, sdad.data(), static_cast<u32>(sdad.size()), &icc);
        benchmark::DoNotOptimize(out);
    }
}
}  // namespace kbench
