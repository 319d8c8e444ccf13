// The tool's command table and what every command shares: strict argument reading, the terminal
// session (initialisation, the process lock around each library call, a line when an answer is
// slow) and the reporting rules (data on stdout, "tarvix: ..." on stderr, exit codes below).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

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

using Args = std::vector<std::string>;
struct Command;
using Handler = int (*)(const Command& self, const Args& args);

struct Command {
    const char* name;
    const char* synopsis;  // the arguments, as in "tarvix NAME SYNOPSIS"
    const char* summary;   // one line for "tarvix help"
    const char* details;   // "tarvix help NAME": every argument with its unit, what is printed
    Handler run;
};

// Registers a command; returns true so it can initialise a static. Names are unique.
bool registerCommand(const Command& command);
const std::vector<Command>& commands();
const Command* findCommand(const std::string& name);

// Strict reading of one command's arguments. Every refusal prints one line on stderr naming the
// argument and returns false; the handler then returns kUsage.
class Line {
public:
    Line(const Command& command, const Args& args) : command_(command), args_(args) {}

    // Takes "--name VALUE" (anywhere before the positional arguments are read); value is left as it
    // was when the option is absent.
    bool option(const char* name, std::string& value);
    bool numberOption(const char* name, unsigned long max, unsigned long& value);
    // Takes a flag "--name" without a value.
    bool flag(const char* name, bool& present);
    // Checks what remains after the options: no unknown option, between min and max arguments.
    bool positional(std::size_t min, std::size_t max);

    std::size_t size() const { return args_.size(); }
    const std::string& operator[](std::size_t i) const { return args_[i]; }
    // Argument i as a number 0..max (decimal or 0x hexadecimal).
    bool number(std::size_t i, const char* what, unsigned long max, unsigned long& value) const;
    // Argument i as hexadecimal bytes (spaces allowed between bytes), 1..maxBytes of them.
    bool hex(std::size_t i, const char* what, std::size_t maxBytes, std::vector<u8>& out) const;
    // Argument i is one of words.
    bool oneOf(std::size_t i, const char* what, std::initializer_list<const char*> words) const;
    // A usage error of this command: one line, returns false.
    bool refuse(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    const Command& command_;
    Args args_;
};

// Strict number reading shared with the options: decimal or 0x hexadecimal, whole text, 0..max.
bool parseNumber(const std::string& text, unsigned long max, unsigned long& value);

// ---- the terminal ----------------------------------------------------------------------
// "-1201 no card in the slot"; a family code without a text of its own also names the SP status.
std::string describe(s32 code);
// The exit code a failed library result gives (kRefused, or kNoTerminal for the link's codes).
int exitFor(s32 code);
// "tarvix: WHAT: CODE TEXT" on stderr; returns exitFor(code). 0 gives kOk and prints nothing.
int report(const char* what, s32 code);
// A line on stderr with the tarvix: prefix.
void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs one library call as the Java bridge does: under the process lock, released on return;
// SDK_LOCKTIMEOUT when the lock did not come. After 1 s without the lock or the SP's answer a line
// on stderr says what is awaited.
template <class F>
s32 locked(const char* what, F&& call);

// sdkSysInit under the lock. kOk, or kNoTerminal after saying why and what to check.
int connect();
// Says why sdkSysInit's result means no terminal and what to check; returns kNoTerminal.
int unreachable(s32 initResult);

// ---- demo steps -------------------------------------------------------------------------
// "tarvix demo" runs every registered step in ascending order; a step returns false when it
// failed (the demo then goes on and exits kRefused at the end).
struct DemoStep {
    int order;
    const char* title;
    bool (*run)();
};
bool registerDemoStep(const DemoStep& step);
const std::vector<DemoStep>& demoSteps();

// ---- implementation of locked() ---------------------------------------------------------
namespace detail {
bool takeLock(const char* what);  // false: the lock did not come
void answered();                  // the call returned: stop waiting, release the lock
}  // namespace detail

template <class F>
s32 locked(const char* what, F&& call) {
    if (!detail::takeLock(what)) return SDK_LOCKTIMEOUT;
    const s32 ret = call();
    detail::answered();
    return ret;
}

}  // namespace tool
