// Helpers of the memory-card commands (mifare, ntag, desfire, memcard): arguments, the card in
// the field and the way results are reported.
#pragma once
#include <string>
#include <vector>

#include "command.h"
#include "tarvix/types.h"

namespace tool::cards {

// "tarvix: WHAT failed: <meaning> (code)" on stderr; exit code 1.
int fail(const char* what, s32 ret);
// Hex digits (no spaces) into bytes; want 0 accepts any even count of at least 2 digits.
bool hexBytes(const std::string& text, std::vector<u8>& out, std::size_t want = 0);
bool number(const std::string& text, long lo, long hi, long& v);
// Takes "--NAME VALUE" out of args; false when the flag lacks its value.
bool takeFlag(Args& args, const char* name, std::string& value);
// Initialises the library (exit code 3 on failure) and, for field cards, finds the card (1).
int initialise();
int cardInField();
void printHex(const u8* p, std::size_t n);

}  // namespace tool::cards
