// The whole contact transaction (EmvTrans) over the step API, and the services around it: balance,
// transaction log, PAN reading, script results and the mobile card read.
#include <cstdio>
#include <cstring>

#include "cmd/apdu.h"
#include "cmd/commands.h"
#include "contact/decide.h"
#include "contact/dispatch.h"
#include "contact/select.h"
#include "contact/trans.h"
#include "data/dict.h"
#include "data/params.h"
#include "nalvo/debug.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/emv_host.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/emv_trans.h"
#include "nalvo/errors.h"

namespace {
// Fourteen characters plus the terminator, so sdkEmvKernelVersion writes 15 bytes to its caller's
// buffer.
constexpr char kKernelVersionText[] = "V2.1.4-R240606";
const u8 kEcOnlyAid[8] = {0xA0, 0x00, 0x00, 0x03, 0x33, 0x01, 0x01, 0x06};
const u8 kMobileAid[] = {0xA0, 0x00, 0x00, 0x03, 0x33, 'C', 'U', 'P', '-', 'M', 'O', 'B', 'I', 'L', 'E'};
// A mobile card record is laid out as 116 bytes of card information, the caller's 7 input bytes
// and 10 bytes from the first binary file: offsets 0, 116 and 123, 133 bytes in total.
constexpr std::size_t kMobileInfo = 116, kMobileEf = 10;

// EmvTrans reaches the application through these two hooks. They start as the linked-in functions
// and stay until sdkEmvSetTransHost replaces the pair.
EmvTransHost gHost = {ConfirmCardNo, OnlineProc};

// Both length and bytes must match, so a longer AID that merely begins with these eight bytes does
// not count. EmvTrans uses the answer to refuse going online.
bool ecOnlyApp() {
    return _gtDataDict[ADF_NAME_4F].len == 8 && std::memcmp(dict::value(ADF_NAME_4F), kEcOnlyAid, 8) == 0;
}

// The blocked applications' labels, each followed by CR LF, length first.
void blockedList() {
    // The length goes to zero first, so the early return below leaves an empty list and not the
    // one of an earlier transaction.
    gTagL3DF32[0] = 0;
    if (gAppBlockNum > kBlockedMax) return;
    std::size_t n = 0;
    for (u8 i = 0; i < gAppBlockNum; ++i) {
        const AppBlockSlot& s = g_AppBlock[i];
        // Byte 0 is reserved for the length, hence the minus one. A label that does not fit ends
        // the list, so no label is ever cut in half.
        if (n + s.ucLen > sizeof gTagL3DF32 - 1) break;
        std::memcpy(gTagL3DF32 + 1 + n, s.aucLabel, s.ucLen);
        n += s.ucLen;
    }
    gTagL3DF32[0] = static_cast<u8>(n);
}

// Wipes the whole parameter record, so amounts and options set before the call are lost. Kernel
// type, reader TTQ and date are put back because the later steps read them; certificate expiry,
// for instance, is judged against this date.
void clearTransRecord(u8 kernelType, const u8* date) {
    std::memset(&_gtEmvTransParam, 0, sizeof _gtEmvTransParam);
    _gtEmvTransParam.ucTransKernalType = kernelType;
    if (kernelType != EMV_KERNEL_CONTACT) std::memcpy(_gtEmvTransParam.ucReaderTTQ, "\x26\x00\x00\x80", 4);
    std::memcpy(_gtEmvTransParam.ucTransDate, date, 3);
}

// Selection as sdkEmvAppSelect runs it, with the transaction-log flag set after the reset.
s32 selectForLog(u8 kernelType) {
    // Checked before trans::start, so a missing callback leaves the current transaction state
    // untouched.
    if (!emv::callbacksComplete()) return EMV_CALLBACK_ERR;
    trans::start(kernelType);
    // The flag covers the contact and the contactless path alike. sdkEmvReadTransLog clears it
    // after this function returns, whatever the result.
    _gucIsReadTransLog = 1;
    if (kernelType != EMV_KERNEL_CONTACT) return emv::cl::appSelect();
    const s32 r = AppSelect();
    if (r != 0) return r;
    // An empty candidate list has two meanings: the card has a matching but blocked application,
    // or it has none at all. The caller gets a different code for each.
    if (_gucAppCandidateListNum == 0) return gAppBlockFlag != 0 ? EMV_APP_BLOCKED : EMV_NO_CANDIDATE;
    return FinalSelect();
}

// Maps a tag of the card's log format to its place in EmvTransLogRec. The size is the room in the
// record, not the length the card uses.
struct LogField {
    u32 tag;
    std::size_t offset, size;
};
// A tag that is not listed here is skipped by sdkEmvSeparateTransLog, though its bytes still count
// when the next field is located.
const LogField kLogFields[] = {
    {0x9A, offsetof(EmvTransLogRec, ucTransDate), 3},       {0x9F21, offsetof(EmvTransLogRec, ucTransTime), 3},
    {0x9F02, offsetof(EmvTransLogRec, ucAmountAuth), 6},    {0x9F03, offsetof(EmvTransLogRec, ucAmountOther), 6},
    {0x9F1A, offsetof(EmvTransLogRec, ucTermCountry), 2},   {0x5F2A, offsetof(EmvTransLogRec, ucTransCurrency), 2},
    {0x9F4E, offsetof(EmvTransLogRec, ucMerchantName), 41}, {0x9C, offsetof(EmvTransLogRec, ucTransType), 1},
    {0x9F36, offsetof(EmvTransLogRec, ucAtc), 2},
};
}  // namespace

extern "C" {
void sdkEmvSetTransHost(const EmvTransHost* ptHost) {
    // The structure is copied, so the caller's own may go out of scope. Null keeps the present
    // hooks, but a null member inside the structure is taken over and makes EmvTrans use
    // EMV_CALLBACK_ERR in its place.
    if (ptHost != nullptr) gHost = *ptHost;
}

// Runs the steps in a chain on r: the first non-zero code skips the remaining steps, yet the
// outputs at the end are still filled, so a failed transaction also reports its balance, blocked
// labels and result.
s32 EmvTrans(u8* pucEcFlag, u8* pucBalance, u8* pucTransResult) {
    s32 r = sdkEmvAppSelect(EMV_KERNEL_CONTACT);
    char track2[EMV_TRACK2_TEXT_MAX] = {};
    char pan[EMV_PAN_TEXT_MAX] = {};
    if (r == 0) r = sdkEmvAppInit();
    if (r == 0) r = sdkEmvReadAppData();
    // Must follow the reading of the records, which supply tags 57 and 5A, and precede the
    // confirmation, which shows this PAN.
    if (r == 0) r = sdkEmvGetTrack2AndPAN(track2, pan);
    if (r == 0) r = gHost.ConfirmCardNo != nullptr ? gHost.ConfirmCardNo(pan) : EMV_CALLBACK_ERR;
    // A simple flow stops once the card number is confirmed. The three output pointers are not
    // written on this path.
    if (r == 0 && _gtEmvTransParam.ucIsSimpleFlow != 0) return 0;
    if (r == 0) r = sdkEmvOfflineDataAuth();
    if (r == 0) r = sdkEmvProcessRestrictions();
    // Bit 0x01 of ucOption leaves out cardholder verification; the other steps still run.
    if (r == 0 && (_gtEmvTransParam.ucOption & 0x01) == 0) r = sdkEmvCardholderVerification();
    if (r == 0) r = sdkEmvTerminalRiskManagement();
    // Starts as declined, so the online branch can be entered only if the action analysis itself
    // asked for it.
    u8 result = EMV_TRANS_DECLINED;
    if (r == 0) r = sdkEmvTerminalAndCardActionAnalysis(&result);
    if (r == 0 && result == EMV_TRANS_ONLINE) {
        // This application is not taken online. The result becomes a decline, and the return code
        // tells whether the terminal forced the online request or the analysis led to it.
        if (ecOnlyApp()) {
            _gucTransResult = EMV_TRANS_DECLINED;
            r = _gtEmvTransParam.ucIsForceOnline != 0 ? EMV_EC_FORCED : EMV_EC_ONLINE;
        } else {
            // Going online ends the electronic cash path, so pucEcFlag reports 0 afterwards.
            _gtEmvTransParam.ucEcTerminalSupportIndicator = 0;
            // A missing or failing host does not end the transaction here: its code is handed to
            // sdkEmvOnlineProcessing, which has to complete the card side either way.
            const s32 host = gHost.OnlineProc != nullptr ? gHost.OnlineProc() : EMV_CALLBACK_ERR;
            r = sdkEmvOnlineProcessing(host, &result);
            // Bits 0x20 and 0x10 of TVR byte 5 record an issuer script that failed before or after
            // the final GENERATE AC. Either one turns a completed transaction into a decline while
            // r stays 0.
            if (r == 0 && (dict::value(TVR_95)[4] & 0x30) != 0) {
                _gucTransResult = EMV_TRANS_DECLINED;
                sdkPrintfDebug("Script Processing fail.\n");
            }
        }
    }
    if (pucEcFlag != nullptr) *pucEcFlag = _gtEmvTransParam.ucEcTerminalSupportIndicator == 1 ? 1 : 0;
    if (pucBalance != nullptr) sdkEmvGetBalance(pucBalance);
    blockedList();
    // Taken from the global and not from the local result, because the declines set above are
    // written to the global alone.
    if (pucTransResult != nullptr) *pucTransResult = _gucTransResult;
    return r;
}

s32 sdkEmvKernelVersion(char* pcOut) {
    if (pcOut == nullptr) return EMV_ARG_ERR;
    std::memcpy(pcOut, kKernelVersionText, sizeof kKernelVersionText);
    return 0;
}

s32 sdkEmvGetScriptResult(u8* pucOut, u32* puiLen) {
    if (pucOut == nullptr || puiLen == nullptr) return EMV_ARG_ERR;
    // The stored length is signed; zero or a negative value is reported as an empty result with
    // success.
    const s32 n = _gtDataDict[ISSUER_SCRIPT_RESULT_DF31].len;
    *puiLen = n > 0 ? static_cast<u32>(n) : 0;
    // The length pointer is output only and is not read as a capacity, so the buffer must be large
    // enough for the stored script results.
    if (*puiLen > 0) std::memcpy(pucOut, dict::value(ISSUER_SCRIPT_RESULT_DF31), *puiLen);
    return 0;
}

s32 sdkEmvGetBalance(u8* pucBalance) {
    if (pucBalance == nullptr) return EMV_ARG_ERR;
    // The bytes are copied even when no balance exists. The marker in the first byte then yields
    // EMV_NO_BALANCE, so the return code has to be checked before the bytes are used.
    std::memcpy(pucBalance, _gucBalance, sizeof _gucBalance);
    return _gucBalance[0] == cmd::kBalanceAbsent ? EMV_NO_BALANCE : 0;
}

// Packs the PAN text two digits to a byte. A card with neither tag 57 nor tag 5A gives success
// with length 0, because sdkEmvGetTrack2AndPAN accepts that case.
s32 sdkEmvGetPAN(u8* pucPan, u8* pucLen) {
    if (pucPan == nullptr || pucLen == nullptr) return EMV_ARG_ERR;
    char track2[EMV_TRACK2_TEXT_MAX] = {};
    char pan[EMV_PAN_TEXT_MAX] = {};
    const s32 r = sdkEmvGetTrack2AndPAN(track2, pan);
    if (r != 0) return r;
    std::size_t n = std::strlen(pan);
    // An odd count is filled up with F: 19 digits become 20 nibbles and 10 bytes. The terminator
    // is overwritten here, so from now on n holds the length.
    if (n % 2 != 0) pan[n++] = 'F';
    for (std::size_t i = 0; i < n; i += 2) {
        auto nib = [](char c) { return static_cast<u8>(c >= 'A' ? c - 'A' + 10 : c - '0'); };
        pucPan[i / 2] = static_cast<u8>((nib(pan[i]) << 4) | nib(pan[i + 1]));
    }
    *pucLen = static_cast<u8>(n / 2);
    return 0;
}

// Cuts the text in place but returns its length before the cut. The first character always stays:
// "FFF" with 'F' becomes "F" and returns 3. Null returns 0.
s32 sdkRemoveTailChars(char* pcText, char cChar) {
    if (pcText == nullptr) return 0;
    const s32 before = static_cast<s32>(std::strlen(pcText));
    s32 n = before;
    while (n > 1 && pcText[n - 1] == cChar) pcText[--n] = '\0';
    return before;
}

// Track 2 wins whenever it is not empty; track 3 is tried only without it. The output needs 20
// bytes and is emptied first, so a 0 for track 3 does not by itself mean that a PAN was found.
s32 sdkEmvGetCardFromTrack(char* pcPan, const char* pcTrack2, const char* pcTrack3) {
    if (pcPan == nullptr) return EMV_ARG_ERR;
    pcPan[0] = '\0';
    auto take = [pcPan](const char* from, std::size_t n) {
        std::memcpy(pcPan, from, n);
        pcPan[n] = '\0';
    };
    if (pcTrack2 != nullptr && pcTrack2[0] != '\0') {
        // Nineteen digits and the separator make 20 characters, so a separator further on is
        // treated as missing and returns 1.
        const std::size_t len = strnlen(pcTrack2, 20);
        const char* eq = static_cast<const char*>(std::memchr(pcTrack2, '=', len));
        if (eq == nullptr) return 1;
        const std::size_t n = static_cast<std::size_t>(eq - pcTrack2);
        if (n < 13 || n > 19) return -1;
        take(pcTrack2, n);
        return 0;
    }
    if (pcTrack3 == nullptr || pcTrack3[0] == '\0' || pcTrack3[0] == '=') return 0;
    // Track 3 has two characters before the PAN, so the window is 2 + 19 + 1 = 22.
    const std::size_t len = strnlen(pcTrack3, 22);
    const char* eq = static_cast<const char*>(std::memchr(pcTrack3, '=', len));
    if (eq == nullptr) return -1;
    const std::size_t end = static_cast<std::size_t>(eq - pcTrack3);
    // The test for at least 2 comes first because the subtraction is unsigned and would wrap to a
    // huge value.
    if (end >= 2 && end - 2 >= 13 && end - 2 <= 19) take(pcTrack3 + 2, end - 2);
    return 0;
}

s32 sdkEmvReadPANProc(u8 ucKernelType, const u8* pucDate, char* pcTrack2, char* pcPan) {
    if (pucDate == nullptr || pcTrack2 == nullptr || pcPan == nullptr) return EMV_ARG_ERR;
    const u8 termType = _gtEmvTermParam.ucTermType;
    // The terminal type is changed in the shared parameters just for this read. No path between
    // here and the restore returns early; a new early return would leave the changed type in
    // force.
    _gtEmvTermParam.ucTermType = 0x22;
    clearTransRecord(ucKernelType, pucDate);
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

s32 sdkEmvBalanceQuery(u8 ucKernelType, u8* pucBalance) {
    if (pucBalance == nullptr) return EMV_ARG_ERR;
    // Cleared up front, so a failed selection or command leaves a zero balance in the caller's
    // buffer.
    std::memset(pucBalance, 0, 6);
    clearTransRecord(ucKernelType, reinterpret_cast<const u8*>("\x01\x01\x01"));
    if (ucKernelType != EMV_KERNEL_CONTACT) std::memcpy(_gtEmvTransParam.ucReaderTTQ, "\x26\x00\x00\x80", 4);
    s32 r = sdkEmvAppSelect(ucKernelType);
    u8 body[EMV_CMD_BODY_MAX];
    u32 len = 0;
    if (r == 0) {
        if (ucKernelType == EMV_KERNEL_CONTACT) {
            // The first answer is overwritten by the second and its value is not used, but if the
            // card refuses it the query ends.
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

// Walks the format list and the record in step. With format 9F 4F 05 9A 03 9F 02 06, record bytes
// 0 to 2 go to the date and bytes 3 to 8 to the authorised amount.
s32 sdkEmvSeparateTransLog(const u8* pucRecord, u32 uiRecordLen, const u8* pucFormat, u32 uiFormatLen,
                           EmvTransLogRec* ptLog) {
    if (pucRecord == nullptr || pucFormat == nullptr || ptLog == nullptr) return EMV_ARG_ERR;
    std::memset(ptLog, 0, sizeof *ptLog);
    if (uiFormatLen < 3 || pucFormat[0] != 0x9F || pucFormat[1] != 0x4F) return EMV_DATA_ERR;
    // Skips the 9F4F tag and a one-byte length. The length byte is not evaluated; uiFormatLen
    // bounds the walk.
    u32 at = 3;
    u32 from = 0;
    while (at < uiFormatLen) {
        u8 head[8] = {};
        const u32 left = uiFormatLen - at;
        // The zero-filled copy lets the tag and length be examined without reading beyond the end
        // of the format.
        std::memcpy(head, pucFormat + at, left < 4 ? left : 4);
        // A DOL entry: tag, then a one-byte length.
        u32 tag = head[0], hl = 1;
        if ((head[0] & 0x1F) == 0x1F) {
            tag = (tag << 8) | head[1];
            hl = 2;
            // A second tag byte with the top bit set announces a third one, which this walk does
            // not support.
            if ((head[1] & 0x80) != 0) return EMV_DATA_ERR;
        }
        if (hl + 1 > left) return EMV_DATA_ERR;
        const u32 n = head[hl];
        at += hl + 1;
        // A field that runs past the record ends the walk with success, keeping the fields found
        // so far. The subtraction cannot wrap, since from grows only by lengths that passed this
        // test.
        if (n > uiRecordLen - from) break;
        for (const LogField& f : kLogFields) {
            if (f.tag != tag) continue;
            // A shorter card field fills the left part and leaves zeros behind it; a longer one is
            // cut to the room in the record.
            std::memcpy(reinterpret_cast<u8*>(ptLog) + f.offset, pucRecord + from, n < f.size ? n : f.size);
        }
        // Advances by the card's length, not by the copied size, or the following fields would be
        // read from the wrong place.
        from += n;
    }
    return 0;
}

s32 sdkEmvReadTransLog(u8 ucKernelType, u8* pucCount, EmvTransLogRec* ptLogs, u32 uiCapacity) {
    if (pucCount == nullptr || (ptLogs == nullptr && uiCapacity > 0)) return EMV_ARG_ERR;
    *pucCount = 0;
    clearTransRecord(ucKernelType, reinterpret_cast<const u8*>("\x10\x01\x01"));
    s32 r = selectForLog(ucKernelType);
    _gucIsReadTransLog = 0;
    if (r != 0) return r;
    u8 entry[EMV_TLV_VALUE_MAX];
    u32 n = 0;
    // The log entry 9F4D must hold exactly two bytes: the file's SFI and its number of records.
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
    // Only a lost exchange is returned as it is. Other failures fall to the next test, which
    // reports a format without its tag and length as a data error.
    if (r == EMV_EXCHANGE_ERR) return r;
    if (formatLen < 3 || format[0] != 0x9F || format[1] != 0x4F) return EMV_DATA_ERR;
    for (u8 i = 1; i <= count && i <= uiCapacity; ++i) {
        u8 rec[EMV_CMD_BODY_MAX];
        u32 recLen = 0;
        // The second parameter carries the SFI in its five high bits, and 4 says that the first is
        // a record number: SFI 11 gives 0x5C.
        const u8 rr = EmvReadRecord(i, static_cast<u8>((sfi << 3) | 0x04), &recLen, rec, nullptr);
        if (rr == EMV_CMD_SW) return EMV_SW_REFUSED;
        if (rr == EMV_CMD_EXCHANGE) return EMV_EXCHANGE_ERR;
        // When a read fails midway, the earlier entries stay in ptLogs and pucCount tells how many
        // there are.
        if (rr != EMV_CMD_OK) return EMV_DATA_ERR;
        sdkEmvSeparateTransLog(rec, recLen, format, formatLen, &ptLogs[i - 1]);
        *pucCount = i;
    }
    return 0;
}

// pucRecord is written only after all four commands succeed. Command failures come back as the
// command layer's own codes, not translated to EMV_ errors.
s32 sdkReadUpCard(const u8* pucInput7, u8* pucRecord) {
    if (pucInput7 == nullptr || pucRecord == nullptr) return EMV_ARG_ERR;
    u8 body[EMV_CMD_BODY_MAX];
    u32 len = 0;
    s32 r = EmvSelectApp(0x04, 0x00, kMobileAid, sizeof kMobileAid, &len, body, nullptr);
    if (r != 0) return r;
    u8 ef[kMobileEf] = {};
    r = EmvReadBinary(0x82, 0x00, &len, body, nullptr);
    if (r != 0) return r;
    // Saved at once because body is reused by the next commands. A short answer keeps zeros at its
    // end.
    std::memcpy(ef, body, len < kMobileEf ? len : kMobileEf);
    // The content of this file is not kept, but the read must succeed for the card information to
    // be requested.
    r = EmvReadBinary(0x83, 0x00, &len, body, nullptr);
    if (r != 0) return r;
    r = EmvGetBankCardInfo(0x02, 0x00, pucInput7, &len, body, nullptr);
    if (r != 0) return r;
    std::memset(pucRecord, 0, EMV_MOBILE_CARD_REC);
    std::memcpy(pucRecord, body, len < kMobileInfo ? len : kMobileInfo);
    std::memcpy(pucRecord + kMobileInfo, pucInput7, 7);
    std::memcpy(pucRecord + kMobileInfo + 7, ef, kMobileEf);
    return 0;
}
}
