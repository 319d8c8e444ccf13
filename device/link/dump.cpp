// Frame dumps with the secrecy rule.
#include "link/dump.h"

#include "common/util/debug_log.h"
#include "tarvix/debug.h"

namespace sp {
namespace {
// A depth, not a flag, so that an inner scope ending does not unmask the dumps of an outer one.
int gSecretDepth = 0;
}

bool secretsOnLink() { return gSecretDepth > 0; }

void dumpFrame(const char* title, const u8* data, s32 length) {
    if (!secretsOnLink()) {
        sdkDebugHexMsg(title, data, length);
        return;
    }
    // dumpBytes has no such test, because its untitled dump belongs to the lower debug level.
    if (!dbg::dumpEnabled()) return;
    sdkDebug("[Len=%d]%s", static_cast<int>(length), title != nullptr ? title : "");
    sdkDebug("**");
}

void dumpBytes(const u8* data, s32 length) {
    if (!secretsOnLink()) {
        sdkDebugHex(data, length);
        return;
    }
    sdkDebug("[Len=%d]", static_cast<int>(length));
    sdkDebug("**");
}

SecretScope::SecretScope(bool secret) : secret_(secret) {
    if (secret_) ++gSecretDepth;
}
SecretScope::~SecretScope() {
    // Tests the same member as the constructor, so each increment is undone exactly once.
    if (secret_) --gSecretDepth;
}

}  // namespace sp
