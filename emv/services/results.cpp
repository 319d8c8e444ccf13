// What the kernel answers about itself and about the last transaction: its version, the issuer
// script results and the EC balance.
#include <cstring>

#include "cmd/commands.h"
#include "data/dict.h"
#include "data/params.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"

namespace {
constexpr char kKernelVersionText[] = "V2.1.4-R240606";
}  // namespace

extern "C" {
s32 sdkEmvKernelVersion(char* pcOut) {
    if (pcOut == nullptr) return EMV_ARG_ERR;
    std::memcpy(pcOut, kKernelVersionText, sizeof kKernelVersionText);
    return 0;
}

s32 sdkEmvGetScriptResult(u8* pucOut, u32* puiLen) {
    if (pucOut == nullptr || puiLen == nullptr) return EMV_ARG_ERR;
    const s32 n = _gtDataDict[ISSUER_SCRIPT_RESULT_DF31].len;
    *puiLen = n > 0 ? static_cast<u32>(n) : 0;
    if (*puiLen > 0) std::memcpy(pucOut, dict::value(ISSUER_SCRIPT_RESULT_DF31), *puiLen);
    return 0;
}

s32 sdkEmvGetBalance(u8* pucBalance) {
    if (pucBalance == nullptr) return EMV_ARG_ERR;
    std::memcpy(pucBalance, _gucBalance, sizeof _gucBalance);
    return _gucBalance[0] == cmd::kBalanceAbsent ? EMV_NO_BALANCE : 0;
}
}
