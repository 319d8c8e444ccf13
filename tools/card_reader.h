// A card in a PC/SC reader instead of the terminal's slot: "tarvix readers" and the --reader
// option of icc apdu, emv, pay and tap. Without the PC/SC channel in the build (the cross
// builds) every entry says so.
#pragma once
#include <string>

#include "tarvix/types.h"

namespace tool::reader {

// The readers with their card state and ATR on stdout; kNoTerminal when there is no PC/SC service.
int list();

// Connects to the card in reader NAME or INDEX (as "tarvix readers" numbers them) and fills the
// kernel's APDU slot from it. kOk after a line on stdout naming the reader, the protocol and the
// ATR; kNoTerminal after saying why on stderr (no service, no such reader, no card, a mute card).
int open(const std::string& nameOrIndex);

// One whole APDU to the open card (the kernel's EmvCbExchangeApdu shape: *rspLen in is the
// buffer's size). 0, or -1 with the reason kept for failure().
s32 exchange(const u8* cmd, u32 cmdLen, u8* rsp, u32* rspLen);

// What the card channel met when an exchange failed ("the card was removed from the reader"),
// or nullptr when none did.
const char* failure();

// Powers the card down and lets the reader go.
void close();

}  // namespace tool::reader
