// The meaning of every result and the streams the tool writes it to.
#include "report.h"

#include <cstdarg>
#include <cstdio>

namespace tool {
namespace {

// The SP status inside a family code, or -1 for a code of no family.
int familyStatus(s32 code) {
    static const s32 kBases[] = {SDK_MAGERR_BASE, SDK_ICCERR_BASE, SDK_RFERR_BASE,
                                 SDK_PRNERR_BASE, SDK_PADERR_BASE, SDK_LOADERR_BASE};
    for (s32 base : kBases) {
        if (code < base && code > base - 100) return static_cast<int>(base - code);
    }
    return code < 0 && code > -256 ? static_cast<int>(-code) : -1;
}

}  // namespace

std::string describe(s32 code) {
    std::string s = std::to_string(code) + " " + tarvix_error_text(code);
    // A code without a row of its own has its family's text: say which status the SP gave.
    const int status = familyStatus(code);
    if (status >= 0 && tarvix_error_row_text(code) == nullptr) s += " (SP status " + std::to_string(status) + ")";
    return s;
}

int exitFor(s32 code) {
    switch (code) {
        case SDK_OK:
            return kOk;
        case SDK_LOCKTIMEOUT:
        case SDK_ERR:
        case SDK_TIMEOUT:
        case SDK_COMNOTOPEN:
        case SDK_SPIERR:
        case SDK_NOTINIT:
        case SDK_SPNAK:
        case SDK_USBERR:
        case SDK_USBINITERR:
        case SDK_USBLISTERR:
        case SDK_USBDESCERR:
        case SDK_USBOPENERR:
            return kNoTerminal;
        default:
            return kRefused;
    }
}

void complain(const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    std::fprintf(stderr, "tarvix: %s\n", text);
}

int report(const char* what, s32 code) {
    if (code == 0) return kOk;
    complain("%s: %s", what, describe(code).c_str());
    return exitFor(code);
}

}  // namespace tool
