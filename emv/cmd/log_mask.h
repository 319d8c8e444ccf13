// Debug dumps of card commands and answers with secrets hidden: PIN data as "**", PANs and track data
// down to their first 6 and last 4 digits, cardholder names removed.
#pragma once
#include <cstddef>

#include "tarvix/types.h"

namespace cmd {
// "IC Send LEN : %i" and the command; data of PIN-carrying instructions (and of any command marked
// secret) as "**".
void logCommand(const u8* apdu, std::size_t len, bool secret);
// "IC Resp LEN : %i" and the answer with card secrets masked.
void logResponse(const u8* rsp, std::size_t len);
// Marks (non-zero) the nibbles of a TLV list that must not be shown; exposed for tests.
void maskNibbles(const u8* data, std::size_t len, u8* hide);
}  // namespace cmd
