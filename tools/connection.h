// The terminal as the tool reaches it: initialisation, and each library call under the process lock
// (as the Java bridge takes it, so a tool run beside an app never takes the app's answer).
#pragma once
#include <string>

#include "tarvix/errors.h"
#include "tarvix/types.h"

namespace tool {

// Runs one library call as the Java bridge does: under the process lock, released on return;
// SDK_LOCKTIMEOUT when the lock did not come. After 1 s without the lock or the SP's answer a line
// on stderr says what is awaited.
template <class F>
s32 locked(const char* what, F&& call);

// sdkSysInit under the lock. kOk, or kNoTerminal after saying why and what to check.
int connect();
// Says why sdkSysInit's result means no terminal and what to check; returns kNoTerminal.
int unreachable(s32 initResult);

// The contact card of an EMV command: the one in the PC/SC reader named (tool::reader::open), or
// when none is, the customer slot's, powered and reset. kOk, or the exit code after saying why.
int openContactCard(const std::string& reader);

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
