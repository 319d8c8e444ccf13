// Bounded BER-TLV header decoding shared by the response parser, the list searches, the DOL builder
// and the host parameter loaders.
#pragma once
#include <cstddef>

#include "tarvix/types.h"

namespace tlv {
struct Header {
    u32 tag;
    u32 len;      // value length
    u32 headLen;  // tag and length field bytes
    bool constructed;
};

// Decodes the tag and length field at p without reading past avail bytes. False for a tag above
// four bytes, a malformed length field, or a header cut short. The value is not checked against avail.
// Inline: every parsed object and every DOL entry passes here.
inline bool decodeHeader(const u8* p, std::size_t avail, Header* out) {
    constexpr std::size_t kMaxTagBytes = 4;
    constexpr u8 kTagMoreBytes = 0x1F, kTagNextByte = 0x80, kConstructed = 0x20;
    constexpr u8 kLenLong = 0x80, kLenOneByte = 0x81, kLenTwoBytes = 0x82;
    if (avail == 0) return false;
    std::size_t at = 0;
    const u8 lead = p[at++];
    u32 tag = lead;
    if ((tag & kTagMoreBytes) == kTagMoreBytes) {
        u8 b = 0;
        do {
            if (at >= avail || at >= kMaxTagBytes) return false;
            b = p[at++];
            tag = (tag << 8) | b;
        } while (b & kTagNextByte);
    }
    if (at >= avail) return false;
    const u8 first = p[at++];
    u32 len = 0;
    if (first < kLenLong) {
        len = first;
    } else if (first == kLenLong) {
        len = 0;  // indefinite form read as empty
    } else if (first == kLenOneByte) {
        if (at + 1 > avail) return false;
        len = p[at++];
    } else if (first == kLenTwoBytes) {
        if (at + 2 > avail) return false;
        len = (static_cast<u32>(p[at]) << 8) | p[at + 1];
        at += 2;
    } else {
        return false;
    }
    out->tag = tag;
    out->len = len;
    out->headLen = static_cast<u32>(at);
    out->constructed = (lead & kConstructed) != 0;  // the first tag byte's bit
    return true;
}
// Bit 6 of the first tag byte.
bool isConstructed(u32 tag);
// Private-class tag as the parser treats it (DF4B excepted).
inline bool isProprietary(u32 tag) {
    if (tag == 0xDF4B) return false;
    if (tag <= 0xFF) return (tag & 0xC0) == 0xC0;
    return (tag & 0xC000) == 0xC000;
}
enum class DolSearch { Found, Absent, Malformed };
// Looks for a tag among the (tag, length) entries of a DOL.
DolSearch findInDol(const u8* dol, std::size_t len, u32 tag);
// Walks a flat list; calls visit(header, value) per object. False when an object is malformed or runs
// past the end. visit returns false to stop early (the walk then reports true).
template <typename Visit>
bool walk(const u8* buf, std::size_t len, Visit visit) {
    std::size_t at = 0;
    while (at < len) {
        Header h{};
        if (!decodeHeader(buf + at, len - at, &h)) return false;
        if (h.len > len - at - h.headLen) return false;
        if (!visit(h, buf + at + h.headLen)) return true;
        at += h.headLen + h.len;
    }
    return true;
}
}  // namespace tlv
