// The application list: AIDs read strictly, so a typing error is named instead of never selecting.
#include "terminal_apps.h"

#include <cctype>
#include <cstdio>

namespace tool::emv {
namespace {
constexpr std::size_t kAidMin = 5, kAidMax = 16;

bool parseAid(const std::string& text, Aid& out) {
    out.clear();
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned v = 0;
        if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &v) != 1 ||
            !std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        out.push_back(static_cast<u8>(v));
    }
    return out.size() >= kAidMin && out.size() <= kAidMax;
}
}  // namespace

const std::initializer_list<const char*> kPaymentAids = {"A0000000031010", "A0000000032010",   "A0000000041010",
                                                         "A0000000043060", "A00000002501",     "A0000000651010",
                                                         "A0000001523010", "A000000333010101", "A000000333010102"};

bool readAids(Line& line, std::initializer_list<const char*> defaults, std::vector<Aid>& aids) {
    std::vector<std::string> texts(defaults.begin(), defaults.end());
    if (!line.options("--aid", texts)) return false;
    aids.clear();
    for (const std::string& t : texts) {
        Aid a;
        if (!parseAid(t, a)) return line.refuse("--aid '%s': 5 to 16 bytes in hex", t.c_str());
        aids.push_back(a);
    }
    return true;
}

std::string aidList(const std::vector<Aid>& aids) {
    std::string s;
    char b[3];
    for (const Aid& a : aids) {
        if (!s.empty()) s += ' ';
        for (u8 v : a) {
            std::snprintf(b, sizeof b, "%02X", v);
            s += b;
        }
    }
    return s;
}

}  // namespace tool::emv
