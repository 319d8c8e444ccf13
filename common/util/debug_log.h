// Internal face of the debug log: the switch each library reads, and a hex
// dump writer both libraries' dump functions share.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dbg {
// True while this library's copy of the log writes text lines.
bool textEnabled();
// True while this library's copy writes hexadecimal dumps with a title.
bool dumpEnabled();

#if defined(TARVIX_COPY_KERNEL)
// The kernel's switch, the terminal parameter ucPrintfDebugInfo; defined by the kernel's records.
bool kernelDebugSwitch();
#endif
}  // namespace dbg
