// Debug log of both libraries: formatted lines and hexadecimal dumps written
// through the platform log. The device library is switched by sdkShowLog,
// the kernel by its terminal parameter; the dump width differs too.
#include "common/util/debug_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "common/util/convert.h"
#include "platform/platform.h"
#include "tarvix/types.h"

namespace {

#if defined(TARVIX_COPY_KERNEL)
constexpr int kBytesPerLine = 20;
constexpr const char* kFormatFailure = "errno = %d\n";
#else
constexpr int kBytesPerLine = 50;
constexpr const char* kFormatFailure = "error = %d\n";
u8 gDebugLevel = 0;
#endif

constexpr std::size_t kLineBuffer = 1025;

void writeFormatted(const char* format, va_list args) {
    char line[kLineBuffer];
    int n = std::vsnprintf(line, sizeof line, format, args);
    if (n < 0) {
        std::snprintf(line, sizeof line, kFormatFailure, errno);
    }
    platform::logWrite(line);
}

// One dump line at a time: "%02X " per byte, kBytesPerLine bytes per line.
void writeHex(const u8* data, s32 length) {
    if (data == nullptr || length <= 0) return;
    char line[kBytesPerLine * 3 + 1];
    int inLine = 0;
    for (s32 i = 0; i < length; ++i) {
        line[inLine * 3] = util::kHexDigits[data[i] >> 4];
        line[inLine * 3 + 1] = util::kHexDigits[data[i] & 0x0F];
        line[inLine * 3 + 2] = ' ';
        if (++inLine == kBytesPerLine) {
            line[inLine * 3] = '\0';
            platform::logWrite(line);
            inLine = 0;
        }
    }
    if (inLine > 0) {
        line[inLine * 3] = '\0';
        platform::logWrite(line);
    }
}

void writeTitledHex(const char* title, const u8* data, s32 length) {
    char line[kLineBuffer];
    std::snprintf(line, sizeof line, "[Len=%d]%s", static_cast<int>(length), title != nullptr ? title : "");
    platform::logWrite(line);
    writeHex(data, length);
}

}  // namespace

namespace dbg {
#if defined(TARVIX_COPY_KERNEL)
bool textEnabled() { return kernelDebugSwitch(); }
bool dumpEnabled() { return kernelDebugSwitch(); }
#else
bool textEnabled() { return gDebugLevel != 0; }
bool dumpEnabled() { return gDebugLevel > 1; }
#endif
}  // namespace dbg

extern "C" {

#if defined(TARVIX_COPY_KERNEL)

TARVIX_API void sdkPrintfDebug(const char* format, ...) {
    if (!dbg::textEnabled() || format == nullptr || format[0] == '\0') return;
    va_list args;
    va_start(args, format);
    writeFormatted(format, args);
    va_end(args);
}

TARVIX_API void sdkPrintfDebugHex(const u8* data, s32 length) {
    if (dbg::textEnabled()) writeHex(data, length);
}

TARVIX_API void sdkPrintfDebugHexMsg(const char* title, const u8* data, s32 length) {
    if (dbg::dumpEnabled()) writeTitledHex(title, data, length);
}

#else

TARVIX_API void sdkShowLog(s32 level) { gDebugLevel = static_cast<u8>(level); }

TARVIX_API void sdkDebug(const char* format, ...) {
    if (!dbg::textEnabled() || format == nullptr || format[0] == '\0') return;
    va_list args;
    va_start(args, format);
    writeFormatted(format, args);
    va_end(args);
}

// Each call writes its bytes out whole, so there is nothing left over for a
// later zero-length call to flush; a zero length is accepted and writes nothing.
TARVIX_API void sdkDebugHex(const u8* data, s32 length) {
    if (dbg::textEnabled()) writeHex(data, length);
}

TARVIX_API void sdkDebugHexMsg(const char* title, const u8* data, s32 length) {
    if (dbg::dumpEnabled()) writeTitledHex(title, data, length);
}

#endif

}  // extern "C"
