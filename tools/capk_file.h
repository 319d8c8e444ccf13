// The terminal's CA public keys from a text file, one key a line in the layout the simulator's
// cards leave in $TARVIX_SYSROOT/emv-capk:
//     RID | index | modulus | exponent [| checksum]
// hex bytes, spaces allowed; without the checksum (SHA-1 of RID, index, modulus and exponent) it
// is computed. Blank lines and lines starting with '#' are skipped.
#pragma once
#include <string>

#include "tarvix/types.h"

namespace tool::emv {

// Clears the parameter store's CA keys and loads every key of the file. A file that cannot be
// read counts as empty unless required. A malformed line stops everything: one line on stderr
// naming the file, the line number and what is wrong, and kUsage. With no key in the end, a line
// on stderr says offline data authentication will fail; the transaction still runs. kOk otherwise.
int loadCapkFile(const std::string& path, bool required);

// The kernel's key-count slot: the store's count, or 1 when it holds none, so that a terminal
// without this card's key answers as one holding keys for other schemes (the look-up then gives
// -16 and offline data authentication fails in the TVR instead of ending the transaction).
s32 capkCount();

}  // namespace tool::emv
