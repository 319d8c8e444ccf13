// Magnetic stripe reader (class 0x02): the read answer's three track fields, deciphered under the
// transport key, and the card number and expiry date taken from the track texts.
#include <cstring>

#include "cards/commands.h"
#include "common/crypto/wipe.h"
#include "link/wiped.h"
#include "system/keys.h"
#include "tarvix/crypto.h"
#include "tarvix/mag.h"
#include "tarvix/pad.h"

namespace cmd {
inline constexpr sp::Cmd MAG_OPEN{0x02, 0x01};
inline constexpr sp::Cmd MAG_CLOSE{0x02, 0x02};
inline constexpr sp::Cmd MAG_IF_BRUSH{0x02, 0x03};
inline constexpr sp::Cmd MAG_READ{0x02, 0x04};
inline constexpr sp::Cmd MAG_CLEAR{0x02, 0x05};
}  // namespace cmd

namespace mag {
namespace {

constexpr std::size_t kTracks = 3;
constexpr std::size_t kBlock = 8;
constexpr std::size_t kFieldsAt = 4;  // after the status and the three per-track bytes
constexpr std::size_t kPanBuf = 24;
constexpr std::size_t kPanMin = 13, kPanMax = 19;
constexpr std::size_t kExpiry = 4;
constexpr std::size_t kTrack3ExpiryOffset = 36;
constexpr u8 kDecrypt = 0;

// A track deciphered into a zeroed buffer of whole blocks; its text ends at the first zero.
struct Track {
    u8 buf[SDK_MAG_TRACK_MAX + kBlock] = {};
    std::size_t fieldLen = 0;
    std::size_t textLen = 0;
    ~Track() { crypto::wipe(buf, sizeof buf); }
};

// The three fields of a read answer, each no longer than limit; false when a length or a field
// runs past what arrived, or a field is longer than the deciphering buffer takes.
bool split(const sp::Response& r, std::size_t limit, Track (&t)[kTracks], bool* tooLong) {
    std::size_t at = kFieldsAt;
    *tooLong = false;
    for (Track& tr : t) {
        u8 len = 0;
        if (!r.u8(at, &len) || !r.has(at + 1, len)) return false;
        if (len > limit) {
            *tooLong = true;
            return false;
        }
        // L / 8 blocks, one more for a partial one: the SP pads each field to whole blocks.
        const std::size_t blocks = (len + kBlock - 1) / kBlock;
        std::memcpy(tr.buf, r.at(at + 1, len), len);
        Tdes(tr.buf, tr.buf, desKey, kDecrypt, static_cast<s32>(blocks));
        tr.fieldLen = len;
        tr.textLen = strnlen(reinterpret_cast<const char*>(tr.buf), blocks * kBlock);
        at += 1u + len;
    }
    return true;
}

bool isStartSentinel(u8 c) { return c == '%' || c == ';'; }

// The text without its sentinels; a track of 2 characters or fewer gives nothing.
void stripped(const Track& t, u8* out) {
    if (t.textLen <= 2) return;
    std::size_t from = isStartSentinel(t.buf[0]) ? 1 : 0;
    std::size_t to = t.buf[t.textLen - 1] == '?' ? t.textLen - 1 : t.textLen;
    std::memcpy(out, t.buf + from, to - from);
}

const u8* find(const u8* text, std::size_t len, u8 c, std::size_t from = 0) {
    if (from >= len) return nullptr;
    return static_cast<const u8*>(std::memchr(text + from, c, len - from));
}

bool allDigits(const u8* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
    }
    return true;
}

// Characters from `from` up to the first `stop` (or the text's end), at most 19, into pan.
std::size_t candidate(const u8* text, std::size_t len, std::size_t from, u8 stop, u8* pan) {
    std::size_t n = 0;
    for (std::size_t i = from; i < len && text[i] != stop && n < kPanMax; ++i) pan[n++] = text[i];
    return n;
}

bool acceptable(const u8* pan, std::size_t n) { return n >= kPanMin && n <= kPanMax && allDigits(pan, n); }

}  // namespace

// A view of a track text: pointer and length (0 for an absent track).
struct Text {
    const u8* p;
    std::size_t n;
};

// The card-number rule; 0 with the PAN (zero-terminated) in pan, or SDK_PARAMERR / SDK_ERR.
s32 cardNumber(Text t1, Text t2, Text t3, u8 (&pan)[kPanBuf]) {
    std::memset(pan, 0, sizeof pan);
    if (t2.n >= 24 && t2.n <= 40) {
        std::size_t n = candidate(t2.p, t2.n, 0, '=', pan);
        if (acceptable(pan, n)) return 0;
        std::memset(pan, 0, sizeof pan);
    }
    if (t3.n > 0 && t3.n <= 107) {
        std::size_t n = candidate(t3.p, t3.n, 2, '=', pan);
        if (acceptable(pan, n)) return 0;
        std::memset(pan, 0, sizeof pan);
    }
    if (t1.n < 28 || t1.n > 79) return SDK_PARAMERR;
    std::size_t n = candidate(t1.p, t1.n, 1, '^', pan);
    if (acceptable(pan, n)) return 0;
    std::memset(pan, 0, sizeof pan);
    return SDK_ERR;
}

// The expiry rule: true with YYMM and a zero in out; every read stays inside its text.
bool expiry(Text t1, Text t2, Text t3, u8* out) {
    const u8* src = nullptr;
    if (const u8* eq = find(t2.p, t2.n, '='); eq != nullptr && eq + 1 + kExpiry <= t2.p + t2.n) {
        src = eq + 1;
    } else if (const u8* eq3 = find(t3.p, t3.n, '=');
               eq3 != nullptr && eq3 + kTrack3ExpiryOffset + kExpiry <= t3.p + t3.n) {
        src = eq3 + kTrack3ExpiryOffset;
    } else if (const u8* c1 = find(t1.p, t1.n, '^'); c1 != nullptr) {
        const u8* c2 = find(t1.p, t1.n, '^', static_cast<std::size_t>(c1 - t1.p) + 1);
        if (c2 != nullptr && c2 + 1 + kExpiry <= t1.p + t1.n) src = c2 + 1;
    }
    if (src == nullptr) return false;
    std::memcpy(out, src, kExpiry);
    out[kExpiry] = 0;
    return true;
}

namespace {

Text textOf(const Track& t) { return Text{t.buf, t.textLen}; }

// Reads and splits the three tracks: 0 with the mapped status in *status, or the failure. A broken
// answer is SDK_RECVERR, unless it carries a failure status and no tracks (then that status).
s32 readTracks(std::size_t limit, Track (&t)[kTracks], sp::Response& rsp, s32* status) {
    s32 n = sp::exchange(cmd::MAG_READ, sp::req().secret(), sp::kDefaultTimeout, rsp);
    if (n < 0) return n;
    *status = processMagSpRet(rsp.status());
    bool tooLong = false;
    if (!split(rsp, limit, t, &tooLong)) return *status != 0 && !tooLong ? *status : SDK_RECVERR;
    return 0;
}

// Re-enciphered, or copied as deciphered: L bytes of the field (none for an empty track).
s32 trackOut(const Track& t, u8 encrypt, u8 keyIndex, u8* out) {
    if (t.fieldLen == 0) {
        out[0] = 0;
        return 0;
    }
    // The field fits the output with its zero (SDK_MAG_ENC_OUT_MAX), the PIN pad's own bound.
    static_assert(SDK_MAG_ENC_TRACK_MAX + 1 <= SDK_MAG_ENC_OUT_MAX);
    if (encrypt == 1) return sdkPadEncryptTrackData(keyIndex, 0, t.buf, static_cast<u32>(t.fieldLen), out);
    std::memcpy(out, t.buf, t.fieldLen);
    return 0;
}

}  // namespace
}  // namespace mag

extern "C" {

// The family's status mapping.
TARVIX_API s32 processMagSpRet(u8 ucStatus) { return sp::mapStatus(SDK_MAGERR_BASE, ucStatus); }

TARVIX_API s32 sdkMagOpen(void) { return sp::call(cmd::MAG_OPEN, sp::req(), sp::kDefaultTimeout, processMagSpRet); }

TARVIX_API s32 sdkMagClose(void) {
    // The answer is not examined: only whether the transport closed.
    sp::Response rsp;
    s32 ret = sp::exchange(cmd::MAG_CLOSE, sp::req(), sp::kDefaultTimeout, rsp);
    return ret == SDK_NOTINIT ? ret : 0;
}

TARVIX_API s32 sdkMagIfBrush(void) {
    return sp::call(cmd::MAG_IF_BRUSH, sp::req(), sp::kDefaultTimeout, processMagSpRet);
}

TARVIX_API s32 sdkMagClearData(void) {
    return sp::call(cmd::MAG_CLEAR, sp::req(), sp::kDefaultTimeout, processMagSpRet);
}

TARVIX_API s32 sdkMagReadData(u8* pucByte1, u8* pucTrack1, u8* pucByte2, u8* pucTrack2, u8* pucByte3, u8* pucTrack3) {
    if (pucByte1 == nullptr || pucTrack1 == nullptr || pucByte2 == nullptr || pucTrack2 == nullptr ||
        pucByte3 == nullptr || pucTrack3 == nullptr)
        return SDK_PARAMERR;
    sp::WipedResponse rsp;
    mag::Track t[mag::kTracks];
    s32 status = 0;
    if (s32 ret = mag::readTracks(SDK_MAG_TRACK_MAX, t, rsp, &status); ret != 0) return ret;
    const u8* bytes = rsp.at(1, 3);
    *pucByte1 = bytes[0];
    *pucByte2 = bytes[1];
    *pucByte3 = bytes[2];
    mag::stripped(t[0], pucTrack1);
    mag::stripped(t[1], pucTrack2);
    mag::stripped(t[2], pucTrack3);
    return status;
}

TARVIX_API s32 sdkMagReadEncryptData(u8* pucPan, u8* pucExpiry, u8* pucTrack2Len, u8* pucTrack2, u8* pucTrack3Len,
                                     u8* pucTrack3, u8 ucEncrypt, u8 ucKeyIndex) {
    if (pucPan == nullptr || pucExpiry == nullptr || pucTrack2Len == nullptr || pucTrack2 == nullptr ||
        pucTrack3Len == nullptr || pucTrack3 == nullptr)
        return SDK_PARAMERR;
    sp::WipedResponse rsp;
    mag::Track t[mag::kTracks];
    s32 status = 0;
    if (s32 ret = mag::readTracks(SDK_MAG_ENC_TRACK_MAX, t, rsp, &status); ret != 0) return ret;
    s32 ret = mag::trackOut(t[1], ucEncrypt, ucKeyIndex, pucTrack2);
    if (ret == 0) ret = mag::trackOut(t[2], ucEncrypt, ucKeyIndex, pucTrack3);
    if (ret != 0) return ret;
    *pucTrack2Len = static_cast<u8>(t[1].fieldLen);
    *pucTrack3Len = static_cast<u8>(t[2].fieldLen);
    u8 pan[mag::kPanBuf];
    crypto::WipeOnExit<decltype(pan)> wipePan(pan);
    if (mag::cardNumber(mag::textOf(t[0]), mag::textOf(t[1]), mag::textOf(t[2]), pan) == 0)
        std::memcpy(pucPan, pan, std::strlen(reinterpret_cast<char*>(pan)) + 1);
    mag::expiry(mag::textOf(t[0]), mag::textOf(t[1]), mag::textOf(t[2]), pucExpiry);
    return status;
}

TARVIX_API s32 sdkMagParseData(const u8* pucTrack1, const u8* pucTrack2, const u8* pucTrack3, u8* pucPan,
                               u8* pucExpiry) {
    if (pucPan == nullptr || pucExpiry == nullptr) return SDK_PARAMERR;
    auto text = [](const u8* p) {
        if (p == nullptr) return mag::Text{nullptr, 0};
        std::size_t n = strnlen(reinterpret_cast<const char*>(p), SDK_MAG_TEXT_MAX);
        return mag::Text{p, n < SDK_MAG_TEXT_MAX ? n : SDK_MAG_TEXT_MAX - 1};
    };
    const mag::Text t1 = text(pucTrack1), t2 = text(pucTrack2), t3 = text(pucTrack3);
    u8 pan[mag::kPanBuf];
    crypto::WipeOnExit<decltype(pan)> wipePan(pan);
    if (mag::cardNumber(t1, t2, t3, pan) != 0) return SDK_ERR;
    std::memcpy(pucPan, pan, std::strlen(reinterpret_cast<char*>(pan)) + 1);
    return mag::expiry(t1, t2, t3, pucExpiry) ? 0 : SDK_ERR;
}
}
