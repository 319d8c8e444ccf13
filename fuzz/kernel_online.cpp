// The issuer's answer from the fuzzer: sdkEmvSeparateOnlineResp, then the 71 and 72 scripts sent to a card
// that accepts every command, with the script results read back. Nothing may be written past the
// script rows or DF31, and no command may reach past its template.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/dict.h"
#include "data/params.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_param.h"
#include "nalvo/emv_trans.h"
#include "steps/decide.h"

namespace {
s32 accept(const u8* cmd, u32 len, u8* rsp, u32* rspLen) {
    // Every command sent must be a whole APDU: header, and Lc matching the data.
    if (len < 4 || (len > 5 && len != 5u + cmd[4])) __builtin_trap();
    rsp[0] = 0x90;
    rsp[1] = 0x00;
    *rspLen = 2;
    return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        EmvCallback cb{};
        cb.EmvCbExchangeApdu = accept;
        sdkEmvSetCallBackFunc(&cb);
        ready = true;
    }
    dict::startTransaction(false);
    // The first byte picks the test mode (every 72 kept) and how the code string is given.
    const bool test = size > 0 && (data[0] & 1) != 0;
    _gtEmvTermParam.ucEmvTest = test ? 1 : 0;
    const char* code = size > 0 && (data[0] & 2) != 0 ? "00" : "";
    const uint8_t* resp = size > 0 ? data + 1 : data;
    const u32 n = size > 0 ? static_cast<u32>(size - 1) : 0;
    if (sdkEmvSeparateOnlineResp(code, resp, n) == 0) {
        IssuertoCardScriptProcessing(1);
        IssuertoCardScriptProcessing(2);
    }
    u8 results[EMV_SCRIPT_RESULT_MAX];
    u32 len = 0;
    sdkEmvGetScriptResult(results, &len);
    if (len > EMV_SCRIPT_RESULT_MAX || len % 5 != 0) __builtin_trap();
    if (_gtDataDict[ISSUER_SCRIPT1_71].len > 255 || _gtDataDict[ISSUER_SCRIPT2_72].len > 255) __builtin_trap();
    return 0;
}
