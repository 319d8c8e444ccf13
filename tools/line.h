// Strict reading of one command's argument line. Every refusal prints one line on stderr naming the
// argument and returns false; the handler then returns kUsage.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "table.h"
#include "tarvix/types.h"

namespace tool {

class Line {
public:
    Line(const Command& command, const Args& args) : command_(command), args_(args) {}

    // Takes "--name VALUE" (anywhere before the positional arguments are read); value is left as it
    // was when the option is absent.
    bool option(const char* name, std::string& value);
    // Takes every "--name VALUE" of a repeatable option, in order; values is left as it was when
    // there is none.
    bool options(const char* name, std::vector<std::string>& values);
    bool numberOption(const char* name, unsigned long max, unsigned long& value);
    // Takes a flag "--name" without a value.
    bool flag(const char* name, bool& present);
    // Checks what remains after the options: no unknown option, between min and max arguments.
    bool positional(std::size_t min, std::size_t max);

    std::size_t size() const { return args_.size(); }
    const std::string& operator[](std::size_t i) const { return args_[i]; }
    // Argument i as a number 0..max (decimal or 0x hexadecimal).
    bool number(std::size_t i, const char* what, unsigned long max, unsigned long& value) const;
    // Argument i as hexadecimal bytes (spaces allowed between bytes), 1..maxBytes of them.
    bool hex(std::size_t i, const char* what, std::size_t maxBytes, std::vector<u8>& out) const;
    // Argument i is one of words.
    bool oneOf(std::size_t i, const char* what, std::initializer_list<const char*> words) const;
    // A usage error of this command: one line, returns false.
    bool refuse(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    const Command& command_;
    Args args_;
};

// Strict number reading shared with the options: decimal or 0x hexadecimal, whole text, 0..max.
bool parseNumber(const std::string& text, unsigned long max, unsigned long& value);

}  // namespace tool
