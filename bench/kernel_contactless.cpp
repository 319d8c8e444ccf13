// Kernel CPU per tap with the card's answers replayed in-process: qPBOC with fDDA and PayPass M/Chip
// with CDA (1984-bit CA, 1408-bit issuer, 1024-bit ICC). Each run also reports the share of the three
// RSA recoveries in the tap (rsa_share_pct); the goal is a tap under 5 ms of kernel time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/dict.h"
#include "data/params.h"
#include "kernel_bench.h"
#include "nalvo/crypto.h"
#include "nalvo/emv_contactless.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_trans.h"
#include "simcards/emv_card.h"
#include "store/store.h"

namespace {
// One recorded tap: answers grows while recording, and at is the next answer to replay.
struct Tape {
    std::vector<simcards::Bytes> answers;
    std::size_t at = 0;
};
// The exchange callback has no context argument, so the tape and card in use are reached through
// these globals, which install points at the current Setup.
Tape* gTape;
simcards::EmvCard* gCard;

s32 recordExchange(const u8* c, u32 n, u8* r, u32* rn) {
    const simcards::Bytes out = gCard->transmit(simcards::Bytes(c, c + n));
    gTape->answers.push_back(out);
    std::memcpy(r, out.data(), out.size());
    *rn = static_cast<u32>(out.size());
    return 0;
}
// Ignores the command and answers by position; a tap that asks for more than was recorded gets -1.
s32 replay(const u8*, u32, u8* r, u32* rn) {
    if (gTape->at >= gTape->answers.size()) return -1;
    const auto& e = gTape->answers[gTape->at++];
    std::memcpy(r, e.data(), e.size());
    *rn = static_cast<u32>(e.size());
    return 0;
}
using kbench::fixedRand, kbench::pin;

// Owns what gTape and gCard point into, so it must outlive every tap made with it.
struct Setup {
    Tape tape;
    simcards::KeyChain chain;
    std::unique_ptr<simcards::EmvCard> card;
};

// Makes one card profile the kernel's whole world: it builds keys and card, replaces the stored
// application and CA key records, sets callbacks and terminal data, and leaves the exchange in
// recording mode. The caller makes one tap and then switches to replay.
void install(Setup& s, const char* profile, const char* aid, u8 aidLen, const char* rid) {
    simcards::KeyChainSpec spec;
    spec.caBits = 1984;
    spec.issuerBits = 1408;
    spec.iccBits = 1024;
    std::string text = simcards::readEmvProfile(profile);
    // A 1984-bit CA key's issuer certificate needs a record of its own.
    const std::string joined = "record 2 1 ${8F} ${90} ${92} ${9F32}\nrecord 2 2 ${9F46} ${9F47} ${9F48}";
    // The certificate is as long as the CA modulus, 248 bytes. With its 3-byte header and the
    // 3-byte header of template 70 the record is 254 bytes, and the 3 bytes of 8F would take it
    // past the 256 a short APDU can return. Profiles without this exact text are left as they are.
    if (const std::size_t at = text.find(joined); at != std::string::npos) {
        text.replace(at, joined.size(),
                     "record 2 1 ${90}\nrecord 2 2 ${8F} ${92} ${9F32}\nrecord 2 3 ${9F46} ${9F47} ${9F48}");
        // Splitting the records adds one to SFI 2, so its AFL entry goes from records 1-2 to 1-3;
        // the trailing 18 starts the next entry and only pins the match. A profile that has the
        // joined records must also hold this AFL text, as replace throws on npos.
        const std::string afl = "10 01 02 00 18", split = "10 01 03 00 18";
        text.replace(text.find(afl), afl.size(), split);
    }
    s.chain = simcards::buildKeyChain(spec, text);
    s.card = simcards::makeEmvCard(text, s.chain);
    // Clears what the other benchmark stored, so only this profile's AID and CA key can be found.
    DeleteAppListRecFile();
    DeleteCapkRecFile();
    EmvAppListRec app{};
    std::memcpy(app.ucAID, aid, aidLen);
    app.ucAIDLen = aidLen;
    // The limits are BCD: 100000, 5000 and 3000. The amount set below is 1000, under all three, so
    // raising it past 3000 would change the path being measured.
    std::memcpy(app.ucRFTxnLmt, "\x00\x00\x00\x10\x00\x00", 6);
    std::memcpy(app.ucRFFLmt, "\x00\x00\x00\x00\x50\x00", 6);
    std::memcpy(app.ucRFCVMLmt, "\x00\x00\x00\x00\x30\x00", 6);
    app.ucPayPassTermType = 0x22;
    // The two capability sets differ in one bit of the second byte: 28 adds signature (20) to the
    // no-CVM bit (08).
    std::memcpy(app.ucTermCapNoCVMReq, "\xE0\x08\x08", 3);
    std::memcpy(app.ucTermCapCVMReq, "\xE0\x28\x08", 3);
    SaveAppListRecFile(&app);
    EmvCapkRec k{};
    std::memcpy(k.rid, rid, 5);
    k.ucIndex = s.chain.index;
    // The largest key that fits this u8 is 255 bytes; the 1984-bit CA takes 248.
    k.ucModulLen = static_cast<u8>(s.chain.ca.n.size());
    std::memcpy(k.ucModul, s.chain.ca.n.data(), k.ucModulLen);
    k.ucExponentLen = 1;
    k.ucExponent[0] = 3;
    std::memcpy(k.ucExpDate, "\x49\x12\x31", 3);
    SaveCapkRecFile(&k);
    EmvCallback cb = hosts::emvCallbacks();
    cb.EmvCbExchangeApdu = recordExchange;
    cb.EmvCbGetRand = fixedRand;
    cb.EmvCbInputPIN = pin;
    sdkEmvSetCallBackFunc(&cb);
    std::memcpy(_gtEmvTermParam.ucTermCapa, "\xE0\xF8\xC8", 3);
    std::memcpy(_gtEmvTermParam.ucTranCurrCode, "\x01\x56", 2);
    _gtEmvTermParam.ucTermType = 0x22;
    _gtEmvTermParam.ucRFFLmtFlg = 1;
    std::memcpy(_gtEmvTransParam.ucTransDate, "\x25\x12\x21", 3);
    std::memcpy(_gtEmvTransParam.ucAmountAuth, "\x00\x00\x00\x00\x10\x00", 6);
    std::memcpy(_gtEmvTransParam.ucReaderTTQ, "\x26\x00\x00\x80", 4);
    gTape = &s.tape;
    gCard = s.card.get();
}

// Passes only if the kernel returns 0 and the result is the wanted code, so a tap that ends in
// another decision counts as a failure. The kernel type is set on each tap, so nothing left by an
// earlier tap can steer the choice.
bool tap(u8 want) {
    _gtEmvTransParam.ucTransKernalType = EMV_KERNEL_ENTRY_POINT;
    u8 bal[6], res = 0, cvm = 0;
    const s32 r = skdEmvQTrans(bal, &res, &cvm);
    if (r != 0 || res != want) std::fprintf(stderr, "tap: %d result %02X\n", static_cast<int>(r), res);
    return r == 0 && res == want;
}

// Microseconds of the three recoveries of one tap, measured beside it.
double rsaMicros(const simcards::KeyChain& c) {
    auto key = [](const simcards::RsaKey& k) {
        EmvRsaPublicKey p{};
        p.usKeyBits = static_cast<u16>(k.n.size() * 8);
        std::memcpy(p.aucModulus, k.n.data(), k.n.size());
        // The exponent field is three bytes, big-endian: 00 00 03.
        p.aucExponent[2] = 3;
        return p;
    };
    const EmvRsaPublicKey ca = key(c.ca), issuer = key(c.issuer), icc = key(c.icc);
    // Each input is exactly as long as its modulus, 248, 176 and 128 bytes, and its low first byte
    // keeps the number below a modulus whose top bit is set.
    const simcards::Bytes a(c.ca.n.size(), 0x11), b(c.issuer.n.size(), 0x22), d(c.icc.n.size(), 0x33);
    u8 out[248];
    u32 n = 0;
    constexpr int kRuns = 200;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) {
        sdkEmvRSAPublicKeyDecrypt(out, &n, a.data(), static_cast<u32>(a.size()), &ca);
        sdkEmvRSAPublicKeyDecrypt(out, &n, b.data(), static_cast<u32>(b.size()), &issuer);
        sdkEmvRSAPublicKeyDecrypt(out, &n, d.data(), static_cast<u32>(d.size()), &icc);
        benchmark::DoNotOptimize(out);
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / kRuns;
}

// Installs the profile, records one tap, then times replays of it. The library may call this
// several times per benchmark, and each call installs and records again before timing.
void run(benchmark::State& state, const char* profile, const char* aid, u8 aidLen, const char* rid, u8 want) {
    static Setup setups[2];
    // The fifth RID byte picks the slot: 04 takes setup 1, while 33 takes setup 0. Another profile
    // would need a slot of its own.
    Setup& s = setups[want == 0x40 && rid[4] == 0x04 ? 1 : 0];
    install(s, profile, aid, aidLen, rid);
    // Replay is pointless without a good recording, so a failed tap ends the benchmark here.
    if (!tap(want)) {
        state.SkipWithError("recording tap failed");
        return;
    }
    _gtEmvCallback.EmvCbExchangeApdu = replay;
    const auto t0 = std::chrono::steady_clock::now();
    std::size_t taps = 0;
    for (auto _ : state) {
        s.tape.at = 0;
        if (!tap(want)) state.SkipWithError("tap failed");
        ++taps;
    }
    const double perTap =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / double(taps);
    // Measured after the timed loop, so it adds nothing to the reported time. If the recoveries
    // take 300 us of a 400 us tap, the counter shows 75.
    state.counters["rsa_share_pct"] = perTap > 0 ? 100.0 * rsaMicros(s.chain) / perTap : 0;
}

void BM_QpbocTapWithFdda(benchmark::State& state) {
    // The AID length is passed separately because the bytes contain zeros: strlen would stop after
    // A0.
    run(state, "ppse_qpboc", "\xA0\x00\x00\x03\x33\x01\x01\x01", 8, "\xA0\x00\x00\x03\x33", 0x40);
}
BENCHMARK(BM_QpbocTapWithFdda)->Unit(benchmark::kMicrosecond);

void BM_PaypassMChipTapWithCda(benchmark::State& state) {
    run(state, "paypass_mchip", "\xA0\x00\x00\x00\x04\x10\x10", 7, "\xA0\x00\x00\x00\x04", 0x40);
}
BENCHMARK(BM_PaypassMChipTapWithCda)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
