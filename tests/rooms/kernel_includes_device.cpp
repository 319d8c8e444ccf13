// Built with the kernel's include paths; must not find the device library's headers.
#include "data/tlv.h"  // its own room: found
#include "device/link/exchange.h"
