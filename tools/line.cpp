// Strict argument reading: each refusal is one line on stderr naming the argument.
#include "line.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace tool {

bool parseNumber(const std::string& text, unsigned long max, unsigned long& value) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, hexadecimal ? 16 : 10);
    if (errno != 0 || end == nullptr || *end != '\0' || v > max) return false;
    value = v;
    return true;
}

bool Line::refuse(const char* format, ...) const {
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    std::fprintf(stderr, "tarvix: %s: %s (try 'tarvix help %s')\n", command_.name, text, command_.name);
    return false;
}

bool Line::option(const char* name, std::string& value) {
    for (std::size_t i = 0; i < args_.size(); ++i) {
        if (args_[i] != name) continue;
        if (i + 1 >= args_.size()) return refuse("%s needs a value", name);
        value = args_[i + 1];
        args_.erase(args_.begin() + static_cast<long>(i), args_.begin() + static_cast<long>(i) + 2);
        for (const auto& a : args_) {
            if (a == name) return refuse("%s given twice", name);
        }
        return true;
    }
    return true;
}

bool Line::options(const char* name, std::vector<std::string>& values) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < args_.size();) {
        if (args_[i] != name) {
            ++i;
            continue;
        }
        if (i + 1 >= args_.size()) return refuse("%s needs a value", name);
        found.push_back(args_[i + 1]);
        args_.erase(args_.begin() + static_cast<long>(i), args_.begin() + static_cast<long>(i) + 2);
    }
    if (!found.empty()) values = found;
    return true;
}

bool Line::numberOption(const char* name, unsigned long max, unsigned long& value) {
    std::string text;
    bool given = false;
    for (const auto& a : args_) given = given || a == name;
    if (!option(name, text)) return false;
    if (!given) return true;
    if (!parseNumber(text, max, value)) return refuse("%s '%s' is not a number from 0 to %lu", name, text.c_str(), max);
    return true;
}

bool Line::flag(const char* name, bool& present) {
    present = false;
    for (std::size_t i = 0; i < args_.size(); ++i) {
        if (args_[i] != name) continue;
        if (present) return refuse("%s given twice", name);
        present = true;
        args_.erase(args_.begin() + static_cast<long>(i));
        --i;
    }
    return true;
}

bool Line::positional(std::size_t min, std::size_t max) {
    for (const auto& a : args_) {
        if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1])))
            return refuse("unknown option '%s'", a.c_str());
    }
    if (args_.size() < min) return refuse("missing argument%s", min - args_.size() > 1 ? "s" : "");
    if (args_.size() > max) return refuse("unexpected argument '%s'", args_[max].c_str());
    return true;
}

bool Line::number(std::size_t i, const char* what, unsigned long max, unsigned long& value) const {
    if (!parseNumber(args_[i], max, value))
        return refuse("%s '%s' is not a number from 0 to %lu", what, args_[i].c_str(), max);
    return true;
}

bool Line::hex(std::size_t i, const char* what, std::size_t maxBytes, std::vector<u8>& out) const {
    std::string digits;
    for (char c : args_[i]) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c != ' ') {
            return refuse("%s: '%c' is not a hexadecimal digit", what, c);
        }
    }
    if (digits.empty()) return refuse("%s is empty", what);
    if (digits.size() % 2 != 0) return refuse("%s has an odd number of hexadecimal digits (%zu)", what, digits.size());
    if (digits.size() / 2 > maxBytes) return refuse("%s is %zu bytes, at most %zu", what, digits.size() / 2, maxBytes);
    out.clear();
    for (std::size_t k = 0; k < digits.size(); k += 2)
        out.push_back(static_cast<u8>(std::strtoul(digits.substr(k, 2).c_str(), nullptr, 16)));
    return true;
}

bool Line::oneOf(std::size_t i, const char* what, std::initializer_list<const char*> words) const {
    std::string list;
    for (const char* w : words) {
        if (args_[i] == w) return true;
        list += list.empty() ? "" : ", ";
        list += w;
    }
    return refuse("%s '%s' is not one of %s", what, args_[i].c_str(), list.c_str());
}

}  // namespace tool
