// Application selection (EMV Book 1, 12): the PSE directory with nested DDFs, the list of AIDs with
// partial selection, the candidate list and final selection. Every walk is bounded, whatever the card.
#include "steps/select.h"

#include <cstring>
#include <initializer_list>

#include "cmd/apdu.h"
#include "cmd/commands.h"
#include "common/util/convert.h"
#include "data/dict.h"
#include "data/params.h"
#include "data/tlv.h"
#include "nalvo/debug.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/errors.h"

AppCandidate _gtAppCandidateList[kCandidatesMax];
u8 _gucAppCandidateListNum;
DirStackEntry gDirStack[kDirLevelsMax];
u8 glStackNum;
AppBlockSlot g_AppBlock[kBlockedMax];
u8 gAppBlockNum;
u8 gAppBlockFlag;
u8 _gucSelectApp;
u8 _gucLanguageSelected;

namespace sel {
const char kTryAgain[] = "\xC7\xEB\xD6\xD8\xCA\xD4";
}

namespace {
constexpr u8 kPse[] = {'1', 'P', 'A', 'Y', '.', 'S', 'Y', 'S', '.', 'D', 'D', 'F', '0', '1'};
constexpr u8 kRidCup[] = {0xA0, 0x00, 0x00, 0x03, 0x33};
constexpr u16 kSwOk = 0x9000, kSwBlocked = 0x6283, kSwInvalidated = 0x6A81, kSwNoIns = 0x6D00, kSwNoRecord = 0x6A83;
constexpr u8 kSfiMax = 10;
constexpr u8 kNextOccurrence = 0x02;
constexpr u8 kPriorityNone = 16;
constexpr std::size_t kNameLen = 16;

u8 gSfi;           // SFI of the directory being read
u16 gLastFinalSw;  // status word of the last final SELECT
u8 gBody[EMV_CMD_BODY_MAX];
u32 gBodyLen;

u16 swOf(const u8* s) { return static_cast<u16>((s[0] << 8) | s[1]); }

// An application SELECT's status word as selection judges it: while the card's transaction log is read,
// a blocked application (62 83) still shows its log, so it is selected like one that answered 90 00.
u16 appSelectSw(const u8* s) {
    const u16 sw = swOf(s);
    return sw == kSwBlocked && _gucIsReadTransLog == 1 ? kSwOk : sw;
}

bool exactFci(const u8* body, u32 len) {
    tlv::Header h{};
    return len > 0 && body[0] == 0x6F && tlv::decodeHeader(body, len, &h) && h.headLen + h.len == len;
}

// SFI (88) of the FCI just parsed, 0 when not a single byte 1..10.
u8 fciSfi() {
    if (_gtDataDict[SFI_88].len != 1) return 0;
    const u8 s = dict::value(SFI_88)[0];
    return s >= 1 && s <= kSfiMax ? s : 0;
}

s32 loadApp(s32 i, EmvAppListRec* rec) { return _gtEmvCallback.EmvCbLoadAppListByIndex(i, rec); }

bool sameAid(const u8* a, u8 aLen, const u8* b, u8 bLen) { return aLen == bLen && std::memcmp(a, b, aLen) == 0; }

void hexName(const u8* aid, u8 len, u8* out) {
    util::toHex(aid, len < kNameLen / 2 ? len : kNameLen / 2, reinterpret_cast<char*>(out));
}

// 16 printable characters; NUL kept, anything outside 0x21-0x7D shown as a space.
void displayText(const u8* name, char* out) {
    for (std::size_t i = 0; i < kNameLen; ++i) {
        const u8 c = name[i];
        out[i] = (c == 0 || (c >= 0x21 && c <= 0x7D)) ? static_cast<char>(c) : ' ';
    }
    out[kNameLen] = '\0';
}

void addBlocked() {
    gAppBlockFlag = 1;
    if (!dict::present(APP_LABEL_50)) return;
    if (gAppBlockNum >= kBlockedMax) {
        gAppBlockNum = 0;
        return;
    }
    AppBlockSlot& s = g_AppBlock[gAppBlockNum++];
    const u8 n = static_cast<u8>(_gtDataDict[APP_LABEL_50].len);
    std::memcpy(s.aucLabel, dict::value(APP_LABEL_50), n);
    s.aucLabel[n] = '\r';
    s.aucLabel[n + 1] = '\n';
    s.ucLen = static_cast<u8>(n + 2);
}

// Parses a SELECT body that EmvSelect did not (a blocked application's FCI).
void parseBody(const u8* body, u32 len) {
    const std::size_t at = cmd::skipPadding(body, len);
    if (at < len) AllSeparateBER_TLV(body + at, static_cast<u32>(len - at));
}

bool topLevelHas(const u8* v, u32 len, u32 tag) {
    bool found = false;
    tlv::walk(v, len, [&](const tlv::Header& h, const u8*) {
        found = h.tag == tag;
        return !found;
    });
    return found;
}

// Enters the DDF of the current entry: 1, or 224 when it cannot be used.
u8 enterDdf(const u8* rest, u32 restLen, u8 recordNo) {
    const u8* name = dict::value(DDF_NAME_9D);
    const u8 nameLen = static_cast<u8>(_gtDataDict[DDF_NAME_9D].len);
    // A directory nested deeper than the stack, or one that names a DDF already entered, would never end.
    if (glStackNum >= kDirLevelsMax || sameAid(name, nameLen, kPse, sizeof kPse)) return sel::kDirAbandon;
    for (u8 i = 0; i < glStackNum; ++i) {
        if (sameAid(name, nameLen, gDirStack[i].aucDdf, gDirStack[i].ucDdfLen)) return sel::kDirAbandon;
    }
    DirStackEntry& e = gDirStack[glStackNum];
    if (restLen > sizeof e.aucRest) return sel::kDirAbandon;
    if (restLen > 0) std::memcpy(e.aucRest, rest, restLen);
    e.usRestLen = static_cast<u16>(restLen);
    e.ucNextRecord = static_cast<u8>(recordNo + 1);
    e.ucSfi = gSfi;
    std::memcpy(e.aucDdf, name, nameLen);
    e.ucDdfLen = nameLen;
    u8 ddf[kNameLen];
    std::memcpy(ddf, name, nameLen);
    u8 s[2];
    // Each directory's FCI brings its own SFI; the previous one would count as a repeat.
    _gtDataDict[SFI_88].len = 0;
    const u8 r = EmvSelect(0x04, 0x00, ddf, nameLen, &gBodyLen, gBody, s);
    if (r != EMV_CMD_OK || _gtDataDict[SFI_88].len != 1 || !exactFci(gBody, gBodyLen)) return sel::kDirAbandon;
    ++glStackNum;
    gSfi = dict::value(SFI_88)[0];
    return sel::kDirEntered;
}

// Walks the entries (61) of one directory record or of the rest of one; lastHadAdf reports on the last.
u8 walkEntries(const u8* v, u32 len, bool topHasName, u8* found, u8 recordNo, bool* lastHadAdf) {
    u32 at = 0;
    while (at < len) {
        if (v[at] == 0x00 || v[at] == 0xFF) {
            ++at;
            continue;
        }
        tlv::Header h{};
        if (!tlv::decodeHeader(v + at, len - at, &h) || h.len > len - at - h.headLen) return EMV_TLV_BAD_LENGTH;
        const u32 next = at + h.headLen + h.len;
        if (h.tag != 0x61) {
            at = next;
            continue;
        }
        ClearDDFADFEntry();
        const u8 p = AllSeparateBER_TLV(v + at + h.headLen, h.len);
        if (p != EMV_TLV_OK) return p == EMV_TLV_MALFORMED ? EMV_TLV_BAD_LENGTH : p;
        *lastHadAdf = dict::present(ADF_NAME_4F);
        if (dict::present(DDF_NAME_9D)) return enterDdf(v + next, len - next, recordNo);
        if (dict::present(ADF_NAME_4F)) {
            if (!dict::present(APP_LABEL_50)) return sel::kDirAbandon;
            if (!topHasName) {
                AppCandidate entry{};
                sel::prepareEntry(&entry, dict::value(ADF_NAME_4F), static_cast<u8>(_gtDataDict[ADF_NAME_4F].len));
                const s32 r = AddCandidateList(&entry);
                if (r < 0) return sel::kDirAbandon;
                ++*found;
            }
            ClearDDFADFEntry();
        } else if (dict::present(DF_NAME_84)) {
            return dict::present(APP_LABEL_50) ? 10 : sel::kDirAbandon;
        } else {
            return sel::kDirAbandon;
        }
        at = next;
    }
    return sel::kDirDone;
}

// The directory method; false means "use the list of AIDs", with *result unset.
bool readDirectory(s32* result) {
    u8 s[2];
    const u8 r = EmvSelect(0x04, 0x00, kPse, sizeof kPse, &gBodyLen, gBody, s);
    if (r == EMV_CMD_EXCHANGE) {
        *result = EMV_EXCHANGE_ERR;
        return true;
    }
    if (r == EMV_CMD_SW && swOf(s) == kSwInvalidated) {
        *result = EMV_CARD_BLOCKED;
        return true;
    }
    gSfi = fciSfi();
    if (r != EMV_CMD_OK || !exactFci(gBody, gBodyLen) || gSfi == 0) return false;

    u8 record = 1;
    bool anyRead = false;
    for (;;) {
        bool end = gSfi == 0 || gSfi > kSfiMax;
        u8 rec[EMV_CMD_BODY_MAX];
        u32 recLen = 0;
        if (!end) {
            _gtDataDict[DF_NAME_84].len = 0;
            _gtDataDict[APP_LABEL_50].len = 0;
            const u8 rr = EmvReadRecord(record, static_cast<u8>(gSfi * 8 + 4), &recLen, rec, s);
            if (rr == EMV_CMD_EXCHANGE) {
                *result = EMV_EXCHANGE_ERR;
                return true;
            }
            if (rr != EMV_CMD_OK) return false;
            end = swOf(s) == kSwNoRecord;
            if (end && record == 1 && !anyRead) return false;
        }
        if (end) {
            if (glStackNum == 0) {
                if (_gucAppCandidateListNum == 0) return false;
                *result = 0;
                return true;
            }
            _gtDataDict[SFI_88].len = 0;
            EmvSelect(0x04, 0x00, kPse, sizeof kPse, &gBodyLen, gBody, s);
            const DirStackEntry& top = gDirStack[--glStackNum];
            gSfi = top.ucSfi;
            record = top.ucNextRecord;
            if (top.usRestLen > 0) {
                u8 found = 0;
                bool lastAdf = true;
                u8 rest[sizeof top.aucRest];
                std::memcpy(rest, top.aucRest, top.usRestLen);
                const u8 a = walkEntries(rest, top.usRestLen, false, &found, static_cast<u8>(record - 1), &lastAdf);
                if (a == sel::kDirEntered) {
                    record = 1;
                    continue;
                }
                if (a == sel::kDirAbandon) return false;
                if (a != sel::kDirDone) {
                    *result = EMV_DATA_ERR;
                    return true;
                }
            }
            if (record == 0) return false;  // the saved record was the 255th
            continue;
        }
        anyRead = true;
        u8 found = 0;
        u8 recNo = record;
        const u8 a = AnalysePSEDir(rec, recLen, &found, &recNo);
        if (a == sel::kDirEntered) {
            record = 1;
            continue;
        }
        if (a == sel::kDirAbandon) return false;
        if (a != sel::kDirDone) {
            *result = EMV_DATA_ERR;
            return true;
        }
        if (found > 0 && recNo == 0) return false;  // the record's last entry had no ADF name
        if (record == 0xFF) return false;           // a card that never says "no more records"
        ++record;
    }
}
}  // namespace

namespace sel {
void prepareEntry(AppCandidate* e, const u8* aid, u8 aidLen) {
    std::memset(e, 0, sizeof *e);
    const u8 api = dict::firstByte(APP_PRIORITY_87);
    e->ucPriority = dict::present(APP_PRIORITY_87) && (api & 0x0F) != 0 ? (api & 0x0F) : kPriorityNone;
    e->ConfirmationFlag = dict::present(APP_PRIORITY_87) ? (api & 0x80) : 0;
    if (aidLen > sizeof e->ucAID) aidLen = sizeof e->ucAID + 1;  // refused by AddCandidateList
    e->ucAIDLen = aidLen;
    std::memcpy(e->ucAID, aid, aidLen > sizeof e->ucAID ? sizeof e->ucAID : aidLen);
    e->ucIcti = dict::present(ICTI_9F11) ? dict::value(ICTI_9F11)[0] : 0;
    if (dict::present(APP_PREF_NAME_9F12) && dict::present(ICTI_9F11) && e->ucIcti <= 10) {
        const std::size_t n = static_cast<std::size_t>(_gtDataDict[APP_PREF_NAME_9F12].len);
        std::memcpy(e->ucDisplayName, dict::value(APP_PREF_NAME_9F12), n > kNameLen ? kNameLen : n);
    } else if (dict::present(APP_LABEL_50)) {
        const std::size_t n = static_cast<std::size_t>(_gtDataDict[APP_LABEL_50].len);
        std::memcpy(e->ucDisplayName, dict::value(APP_LABEL_50), n > kNameLen ? kNameLen : n);
    } else if (aidLen <= sizeof e->ucAID) {
        hexName(aid, aidLen, e->ucDisplayName);
    }
    const std::size_t k = dict::present(KERNEL_ID_9F2A) ? static_cast<std::size_t>(_gtDataDict[KERNEL_ID_9F2A].len) : 0;
    e->ucKernelIdLen = static_cast<u8>(k > sizeof e->ucKernelId ? sizeof e->ucKernelId : k);
    if (k > 0) std::memcpy(e->ucKernelId, dict::value(KERNEL_ID_9F2A), e->ucKernelIdLen);
}

void showHint(const char* text) {
    if (_gtEmvCallback.EmvCbShowHint != nullptr) _gtEmvCallback.EmvCbShowHint(text, 1, 2);
}

s32 addCandidate(const AppCandidate* ptEntry, const EmvAppListRec* known, s32 knownIndex) {
    if (ptEntry == nullptr || ptEntry->ucAIDLen > sizeof ptEntry->ucAID) return 1;
    if (_gtEmvTransParam.ucTransKernalType == 0) {
        for (u8 i = 0; i < _gucAppCandidateListNum; ++i) {
            const AppCandidate& c = _gtAppCandidateList[i];
            if (sameAid(c.ucAID, c.ucAIDLen, ptEntry->ucAID, ptEntry->ucAIDLen)) return 0;
        }
    }
    // The list holds 32; a card offering more keeps the first 32.
    if (_gucAppCandidateListNum >= kCandidatesMax) return 0;
    const s32 n = _gtEmvCallback.EmvCbGetAppListNum();
    for (s32 i = 0; i < n; ++i) {
        EmvAppListRec loaded;
        const EmvAppListRec* recp = &loaded;
        // The record the caller already holds is not read (and CRC-checked) a second time.
        if (i == knownIndex && known != nullptr) {
            recp = known;
        } else {
            const s32 r = loadApp(i, &loaded);
            if (r != 0) return r;
        }
        const EmvAppListRec& rec = *recp;
        if (rec.ucAIDLen == 0 || rec.ucAIDLen > sizeof rec.ucAID || ptEntry->ucAIDLen < rec.ucAIDLen ||
            std::memcmp(ptEntry->ucAID, rec.ucAID, rec.ucAIDLen) != 0)
            continue;
        if (ptEntry->ucAIDLen > rec.ucAIDLen && rec.bSelectIndicator != 0) continue;
        AppCandidate& c = _gtAppCandidateList[_gucAppCandidateListNum];
        c = *ptEntry;
        c.ucIndex = _gucAppCandidateListNum;
        c.ucAppIndex = static_cast<u8>(i);
        ++_gucAppCandidateListNum;
        return 0;
    }
    return 1;
}

void reset() {
    _gucAppCandidateListNum = 0;
    glStackNum = 0;
    gAppBlockNum = 0;
    gAppBlockFlag = 0;
    _gucSelectApp = 0;
    gLastFinalSw = 0;
}
}  // namespace sel

extern "C" {
int Compare(const void* a, const void* b) {
    return static_cast<const AppCandidate*>(a)->ucPriority - static_cast<const AppCandidate*>(b)->ucPriority;
}

u8 IsExistEcSupportIndicator(void) {
    if (!dict::present(PDOL_9F38)) return 0;
    const u8* p = dict::value(PDOL_9F38);
    const s32 n = _gtDataDict[PDOL_9F38].len;
    for (s32 i = 0; i + 3 <= n; ++i) {
        if (p[i] == 0x9F && p[i + 1] == 0x7A && p[i + 2] == 0x01) return 1;
    }
    return 0;
}

u8 AnalysePSEDir(const u8* pucRecord, u32 uiLen, u8* pucAppsFound, u8* pucRecordNo) {
    if (pucRecord == nullptr || uiLen == 0 || (pucRecord[0] != 0x70 && pucRecord[0] != 0x61)) return sel::kDirNotRecord;
    for (u8 i : {DDF_NAME_9D, DIR_DISCR_TEMPLATE_73, ADF_NAME_4F, APP_LABEL_50, APP_PREF_NAME_9F12, APP_PRIORITY_87})
        _gtDataDict[i].len = 0;
    const u8* v = pucRecord;
    u32 len = uiLen;
    bool topHasName = false;
    if (pucRecord[0] == 0x70) {
        tlv::Header h{};
        if (!tlv::decodeHeader(pucRecord, uiLen, &h) || h.len > uiLen - h.headLen) return EMV_TLV_BAD_LENGTH;
        v = pucRecord + h.headLen;
        len = h.len;
        topHasName = topLevelHas(v, len, 0x9F12) || topLevelHas(v, len, 0x5F50);
    }
    u8 found = 0;
    bool lastAdf = true;
    const u8 record = pucRecordNo != nullptr ? *pucRecordNo : 1;
    const u8 r = walkEntries(v, len, topHasName, &found, record, &lastAdf);
    if (pucAppsFound != nullptr) *pucAppsFound = found;
    // Tells the caller the record ended on an entry without an ADF name.
    if (pucRecordNo != nullptr && r == sel::kDirDone && found > 0 && !lastAdf) *pucRecordNo = 0;
    return r;
}

s32 AddCandidateList(const AppCandidate* ptEntry) { return sel::addCandidate(ptEntry, nullptr, -1); }

s32 SelectListAID(void) {
    _gucAppCandidateListNum = 0;
    gAppBlockFlag = 0;
    gAppBlockNum = 0;
    const s32 n = _gtEmvCallback.EmvCbGetAppListNum();
    for (s32 i = 0; i < n; ++i) {
        EmvAppListRec rec;
        const s32 lr = loadApp(i, &rec);
        if (lr != 0) return lr;
        if (rec.ucAIDLen == 0 || rec.ucAIDLen > sizeof rec.ucAID) continue;
        u8 p2 = 0x00;
        // Names seen for this AID: a card that repeats one, or offers more than the list holds, is done.
        u8 seen[kCandidatesMax][kNameLen];
        u8 seenLen[kCandidatesMax];
        u8 seenNum = 0;
        for (;;) {
            u8 s[2] = {};
            ClearADFEntry();
            const u8 r = EmvSelect(0x04, p2, rec.ucAID, rec.ucAIDLen, &gBodyLen, gBody, s);
            if (r == EMV_CMD_EXCHANGE) return EMV_EXCHANGE_ERR;
            const u16 sw = appSelectSw(s);
            bool ok = false;
            if (sw == kSwBlocked) {
                ClearADFEntry();
                parseBody(gBody, gBodyLen);
                addBlocked();
            } else if (sw == kSwInvalidated) {
                if (i == 0) return EMV_CARD_BLOCKED;
                break;
            } else if (sw == kSwNoIns) {
                return EMV_SW_REFUSED;
            } else if (sw == kSwOk && (r == EMV_CMD_OK || r == EMV_TLV_MALFORMED)) {
                ok = dict::present(DF_NAME_84);
            } else {
                break;
            }
            if (!dict::present(DF_NAME_84)) break;
            const u8* df = dict::value(DF_NAME_84);
            const u8 dfLen = static_cast<u8>(_gtDataDict[DF_NAME_84].len);
            if (dfLen < rec.ucAIDLen || std::memcmp(df, rec.ucAID, rec.ucAIDLen) != 0) break;
            AppCandidate entry{};
            if (ok) {
                dict::store(ADF_NAME_4F, df, dfLen);
                sel::prepareEntry(&entry, df, dfLen);
            }
            if (dfLen == rec.ucAIDLen) {
                if (ok) sel::addCandidate(&entry, &rec, i);
                break;
            }
            if (rec.bSelectIndicator != 0) break;
            for (u8 k = 0; k < seenNum; ++k) {
                if (sameAid(seen[k], seenLen[k], df, dfLen)) goto nextRecord;
            }
            if (seenNum >= kCandidatesMax || _gucAppCandidateListNum >= kCandidatesMax) break;
            std::memcpy(seen[seenNum], df, dfLen);
            seenLen[seenNum++] = dfLen;
            if (ok) sel::addCandidate(&entry, &rec, i);
            p2 = kNextOccurrence;
            if (!(s[0] == 0x62 || s[0] == 0x63 || sw == kSwOk)) break;
        }
    nextRecord:;
    }
    return 0;
}

s32 AppSelect(void) {
    sel::reset();
    s32 result = 0;
    if (readDirectory(&result)) return result;
    glStackNum = 0;
    return SelectListAID();
}

void DeleteFromtSortAppList(u8 ucCandidate) {
    if (ucCandidate >= _gucAppCandidateListNum) return;
    for (u8 i = ucCandidate; i + 1 < _gucAppCandidateListNum; ++i) {
        _gtAppCandidateList[i] = _gtAppCandidateList[i + 1];
        _gtAppCandidateList[i].ucIndex = i;
    }
    --_gucAppCandidateListNum;
}

s32 AppMoveToTerminal(u8 ucCandidate) {
    const AppCandidate& c = _gtAppCandidateList[ucCandidate];
    const s32 r = loadApp(c.ucAppIndex, &_gtEmvAppListSelected);
    if (r != 0) return r;
    _gtDataDict[AID_TERM_9F06].len = _gtEmvAppListSelected.ucAIDLen;
    if (_gtEmvTermParam.ucHostType == 1) {
        const EmvAppListRec& a = _gtEmvAppListSelected;
        EmvTermParam& t = _gtEmvTermParam;
        std::memcpy(t.ucMerchantNameLocation, a.ucMerchantName, sizeof t.ucMerchantNameLocation);
        std::memcpy(t.ucMerchantCode, a.ucMerchCateCode, sizeof t.ucMerchantCode);
        std::memcpy(t.ucMerchantID, a.ucMerchantID, sizeof t.ucMerchantID);
        std::memcpy(t.ucAcquirerID, a.ucAcquirerID, sizeof t.ucAcquirerID);
        std::memcpy(t.ucTermID, a.ucTermID, sizeof t.ucTermID);
        t.ucTranRefCurrExp = a.ucTransRefExp;
        std::memcpy(t.ucTranRefCurr, a.ucTransRefCode, sizeof t.ucTranRefCurr);
        t.ucTranCurrExp = a.ucTransCurrExp;
        std::memcpy(t.ucTranCurrCode, a.ucTransCurrCode, sizeof t.ucTranCurrCode);
    }
    dict::store(KERNEL_ID_9F2A, c.ucKernelId, c.ucKernelIdLen > 2 ? 2 : c.ucKernelIdLen);
    return 0;
}

s32 FinalSelect(void) {
    const u8 startCount = _gucAppCandidateListNum;
    // Each pass removes a candidate or returns, so the loop ends within the list's length.
    for (;;) {
        const u8 num = _gucAppCandidateListNum;
        if (num == 0) {
            if (gLastFinalSw == kSwInvalidated) return EMV_CARD_BLOCKED;
            if (gLastFinalSw == kSwBlocked) return EMV_APP_BLOCKED;
            return EMV_NO_CANDIDATE;
        }
        u8 chosen = 0;
        char names[kCandidatesMax][kNameLen + 1];
        const char* list[kCandidatesMax];
        if (num == 1) {
            displayText(_gtAppCandidateList[0].ucDisplayName, names[0]);
            list[0] = names[0];
            if (startCount > 1) sel::showHint(names[0]);
            if (startCount == 1 && _gtAppCandidateList[0].ConfirmationFlag != 0) {
                const s32 a = _gtEmvCallback.EmvCbSelApp(0, list, 1);
                if (a < 0) return a;
            }
        } else {
            AppCandidate sorted[kCandidatesMax];
            std::memcpy(sorted, _gtAppCandidateList, num * sizeof(AppCandidate));
            // Insertion sort: stable, so equal priorities keep the card's order.
            for (u8 i = 1; i < num; ++i) {
                const AppCandidate key = sorted[i];
                int j = i - 1;
                while (j >= 0 && Compare(&sorted[j], &key) > 0) {
                    sorted[j + 1] = sorted[j];
                    --j;
                }
                sorted[j + 1] = key;
            }
            int cup = -1, cupCount = 0;
            if (_gtEmvTermParam.ucEmvTest == 0) {
                for (u8 i = 0; i < num; ++i) {
                    if (sorted[i].ucAIDLen >= sizeof kRidCup &&
                        std::memcmp(sorted[i].ucAID, kRidCup, sizeof kRidCup) == 0) {
                        cup = i;
                        ++cupCount;
                    }
                }
            }
            if (cupCount == 1) {
                chosen = sorted[cup].ucIndex;
            } else {
                for (u8 i = 0; i < num; ++i) {
                    displayText(sorted[i].ucDisplayName, names[i]);
                    list[i] = names[i];
                }
                const s32 a = _gtEmvCallback.EmvCbSelApp(0, list, num);
                if (a < 0) return a;
                // An answer outside the list is no choice at all.
                if (a >= num) return EMV_CALLBACK_ERR;
                chosen = sorted[a].ucIndex;
            }
        }
        _gucSelectApp = chosen;
        const AppCandidate& c = _gtAppCandidateList[chosen];
        if (c.ucAIDLen == 0) return EMV_DATA_ERR;
        for (u8 i :
             {APP_LABEL_50, APP_PRIORITY_87, LANG_PREF_5F2D, ICTI_9F11, APP_PREF_NAME_9F12, FCI_ISSUER_DISCR_BF0C})
            _gtDataDict[i].len = 0;
        u8 aid[sizeof c.ucAID];
        const u8 aidLen = c.ucAIDLen;
        std::memcpy(aid, c.ucAID, aidLen);
        u8 s[2] = {};
        const u8 r = EmvSelect(0x04, 0x00, aid, aidLen, &gBodyLen, gBody, s);
        if (r == EMV_CMD_EXCHANGE) return EMV_EXCHANGE_ERR;
        gLastFinalSw = appSelectSw(s);
        const bool a5 = dict::present(FCI_PROP_TEMPLATE_A5);
        if (r == EMV_CMD_OK && dict::present(PDOL_9F38) && a5 &&
            !topLevelHas(dict::value(FCI_PROP_TEMPLATE_A5), static_cast<u32>(_gtDataDict[FCI_PROP_TEMPLATE_A5].len),
                         0x9F38)) {
            DeleteFromtSortAppList(chosen);
            sel::showHint(sel::kTryAgain);
            continue;
        }
        if (r == EMV_CMD_RECORD_PAD || gLastFinalSw != kSwOk) {
            DeleteFromtSortAppList(chosen);
            if (_gucAppCandidateListNum > 0) sel::showHint(sel::kTryAgain);
            continue;
        }
        tlv::Header h{};
        const std::size_t at = cmd::skipPadding(gBody, gBodyLen);
        const bool fci = tlv::decodeHeader(gBody + at, gBodyLen - at, &h);
        if (r == EMV_CMD_LENGTH || r == EMV_CMD_FCI_RECORD || _gtDataDict[DF_NAME_84].len != aidLen || !fci ||
            gBodyLen - h.len > 4) {
            DeleteFromtSortAppList(chosen);
            sel::showHint(sel::kTryAgain);
            continue;
        }
        if (r > 1) return EMV_DATA_ERR;
        dict::store(ADF_NAME_4F, aid, aidLen);
        return AppMoveToTerminal(chosen);
    }
}
}
