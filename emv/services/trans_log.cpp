// The card's own transaction log: selection with the log flag, the log format (9F4F) and its records.
#include <cstddef>
#include <cstring>

#include "cmd/apdu.h"
#include "cmd/commands.h"
#include "contact/trans.h"
#include "data/dict.h"
#include "data/dol.h"
#include "data/params.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "services/record.h"
#include "steps/dispatch.h"
#include "steps/select.h"

namespace {
// Selection as sdkEmvAppSelect runs it, with the transaction-log flag set after the reset.
s32 selectForLog(u8 kernelType) {
    if (!emv::callbacksComplete()) return EMV_CALLBACK_ERR;
    trans::start(kernelType);
    _gucIsReadTransLog = 1;
    if (kernelType != EMV_KERNEL_CONTACT) return emv::cl::appSelect();
    const s32 r = AppSelect();
    if (r != 0) return r;
    if (_gucAppCandidateListNum == 0) return gAppBlockFlag != 0 ? EMV_APP_BLOCKED : EMV_NO_CANDIDATE;
    return FinalSelect();
}

struct LogField {
    u32 tag;
    std::size_t offset, size;
};
const LogField kLogFields[] = {
    {0x9A, offsetof(EmvTransLogRec, ucTransDate), 3},       {0x9F21, offsetof(EmvTransLogRec, ucTransTime), 3},
    {0x9F02, offsetof(EmvTransLogRec, ucAmountAuth), 6},    {0x9F03, offsetof(EmvTransLogRec, ucAmountOther), 6},
    {0x9F1A, offsetof(EmvTransLogRec, ucTermCountry), 2},   {0x5F2A, offsetof(EmvTransLogRec, ucTransCurrency), 2},
    {0x9F4E, offsetof(EmvTransLogRec, ucMerchantName), 41}, {0x9C, offsetof(EmvTransLogRec, ucTransType), 1},
    {0x9F36, offsetof(EmvTransLogRec, ucAtc), 2},
};
}  // namespace

extern "C" {
s32 sdkEmvSeparateTransLog(const u8* pucRecord, u32 uiRecordLen, const u8* pucFormat, u32 uiFormatLen,
                           EmvTransLogRec* ptLog) {
    if (pucRecord == nullptr || pucFormat == nullptr || ptLog == nullptr) return EMV_ARG_ERR;
    std::memset(ptLog, 0, sizeof *ptLog);
    if (uiFormatLen < 3 || pucFormat[0] != 0x9F || pucFormat[1] != 0x4F) return EMV_DATA_ERR;
    // The format is a DOL after its 9F4F header: each entry takes its length of the record.
    u32 from = 0;
    const bool decoded = dol::eachEntry(pucFormat + 3, uiFormatLen - 3, [&](const tlv::Header& e) {
        if (e.len > uiRecordLen - from) return false;
        for (const LogField& f : kLogFields) {
            if (f.tag == e.tag)
                std::memcpy(reinterpret_cast<u8*>(ptLog) + f.offset, pucRecord + from, e.len < f.size ? e.len : f.size);
        }
        from += e.len;
        return true;
    });
    if (!decoded) return EMV_DATA_ERR;
    return 0;
}

s32 sdkEmvReadTransLog(u8 ucKernelType, u8* pucCount, EmvTransLogRec* ptLogs, u32 uiCapacity) {
    if (pucCount == nullptr || (ptLogs == nullptr && uiCapacity > 0)) return EMV_ARG_ERR;
    *pucCount = 0;
    services::clearTransRecord(ucKernelType, reinterpret_cast<const u8*>("\x10\x01\x01"));
    s32 r = selectForLog(ucKernelType);
    _gucIsReadTransLog = 0;
    if (r != 0) return r;
    u8 entry[EMV_TLV_VALUE_MAX];
    u32 n = 0;
    if (!dict::present(FCI_ISSUER_DISCR_BF0C) ||
        sdkEmvFindTLV(dict::value(FCI_ISSUER_DISCR_BF0C), static_cast<u32>(_gtDataDict[FCI_ISSUER_DISCR_BF0C].len),
                      0x9F4D, entry, &n) != 0 ||
        n != 2)
        return EMV_DATA_ERR;
    const u8 sfi = entry[0], count = entry[1];
    if (count == 0) return EMV_LOG_EMPTY;
    u8 format[EMV_CMD_BODY_MAX];
    u32 formatLen = 0;
    r = EmvGetData(0x9F, 0x4F, &formatLen, format, nullptr);
    if (r == EMV_EXCHANGE_ERR) return r;
    if (formatLen < 3 || format[0] != 0x9F || format[1] != 0x4F) return EMV_DATA_ERR;
    for (u8 i = 1; i <= count && i <= uiCapacity; ++i) {
        u8 rec[EMV_CMD_BODY_MAX];
        u32 recLen = 0;
        const u8 rr = EmvReadRecord(i, static_cast<u8>((sfi << 3) | 0x04), &recLen, rec, nullptr);
        if (rr == EMV_CMD_SW) return EMV_SW_REFUSED;
        if (rr == EMV_CMD_EXCHANGE) return EMV_EXCHANGE_ERR;
        if (rr != EMV_CMD_OK) return EMV_DATA_ERR;
        sdkEmvSeparateTransLog(rec, recLen, format, formatLen, &ptLogs[i - 1]);
        *pucCount = i;
    }
    return 0;
}
}
