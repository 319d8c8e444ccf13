// The contactless entry point: reader limits before the card is searched for, the PPSE directory,
// final selection, the kernel of the chosen application and its view of the dictionary, and
// GET PROCESSING OPTIONS with the quick path's checks of the answer.
#include <cstring>
#include <initializer_list>

#include "cmd/apdu.h"
#include "cmd/commands.h"
#include "contactless/cl.h"
#include "data/dict.h"
#include "data/params.h"
#include "data/tlv.h"
#include "nalvo/debug.h"
#include "nalvo/emv_contactless.h"
#include "nalvo/emv_tlv.h"
#include "nalvo/errors.h"
#include "steps/gpo.h"
#include "steps/select.h"

namespace cl {
// Takes a contactless transaction from the amount check to a parsed GET PROCESSING OPTIONS answer.
// Entry_AppSlt fills the candidate list from the PPSE directory, Entry_FinalSelect selects the
// best candidate, fixes the kernel and applies its limits, and QPboc_AppInit sends the card its
// PDOL data. When one of the last two returns kNextCandidate, it has dropped a candidate and
// Entry_FinalSelect must run again. The steps hand data on through the dictionary, the candidate
// list and the terminal parameters, so they depend on this order.
bool gShortCardData = false;

u8 kernel() { return _gtEmvTransParam.ucTransKernalType; }
bool quickKernel() { return kernel() == EMV_CL_KERNEL_VISA || kernel() == EMV_CL_KERNEL_QPBOC; }
bool testMode() { return _gtEmvTermParam.ucEmvTest == 4 || _gtEmvTermParam.ucEmvTest == 5; }
// Only the low digit of the terminal type counts: 0x22 gives 2 and is online capable, 0x23 gives 3
// and is not.
bool onlineCapable() {
    const u8 low = _gtEmvTermParam.ucTermType & 0x0F;
    return low == 1 || low == 2 || low == 4 || low == 5;
}
u8* ttq() { return _gtEmvTransParam.ucReaderTTQ; }
// Reads exactly six bytes and does not check the digits: 00 00 00 01 23 45 gives 12345.
unsigned long long amount(const u8* bcd) {
    unsigned long long v = 0;
    for (int i = 0; i < 6; ++i) v = v * 100 + (bcd[i] >> 4) * 10 + (bcd[i] & 0x0F);
    return v;
}
// Bits accumulate in the first byte, so the row has to be zeroed before a new round of checks, as
// Entry_GetPreProcInterFlg does.
void setD1(u8 bit) {
    _gtDataDict[TERM_D1].pContent[0] |= bit;
    _gtDataDict[TERM_D1].len = 2;
}
void setArc(u8 a, u8 b) {
    const u8 v[2] = {a, b};
    dict::store(ARC_8A, v, 2);
}
}  // namespace cl

namespace {
// No terminating zero, so sizeof is the 14-byte name length that goes into the SELECT command.
constexpr u8 kPpse[] = {'2', 'P', 'A', 'Y', '.', 'S', 'Y', 'S', '.', 'D', 'D', 'F', '0', '1'};
constexpr u16 kSwOk = 0x9000, kSwWarning = 0x6283, kSwNotFound = 0x6A82, kSw6986 = 0x6986;
constexpr u8 kD1FloorLimit = 0x80, kD1TxnLimit = 0x40, kD1CvmLimit = 0x20, kD1StatusCheck = 0x10, kD1ZeroAmount = 0x08,
             kD1NotAllowed = 0x04;

struct KernelByAid {
    u8 aid[7];
    u8 len;
    u8 kernel;
};
// Matched by prefix, first hit wins: a longer card AID that begins with one of these still gets
// its kernel, while one shorter than the entry does not.
constexpr KernelByAid kKernelTable[] = {
    {{0xA0, 0x00, 0x00, 0x00, 0x65, 0x10, 0x10}, 7, EMV_CL_KERNEL_JCB},
    {{0xA0, 0x00, 0x00, 0x00, 0x04, 0x10, 0x10}, 7, EMV_CL_KERNEL_PAYPASS},
    {{0xA0, 0x00, 0x00, 0x00, 0x04, 0x30, 0x60}, 7, EMV_CL_KERNEL_PAYPASS},
    {{0xB0, 0x12, 0x34, 0x56, 0x78}, 5, EMV_CL_KERNEL_PAYPASS},
    {{0xA0, 0x00, 0x00, 0x00, 0x03, 0x10, 0x10}, 7, EMV_CL_KERNEL_VISA},
    {{0xA0, 0x00, 0x00, 0x00, 0x25, 0x10, 0x10}, 7, EMV_CL_KERNEL_AMEX},
    {{0xA0, 0x00, 0x00, 0x03, 0x33, 0x01, 0x01}, 7, EMV_CL_KERNEL_QPBOC},
    {{0xA0, 0x00, 0x00, 0x00, 0x25, 0x01, 0x08}, 7, EMV_CL_KERNEL_AMEX},
};

// Tag numbers with a qPBOC/contact row and a PayPass row; the row a kernel must not see is renamed
// FFxx. 9F74 is left alone: its first row always wins.
struct DupRow {
    u8 qpboc, paypass;
    u32 tag;
};
constexpr DupRow kDupRows[] = {
    {CARDHOLDER_ID_NUM_9F61, CVC3_TRACK2_9F61, 0x9F61},
    {CARDHOLDER_ID_TYPE_9F62, PCVC3_TRACK1_9F62, 0x9F62},
    {ICC_9F63, PUNATC_TRACK1_9F63, 0x9F63},
    {EC_BALANCE_9F79, UNPROT_DATA_ENV5_9F79, 0x9F79},
    {TTQ_9F66, PUNATC_TRACK2_9F66, 0x9F66},
    {AVAIL_OFFLINE_AMT_9F5D, APP_CAPA_INFO_9F5D, 0x9F5D},
    {CARD_CVM_LIMIT_9F6B, TRACK2_DATA_9F6B, 0x9F6B},
    {EC_BALANCE_LIMIT_9F77, UNPROT_DATA_ENV3_9F77, 0x9F77},
    {EC_RESET_THRESHOLD_9F6D, MAG_APP_VER_READER_9F6D, 0x9F6D},
    {EC_SINGLE_LIMIT_9F78, UNPROT_DATA_ENV4_9F78, 0x9F78},
    {CARD_AUTH_DATA_9F69, UDOL_9F69, 0x9F69},
    {FORM_FACTOR_9F6E, THIRD_PARTY_DATA_9F6E, 0x9F6E},
    {CUSTOMER_DATA_9F7C, MERCHANT_CUSTOM_DATA_9F7C, 0x9F7C},
};

// 0x9F61 becomes 0xFF61.
u32 hidden(u32 tag) { return 0xFF00 | (tag & 0xFF); }

// Names both rows of a pair on each call, so switching kernels between transactions also undoes
// the view the previous one left.
void viewFor(bool paypass) {
    for (const DupRow& d : kDupRows) {
        dict::renameRow(d.qpboc, paypass ? hidden(d.tag) : d.tag);
        dict::renameRow(d.paypass, paypass ? d.tag : hidden(d.tag));
    }
}

// Only the lengths go to zero; the old content bytes stay in the rows.
void clearLen(std::initializer_list<u8> rows) {
    for (u8 r : rows) _gtDataDict[r].len = 0;
}

u8 kernelOfAid(const u8* aid, u8 len) {
    for (const KernelByAid& k : kKernelTable) {
        if (len >= k.len && std::memcmp(aid, k.aid, k.len) == 0) return k.kernel;
    }
    return EMV_CL_KERNEL_NONE;
}

// A kernel identifier in 9F2A goes before the AID table. With bit 0x80 set the current kernel type
// is kept; otherwise the low six bits are the kernel, so 0x03 and 0x43 both give 3. When those
// bits are zero, as in 0x00 or 0x40, or when 9F2A is absent, the AID decides.
u8 chooseKernel(const u8* aid, u8 len) {
    if (dict::present(KERNEL_ID_9F2A)) {
        const u8 k = dict::value(KERNEL_ID_9F2A)[0];
        if ((k & 0x80) != 0) return cl::kernel();
        if ((k & 0x3F) != 0) return k & 0x3F;
    }
    return kernelOfAid(aid, len);
}

// True when the DOL lists the tag (a malformed DOL lists nothing).
bool dolAsks(u8 dolRow, u32 tag) {
    if (!dict::present(dolRow)) return false;
    return tlv::findInDol(dict::value(dolRow), static_cast<std::size_t>(_gtDataDict[dolRow].len), tag) ==
           tlv::DolSearch::Found;
}

// Whether a (possibly zero-length) object sits at the top of a template's value.
bool holds(const u8* v, std::size_t n, u32 tag) {
    bool found = false;
    tlv::walk(v, n, [&](const tlv::Header& h, const u8*) {
        found = h.tag == tag;
        return !found;
    });
    return found;
}

// The quick path's reading of a GPO answer (kernels 3 and 7).
u8 quickChecks() {
    const bool aip = dict::present(AIP_82), atc = dict::present(ATC_9F36), iad = dict::present(IAD_9F10),
               ac = dict::present(AC_9F26);
    // Either value is a failure; the TTQ bit only picks which code reports the missing cryptogram.
    const u8 noAc = (cl::ttq()[0] & 0x40) != 0 ? 250 : 7;
    if (!(aip && atc && iad)) return ac ? 2 : noAc;
    if (!ac) return noAc;
    // Byte 5 of the issuer application data carries the card's decision.
    if (_gtDataDict[IAD_9F10].len < 5) {
        cl::gShortCardData = true;
        return 6;
    }
    const u8 kind = (dict::value(IAD_9F10)[4] >> 4) & 0x03;
    // Indexed by two bits of that byte: 0x90 gives 1 and so 0x40, 0xA0 gives 2 and so 0x80. A
    // value of 3 has no entry and leaves the result unchanged.
    static constexpr u8 kResult[] = {0x00, 0x40, 0x80};
    if (kind < 3) _gucTransResult = kResult[kind];
    // In test mode the card's own CID, when sent, overrides the decision read from the issuer
    // data.
    if (cl::testMode() && dict::present(CID_9F27)) _gucTransResult = dict::value(CID_9F27)[0] & 0xC0;
    // A card that sent no CID gets one made from the decision, so this must follow the two
    // assignments above.
    if (!dict::present(CID_9F27)) dict::store(CID_9F27, &_gucTransResult, 1);
    // Results 0x00 and 0x80 need the track 2 data in this very answer, while 0x40 needs an AFL,
    // which names the records still to be read.
    if ((_gucTransResult == 0x00 || _gucTransResult == 0x80) && !dict::present(TRACK2_EQU_57)) return 5;
    if (_gucTransResult == 0x40 && !dict::present(AFL_94)) return 4;
    return 0;
}
}  // namespace

extern "C" {
// Runs before a card is looked for, so it can only compare with the highest contactless limit in
// the whole application list: an amount at or above it could suit no application. With limits of
// 500 and 1000, 999 passes and 1000 is sent to another interface. If the limits are all zero,
// nothing is refused here. pucAmount must not be null; sdkEmvQTransPreProc checks that for outside
// callers.
s32 Entry_PreTransProc(const u8* pucAmount) {
    cmd::markBalanceAbsent();
    const unsigned long long a = cl::amount(pucAmount);
    if (a == 0 && !cl::onlineCapable()) return EMV_OTHER_INTERFACE;
    if (_gtEmvCallback.EmvCbGetAppListNum == nullptr || _gtEmvCallback.EmvCbLoadAppListByIndex == nullptr)
        return EMV_CALLBACK_ERR;
    const s32 n = _gtEmvCallback.EmvCbGetAppListNum();
    if (n <= 0) return EMV_NO_PARAM;
    unsigned long long limit = 0;
    for (s32 i = 0; i < n; ++i) {
        EmvAppListRec rec;
        const s32 r = _gtEmvCallback.EmvCbLoadAppListByIndex(i, &rec);
        if (r != 0) return r;
        const unsigned long long l = cl::amount(rec.ucRFTxnLmt);
        if (l > limit) limit = l;
    }
    return limit != 0 && a >= limit ? EMV_OTHER_INTERFACE : 0;
}

s32 sdkEmvQTransPreProc(const u8* pucAmount) {
    if (pucAmount == nullptr) return EMV_ARG_ERR;
    return Entry_PreTransProc(pucAmount);
}

// Returns kSelOk or kSelNoBf0c for a well-formed FCI, another kSel code for a failure, or the TLV
// parser's own code. The two good results differ because the PPSE must carry BF0C, where its
// directory sits, while an application may leave it out.
u8 _cl_EmvSelect(u8 ucP1, u8 ucP2, u8 ucNameLen, const u8* pucName, u32* puiLen, u8* pucBody, u8* pucSw) {
    // Objects of an earlier selection must not pass for ones this card answer left out.
    clearLen({FCI_TEMPLATE_6F, DF_NAME_84, DDF_NAME_9D, FCI_PROP_TEMPLATE_A5, FCI_ISSUER_DISCR_BF0C, APP_LABEL_50,
              APP_PRIORITY_87, PDOL_9F38, LANG_PREF_5F2D, ICTI_9F11, APP_PREF_NAME_9F12});
    _gtDataDict[FCI_PROP_TEMPLATE_A5].pContent[0] = 0;
    cmd::Apdu a(0x00, 0xA4, ucP1, ucP2);
    if (!a.data(pucName, ucNameLen)) return cl::kSelExchange;
    a.le();
    cmd::Answer r;
    if (!cmd::transceive(a, &r)) return cl::kSelExchange;
    // Delivered before the status is judged, because Entry_AppSlt needs the status word of a
    // refusal to tell 6A82 from the rest.
    cmd::deliver(r, puiLen, pucBody, pucSw);
    u16 sw = r.sw();
    if (sw == kSwOk && r.bodyLen == 0) return cl::kSelSw;
    // The 6283 warning is accepted only while the transaction log is being read.
    if (sw != kSwOk && !(sw == kSwWarning && _gucIsReadTransLog != 0)) return cl::kSelSw;
    const std::size_t at = cmd::skipPadding(r.body, r.bodyLen);
    if (at >= r.bodyLen) return cl::kSelPadding;
    const u8* p = r.body + at;
    const std::size_t n = r.bodyLen - at;
    if (p[0] != 0x6F) return cl::kSelNot6F;
    tlv::Header h{};
    // The template has to fill the rest of the answer exactly: with a 2-byte header and a length
    // of 26, n must be 28. Trailing bytes are refused.
    if (!tlv::decodeHeader(p, n, &h) || h.headLen + h.len != n) return cl::kSelLength;
    const u8 t = AllSeparateBER_TLV(p, static_cast<u32>(n));
    if (t != EMV_TLV_OK) return t;
    const u8* fci = p + h.headLen;
    // Looked up in the raw template rather than in the dictionary, so that both objects must sit
    // directly under 6F and an empty one still counts.
    if (!holds(fci, h.len, 0x84) || !holds(fci, h.len, 0xA5)) return cl::kSelNoFci;
    return dict::present(FCI_ISSUER_DISCR_BF0C) ? cl::kSelOk : cl::kSelNoBf0c;
}

// Adds a candidate for each 61 entry that holds an AID. Returns 3 when the data does not begin
// with such an entry, 2 when it is over 256 bytes or malformed, and the parser's code when an
// entry fails. Candidates added before a failure stay in the list.
u8 _cl_AnalysePSEDir(u32 uiLen, const u8* pucDir) {
    if (uiLen == 0 || pucDir == nullptr || pucDir[0] != 0x61) return 3;
    u8 dir[256];
    if (uiLen > sizeof dir) return 2;
    // Entry_AppSlt passes a pointer into the dictionary, and the entries are parsed back into that
    // dictionary, so the walk runs on a copy.
    std::memcpy(dir, pucDir, uiLen);
    u8 result = 0;
    const bool ok = tlv::walk(dir, uiLen, [&](const tlv::Header& h, const u8* v) {
        if (h.tag != 0x61) return true;
        // Each entry starts from empty rows, or one without a kernel identifier would inherit its
        // neighbour's.
        ClearDDFADFEntry();
        _gtDataDict[KERNEL_ID_9F2A].len = 0;
        const u8 t = AllSeparateBER_TLV(v, h.len);
        if (t != EMV_TLV_OK) {
            result = t;
            return false;
        }
        if (dict::present(ADF_NAME_4F)) {
            AppCandidate entry;
            sel::prepareEntry(&entry, dict::value(ADF_NAME_4F), static_cast<u8>(_gtDataDict[ADF_NAME_4F].len));
            AddCandidateList(&entry);
        }
        ClearDDFADFEntry();
        _gtDataDict[KERNEL_ID_9F2A].len = 0;
        return true;
    });
    return ok ? result : 2;
}

// The lowest number wins, and the strict comparison lets the earlier entry keep a tie: priorities
// 2, 1, 1 give index 1.
void _cl_GetHighestPriority(u8* pucIndex) {
    u8 best = 0;
    for (u8 i = 1; i < _gucAppCandidateListNum; ++i) {
        if (_gtAppCandidateList[i].ucPriority < _gtAppCandidateList[best].ucPriority) best = i;
    }
    *pucIndex = best;
}

s32 Entry_AppSlt(void) {
    sel::reset();
    u8 sw[2] = {};
    const u8 r = _cl_EmvSelect(0x04, 0x00, sizeof kPpse, kPpse, nullptr, nullptr, sw);
    if (r == cl::kSelExchange) return EMV_EXCHANGE_ERR;
    if (r == cl::kSelSw) return ((sw[0] << 8) | sw[1]) == kSwNotFound ? EMV_PPSE_NOT_FOUND : EMV_SW_REFUSED;
    if (r != cl::kSelOk) return EMV_GAC_ERR;
    const u8 d =
        _cl_AnalysePSEDir(static_cast<u32>(_gtDataDict[FCI_ISSUER_DISCR_BF0C].len), dict::value(FCI_ISSUER_DISCR_BF0C));
    sdkPrintfDebug("Contactless_AnalysePSEDir=0x%02X\n", d);
    // A directory error is only logged; the number of candidates decides whether selection goes
    // on.
    return _gucAppCandidateListNum == 0 ? EMV_NO_CANDIDATE : 0;
}

// Returns 0 with the kernel fixed, kNextCandidate after dropping a candidate, or an error. Callers
// loop on kNextCandidate; the shrinking list ends that loop with EMV_NO_CANDIDATE.
s32 Entry_FinalSelect(void) {
    if (_gucAppCandidateListNum == 0) return EMV_NO_CANDIDATE;
    u8 idx = 0;
    if (_gucAppCandidateListNum > 1) _cl_GetHighestPriority(&idx);
    _gucSelectApp = idx;
    // A copy, because the AID is still needed after calls that work on the list.
    const AppCandidate c = _gtAppCandidateList[idx];
    clearLen({APP_LABEL_50, APP_PRIORITY_87, LANG_PREF_5F2D, ICTI_9F11, APP_PREF_NAME_9F12, KERNEL_ID_9F2A});
    u8 sw[2] = {};
    const u8 r = _cl_EmvSelect(0x04, 0x00, c.ucAIDLen, c.ucAID, nullptr, nullptr, sw);
    if (r == cl::kSelExchange) return EMV_EXCHANGE_ERR;
    // These cases cost only this candidate. The other malformed answers end the selection with
    // EMV_GAC_ERR below.
    if ((cl::testMode() && !dict::present(PDOL_9F38)) || r == cl::kSelNoFci || r == cl::kSelSw) {
        DeleteFromtSortAppList(idx);
        return cl::kNextCandidate;
    }
    if (r != cl::kSelOk && r != cl::kSelNoBf0c) return EMV_GAC_ERR;
    dict::store(TERM_D3, sw, 2);
    dict::store(ADF_NAME_4F, c.ucAID, c.ucAIDLen);
    const s32 m = AppMoveToTerminal(idx);
    if (m != 0) return m;
    const u8 k = chooseKernel(c.ucAID, c.ucAIDLen);
    // Replaces the entry point's type, so cl::kernel() reports the chosen kernel from here on.
    // chooseKernel therefore has to run first, since it may return the old value.
    _gtEmvTransParam.ucTransKernalType = k;
    sdkPrintfDebug("Kernel ID=%d\n", k);
    // The AmEx case below gives this row a fixed four-byte form; restoring the defaults first
    // keeps that from reaching a later transaction with another kernel.
    DataDictEntry& third = _gtDataDict[THIRD_PARTY_DATA_9F6E];
    third.lenType = dict::kLenVar;
    third.format = 0;
    third.fixLen = 0;
    third.len = 0;
    switch (k) {
        case EMV_CL_KERNEL_PAYPASS:
            viewFor(true);
            _gtDataDict[NATC_TRACK2_9F67].fixLen = 1;
            // cl::onlineCapable() judges by this type from now on.
            _gtEmvTermParam.ucTermType = _gtEmvAppListSelected.ucPayPassTermType;
            std::memcpy(_gtEmvTermParam.ucAddTermCapa, _gtEmvAppListSelected.ucPayPassAddTermCapa,
                        sizeof _gtEmvTermParam.ucAddTermCapa);
            return PaypassGetPreProcFlg();
        case EMV_CL_KERNEL_VISA:
        case EMV_CL_KERNEL_QPBOC:
            _gtDataDict[CARDHOLDER_ID_TYPE_9F62].lenType = dict::kLenFix;
            _gtDataDict[DS_SUMMARY1_9F7D].lenType = dict::kLenFix;
            viewFor(false);
            return Entry_GetPreProcInterFlg();
        case EMV_CL_KERNEL_AMEX:
            // For this kernel 9F6E is the reader's own capability data, so the row that holds it
            // takes the visible tag and is filled before the PDOL is answered.
            dict::renameRow(FORM_FACTOR_9F6E, 0xFF6E);
            dict::renameRow(THIRD_PARTY_DATA_9F6E, 0x9F6E);
            third.lenType = dict::kLenFix;
            third.fixLen = 4;
            third.format = dict::kFmtAns;
            dict::store(THIRD_PARTY_DATA_9F6E, _gtEmvTermParam.ucEnhancedReaderCapa, 4);
            _gtDataDict[NATC_TRACK2_9F67].fixLen = 3;
            _gtDataDict[OFFLINE_ACC_BALANCE_9F50].fixLen = 2;
            _gtDataDict[EC_BALANCE_LIMIT_9F77].fixLen = 0;
            _gtDataDict[EC_BALANCE_LIMIT_9F77].lenType = dict::kLenVar;
            _gtDataDict[EC_BALANCE_LIMIT_9F77].format = dict::kFmtAn;
            return Entry_GetPreProcInterFlg();
        default:
            return 0;
    }
}

// Compares the amount with the selected application's limits, notes each finding in TERM_D1 and
// passes the consequences to the card through the TTQ. It must run before QPboc_AppInit, which
// sends the TTQ in the PDOL data.
s32 Entry_GetPreProcInterFlg(void) {
    const EmvAppListRec& app = _gtEmvAppListSelected;
    const unsigned long long a = cl::amount(_gtEmvTransParam.ucAmountAuth);
    const unsigned long long t = cl::amount(app.ucRFTxnLmt), cvm = cl::amount(app.ucRFCVMLmt);
    unsigned long long rf = cl::amount(app.ucRFFLmt);
    const u8* fl = dict::value(FLOOR_LIMIT_9F1B);
    // The terminal floor limit is a big-endian binary number, unlike the BCD amounts: 00 00 27 10
    // is 10000.
    const unsigned long long floor = (u32{fl[0]} << 24) | (u32{fl[1]} << 16) | (u32{fl[2]} << 8) | fl[3];
    _gtDataDict[TERM_D1].pContent[0] = 0;
    _gtDataDict[TERM_D1].pContent[1] = 0;
    _gtDataDict[TERM_D1].len = 2;
    const bool zero = a == 0;
    // A status check is an amount of exactly 100, which is 1.00 in a currency with two decimals.
    const bool status = !zero && a == 100 && _gtEmvTermParam.ucRFStatusCheckFlg != 0;
    if (zero) cl::setD1(kD1ZeroAmount);
    if (status) cl::setD1(kD1StatusCheck);
    // An amount equal to the limit is already refused, so with the flag on a limit of zero refuses
    // every amount.
    const bool limit = a >= t && _gtEmvTermParam.ucRFTxnLmtFlg != 0;
    if (limit) cl::setD1(kD1TxnLimit);
    // A floor limit of zero, switched on, puts any nonzero amount above the floor and so requests
    // an online cryptogram.
    if (_gtEmvTransParam.ucIsForceOnline != 0) {
        _gtEmvTermParam.ucRFFLmtFlg = 1;
        rf = 0;
    }
    // The application's contactless floor limit is used when enabled, otherwise the terminal's. An
    // amount equal to the floor does not exceed it.
    const bool overFloor = _gtEmvTermParam.ucRFFLmtFlg != 0 ? rf < a : floor < a;
    if (overFloor) cl::setD1(kD1FloorLimit);
    if (a >= cvm && _gtEmvTermParam.ucRFCVMLmtFlg != 0) cl::setD1(kD1CvmLimit);
    const bool online = cl::onlineCapable(), zeroRefused = _gtEmvTermParam.ucRFZeroAmtNoAllowed != 0;
    // In TTQ byte 2, 0x80 asks the card for an online cryptogram and 0x40 for cardholder
    // verification.
    if (status || overFloor || (zero && online && zeroRefused)) cl::ttq()[1] |= 0x80;
    if ((_gtDataDict[TERM_D1].pContent[0] & kD1CvmLimit) != 0) cl::ttq()[1] |= 0x40;
    // A zero amount or a status check needs an online-capable terminal: there it goes online
    // through the bit set above, elsewhere it is refused, the zero amount only if zero amounts are
    // barred.
    if ((zero && !online && zeroRefused) || (status && !online) || limit) {
        cl::ttq()[0] &= static_cast<u8>(~0x20);
        cl::setD1(kD1NotAllowed);
        return EMV_OTHER_INTERFACE;
    }
    return 0;
}

// Here an amount equal to the transaction limit still passes. The CVM limit picks the terminal
// capabilities: with a limit of 5000, 4999 uses the set without verification and 5000 the set that
// requires it.
s32 PaypassGetPreProcFlg(void) {
    const EmvAppListRec& app = _gtEmvAppListSelected;
    const unsigned long long a = cl::amount(_gtEmvTransParam.ucAmountAuth);
    if (a > cl::amount(app.ucRFTxnLmt)) return EMV_PAYPASS_LIMIT;
    const u8* capa = a < cl::amount(app.ucRFCVMLmt) ? app.ucTermCapNoCVMReq : app.ucTermCapCVMReq;
    std::memcpy(_gtEmvTermParam.ucTermCapa, capa, 3);
    return 0;
}

s32 QPboc_AppInit(void) {
    std::memset(_gtDataDict[TVR_95].pContent, 0, 5);
    std::memset(_gtDataDict[TSI_9B].pContent, 0, 2);
    // A quick-path card has to ask for the TTQ, or it would never learn what the reader requires.
    // Test mode moves on to another candidate if one is left.
    if (cl::quickKernel() && !dolAsks(PDOL_9F38, 0x9F66)) {
        if (cl::testMode() && _gucAppCandidateListNum >= 2) {
            DeleteFromtSortAppList(_gucSelectApp);
            return cl::kNextCandidate;
        }
        return EMV_OTHER_INTERFACE;
    }
    // No unpredictable number, no transaction: fail closed rather than send a fixed one.
    if (_gtEmvCallback.EmvCbGetRand(_gtDataDict[UN_9F37].pContent, 4) != 0) return EMV_CALLBACK_ERR;
    _gtDataDict[UN_9F37].len = 4;
    const u8 savedType = _gtEmvTermParam.ucTermType;
    // An AmEx card that asks for the terminal type but not for 9F6E gets the contactless reader
    // capability in place of the type.
    const bool swapType =
        cl::kernel() == EMV_CL_KERNEL_AMEX && dolAsks(PDOL_9F38, 0x9F35) && !dolAsks(PDOL_9F38, 0x9F6E);
    if (swapType) _gtEmvTermParam.ucTermType = _gtEmvTermParam.ucContactlessReaderCapa;
    const u8 b = buildDOL(0x9F38);
    // Restored before the result is checked, so a failed build cannot leave the swapped type
    // behind.
    _gtEmvTermParam.ucTermType = savedType;
    if (b != 0) return EMV_GAC_ERR;
    u8 data[gpo::kDataMax];
    std::size_t at = 0;
    if (!gpo::pdolData(data, &at)) return EMV_GAC_ERR;
    const u8 r = _cl_EmvGetProcessingOptions(static_cast<u32>(at), data, nullptr, nullptr, nullptr);
    switch (r) {
        case cl::kGpoOk:
            return 0;
        case cl::kGpo6986:
            return cl::testMode() ? EMV_TEST_GPO_6986 : EMV_OTHER_INTERFACE;
        case cl::kGpoSw:
            return EMV_OTHER_INTERFACE;
        case cl::kGpoExchange:
            return EMV_EXCHANGE_ERR;
        default:
            return EMV_GAC_ERR;
    }
}

// Accepts both answer forms: 80, a bare value that DispartGPOResponse splits, and 77, a template
// of tagged objects. In either case the object must fill the answer exactly. The parsed data lands
// in the dictionary, which is why QPboc_AppInit passes null for the outputs.
u8 _cl_EmvGetProcessingOptions(u32 uiLen, const u8* pucData, u32* puiLen, u8* pucBody, u8* pucSw) {
    cmd::Apdu a(0x80, 0xA8, 0x00, 0x00);
    if (!a.data(pucData, uiLen)) return cl::kGpoExchange;
    a.le();
    cmd::Answer r;
    if (!cmd::transceive(a, &r)) return cl::kGpoExchange;
    cmd::deliver(r, puiLen, pucBody, pucSw);
    // Told apart from other refusals because test mode reports 6986 with its own code.
    if (r.sw() == kSw6986) return cl::kGpo6986;
    if (r.sw() != kSwOk) return cl::kGpoSw;
    const std::size_t at = cmd::skipPadding(r.body, r.bodyLen);
    if (at >= r.bodyLen) return 4;
    const u8* p = r.body + at;
    const std::size_t n = r.bodyLen - at;
    if (p[0] != 0x80 && p[0] != 0x77) return 3;
    tlv::Header h{};
    if (!tlv::decodeHeader(p, n, &h)) return 3;
    if (p[0] == 0x80) {
        if (h.len == 0) return 2;
        if (h.headLen + h.len != n) return 3;
        const u8 d = DispartGPOResponse(h.len, p + h.headLen);
        if (d != 0) return d;
    } else {
        if (h.headLen + h.len != n) return 3;
        const u8 t = AllSeparateBER_TLV(p, static_cast<u32>(n));
        if (t != EMV_TLV_OK) return t;
    }
    // Only the quick kernels take their decision from this answer; for the others a parsed answer
    // is enough.
    return cl::quickKernel() ? quickChecks() : 0;
}
}
