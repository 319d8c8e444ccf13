// Fuzzes the base64 decoder with any bytes and buffer size: no write past the
// buffer, and whatever decodes must encode back to text that decodes the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarvix/crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the output buffer size, the rest is the text.
    u32 cap = data[0];
    const u8* text = data + 1;
    u32 len = u32(size - 1);
    std::vector<u8> out(cap);
    u32 outLen = cap;
    s32 ret = base64_decode(cap ? out.data() : nullptr, &outLen, text, len);
    if (ret == 0) {
        if (outLen > cap) abort();
        std::vector<u8> again((outLen / 3 + 1) * 4 + 1);
        u32 againLen = u32(again.size());
        if (base64_encode(again.data(), &againLen, out.data(), outLen) != 0) abort();
        std::vector<u8> back(outLen + 3);
        u32 backLen = u32(back.size());
        if (base64_decode(back.data(), &backLen, again.data(), againLen) != 0) abort();
        if (backLen != outLen || (outLen > 0 && std::memcmp(back.data(), out.data(), outLen) != 0)) abort();
    } else if (ret != -1 && ret != -2) {
        abort();
    }
    // The text path of sdkMathBase64 (NUL-terminated, spaces removed).
    std::vector<u8> big(len + 4);
    s32 bigLen = s32(big.size());
    sdkMathBase64(big.data(), &bigLen, text, s32(len), 1);
    return 0;
}
