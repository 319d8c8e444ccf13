// The kernel from transaction start to offline data authentication (and a CDA-checked GENERATE AC)
// against a card whose every answer comes from the fuzzer: each answer is a 2-byte big-endian length
// and that many bytes; when the input runs out the exchange fails.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/params.h"
#include "hosts/emv_callbacks.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_param.h"
#include "nalvo/emv_store.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "steps/oda.h"
#include "store/store.h"

namespace {
// Plays the card for a contact transaction. The kernel is given one application, one CA key and
// the callbacks once per process; each run then points gIn and gLeft at its own input and walks
// the steps from application selection on, leaving at the first that answers non-zero. The
// exchange callback moves that shared cursor, so the order of the kernel's commands decides which
// bytes answer which command.
const uint8_t* gIn;
size_t gLeft;

s32 exchange(const u8*, u32, u8* rsp, u32* rspLen) {
    if (gLeft < 2) return -1;
    const size_t n = (static_cast<size_t>(gIn[0]) << 8) | gIn[1];
    gIn += 2;
    gLeft -= 2;
    // Both limits are checked before the copy: the input left and the response size. For example
    // 00 02 90 00 gives n = 2 and the answer 90 00.
    if (n > gLeft || n > EMV_APDU_RSP_MAX) return -1;
    std::memcpy(rsp, gIn, n);
    *rspLen = static_cast<u32>(n);
    gIn += n;
    gLeft -= n;
    return 0;
}
s32 rand4(u8* out, u32 n) {
    // A constant fill, so the same input always meets the same "random" number.
    std::memset(out, 0x5A, n);
    return 0;
}
// Takes index 1 when there is a choice, so that a pick other than the first is exercised.
s32 selApp(s32, const char* const*, s32 n) { return n > 1 ? 1 : 0; }
s32 pin(u8, const u8*, const void*, u8*) { return 0; }

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    EmvAppListRec app{};
    std::memcpy(app.ucAID, "\xA0\x00\x00\x00\x03", 5);
    app.ucAIDLen = 5;
    // The first byte counts the DOL bytes after it: two of tag 9F37 and one of length.
    app.ucDdol[0] = 3;
    std::memcpy(app.ucDdol + 1, "\x9F\x37\x04", 3);
    SaveAppListRecFile(&app);
    EmvCapkRec k{};
    std::memcpy(k.rid, "\xA0\x00\x00\x00\x03", 5);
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
    cb.EmvCbSelApp = selApp;
    cb.EmvCbInputPIN = pin;
    sdkEmvSetCallBackFunc(&cb);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    gIn = data;
    gLeft = size;
    EmvTermParam& t = *sdkEmvGetTermParam();
    std::memcpy(t.ucTermCapa, "\xE0\xF8\xC8", 3);
    t.ucTermType = 0x22;
    std::memcpy(sdkEmvGetTransParam()->ucTransDate, "\x25\x12\x21", 3);
    if (sdkEmvAppSelect(EMV_KERNEL_CONTACT) != 0) return 0;
    if (sdkEmvAppInit() != 0) return 0;
    if (sdkEmvReadAppData() != 0) return 0;
    char t2[EMV_TRACK2_TEXT_MAX], pan[EMV_PAN_TEXT_MAX];
    sdkEmvGetTrack2AndPAN(t2, pan);
    if (sdkEmvOfflineDataAuth() != 0) return 0;
    if (Buildcdol1() != 0) return 0;
    u8 cdol[256];
    s32 n = 0;
    sdkEmvGetTLVData(0x8C, cdol, &n);
    if (EMVGenerateAC(0x80, cdol, static_cast<u32>(n), nullptr, nullptr, nullptr, 0) == EMV_CMD_OK) {
        u8 cid = 0;
        offlineCombineDSV(1, &cid);
    }
    return 0;
}
