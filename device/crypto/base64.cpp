// Base64 (RFC 4648 alphabet, "=" padding) of the device library: the codec and sdkMathBase64.
#include <cstdint>
#include <cstring>

#include "common/lib_copy.h"
#include "tarvix/crypto.h"
#include "tarvix/types.h"

namespace {
constexpr s32 kSmallBuffer = -1;
constexpr s32 kInvalid = -2;
constexpr u8 kNotInAlphabet = 127;
constexpr u8 kPad = 64;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct Reverse {
    u8 v[128];
};
constexpr Reverse makeReverse() {
    Reverse r{};
    for (auto& x : r.v) x = kNotInAlphabet;
    for (u8 i = 0; i < 64; ++i) r.v[u8(kAlphabet[i])] = i;
    r.v[u8('=')] = kPad;
    return r;
}
constexpr Reverse kReverse = makeReverse();

// What the decoder reads: the source as it stands, or (sdkMathBase64) the
// text up to its first NUL with every space taken out.
struct Source {
    const u8* p;
    u32 len;
    bool text;
    bool skip(u32& i) const {
        if (text && p[i] == ' ') return true;
        if (p[i] == '\n') return true;
        if (p[i] == '\r' && i + 1 < len && p[i + 1] == '\n') {
            ++i;
            return true;
        }
        return false;
    }
};

s32 encode(u8* out, u32* outLen, const u8* src, u32 srcLen) {
    if (srcLen == 0) {
        *outLen = 0;
        return 0;
    }
    std::uint64_t need = 4 * ((std::uint64_t(srcLen) + 2) / 3);
    if (*outLen <= need) {
        // Above 0xBFFFFFFD input bytes the size no longer fits: say the most there is, never a wrapped small one.
        *outLen = need + 1 > UINT32_MAX ? UINT32_MAX : u32(need + 1);
        return kSmallBuffer;
    }
    u8* p = out;
    u32 i = 0;
    for (; i + 3 <= srcLen; i += 3) {
        u32 v = u32(src[i]) << 16 | u32(src[i + 1]) << 8 | src[i + 2];
        *p++ = u8(kAlphabet[v >> 18]);
        *p++ = u8(kAlphabet[(v >> 12) & 63]);
        *p++ = u8(kAlphabet[(v >> 6) & 63]);
        *p++ = u8(kAlphabet[v & 63]);
    }
    if (i < srcLen) {
        u32 v = u32(src[i]) << 16 | (i + 1 < srcLen ? u32(src[i + 1]) << 8 : 0);
        *p++ = u8(kAlphabet[v >> 18]);
        *p++ = u8(kAlphabet[(v >> 12) & 63]);
        *p++ = i + 1 < srcLen ? u8(kAlphabet[(v >> 6) & 63]) : u8('=');
        *p++ = '=';
    }
    *p = 0;
    *outLen = u32(p - out);
    return 0;
}

s32 decode(u8* out, u32* outLen, const Source& s) {
    // First pass: validate and count.
    std::uint64_t chars = 0;
    u32 pads = 0;
    for (u32 i = 0; i < s.len; ++i) {
        if (s.skip(i)) continue;
        u8 c = s.p[i];
        if (c >= 128 || kReverse.v[c] == kNotInAlphabet) return kInvalid;
        if (c == '=') {
            if (++pads > 2) return kInvalid;
        } else if (pads > 0) {
            return kInvalid;
        }
        ++chars;
    }
    if (chars == 0) {
        *outLen = 0;
        return 0;
    }
    // An unfinished group would silently lose its bytes: refuse it.
    if (chars % 4 != 0) return kInvalid;
    std::uint64_t estimate = (chars * 6 + 7) / 8;
    if (*outLen < estimate) {
        *outLen = u32(estimate);
        return kSmallBuffer;
    }
    // Second pass: four characters give three bytes, one fewer per "=".
    u8* p = out;
    u32 group = 0, inGroup = 0, groupPads = 0;
    for (u32 i = 0; i < s.len; ++i) {
        if (s.skip(i)) continue;
        u8 v = kReverse.v[s.p[i]];
        if (v == kPad) {
            ++groupPads;
            v = 0;
        }
        group = group << 6 | v;
        if (++inGroup == 4) {
            *p++ = u8(group >> 16);
            if (groupPads < 2) *p++ = u8(group >> 8);
            if (groupPads < 1) *p++ = u8(group);
            group = inGroup = groupPads = 0;
        }
    }
    *outLen = u32(p - out);
    return 0;
}
}  // namespace

s32 base64_encode(u8* pucOut, u32* puiOutLen, const u8* pucSrc, u32 uiSrcLen) {
    if (puiOutLen == nullptr || (pucSrc == nullptr && uiSrcLen > 0) || (pucOut == nullptr && *puiOutLen > 0)) {
        return kInvalid;
    }
    return encode(pucOut, puiOutLen, pucSrc, uiSrcLen);
}

s32 base64_decode(u8* pucOut, u32* puiOutLen, const u8* pucSrc, u32 uiSrcLen) {
    if (puiOutLen == nullptr || (pucSrc == nullptr && uiSrcLen > 0) || (pucOut == nullptr && *puiOutLen > 0)) {
        return kInvalid;
    }
    return decode(pucOut, puiOutLen, Source{pucSrc, uiSrcLen, false});
}

s32 sdkMathBase64(u8* pucOut, s32* psiOutLen, const u8* pucSrc, s32 siSrcLen, s32 siMode) {
    constexpr s32 kEncode = 0, kDecode = 1;
    if (pucOut == nullptr || psiOutLen == nullptr || pucSrc == nullptr) return common::kArgErr;
    if (siMode != kEncode && siMode != kDecode) return common::kArgErr;
    if (siSrcLen < 0 || *psiOutLen < 0) return common::kArgErr;
    u32 len = u32(*psiOutLen);
    s32 ret;
    if (siMode == kEncode) {
        ret = encode(pucOut, &len, pucSrc, u32(siSrcLen));
    } else {
        // The text ends at its first NUL; spaces are removed before decoding.
        const void* nul = std::memchr(pucSrc, 0, std::size_t(siSrcLen));
        u32 textLen = nul ? u32(static_cast<const u8*>(nul) - pucSrc) : u32(siSrcLen);
        ret = decode(pucOut, &len, Source{pucSrc, textLen, true});
    }
    if (ret != 0) return common::kGeneralErr;
    *psiOutLen = s32(len);
    return 0;
}
