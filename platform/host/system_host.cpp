// Host system properties and fixed paths, both rooted at $TARVIX_SYSROOT so a
// test can lay out /system, /dev and /sys in a temporary folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {
const char* sysroot() {
    const char* root = std::getenv("TARVIX_SYSROOT");
    return (root != nullptr && root[0] != '\0') ? root : nullptr;
}
}  // namespace

bool resolvePath(const char* fixedPath, char* out, std::size_t size) {
    if (fixedPath == nullptr || out == nullptr || size == 0) return false;
    const char* root = sysroot();
    int n =
        root != nullptr ? std::snprintf(out, size, "%s%s", root, fixedPath) : std::snprintf(out, size, "%s", fixedPath);
    return n >= 0 && static_cast<std::size_t>(n) < size;
}

int getProperty(const char* name, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    out[0] = '\0';
    if (name == nullptr || name[0] == '\0') return 0;
    FixedPath prop("/system/build.prop");
    if (!prop.ok) return 0;
    FILE* f = std::fopen(prop.c_str(), "r");
    if (f == nullptr) return 0;
    char line[1024];
    std::size_t nameLen = std::strlen(name);
    int found = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, name, nameLen) != 0 || line[nameLen] != '=') continue;
        const char* value = line + nameLen + 1;
        std::size_t len = std::strcspn(value, "\r\n");
        if (len >= size) len = size - 1;
        std::memcpy(out, value, len);
        out[len] = '\0';
        found = static_cast<int>(len);  // the last definition wins, as in a property file
    }
    std::fclose(f);
    return found;
}

}  // namespace platform
