// A build without the PC/SC channel (the cross builds): --reader and "tarvix readers" say so.
#include "card_reader.h"
#include "report.h"

namespace tool::reader {
namespace {
constexpr const char* kAbsent = "this build of tarvix has no PC/SC card channel";
}

// No reader can be reached, as with no PC/SC service.
int list() {
    complain("readers: %s", kAbsent);
    return kNoTerminal;
}

int open(const std::string&) {
    complain("--reader: %s", kAbsent);
    return kNoTerminal;
}

s32 exchange(const u8*, u32, u8*, u32*) { return -1; }
const char* failure() { return nullptr; }
void close() {}

}  // namespace tool::reader
