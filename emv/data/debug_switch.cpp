// The kernel's debug switch: the terminal parameter ucPrintfDebugInfo.
#include "common/util/debug_log.h"
#include "data/params.h"

namespace dbg {
bool kernelDebugSwitch() { return _gtEmvTermParam.ucPrintfDebugInfo != 0; }
// Kept for tests that flip the switch without going through the record.
void setKernelDebugSwitch(u8 on) { _gtEmvTermParam.ucPrintfDebugInfo = on; }
}  // namespace dbg
