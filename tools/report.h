// How the tool speaks: data on stdout, errors on stderr as "tarvix: ...", a result code with its
// meaning, and the exit code every command returns.
#pragma once
#include <string>

#include "tarvix/errors.h"
#include "tarvix/types.h"

namespace tool {

// Exit codes of every command.
enum Exit : int {
    kOk = 0,          // done
    kRefused = 1,     // the device or the card answered with an error
    kUsage = 2,       // bad command line
    kNoTerminal = 3,  // no terminal reachable: initialisation failed, the link is down or timed out
};

// "-1201 no card in the slot"; a family code without a text of its own also names the SP status.
std::string describe(s32 code);
// The exit code a failed library result gives (kRefused, or kNoTerminal for the link's codes).
int exitFor(s32 code);
// "tarvix: WHAT: CODE TEXT" on stderr; returns exitFor(code). 0 gives kOk and prints nothing.
int report(const char* what, s32 code);
// A line on stderr with the tarvix: prefix.
void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tool
