// The host TLV form of each stored parameter field, both directions in one row: what the loaders
// take from a host list and what the exports write back.
#pragma once
#include <cstddef>

#include "nalvo/emv_param.h"

namespace param {

enum class Form : u8 {
    kNone,       // this direction does not carry the field
    kByte,       // one byte (import: the first value byte; an empty value is ignored)
    kFixed,      // the field's bytes (import: up to its width; export: all of it)
    kCounted,    // a length byte at the field's start, then the bytes
    kSized,      // the bytes, with their count in a separate length byte
    kBe32,       // a 32-bit number: up to four big-endian bytes in, four out
    kAsciiDate,  // import: eight ASCII digits YYYYMMDD, stored as YYMMDD in 3 BCD bytes
};

struct Field {
    u32 tag;
    Form in;
    Form out;
    std::size_t offset;         // of the field in its record
    std::size_t width;          // bytes the field can hold (kCounted: after its length byte)
    std::size_t lenOffset = 0;  // kSized: the length byte's offset
};

struct Table {
    const Field* rows;
    std::size_t count;
};

// The rows of each record, in export order.
Table appFields();
Table capkFields();
Table revocationFields();

}  // namespace param
