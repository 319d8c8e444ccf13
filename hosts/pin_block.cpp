// PIN blocks of native hosts.
#include "hosts/pin_block.h"

#include <cstring>

#include "common/crypto/wipe.h"

namespace hosts {
namespace {
constexpr std::size_t kChallengeLen = 8;
constexpr std::size_t kHeaderLen = 1 + kPinBlockLen + kChallengeLen;
constexpr std::size_t kModulusMin = 25, kModulusMax = 248;
}  // namespace

bool offlinePinBlock(const std::string& digits, u8 (&out)[kPinBlockLen]) {
    if (digits.size() < 4 || digits.size() > 12) return false;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    std::memset(out, 0xFF, kPinBlockLen);
    out[0] = static_cast<u8>(0x20 | digits.size());
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const u8 d = static_cast<u8>(digits[i] - '0');
        u8& b = out[1 + i / 2];
        b = i % 2 == 0 ? static_cast<u8>((d << 4) | (b & 0x0F)) : static_cast<u8>((b & 0xF0) | d);
    }
    return true;
}

bool encipherPinBlock(const u8 (&block)[kPinBlockLen], const u8* challenge, const EmvRsaPublicKey& key,
                      PinPadding padding, u8* out) {
    const std::size_t n = key.usKeyBits / 8;
    if (challenge == nullptr || n < kModulusMin || n > kModulusMax) return false;
    u8 plain[kModulusMax];
    crypto::WipeOnExit<u8[kModulusMax]> wipePlain(plain);
    if (padding(plain + kHeaderLen, static_cast<u32>(n - kHeaderLen)) != 0) return false;
    plain[0] = 0x7F;
    std::memcpy(plain + 1, block, kPinBlockLen);
    std::memcpy(plain + 1 + kPinBlockLen, challenge, kChallengeLen);
    u32 len = 0;
    return sdkEmvRSAPublicKeyDecrypt(out, &len, plain, static_cast<u32>(n), &key) == 0;
}

bool pinData(u8 kind, const std::string& digits, const u8* challenge, const void* key, PinPadding padding, u8* out) {
    u8 block[kPinBlockLen];
    crypto::WipeOnExit<u8[kPinBlockLen]> wipeBlock(block);
    if (!offlinePinBlock(digits, block)) return false;
    if (kind != 2) {
        std::memcpy(out, block, kPinBlockLen);
        return true;
    }
    return key != nullptr &&
           encipherPinBlock(block, challenge, *static_cast<const EmvRsaPublicKey*>(key), padding, out);
}

}  // namespace hosts
