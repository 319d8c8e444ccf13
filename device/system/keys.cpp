// The transport key, taken from the build setting when the library loads.
#include "system/keys.h"

#include <cstddef>

#include "tarvix_settings.h"

namespace {
constexpr u8 nibble(char c) { return static_cast<u8>(c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); }

// The setting is hexadecimal text; the build refuses anything else, the size is checked here.
constexpr const char kTransportKeyHex[] = TARVIX_SETTING_TRANSPORT_KEY;
static_assert(sizeof kTransportKeyHex == 33, "the transport key setting is 16 bytes of hexadecimal text");

struct KeyFromSetting {
    u8 bytes[16];
    constexpr KeyFromSetting() : bytes{} {
        for (std::size_t i = 0; i < 16; ++i) {
            bytes[i] = static_cast<u8>(nibble(kTransportKeyHex[2 * i]) << 4 | nibble(kTransportKeyHex[2 * i + 1]));
        }
    }
};
constexpr KeyFromSetting kDefaultTransportKey{};
}  // namespace

extern "C" {
u8 desKey[16] = {kDefaultTransportKey.bytes[0],  kDefaultTransportKey.bytes[1],  kDefaultTransportKey.bytes[2],
                 kDefaultTransportKey.bytes[3],  kDefaultTransportKey.bytes[4],  kDefaultTransportKey.bytes[5],
                 kDefaultTransportKey.bytes[6],  kDefaultTransportKey.bytes[7],  kDefaultTransportKey.bytes[8],
                 kDefaultTransportKey.bytes[9],  kDefaultTransportKey.bytes[10], kDefaultTransportKey.bytes[11],
                 kDefaultTransportKey.bytes[12], kDefaultTransportKey.bytes[13], kDefaultTransportKey.bytes[14],
                 kDefaultTransportKey.bytes[15]};
}
