// Outputs shared by the card families: an APDU response (length-prefixed) and an answer to
// reset (length-byte-prefixed), each bounded by the caller's buffer.
#pragma once
#include "link/exchange.h"

namespace cards {

// Response body: status, 2-byte big-endian length n (0 when absent), n response bytes. Stores n in *len, then
// SDK_RECVERR without copying when n is above limit or more than arrived; else copies n bytes.
s32 copyApduResponse(const sp::Response& r, u8* dst, std::size_t limit, s32* len);

// Response body: status, length byte n (0 when absent), n bytes. Stores n in *len, then SDK_RECVERR without
// copying when n is above limit or more than arrived; else copies n bytes.
s32 copyResetAnswer(const sp::Response& r, u8* dst, std::size_t limit, s32* len);

// Copies what arrived of the n bytes after the status byte into dst (n bytes); SDK_RECVERR when
// fewer than n arrived, else 0.
s32 copyArrived(const sp::Response& r, u8* dst, std::size_t n);

// The PIN-command rule of both card readers, contact and contactless: true for a command APDU
// that carries offline PIN, whose exchange must be marked secret.
bool carriesPin(const u8* apdu, u32 len);

}  // namespace cards
