// Helpers of the memory-card commands.
#include "memory_cards.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "tarvix/errors.h"
#include "tarvix/rf.h"
#include "tarvix/system.h"

namespace tool::cards {

// Returns 1 whatever the code is, unlike tool::report, which picks the exit code from the result.
int fail(const char* what, s32 ret) {
    std::fprintf(stderr, "tarvix: %s failed: %s (%d)\n", what, tarvix_error_text(ret), static_cast<int>(ret));
    return 1;
}

// With want 2, "04A2" passes and "04A" does not. After a bad digit, out keeps the bytes converted
// before it, so use it only when the result is true.
bool hexBytes(const std::string& text, std::vector<u8>& out, std::size_t want) {
    out.clear();
    if (text.size() % 2 != 0 || text.empty() || (want != 0 && text.size() != want * 2)) return false;
    // Both characters are tested first because std::stoul would accept a leading space or sign and
    // throws when it finds no digits.
    for (std::size_t i = 0; i < text.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        out.push_back(static_cast<u8>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return true;
}

// Base 0 lets the prefix choose the base: "0x1F" is 31 and "010" is octal 8. v is overwritten even
// when the text is refused.
bool number(const std::string& text, long lo, long hi, long& v) {
    char* end = nullptr;
    v = std::strtol(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0' && v >= lo && v <= hi;
}

// Handles the first occurrence only. The next argument is taken as the value whatever it looks
// like.
bool takeFlag(Args& args, const char* name, std::string& value) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != name) continue;
        if (i + 1 >= args.size()) return false;
        value = args[i + 1];
        // The flag and its value go together, so the remaining arguments keep their order and can
        // be read by position.
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        return true;
    }
    // An absent flag is not an error: value keeps what the caller put there as default.
    return true;
}

int initialise() {
    s32 ret = sdkSysInit();
    if (ret == 0) return 0;
    std::fprintf(stderr, "tarvix: initialisation failed: %s (%d); check TARVIX_SYSROOT and the SP\n",
                 tarvix_error_text(ret), static_cast<int>(ret));
    return 3;
}

// Initialisation must come first, then the field, then the search. The exit code is 3 when
// initialisation fails and 1 for the later steps; the card's type and UID are not passed on.
int cardInField() {
    if (int ret = initialise()) return ret;
    s32 ret = sdkRfPowerOn();
    if (ret != 0) return fail("field on", ret);
    u8 type = 0, uidLen = 0, infoLen = 0, uid[SDK_RF_UID_MAX], info[SDK_RF_UID_MAX];
    ret = sdkRfSearchCard(0, &type, &uidLen, uid, &infoLen, info);
    return ret != 0 ? fail("card search", ret) : 0;
}

void printHex(const u8* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) std::printf("%s%02X", i == 0 ? "" : " ", p[i]);
    std::printf("\n");
}

}  // namespace tool::cards
