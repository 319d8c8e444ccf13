// The terminal's CA public keys from a text file, one key a line in the layout the simulator's
// cards leave in $TARVIX_SYSROOT/emv-capk:
//     RID | index | modulus | exponent [| checksum]
// hex bytes, spaces allowed; without the checksum (SHA-1 of RID, index, modulus and exponent) it
// is computed. Blank lines and lines starting with '#' are skipped. Read strictly: a key the kernel
// would refuse, or a line that is not a key, is named with its line number before anything runs.
#pragma once
#include <string>

#include "tarvix/types.h"

namespace hosts {

struct CapkFile {
    bool readable = false;  // the file could be opened
    int line = 0;           // the first malformed line, 0 when every line is a key
    std::string error;      // what is wrong with that line
    int keys = 0;           // keys now in the parameter store
};

// Clears the parameter store's CA keys and loads every key of the file; a malformed line leaves
// the store without keys.
CapkFile loadCapkFile(const std::string& path);

// For the kernel's key-count slot: the store's count, or 1 when it holds none, so that a terminal
// without this card's key answers as one holding keys for other schemes (the look-up then gives
// -16 and offline data authentication fails in the TVR instead of ending the transaction).
s32 capkCountOrOne();

}  // namespace hosts
