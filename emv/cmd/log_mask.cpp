// Masked dumps of card traffic. The walk marks what to hide and hides everything it cannot walk, so a
// malformed answer never shows a PAN by accident.
#include "cmd/log_mask.h"

#include <cstring>

#include "common/util/convert.h"
#include "common/util/debug_log.h"
#include "data/tlv.h"
#include "nalvo/debug.h"
#include "nalvo/emv_cmd.h"

namespace cmd {
namespace {
constexpr std::size_t kBytesPerLine = 20;
constexpr std::size_t kMaxDump = EMV_APDU_RSP_MAX;
constexpr int kDepthMax = 8;
constexpr std::size_t kKeepHead = 6;
constexpr std::size_t kKeepTail = 4;
constexpr u8 kSeparatorNibble = 0x0D;

// Holds one flag per nibble, so byte n of a dump owns gHide[2 * n] and gHide[2 * n + 1]. Both log
// functions share it, and each clears the part it uses before marking.
u8 gHide[2 * kMaxDump];

u8 nibble(const u8* v, std::size_t i) { return (i % 2 == 0) ? v[i / 2] >> 4 : v[i / 2] & 0x0F; }

void hideAll(u8* hide, std::size_t from, std::size_t to) { std::memset(hide + from, 1, to - from); }

// PAN digits run from nibble 0 to the first separator (track data) or the F padding (5A).
void hidePan(const u8* v, std::size_t len, u8* hide, bool track) {
    const std::size_t nibbles = 2 * len;
    std::size_t digits = 0;
    while (digits < nibbles) {
        const u8 d = nibble(v, digits);
        if ((track && d == kSeparatorNibble) || d == 0x0F) break;
        ++digits;
    }
    // The middle digits go: with 16 digits, i from 6 to 11 is marked, while 0 to 5 and 12 to 15
    // stay readable.
    for (std::size_t i = 0; i < digits; ++i) {
        if (i >= kKeepHead && i + kKeepTail < digits) hide[i] = 1;
    }
    // Behind the separator sit the expiry date, service code and discretionary data.
    if (track && digits < nibbles) hideAll(hide, digits + 1, nibbles);
}

bool panLike(u32 tag) { return tag == 0x5A || tag == 0x57 || tag == 0x9F6B; }
bool nameLike(u32 tag) { return tag == 0x5F20 || tag == 0x9F0B || tag == 0x56 || tag == 0x9F1F; }

void walk(const u8* data, std::size_t len, u8* hide, int depth) {
    std::size_t at = 0;
    while (at < len) {
        // 00 and FF between objects are padding, not the start of a tag.
        if (data[at] == 0x00 || data[at] == 0xFF) {
            ++at;
            continue;
        }
        tlv::Header h{};
        // h holds a length only after decodeHeader succeeds, so the length check comes last. A
        // failure hides this object and the rest of its own list; an enclosing walk then goes on
        // behind its template.
        if (depth > kDepthMax || !tlv::decodeHeader(data + at, len - at, &h) || h.len > len - at - h.headLen) {
            hideAll(hide, 2 * at, 2 * len);
            return;
        }
        const std::size_t v = at + h.headLen;
        if (panLike(h.tag)) {
            hidePan(data + v, h.len, hide + 2 * v, h.tag != 0x5A);
        } else if (nameLike(h.tag)) {
            hideAll(hide, 2 * v, 2 * (v + h.len));
        } else if (h.constructed) {
            // Offsets double because hide counts nibbles. In 70 0A 5A 08 plus eight PAN bytes, the
            // inner list starts at hide + 4 and the PAN at hide + 8, so digits 6 to 11 are nibbles
            // 14 to 19.
            walk(data + v, h.len, hide + 2 * v, depth + 1);
        }
        at = v + h.len;
    }
}

void dump(const u8* data, std::size_t len, const u8* hide) {
    // Each byte takes two digits and a space; a full line puts its terminator at index 60, the
    // last one.
    char line[kBytesPerLine * 3 + 1];
    std::size_t in = 0;
    for (std::size_t i = 0; i < len; ++i) {
        line[in * 3] = hide[2 * i] ? '*' : util::kHexDigits[data[i] >> 4];
        line[in * 3 + 1] = hide[2 * i + 1] ? '*' : util::kHexDigits[data[i] & 0x0F];
        line[in * 3 + 2] = ' ';
        if (++in == kBytesPerLine || i + 1 == len) {
            line[in * 3] = '\0';
            sdkPrintfDebug("%s\n", line);
            in = 0;
        }
    }
}

bool pinInstruction(u8 ins) { return ins == 0x20 || ins == 0x24 || ins == 0x2C; }
constexpr std::size_t kHeader = 5;
}  // namespace

// hide needs 2 * len entries, zeroed by the caller, because walk sets flags but clears none.
void maskNibbles(const u8* data, std::size_t len, u8* hide) { walk(data, len, hide, 0); }

void logCommand(const u8* apdu, std::size_t len, bool secret) {
    if (!dbg::textEnabled()) return;
    sdkPrintfDebug("--------------------------------\n");
    sdkPrintfDebug("IC Send LEN : %i\n", static_cast<int>(len));
    if (apdu == nullptr || len == 0) return;
    // The five header bytes stay readable, so the log still tells which command was sent.
    if ((secret || (len > 1 && pinInstruction(apdu[1]))) && len > kHeader) {
        static const u8 kNone[2 * kHeader] = {};
        dump(apdu, kHeader, kNone);
        sdkPrintfDebug("** (%i bytes)\n", static_cast<int>(len - kHeader));
        return;
    }
    // Clamped after the length was printed, so the log gives the full length even when the dump is
    // cut.
    if (len > kMaxDump) len = kMaxDump;
    std::memset(gHide, 0, 2 * len);
    dump(apdu, len, gHide);
}

void logResponse(const u8* rsp, std::size_t len) {
    if (!dbg::textEnabled()) return;
    sdkPrintfDebug("IC Resp LEN : %i\n", static_cast<int>(len));
    if (rsp == nullptr || len == 0) return;
    if (len > kMaxDump) len = kMaxDump;
    std::memset(gHide, 0, 2 * len);
    // The last two bytes are the status word, not TLV data; walking them could spoil the parse, so
    // they are left out and shown.
    if (len > 2) walk(rsp, len - 2, gHide, 0);
    dump(rsp, len, gHide);
}
}  // namespace cmd
