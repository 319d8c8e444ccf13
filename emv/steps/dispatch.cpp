// The seam to the contactless kernels: the table they install, and the answer without one.
#include "steps/dispatch.h"

#include "nalvo/errors.h"

namespace emv::cl {
namespace {
const Kernels* gKernels = nullptr;
s32 call(s32 (*Kernels::*slot)()) {
    if (gKernels == nullptr || gKernels->*slot == nullptr) return EMV_KERNEL_UNSUPPORTED;
    return (gKernels->*slot)();
}
}  // namespace
void install(const Kernels* kernels) { gKernels = kernels; }
s32 appSelect() { return call(&Kernels::appSelect); }
s32 appInit() { return call(&Kernels::appInit); }
s32 readAppData() { return call(&Kernels::readAppData); }
s32 offlineDataAuth() { return call(&Kernels::offlineDataAuth); }
}  // namespace emv::cl
