// The CA keys of the tool's EMV commands: --capk FILE (hosts/capk_file.h has the layout), or the
// file the simulator's cards leave in the sysroot, with the tool's messages and exit codes.
#pragma once
#include <string>

#include "tarvix/types.h"

namespace tool::emv {

// Loads the file's keys into the parameter store. A file that cannot be read counts as empty
// unless required. A malformed line: one line on stderr naming the file, the line number and what
// is wrong, and kUsage. With no key in the end, a line on stderr says offline data authentication
// will fail; the transaction still runs. kOk otherwise.
int loadCapkFile(const std::string& path, bool required);

// The kernel's key-count slot (hosts::capkCountOrOne): never 0, so a terminal without the card's
// key still runs the transaction.
s32 capkCount();

}  // namespace tool::emv
