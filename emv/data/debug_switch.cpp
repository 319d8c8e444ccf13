// The kernel's debug switch. Stands in until the terminal parameter record
// exists; then ucPrintfDebugInfo of that record is what this returns.
#include "common/util/debug_log.h"

#include "tarvix/types.h"

namespace {
u8 gPrintfDebugInfo = 0;
}

namespace dbg {
bool kernelDebugSwitch() { return gPrintfDebugInfo != 0; }
void setKernelDebugSwitch(u8 on) { gPrintfDebugInfo = on; }
}  // namespace dbg
