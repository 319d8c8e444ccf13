// What every service that runs selection itself starts from.
#pragma once
#include "tarvix/types.h"

namespace services {
// Clears the transaction record for a service's own selection: the kernel type, the date and, for a
// contactless kernel, the reader's TTQ.
void clearTransRecord(u8 kernelType, const u8* date);
}  // namespace services
