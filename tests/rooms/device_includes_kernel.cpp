// Built with the device library's include paths; must not find the kernel's headers.
#include "emv/data/tlv.h"
#include "link/exchange.h"  // its own room: found
