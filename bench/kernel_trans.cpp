// Kernel CPU per whole contact transaction (EmvTrans: selection to the TC, CDA with a 1984-bit CA,
// 1408-bit issuer and 1024-bit ICC key) with the card's answers replayed in-process, beside the RSA
// operations that transaction performs (issuer and ICC certificates, the CDA signature): the ratio says
// how much the kernel adds to its arithmetic.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/dict.h"
#include "data/params.h"
#include "goal_line.h"
#include "kernel_bench.h"
#include "nalvo/crypto.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_trans.h"
#include "simcards/emv_card.h"
#include "store/store.h"

namespace {
// CDA card, offline PIN, velocity counters by GET DATA: a transaction approved offline with TC.
const char* const kProfile = R"(
file A0000000031010
fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( "BENCH" ) 87( 01 ) 9F38( 9F 1A 02 9F 37 04 ) ) )
gpo 80( 3D 00 08 01 01 01 10 01 02 00 18 01 01 00 )
record 1 1 5A( ${PAN} ) 5F24( 49 12 31 ) 5F25( 20 01 01 ) 57( ${PAN} D4 91 22 01 ) 5F34( 01 ) 9F07( FF 00 ) 8C( 9F 02 06 9F 03 06 9F 1A 02 95 05 5F 2A 02 9A 03 9C 01 9F 37 04 ) 8D( 8A 02 9F 37 04 )
record 2 1 ${90}
record 2 2 ${8F} ${92} ${9F32} ${9F46} ${9F47} ${9F48}
record 3 1 8E( 00 00 00 00 00 00 00 00 41 03 1F 03 ) 9F0D( 00 00 00 00 00 ) 9F0E( 00 00 00 00 00 ) 9F0F( 00 00 00 00 00 ) 9F14( 03 ) 9F23( 06 )
data 9F17 9F17( 03 )
data 9F36 9F36( 00 05 )
data 9F13 9F13( 00 03 )
gac 2 cda
cdol-un 25
pin 1234 3
)";

// Answers in the order they were given; replay picks them by position, so each pass has to repeat
// the recorded command sequence exactly.
std::vector<simcards::Bytes> gTape;
std::size_t gAt;
simcards::EmvCard* gCard;
simcards::KeyChain gChain;

s32 recordExchange(const u8* c, u32 n, u8* r, u32* rn) {
    const simcards::Bytes out = gCard->transmit(simcards::Bytes(c, c + n));
    gTape.push_back(out);
    std::memcpy(r, out.data(), out.size());
    *rn = static_cast<u32>(out.size());
    return 0;
}
// Returns -1 once the tape is used up, so a transaction that strays into extra commands fails.
s32 replay(const u8*, u32, u8* r, u32* rn) {
    if (gAt >= gTape.size()) return -1;
    const auto& e = gTape[gAt++];
    std::memcpy(r, e.data(), e.size());
    *rn = static_cast<u32>(e.size());
    return 0;
}
// The card's recorded signature covers the terminal's unpredictable number, so a replayed pass
// must produce the same bytes as the recording did.
s32 fixedRand(u8* o, u32 n) {
    std::memset(o, 0x42, n);
    return 0;
}
s32 zero() { return 0; }
s32 one(const u8*, u8, u8) { return 1; }
s32 led(u8) { return 0; }
s32 sel(s32, const char* const*, s32) { return 0; }
s32 hint(const char*, s32, s32) { return 0; }
// A format 2 PIN block: 2 is the format, 4 the number of digits, then 1234 and F filler. The
// digits must match the pin line of the profile.
s32 pin(u8, const u8*, const void*, u8* out) {
    std::memcpy(out, "\x24\x12\x34\xFF\xFF\xFF\xFF\xFF", 8);
    return 0;
}
s32 sum(const u8*, u8, u32* a) {
    *a = 0;
    return 0;
}
s32 confirm(const char*) { return 0; }
// The profile is meant to be approved offline; a transaction that went online would get this
// failure and no host answer.
s32 online() { return -1; }

// A return of 0 is not enough: the result must also be an approval, so a declined transaction
// counts as failed.
bool transaction() {
    u8 ec = 0, balance[6], result = 0;
    return EmvTrans(&ec, balance, &result) == 0 && result == EMV_TRANS_APPROVED;
}

// Runs once however often the benchmarks call it. Keys, card, stored records, callbacks and
// terminal data must all be in place before the recording transaction at the end.
void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    simcards::KeyChainSpec spec;
    spec.caBits = 1984;
    spec.issuerBits = 1408;
    spec.iccBits = 1024;
    gChain = simcards::buildKeyChain(spec, kProfile);
    // Static, since gCard still points to the card when this function has returned.
    static auto card = simcards::makeEmvCard(kProfile, gChain);
    gCard = card.get();
    EmvAppListRec app{};
    std::memcpy(app.ucAID, "\xA0\x00\x00\x00\x03\x10\x10", 7);
    app.ucAIDLen = 7;
    // A binary floor limit: 000186A0 is 100000. The amount below is BCD 1000, well under it, which
    // leaves room for an offline approval.
    std::memcpy(app.ucTermFloor, "\x00\x01\x86\xA0", 4);
    SaveAppListRecFile(&app);
    EmvCapkRec k{};
    std::memcpy(k.rid, "\xA0\x00\x00\x00\x03", 5);
    k.ucIndex = gChain.index;
    // 248 bytes for 1984 bits; the u8 would wrap to 0 at 256.
    k.ucModulLen = static_cast<u8>(gChain.ca.n.size());
    std::memcpy(k.ucModul, gChain.ca.n.data(), k.ucModulLen);
    k.ucExponentLen = 1;
    k.ucExponent[0] = 3;
    std::memcpy(k.ucExpDate, "\x49\x12\x31", 3);
    SaveCapkRecFile(&k);
    EmvCallback cb = hosts::emvCallbacks();
    cb.EmvCbExchangeApdu = recordExchange;
    cb.EmvCbGetRand = fixedRand;
    cb.EmvCbSearchExceptionList = one;
    cb.EmvCbInputPIN = pin;
    sdkEmvSetCallBackFunc(&cb);
    const EmvTransHost host{confirm, online};
    sdkEmvSetTransHost(&host);
    // The second byte, F8, includes offline plaintext PIN (80), which the profile's first CVM
    // rule, 41 03, asks for if the terminal supports it. The third, C8, includes CDA (08).
    std::memcpy(_gtEmvTermParam.ucTermCapa, "\xE0\xF8\xC8", 3);
    _gtEmvTermParam.ucTermType = 0x22;
    std::memcpy(_gtEmvTermParam.ucTerminalCountry, "\x01\x56", 2);
    // The date lies between the card's effective date, 20 01 01, and its expiry, 49 12 31; outside
    // them the card would fail the date checks.
    std::memcpy(_gtEmvTransParam.ucTransDate, "\x25\x12\x21", 3);
    std::memcpy(_gtEmvTransParam.ucAmountAuth, "\x00\x00\x00\x00\x10\x00", 6);
    if (!transaction()) std::fprintf(stderr, "bench: the recorded transaction was not approved\n");
    // Only the exchange is swapped, after the recording; the other callbacks stay, so replayed
    // passes get the same PIN and random bytes.
    _gtEmvCallback.EmvCbExchangeApdu = replay;
}

void BM_WholeTransactionCda(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        // Back to the first answer; without this the second pass would find the tape used up.
        gAt = 0;
        if (!transaction()) state.SkipWithError("transaction failed");
    }
}
BENCHMARK(BM_WholeTransactionCda)->Unit(benchmark::kMicrosecond);

// The public-key operations of that transaction, and nothing else.
void BM_RsaOfTheTransaction(benchmark::State& state) {
    // Called here too, because gChain is empty if this benchmark is the only one selected.
    setUp();
    kbench::rsaFloorOf(state, gChain);
}
BENCHMARK(BM_RsaOfTheTransaction)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The reporter keeps each benchmark's CPU time by name, so the two lookups below must use the
    // names of the registered functions.
    benchgoal::CpuTimes c;
    benchmark::RunSpecifiedBenchmarks(&c);
    const auto t = c.cpu.find("BM_WholeTransactionCda"), r = c.cpu.find("BM_RsaOfTheTransaction");
    std::printf("\n");
    if (t != c.cpu.end() && r != c.cpu.end()) {
        // Both benchmarks report in microseconds, which is why the unit is us. With 360 us against
        // 300 us the ratio is 1.20 and the goal is met.
        benchgoal::line("whole contact transaction with CDA (CPU)", t->second, "floor (its RSA operations)", r->second,
                        "us", 1.3);
    }
    benchmark::Shutdown();
    return 0;
}
