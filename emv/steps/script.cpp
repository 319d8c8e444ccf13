// Issuer script processing (EMV Book 3, 10.10): the structure check of the 71 / 72 templates, each
// script's commands sent in order, and one DF31 result entry per script.
#include <cstring>

#include "data/dict.h"
#include "data/params.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/errors.h"
#include "steps/decide.h"

namespace {
// Scripts of one family beyond this many bytes are not run.
constexpr u32 kRunLimit = 128;
constexpr u32 kRowMax = 255;
constexpr std::size_t kResultMax = 168;
constexpr u8 kNotPerformed = 0, kFailed = 1, kSucceeded = 2;

// One BER length field at p (at most end): 1-byte, 81 or 82 form. False when malformed or cut.
bool lengthAt(const u8* data, u32 at, u32 end, u32* len, u32* headBytes) {
    if (at >= end) return false;
    const u8 b = data[at];
    if (b < 0x80) {
        *len = b;
        *headBytes = 1;
        return true;
    }
    if (b == 0x81 && at + 1 < end) {
        *len = data[at + 1];
        *headBytes = 2;
        return true;
    }
    if (b == 0x82 && at + 2 < end) {
        *len = (u32(data[at + 1]) << 8) | data[at + 2];
        *headBytes = 3;
        return true;
    }
    return false;
}

bool resultRoom() {
    const s32 n = _gtDataDict[ISSUER_SCRIPT_RESULT_DF31].len;
    return n >= 0 && static_cast<std::size_t>(n) + 5 <= kResultMax;
}
}  // namespace

extern "C" {
void GenIssuerResult(u8 ucStatus, u8 ucCount, const u8* pucScriptId) {
    DataDictEntry& row = _gtDataDict[ISSUER_SCRIPT_RESULT_DF31];
    if (row.len < 0) row.len = 0;
    if (!resultRoom()) return;
    u8* e = row.pContent + row.len;
    e[0] = static_cast<u8>((ucStatus << 4) | (ucCount > 15 ? 15 : ucCount));
    if (pucScriptId != nullptr) {
        std::memcpy(e + 1, pucScriptId, 4);
    } else {
        std::memset(e + 1, 0, 4);
    }
    row.len += 5;
}

u8 CalcIssuerLen(u32 uiLen, const u8* pucScripts) {
    const u8* d = pucScripts;
    u32 at = 0;
    while (at < uiLen) {
        if (d[at] != 0x71 && d[at] != 0x72) return 0;
        if (at + 1 >= uiLen) return 8;
        const u32 l = d[at + 1];
        if (l >= 0x80) return 0;
        const u32 end = at + 2 + l;
        if (end > uiLen) return 8;
        u32 v = at + 2;
        if (v < end && d[v] == 0x9F) {
            if (v + 1 >= end || d[v + 1] != 0x18) return 5;
            if (v + 2 >= end) return 6;
            const u32 idLen = d[v + 2];
            if (idLen != 0 && idLen != 4) return 6;
            v += 3 + idLen;
            if (v > end) return 7;
        } else if (v < end && d[v] != 0x86) {
            return 0;
        }
        while (v < end) {
            if (d[v] != 0x86) return 1;
            u32 cl = 0, hb = 0;
            if (!lengthAt(d, v + 1, end, &cl, &hb)) return 7;
            if (v + 1 + hb + cl > end) return 7;
            v += 1 + hb + cl;
        }
        at = end;
    }
    return 0;
}

u8 IssuertoCardScriptProcessing(u8 ucWhich) {
    const u8 row = ucWhich == 1 ? ISSUER_SCRIPT1_71 : ISSUER_SCRIPT2_72;
    const u8 tag = ucWhich == 1 ? 0x71 : 0x72;
    const emv::VerifBit failed = ucWhich == 1 ? emv::TVR_SCRIPT_FAILED_BEFORE_GAC : emv::TVR_SCRIPT_FAILED_AFTER_GAC;
    const s32 total = _gtDataDict[row].len;
    if (total <= 0 || static_cast<u32>(total) > kRowMax) return 1;
    const u32 len = static_cast<u32>(total);
    const u8* d = dict::value(row);
    if (ucWhich == 1 && len > kRunLimit) emv::setTvr(failed);
    const u8 check = CalcIssuerLen(len, d);
    if (ucWhich == 2 && len > kRunLimit) emv::setTvr(failed);
    if (check != 0) {
        emv::setTvr(failed);
        emv::setTsi(emv::TSI_SCRIPT_PERFORMED);
        if (check != 5 && check != 7) return 2;
    }
    u32 at = 0;
    while (at < len) {
        u32 tl = 0, th = 0;
        if (!lengthAt(d, at + 1, len, &tl, &th) || at + 1 + th + tl > len) break;
        const u32 end = at + 1 + th + tl;
        if (d[at] != tag) {
            if (ucWhich == 2) emv::setTvr(failed);
            at = end;
            continue;
        }
        u32 v = at + 1 + th;
        u8 id[4] = {0, 0, 0, 0};
        if (v + 2 < end && d[v] == 0x9F && d[v + 1] == 0x18) {
            const u32 idLen = d[v + 2];
            if (idLen == 4 && v + 3 + 4 <= end) std::memcpy(id, d + v + 3, 4);
            v += 3 + idLen;
        }
        // Scripts past the run limit, and those whose result DF31 has no room for, are not run.
        if ((len > kRunLimit && end > kRunLimit) || !resultRoom()) {
            emv::setTvr(failed);
            GenIssuerResult(kNotPerformed, 0, id);
            at = end;
            continue;
        }
        u8 status = kSucceeded, count = 0;
        while (v < end) {
            u32 cl = 0, hb = 0;
            if (d[v] != 0x86 || !lengthAt(d, v + 1, end, &cl, &hb) || v + 1 + hb + cl > end) {
                status = kNotPerformed;
                break;
            }
            ++count;
            const u8 r = DirectSendToCard(d + v, 1 + hb + cl);
            if (r != EMV_CMD_OK) {
                status = r >= 3 && r <= 254 ? kFailed : kNotPerformed;
                break;
            }
            v += 1 + hb + cl;
        }
        if (status != kSucceeded) emv::setTvr(failed);
        if (status == kSucceeded) {
            GenIssuerResult(count > 0 ? kSucceeded : kNotPerformed, 0, id);
        } else {
            GenIssuerResult(status, count, id);
        }
        at = end;
    }
    emv::setTsi(emv::TSI_SCRIPT_PERFORMED);
    return 0;
}
}
