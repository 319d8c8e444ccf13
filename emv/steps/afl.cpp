/*
 * Checks the card's list of record ranges and reads one listed record, turning transport and
 * status failures into flow results.
 */
#include "steps/afl.h"

#include "data/params.h"
#include "nalvo/emv_cmd.h"

namespace {
constexpr u16 kSwNoRecord = 0x6A83;
}  // namespace

namespace afl {
bool valid(const u8* list, std::size_t len) {
    if (len == 0 || len % kEntry != 0) return false;
    for (std::size_t i = 0; i < len; i += kEntry) {
        const u8 sfi = list[i], first = list[i + 1], last = list[i + 2], auth = list[i + 3];
        // The SFI fills the high five bits: 0x08 is SFI 1, 0xF0 is SFI 30, and 0xF8 for SFI 31 is
        // refused.
        if (sfi < 8 || sfi > 247 || (sfi & 0x07) != 0) return false;
        if (first == 0 || last < first || auth > last - first + 1) return false;
    }
    return true;
}

s32 readRecord(u8 sfiByte, u8 record, bool lastOfAll, u8* rec, u32* len) {
    u8 s[2] = {};
    u8 r = EmvReadRecord(record, static_cast<u8>(sfiByte | 0x04), len, rec, s);
    if (r == EMV_CMD_OK && ((s[0] << 8) | s[1]) == kSwNoRecord) r = EMV_CMD_FCI_RECORD;
    if (r == EMV_CMD_OK) return 0;
    // Tested before the failure codes below, so whatever kind of failure the last record had, it
    // gives EMV_LAST_RECORD.
    if (lastOfAll && _gtEmvTermParam.ucUseFangba == 0) return EMV_LAST_RECORD;
    if (r == EMV_CMD_EXCHANGE) return EMV_EXCHANGE_ERR;
    if (r == EMV_CMD_SW) return EMV_SW_REFUSED;
    return EMV_DATA_ERR;
}
}  // namespace afl
