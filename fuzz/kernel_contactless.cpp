// A whole tap through skdEmvQTrans against a card whose every answer comes from the fuzzer: each
// answer is a 2-byte big-endian length and that many bytes; when the input runs out the exchange
// fails. The first input byte picks the terminal's application (qPBOC, PayPass, AmEx) and anti-tear.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/params.h"
#include "hosts/emv_callbacks.h"
#include "nalvo/emv_contactless.h"
#include "nalvo/emv_param.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_trans.h"
#include "store/store.h"

namespace {
// Plays the card for a contactless tap. Three applications, one CA key and the callbacks are
// stored once per process; each run resets the input cursor and the re-swipe count, takes its
// options from bits of the first byte and leaves the other bytes as card answers. The cursor is
// not reset between the tap and the issuer update, so the update starts from what the tap left.
const uint8_t* gIn;
size_t gLeft;
int gReswipes;

s32 exchange(const u8*, u32, u8* rsp, u32* rspLen) {
    if (gLeft < 2) return -1;
    const size_t n = (static_cast<size_t>(gIn[0]) << 8) | gIn[1];
    gIn += 2;
    gLeft -= 2;
    // Checked before the copy, so neither the input nor 512 bytes of response can be overrun.
    if (n > gLeft || n > 512) return -1;
    std::memcpy(rsp, gIn, n);
    *rspLen = static_cast<u32>(n);
    gIn += n;
    gLeft -= n;
    return 0;
}
s32 rand4(u8* out, u32 n) {
    std::memset(out, 0x5A, n);
    return 0;
}
// Answers 0 to the first three calls of a run and -8 from the fourth on.
s32 reswipe() { return ++gReswipes > 3 ? -8 : 0; }
s32 pin(u8, const u8*, const void*, u8*) { return 0; }

// The length is passed separately because an AID holds zero bytes, at which a string length would
// stop.
void app(const char* aid, u8 len) {
    EmvAppListRec a{};
    std::memcpy(a.ucAID, aid, len);
    a.ucAIDLen = len;
    std::memcpy(a.ucRFTxnLmt, "\x00\x00\x00\x10\x00\x00", 6);
    std::memcpy(a.ucRFCVMLmt, "\x00\x00\x00\x00\x30\x00", 6);
    a.MagStripeInd = 1;
    a.ucUdol[0] = 3;
    std::memcpy(a.ucUdol + 1, "\x9F\x6A\x04", 3);
    SaveAppListRecFile(&a);
}

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    app("\xA0\x00\x00\x03\x33\x01\x01\x01", 8);
    app("\xA0\x00\x00\x00\x04\x10\x10", 7);
    app("\xA0\x00\x00\x00\x25\x01\x08", 7);
    EmvCapkRec k{};
    std::memcpy(k.rid, "\xA0\x00\x00\x03\x33", 5);
    k.ucIndex = 0x92;
    k.ucModulLen = 128;
    std::memset(k.ucModul, 0xC5, 128);
    k.ucExponentLen = 1;
    k.ucExponent[0] = 3;
    std::memcpy(k.ucExpDate, "\x49\x12\x31", 3);
    SaveCapkRecFile(&k);
    EmvCallback cb = hosts::emvCallbacks();
    cb.EmvCbExchangeApdu = exchange;
    cb.EmvCbGetRand = rand4;
    cb.EmvCbReSwipeCard = reswipe;
    cb.EmvCbInputPIN = pin;
    sdkEmvSetCallBackFunc(&cb);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    if (size < 1) return 0;
    EmvTermParam& t = *sdkEmvGetTermParam();
    std::memcpy(t.ucTermCapa, "\xE0\xF8\xC8", 3);
    t.ucTermType = 0x22;
    // The first byte is a set of independent bits: 0x01 here, 0x02 for the transaction type, 0x04
    // for the issuer update. So 0x06 runs type 0x20 with this flag off and the update afterwards.
    t.ucUseFangba = data[0] & 0x01;
    t.ucRFFLmtFlg = 1;
    EmvTransParam& x = *sdkEmvGetTransParam();
    std::memcpy(x.ucTransDate, "\x25\x12\x21", 3);
    // Read as BCD this is 1000, under both the 3000 and the 100000 that app() stores as limits.
    std::memcpy(x.ucAmountAuth, "\x00\x00\x00\x00\x10\x00", 6);
    std::memcpy(x.ucReaderTTQ, "\x26\x00\x40\x80", 4);
    x.ucTransType = (data[0] & 0x02) != 0 ? 0x20 : 0x00;
    x.ucTransKernalType = EMV_KERNEL_ENTRY_POINT;
    gIn = data + 1;
    gLeft = size - 1;
    gReswipes = 0;
    u8 balance[6], result = 0, cvm = 0;
    skdEmvQTrans(balance, &result, &cvm);
    if ((data[0] & 0x04) != 0) sdkEmvQIssuerUpdateProcessing();
    return 0;
}
