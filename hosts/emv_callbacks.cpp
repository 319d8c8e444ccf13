// The default kernel callbacks of native hosts.
#include "hosts/emv_callbacks.h"

#include "emv/store/lookups.h"
#include "nalvo/emv_cmd.h"
#include "nalvo/errors.h"

namespace hosts {
namespace {
// Builds the starting callback table: look-ups and kernel functions where there is something to
// ask, and these constant answers for the rest.
s32 nothing() { return 0; }
s32 noLight(u8) { return 0; }
s32 firstApp(s32, const char* const*, s32) { return 0; }
s32 noHint(const char*, s32, s32) { return 0; }
s32 noPinPad(u8, const u8*, const void*, u8*) { return EMV_NO_PINPAD; }
s32 noEarlierAmount(const u8*, u8, u32* amount) {
    *amount = 0;
    return 0;
}
}  // namespace

EmvCallback emvCallbacks() {
    namespace lookup = store::lookup;
    // Filled by position, so the entries must keep the member order of EmvCallback; the same
    // do-nothing function serves four slots.
    return EmvCallback{lookup::appNum, lookup::app,      lookup::capkNum, lookup::capk, lookup::revoked, ExchangeApdu,
                       GetRand,        lookup::excepted, nothing,         noLight,      firstApp,        noHint,
                       noPinPad,       nothing,          noEarlierAmount, nothing,      nothing};
}

}  // namespace hosts
