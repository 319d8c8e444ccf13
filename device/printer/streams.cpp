// Initialisation hook for the printer family's streaming counters.
#include "system/commands.h"

namespace sys {

// Empty until the printer family exists: it zeroes its package and free-space counters here,
// so that a re-initialised link starts its first print stream afresh.
void resetPrinterStreams() {}

}  // namespace sys
