// PIN blocks of native hosts: the kernel's own text (emv/util/pin_block.h) with the host's padding.
#include "hosts/pin_block.h"

#include <cstring>

#include "emv/util/pin_block.h"

namespace hosts {

// Builds the 8-byte clear block from the digits, then pinData either copies it out or has it
// enciphered, depending on kind.
static_assert(kPinBlockLen == pinblock::kLen);

bool offlinePinBlock(const std::string& digits, u8 (&out)[kPinBlockLen]) {
    return pinblock::format2(digits.data(), digits.size(), out);
}

bool encipherPinBlock(const u8 (&block)[kPinBlockLen], const u8* challenge, const EmvRsaPublicKey& key,
                      PinPadding padding, u8* out) {
    const auto pad = [padding](u8* bytes, std::size_t count) { return padding(bytes, static_cast<u32>(count)) == 0; };
    return pinblock::encipher(block, challenge, key, pad, out);
}

bool pinData(u8 kind, const std::string& digits, const u8* challenge, const void* key, PinPadding padding, u8* out) {
    u8 block[kPinBlockLen];
    // The block holds the PIN in clear, so the guard is set before the first return, a failed
    // format included.
    crypto::WipeOnExit<u8[kPinBlockLen]> wipeBlock(block);
    if (!offlinePinBlock(digits, block)) return false;
    // Any kind but 2 takes this path, where challenge, key and padding are not touched and may be
    // null.
    if (kind != 2) {
        std::memcpy(out, block, kPinBlockLen);
        return true;
    }
    return key != nullptr &&
           encipherPinBlock(block, challenge, *static_cast<const EmvRsaPublicKey*>(key), padding, out);
}

}  // namespace hosts
