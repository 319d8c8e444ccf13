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
bool decodeHeader(const u8* p, std::size_t avail, Header* out);
// Bit 6 of the first tag byte.
bool isConstructed(u32 tag);
// Private-class tag as the parser treats it (DF4B excepted).
bool isProprietary(u32 tag);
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
