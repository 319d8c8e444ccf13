// Builds the data a card's DOL asks for, with the EMV truncation and padding rules and the kernel's
// checks on amounts, the unpredictable number and the combined DDA/AC request.
#include "data/dol.h"

#include <cstring>

#include "data/dict.h"
#include "data/params.h"
#include "data/tlv.h"
#include "nalvo/debug.h"

// Turns a list of tag and length pairs into the bytes it asks for, taking the values from the
// dictionary. buildDOL assembles them in a local buffer and then stores them over the list in the
// same row, so a search of the list with DolGetByTag has to come before the build. For CDOL1 and
// CDOL2 the raw list is first saved in gTagData_8C or gTagData_8D, where BuildTDOL looks for it.
// The two flags are process-wide and report what the build learned about the combined request and
// SM support.
u8 _gucCombineRequ;
u8 _gucCardIsSupportSM;

namespace {
constexpr u32 kTagCdol1 = 0x8C;
constexpr u32 kTagCdol2 = 0x8D;
constexpr u32 kTagTdol = 0x97;
constexpr u32 kTagPdol = 0x9F38;
constexpr u32 kTagDdol = 0x9F49;
constexpr u32 kTagDrdol = 0x9F51;
constexpr u32 kTagDsdol = 0x9F5B;
constexpr u32 kTagUdol = 0x9F69;
constexpr u8 kAipCda = 0x01;       // AIP byte 1
constexpr u8 kTermCapaCda = 0x08;  // terminal capabilities byte 3
constexpr u8 kCashback = 0x09;
constexpr u8 kSmSupported = 1;
constexpr u8 kKernelIdRaise = 0x24;
constexpr std::size_t kBuildArea = 256;

struct DolRow {
    u32 tag;
    u8 row;
};
constexpr DolRow kDolRows[] = {{kTagCdol1, CDOL1_8C},   {kTagCdol2, CDOL2_8D}, {kTagTdol, TDOL_97},
                               {kTagPdol, PDOL_9F38},   {kTagDdol, DDOL_9F49}, {kTagDrdol, DRDOL_9F51},
                               {kTagDsdol, DSDOL_9F5B}, {kTagUdol, UDOL_9F69}};

int dolRowOf(u32 tag) {
    for (const DolRow& d : kDolRows) {
        if (d.tag == tag) return d.row;
    }
    return -1;
}

bool aipHasCda() { return _gtDataDict[AIP_82].len > 0 && (_gtDataDict[AIP_82].pContent[0] & kAipCda) != 0; }
bool terminalHasCda() { return (_gtEmvTermParam.ucTermCapa[2] & kTermCapaCda) != 0; }

// Appends want bytes of value to out, cut or padded by the object's format.
void appendValue(u8* out, const u8* value, std::size_t have, std::size_t want, u8 format) {
    // Numeric values keep their rightmost bytes and are padded on the left, so 00 00 00 01 23 45
    // cut to 4 bytes gives 00 01 23 45. Other formats keep their leftmost bytes and are padded on
    // the right: 12 34 widened to 3 bytes becomes 12 34 FF as cn and 12 34 00 otherwise.
    const bool numeric = format == dict::kFmtN;
    if (have >= want) {
        std::memcpy(out, numeric ? value + (have - want) : value, want);
        return;
    }
    const std::size_t pad = want - have;
    if (numeric) {
        std::memset(out, 0x00, pad);
        std::memcpy(out + pad, value, have);
        return;
    }
    std::memcpy(out, value, have);
    std::memset(out + have, format == dict::kFmtCn ? 0xFF : 0x00, pad);
}

bool emptyRow(int row) { return row < 0 || _gtDataDict[row].len <= 0; }
}  // namespace

extern "C" {
u8 buildDOL(u32 uiDolTag) {
    const int dolRow = dolRowOf(uiDolTag);
    if (dolRow < 0) return dol::kUnusable;
    DataDictEntry& d = _gtDataDict[dolRow];
    if (d.len <= 0) return dol::kOk;

    const bool cdol = uiDolTag == kTagCdol1 || uiDolTag == kTagCdol2;
    const bool amountChecks = uiDolTag == kTagPdol || uiDolTag == kTagCdol1;
    bool combined = false;
    if (cdol && aipHasCda() && terminalHasCda()) {
        _gucCombineRequ = 1;
        combined = true;
    }
    u8 result = uiDolTag == kTagDdol ? dol::kDdolWithoutUn : dol::kOk;

    const u8* list = d.pContent;
    const std::size_t listLen = static_cast<std::size_t>(d.len);
    const std::size_t room = dict::capacity(static_cast<u8>(dolRow));
    u8 built[kBuildArea];
    std::size_t total = 0;
    bool first = true;
    bool tooLong = false;
    const bool decoded = dol::eachEntry(list, listLen, [&](const tlv::Header& e) {
        // A DOL asking for more than its row can hold is refused rather than cut.
        if (e.len > room - total) {
            tooLong = true;
            return false;
        }

        if (combined && first && e.tag == 0x9F33) _gucCombineRequ = 0;
        first = false;
        if (e.tag == 0xDF69 && dict::firstByte(SM_SUPPORT_DF69) == kSmSupported) _gucCardIsSupportSM = 1;
        if (e.tag == 0x9F37 && result != 0) result &= 0xF0;

        const int row = dict::findRow(e.tag);
        const u8* value = row >= 0 ? _gtDataDict[row].pContent : nullptr;
        std::size_t have = row >= 0 && _gtDataDict[row].len > 0 ? static_cast<std::size_t>(_gtDataDict[row].len) : 0;
        if (row >= 0 && have > dict::capacity(static_cast<u8>(row))) have = dict::capacity(static_cast<u8>(row));
        u8 format = row >= 0 ? _gtDataDict[row].format : dict::kFmtB;
        u8 kernelId = 0;

        if (amountChecks) {
            if ((e.tag == 0x9F02 || e.tag == 0x81) && emptyRow(row)) result |= dol::kAmountMissing;
            if ((e.tag == 0x9F03 || e.tag == 0x9F04) && emptyRow(row) && _gtEmvTransParam.ucTransType == kCashback)
                result |= dol::kAmountOtherMissing;
            if (e.tag == 0x9F2A && (have == 0 || value[0] == 0)) {
                kernelId = _gtEmvTransParam.ucTransKernalType;
                if (kernelId >= 0x3B && kernelId <= 0x3F) kernelId = static_cast<u8>(kernelId + kKernelIdRaise);
                value = &kernelId;
                have = 1;
                format = dict::kFmtB;
            }
        }
        if (row < 0 || have == 0 || value == nullptr || e.constructed) {
            std::memset(built + total, 0, e.len);
        } else {
            appendValue(built + total, value, have, e.len, format);
        }
        total += e.len;
        return true;
    });
    if (!decoded || tooLong) return dol::kUnusable;

    if (result != dol::kOk) {
        if (!aipHasCda()) return result;
        if (terminalHasCda()) _gucCombineRequ = 0;
        if (result > 15 || !terminalHasCda()) return result;
    }
    if (cdol) {
        u8* saved = uiDolTag == kTagCdol1 ? gTagData_8C : gTagData_8D;
        saved[0] = static_cast<u8>(listLen);
        std::memcpy(saved + 1, list, listLen);
    }
    dict::store(static_cast<u8>(dolRow), built, total);
    return result;
}

u8 Buildcdol1(void) {
    const u8 r = buildDOL(kTagCdol1);
    sdkPrintfDebug("Build CDOL1 bRet=0x%02X\n", r);
    return r;
}

u8 DolGetByTag(u8 ucRow, u32 uiTag) {
    // Returns 0 when the tag is listed, 1 when the list cannot be decoded up to it, and 2 when the
    // tag is absent or the row is empty or out of range.
    if (ucRow >= dict::kRows || _gtDataDict[ucRow].len <= 0 || _gtDataDict[ucRow].pContent == nullptr) return 2;
    const u8* list = _gtDataDict[ucRow].pContent;
    std::size_t len = static_cast<std::size_t>(_gtDataDict[ucRow].len);
    if (len > dict::capacity(ucRow)) len = dict::capacity(ucRow);
    switch (tlv::findInDol(list, len, uiTag)) {
        case tlv::DolSearch::Found:
            return 0;
        case tlv::DolSearch::Malformed:
            return 1;
        default:
            return 2;
    }
}
}
