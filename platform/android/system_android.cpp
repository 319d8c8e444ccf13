// Android system properties; fixed paths stand as they are.
#include <sys/system_properties.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace platform {

// Passes fixed paths through unchanged, refusing those that do not fit, and reads properties
// through a local buffer before cutting them to the caller's size.
bool resolvePath(const char* fixedPath, char* out, std::size_t size) {
    if (fixedPath == nullptr || out == nullptr || size == 0) return false;
    int n = std::snprintf(out, size, "%s", fixedPath);
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

int getProperty(const char* name, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    out[0] = '\0';
    // Full size, because __system_property_get is not told how large the caller's buffer is.
    char value[PROP_VALUE_MAX] = {};
    int len = __system_property_get(name, value);
    if (len <= 0) return 0;
    // Leaves room for the terminator: 7 characters into size 4 copies 3.
    std::size_t n = static_cast<std::size_t>(len) < size ? static_cast<std::size_t>(len) : size - 1;
    std::memcpy(out, value, n);
    out[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace platform
