// BER-TLV decoding and encoding, the card-response parser that fills the dictionary, and the list searches.
#include "data/tlv.h"

#include <cstring>

#include "data/dict.h"
#include "nalvo/debug.h"
#include "nalvo/errors.h"

namespace tlv {
bool isConstructed(u32 tag) {
    // The flag sits in the tag's first byte, so BF0C is shifted down to BF before the test.
    u32 first = tag;
    while (first > 0xFF) first >>= 8;
    return (first & 0x20) != 0;
}

DolSearch findInDol(const u8* dol, std::size_t len, u32 tag) {
    std::size_t at = 0;
    while (at < len) {
        Header h{};
        if (!decodeHeader(dol + at, len - at, &h)) return DolSearch::Malformed;
        if (h.tag == tag) return DolSearch::Found;
        at += h.headLen;
    }
    return DolSearch::Absent;
}
}  // namespace tlv

namespace {
constexpr u32 kTagBF0C = 0xBF0C;
constexpr u32 kTagScript1 = 0x71;
constexpr u32 kTagScript2 = 0x72;
constexpr u32 kTagResp77 = 0x77;
constexpr u32 kDuplicateCheckOn = 255;
constexpr u8 kPadding00 = 0x00;
constexpr u8 kPaddingFF = 0xFF;
constexpr std::size_t kSeparateMaxHeader = 7;  // 4 tag bytes, 82 xx xx

// Stores one object that passed the length check, by the store rules for card data.
u8 storeCardObject(const tlv::Header& h, const u8* value, u8 row, bool dupCheck) {
    DataDictEntry& e = _gtDataDict[row];
    // BF0C is constructed but follows the rules for plain objects below, including the source and
    // duplicate checks that other templates bypass.
    const bool whole = h.constructed && h.tag != kTagBF0C;
    if (whole) {
        // Templates are kept whole (header excluded) besides being descended into.
        if (e.pContent != nullptr && !dict::store(row, value, h.len)) return EMV_TLV_BAD_LENGTH;
        return EMV_TLV_OK;
    }
    if (e.source == dict::kSrcTerminal) {
        sdkPrintfDebug("_gtDataDict[%u].source=TERM\n", row);
        return EMV_TLV_REJECTED;
    }
    // A value from the issuer is kept and the card's one is dropped quietly, whereas a clash with
    // a terminal value above is an error.
    if (e.source == dict::kSrcIssuer || e.pContent == nullptr) return EMV_TLV_OK;
    if (dupCheck && e.len != 0 && !dict::mayRepeat(h.tag)) {
        sdkPrintfDebug("_gtDataDict[%u].len=%d\n", row, e.len);
        return EMV_TLV_REJECTED;
    }
    // A buffer smaller than the object would only be met after a length rule was changed at run time.
    return dict::store(row, value, h.len) ? EMV_TLV_OK : EMV_TLV_BAD_LENGTH;
}
}  // namespace

extern "C" {
const u8* sdkEmvSeparateTLV(const u8* pucTlv, u32* puiTag, u32* puiLen) {
    if (pucTlv == nullptr || puiTag == nullptr || puiLen == nullptr) return nullptr;
    tlv::Header h{};
    // There is no buffer length to check against, so the caller must supply a complete header and
    // judge itself whether the value fits.
    if (!tlv::decodeHeader(pucTlv, kSeparateMaxHeader, &h)) return nullptr;
    *puiTag = h.tag;
    *puiLen = h.len;
    return pucTlv + h.headLen;
}

u8 NoConstructAllSeparateBER_TLV(const u8* pucBuf, u32 uiLen, u32* puiMove, u32* puiTag, u32* puiConsLen) {
    if (pucBuf == nullptr || puiMove == nullptr) return EMV_TLV_MALFORMED;
    const bool dupCheck = *puiMove == kDuplicateCheckOn;
    u32 at = 0;
    for (;;) {
        while (at < uiLen && (pucBuf[at] == kPadding00 || pucBuf[at] == kPaddingFF)) ++at;
        if (at >= uiLen) return EMV_TLV_OK;
        tlv::Header h{};
        if (!tlv::decodeHeader(pucBuf + at, uiLen - at, &h)) return EMV_TLV_MALFORMED;
        const u32 left = uiLen - at - h.headLen;
        if (h.len > left) return EMV_TLV_TRUNCATED;
        const u8* value = pucBuf + at + h.headLen;
        const u32 next = at + h.headLen + h.len;
        if (tlv::isProprietary(h.tag) || h.len == 0) {
            if (h.len == 0) {
                const int row = dict::findRow(h.tag);
                // Marks the card's empty object; a terminal value is never the card's to overwrite.
                if (row >= 0 && _gtDataDict[row].source != dict::kSrcTerminal &&
                    dict::capacity(static_cast<u8>(row)) > 0)
                    _gtDataDict[row].pContent[0] = 0xFF;
            }
            at = next;
            continue;
        }
        u8 row = 0;
        const u8 lenCheck = dict::checkTagLen(h.tag, static_cast<s32>(h.len), &row);
        if (lenCheck == EMV_LEN_NO_ROW) {
            at = next;
            continue;
        }
        if (lenCheck != EMV_LEN_OK) {
            if (h.tag == 0x9F12 || h.tag == 0x5F2D) {
                at = next;
                continue;
            }
            return EMV_TLV_BAD_LENGTH;
        }
        const u8 stored = storeCardObject(h, value, row, dupCheck);
        if (stored != EMV_TLV_OK) return stored;
        if (h.constructed && h.tag != kTagBF0C && h.tag != kTagScript1 && h.tag != kTagScript2) {
            *puiMove = at + h.headLen;
            if (puiTag != nullptr) *puiTag = h.tag;
            if (puiConsLen != nullptr) *puiConsLen = h.len;
            return EMV_TLV_DESCEND;
        }
        at = next;
    }
}

u8 AllSeparateBER_TLV(const u8* pucBuf, u32 uiLen) {
    if (pucBuf == nullptr) return uiLen == 0 ? EMV_TLV_OK : EMV_TLV_MALFORMED;
    u32 at = 0;
    for (;;) {
        // Reset on each round because the previous call overwrote it with an offset, which would
        // switch the duplicate check off.
        u32 move = kDuplicateCheckOn;
        u32 tag = 0;
        u32 consLen = 0;
        // The template's end is not tracked: the rest of the buffer is parsed as one flat run.
        // With 70 04 5A 02 12 34, if 70 has a row, the first call returns move 2 and the second
        // starts at 5A.
        const u8 r = NoConstructAllSeparateBER_TLV(pucBuf + at, uiLen - at, &move, &tag, &consLen);
        if (r != EMV_TLV_DESCEND) return r;
        // Every descent consumes at least a tag and a length byte, so the walk always ends.
        at += move;
    }
}

s32 sdkEmvFindTLV(const u8* pucBuf, u32 uiLen, u32 uiTag, u8* pucOut, u32* puiOutLen) {
    if (pucBuf == nullptr || pucOut == nullptr || puiOutLen == nullptr || uiTag == 0) return EMV_DATA_ERR;
    bool found = false;
    const bool wellFormed = tlv::walk(pucBuf, uiLen, [&](const tlv::Header& h, const u8* value) {
        if (h.tag != uiTag) return true;
        // Copies the first match only. No capacity is passed in, so pucOut must be large enough
        // for whatever length the data holds.
        std::memcpy(pucOut, value, h.len);
        *puiOutLen = h.len;
        found = true;
        return false;
    });
    return wellFormed && found ? 0 : EMV_DATA_ERR;
}

u8 sdkFindTagFromTLVList(u32 uiLen, const u8* pucBuf, u32 uiTag) {
    // An empty list counts as success, even with a null buffer, so this test has to come before
    // the null check.
    if (uiLen == 0) return 0;
    if (pucBuf == nullptr) return 1;
    bool found = false;
    bool tagZero = false;
    tlv::walk(pucBuf, uiLen, [&](const tlv::Header& h, const u8*) {
        // A zero tag ends the search as a failure, so the wanted tag counts only if it comes
        // earlier.
        if (h.tag == 0) {
            tagZero = true;
            return false;
        }
        found = h.tag == uiTag;
        return !found;
    });
    return found && !tagZero ? 0 : 1;
}

u8 sdkFindTagFromTLList(u32 uiLen, const u8* pucDol, u32 uiTag) {
    if (pucDol == nullptr) return 1;
    // A malformed list and an absent tag both give 1.
    return tlv::findInDol(pucDol, uiLen, uiTag) == tlv::DolSearch::Found ? 0 : 1;
}

u32 sdkEmvPackageTLV(u32 uiTag, const u8* pucValue, u32 uiLen, u8* pucOut) {
    constexpr u32 kMaxLen = 0xFFFF;
    if (pucOut == nullptr || uiLen > kMaxLen || (uiLen > 0 && pucValue == nullptr)) return 0;
    u32 at = 0;
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const u8 b = static_cast<u8>(uiTag >> shift);
        // Leading zero bytes are dropped, so 0x9F02 is written as 9F 02, while zeros after the
        // first written byte are kept. The shift == 0 case makes tag 0 still produce one byte.
        if (b != 0 || started || shift == 0) {
            pucOut[at++] = b;
            started = true;
        }
    }
    // Uses the shortest length form: 127 is 7F, 200 is 81 C8 and 256 is 82 01 00. Together with
    // the tag the header takes up to 7 bytes, which pucOut must hold besides the value.
    if (uiLen < 0x80) {
        pucOut[at++] = static_cast<u8>(uiLen);
    } else if (uiLen < 0x100) {
        pucOut[at++] = 0x81;
        pucOut[at++] = static_cast<u8>(uiLen);
    } else {
        pucOut[at++] = 0x82;
        pucOut[at++] = static_cast<u8>(uiLen >> 8);
        pucOut[at++] = static_cast<u8>(uiLen);
    }
    if (uiLen > 0) std::memcpy(pucOut + at, pucValue, uiLen);
    return at + uiLen;
}

u8 GetBER_TLVByTag(u32 uiLen, const u8* pucResp, u32 uiTag, u32* puiOutLen, u8* pucOut) {
    if (pucResp == nullptr || puiOutLen == nullptr || pucOut == nullptr) return 1;
    tlv::Header t{};
    // The response must open with template 77 and contain all of it; bytes after the template are
    // ignored.
    if (!tlv::decodeHeader(pucResp, uiLen, &t) || t.tag != kTagResp77 || t.len > uiLen - t.headLen) return 1;
    const u8* body = pucResp + t.headLen;
    u32 at = 0;
    u32 out = 0;
    bool found = false;
    while (at < t.len) {
        if (body[at] == kPadding00) {  // padding between objects is not part of the signed data
            ++at;
            continue;
        }
        tlv::Header h{};
        if (!tlv::decodeHeader(body + at, t.len - at, &h) || h.len > t.len - at - h.headLen) return 1;
        const u32 size = h.headLen + h.len;
        // Every object with this tag is left out, not just the first. Removing 9F4B from 9F 27 01
        // 80 9F 4B 02 AA BB copies the first 4 bytes and leaves out at 4.
        if (h.tag == uiTag) {
            found = true;
        } else {
            // memmove permits the output to overlap the response; out never passes at, so
            // filtering in place does not overwrite unread objects.
            std::memmove(pucOut + out, body + at, size);
            out += size;
        }
        at += size;
    }
    // Failure leaves puiOutLen untouched, though pucOut may already hold copied objects.
    if (!found) return 1;
    *puiOutLen = out;
    return 0;
}
}
