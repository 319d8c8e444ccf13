// The balance enquiry: selection on a cleared record, then the card's balance by GET DATA.
#include <cstring>

#include "cmd/apdu.h"
#include "data/params.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "services/record.h"

extern "C" {
s32 sdkEmvBalanceQuery(u8 ucKernelType, u8* pucBalance) {
    if (pucBalance == nullptr) return EMV_ARG_ERR;
    std::memset(pucBalance, 0, 6);
    services::clearTransRecord(ucKernelType, reinterpret_cast<const u8*>("\x01\x01\x01"));
    // Whichever kernel asks, the enquiry's record carries the reader's TTQ.
    std::memcpy(_gtEmvTransParam.ucReaderTTQ, "\x26\x00\x00\x80", 4);
    s32 r = sdkEmvAppSelect(ucKernelType);
    u8 body[EMV_CMD_BODY_MAX];
    u32 len = 0;
    if (r == 0) {
        if (ucKernelType == EMV_KERNEL_CONTACT) {
            r = EmvGetData(0x9F, 0x51, &len, body, nullptr);
            if (r == 0) r = EmvGetData(0x9F, 0x79, &len, body, nullptr);
        } else {
            r = EmvGetData(0x9F, 0x5D, &len, body, nullptr);
        }
        // The value follows a two-byte tag and its length.
        if (r == 0 && len >= 9) std::memcpy(pucBalance, body + 3, 6);
    }
    if (ucKernelType != EMV_KERNEL_CONTACT && _gtEmvCallback.EmvCbControlLedAndBeep != nullptr)
        _gtEmvCallback.EmvCbControlLedAndBeep(0);
    return r;
}
}
