// Kernel CPU time from selection to the end of CDA (1984-bit CA, 1408-bit issuer, 1024-bit ICC) with the
// card's answers replayed in-process, beside the three RSA recoveries alone: the ratio is how close the
// kernel comes to its arithmetic floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "cmd/commands.h"
#include "data/dict.h"
#include "data/params.h"
#include "kernel_bench.h"
#include "nalvo/crypto.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "simcards/emv_card.h"
#include "steps/oda.h"
#include "store/store.h"

namespace {
// The GPO answer holds the AIP 39 00 and two AFL entries: 08 01 01 01 reads SFI 1 record 1 and 10
// 01 02 00 reads SFI 2 records 1 to 2, so records added here need the AFL changed too. The eight
// CDOL1 fields come to 29 bytes and the unpredictable number follows the first 25, which is the
// offset given by cdol-un.
const char* const kProfile = R"(
file A0000000031010
fci 6F( 84( A0 00 00 00 03 10 10 ) A5( 50( "BENCH" ) 87( 01 ) 9F38( 9F 1A 02 9F 37 04 ) ) )
gpo 80( 39 00 08 01 01 01 10 01 02 00 )
record 1 1 5A( ${PAN} ) 5F24( 49 12 31 ) 57( ${PAN} D4 91 22 01 ) 9F07( FF 00 ) 8C( 9F 02 06 9F 03 06 9F 1A 02 95 05 5F 2A 02 9A 03 9C 01 9F 37 04 ) 8D( 8A 02 9F 37 04 )
record 2 1 ${90}
record 2 2 ${8F} ${92} ${9F32} ${9F46} ${9F47} ${9F48}
gac 2 cda
cdol-un 25
)";

struct Exchange {
    std::vector<u8> rsp;
};
// The tape is matched by position, not by command: replay hands out answer gAt whatever is asked,
// so a pass must send the recorded commands in the recorded order.
std::vector<Exchange> gTape;
std::size_t gAt;
simcards::EmvCard* gCard;

s32 recordExchange(const u8* c, u32 n, u8* r, u32* rn) {
    const simcards::Bytes out = gCard->transmit(simcards::Bytes(c, c + n));
    gTape.push_back({out});
    std::memcpy(r, out.data(), out.size());
    *rn = static_cast<u32>(out.size());
    return 0;
}
// Running past the tape returns -1, so a transaction that sends more commands than the recorded
// one fails.
s32 replay(const u8*, u32, u8* r, u32* rn) {
    if (gAt >= gTape.size()) return -1;
    const auto& e = gTape[gAt++].rsp;
    std::memcpy(r, e.data(), e.size());
    *rn = static_cast<u32>(e.size());
    return 0;
}
using kbench::fixedRand, kbench::pin;

simcards::KeyChain gChain;

// The order matters: each step uses what the ones before it left in the kernel's global state, and
// the first failure ends the chain.
bool transaction() {
    if (sdkEmvAppSelect(EMV_KERNEL_CONTACT) != 0 || sdkEmvAppInit() != 0 || sdkEmvReadAppData() != 0 ||
        sdkEmvOfflineDataAuth() != 0 || Buildcdol1() != 0)
        return false;
    u8 cdol[256];
    // The CDOL1 row is read only after Buildcdol1, when it supplies the data for GENERATE AC.
    const u32 n = static_cast<u32>(_gtDataDict[CDOL1_8C].len);
    std::memcpy(cdol, _gtDataDict[CDOL1_8C].pContent, n);
    u8 cid = 0;
    return EMVGenerateAC(0x80, cdol, n, nullptr, nullptr, nullptr, 0) == 0 && offlineCombineDSV(1, &cid) == 0;
}

// Both benchmarks call this, and the library may call each of them several times, so the flag
// keeps key building and recording to one run.
void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    simcards::KeyChainSpec spec;
    spec.caBits = 1984;
    spec.issuerBits = 1408;
    spec.iccBits = 1024;
    gChain = simcards::buildKeyChain(spec, kProfile);
    // Static, because gCard keeps a bare pointer to the card after this function returns.
    static auto card = simcards::makeEmvCard(kProfile, gChain);
    gCard = card.get();
    EmvAppListRec app{};
    std::memcpy(app.ucAID, "\xA0\x00\x00\x00\x03\x10\x10", 7);
    app.ucAIDLen = 7;
    SaveAppListRecFile(&app);
    EmvCapkRec k{};
    std::memcpy(k.rid, "\xA0\x00\x00\x00\x03", 5);
    k.ucIndex = gChain.index;
    // 1984 bits are 248 bytes, which fits the u8 length; a 2048-bit CA key would be 256 and wrap
    // to 0.
    k.ucModulLen = static_cast<u8>(gChain.ca.n.size());
    std::memcpy(k.ucModul, gChain.ca.n.data(), k.ucModulLen);
    k.ucExponentLen = 1;
    k.ucExponent[0] = 3;
    std::memcpy(k.ucExpDate, "\x49\x12\x31", 3);
    SaveCapkRecFile(&k);
    EmvCallback cb = hosts::emvCallbacks();
    cb.EmvCbExchangeApdu = recordExchange;
    cb.EmvCbGetRand = fixedRand;
    cb.EmvCbInputPIN = pin;
    sdkEmvSetCallBackFunc(&cb);
    // The third byte, C8, declares SDA, DDA and CDA; without its 08 bit the terminal would not
    // claim CDA.
    std::memcpy(_gtEmvTermParam.ucTermCapa, "\xE0\xF8\xC8", 3);
    _gtEmvTermParam.ucTermType = 0x22;
    std::memcpy(_gtEmvTransParam.ucTransDate, "\x25\x12\x21", 3);
    std::memcpy(_gtEmvTransParam.ucAmountAuth, "\x00\x00\x00\x00\x10\x00", 6);
    transaction();
    // Swapped only after the recording run, so from here on the simulated card's own cost stays
    // out of the timing.
    _gtEmvCallback.EmvCbExchangeApdu = replay;
}

void BM_SelectionToCda(benchmark::State& state) {
    setUp();
    for (auto _ : state) {
        // Rewinds the tape, since each pass consumes it from the first answer.
        gAt = 0;
        if (!transaction()) state.SkipWithError("transaction failed");
    }
}
BENCHMARK(BM_SelectionToCda)->Unit(benchmark::kMicrosecond);

// The three public-key operations the transaction needs, and nothing else.
void BM_RsaFloorOfCda(benchmark::State& state) {
    // Needed here as well: a filter may select this benchmark alone, and gChain has no keys until
    // setUp has run.
    setUp();
    gAt = 0;
    transaction();
    kbench::rsaFloorOf(state, gChain);
}
BENCHMARK(BM_RsaFloorOfCda)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
