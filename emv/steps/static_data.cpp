// The static data to be authenticated: both flows append their records here while they read them.
#include "steps/static_data.h"

#include <cstring>

#include "data/dict.h"

namespace {
StaticDataBuf& sd() { return _gtStaticData; }
bool gStaticUsable = true;
}  // namespace

namespace oda {
void appendStatic(const u8* p, std::size_t n) {
    if (!gStaticUsable) return;
    if (n > sizeof sd().bData - sd().nLen) {
        markStaticDataUnusable();
        return;
    }
    std::memcpy(sd().bData + sd().nLen, p, n);
    sd().nLen += static_cast<u32>(n);
}
bool staticDataUsable() { return gStaticUsable; }
void markStaticDataUnusable() { gStaticUsable = false; }
void resetStaticData() {
    sd().nLen = 0;
    gStaticUsable = true;
}
}  // namespace oda
