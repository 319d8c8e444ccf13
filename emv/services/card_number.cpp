// The card number: from the records of a selected application, from magnetic tracks, and the whole
// read of a card for its number alone.
#include <cstring>

#include "data/params.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"
#include "services/record.h"

extern "C" {
s32 sdkEmvGetPAN(u8* pucPan, u8* pucLen) {
    if (pucPan == nullptr || pucLen == nullptr) return EMV_ARG_ERR;
    char track2[EMV_TRACK2_TEXT_MAX] = {};
    char pan[EMV_PAN_TEXT_MAX] = {};
    const s32 r = sdkEmvGetTrack2AndPAN(track2, pan);
    if (r != 0) return r;
    std::size_t n = std::strlen(pan);
    if (n % 2 != 0) pan[n++] = 'F';
    for (std::size_t i = 0; i < n; i += 2) {
        auto nib = [](char c) { return static_cast<u8>(c >= 'A' ? c - 'A' + 10 : c - '0'); };
        pucPan[i / 2] = static_cast<u8>((nib(pan[i]) << 4) | nib(pan[i + 1]));
    }
    *pucLen = static_cast<u8>(n / 2);
    return 0;
}

s32 sdkRemoveTailChars(char* pcText, char cChar) {
    if (pcText == nullptr) return 0;
    const s32 before = static_cast<s32>(std::strlen(pcText));
    s32 n = before;
    while (n > 1 && pcText[n - 1] == cChar) pcText[--n] = '\0';
    return before;
}

s32 sdkEmvGetCardFromTrack(char* pcPan, const char* pcTrack2, const char* pcTrack3) {
    if (pcPan == nullptr) return EMV_ARG_ERR;
    pcPan[0] = '\0';
    auto take = [pcPan](const char* from, std::size_t n) {
        std::memcpy(pcPan, from, n);
        pcPan[n] = '\0';
    };
    if (pcTrack2 != nullptr && pcTrack2[0] != '\0') {
        const std::size_t len = strnlen(pcTrack2, 20);
        const char* eq = static_cast<const char*>(std::memchr(pcTrack2, '=', len));
        if (eq == nullptr) return 1;
        const std::size_t n = static_cast<std::size_t>(eq - pcTrack2);
        if (n < 13 || n > 19) return -1;
        take(pcTrack2, n);
        return 0;
    }
    if (pcTrack3 == nullptr || pcTrack3[0] == '\0' || pcTrack3[0] == '=') return 0;
    const std::size_t len = strnlen(pcTrack3, 22);
    const char* eq = static_cast<const char*>(std::memchr(pcTrack3, '=', len));
    if (eq == nullptr) return -1;
    const std::size_t end = static_cast<std::size_t>(eq - pcTrack3);
    if (end >= 2 && end - 2 >= 13 && end - 2 <= 19) take(pcTrack3 + 2, end - 2);
    return 0;
}

s32 sdkEmvReadPANProc(u8 ucKernelType, const u8* pucDate, char* pcTrack2, char* pcPan) {
    if (pucDate == nullptr || pcTrack2 == nullptr || pcPan == nullptr) return EMV_ARG_ERR;
    const u8 termType = _gtEmvTermParam.ucTermType;
    _gtEmvTermParam.ucTermType = 0x22;
    services::clearTransRecord(ucKernelType, pucDate);
    s32 r = sdkEmvAppSelect(ucKernelType);
    if (r == 0) r = sdkEmvAppInit();
    if (r == 0) {
        r = sdkEmvReadAppData();
        if (r != 0) _gucTransResult = 0;
    }
    if (r == 0) r = sdkEmvGetTrack2AndPAN(pcTrack2, pcPan);
    if (_gtEmvCallback.EmvCbControlLedAndBeep != nullptr) _gtEmvCallback.EmvCbControlLedAndBeep(0);
    _gtEmvTermParam.ucTermType = termType;
    return r;
}
}
