// The one seam between the contact steps and the contactless kernels: a table the contactless room
// installs. Until it does, every contactless branch ends with EMV_KERNEL_UNSUPPORTED.
#pragma once
#include "tarvix/types.h"

namespace emv::cl {
struct Kernels {
    s32 (*appSelect)();        // entry point selection (kernel type 1)
    s32 (*appInit)();          // initiation of the kernel the entry point chose
    s32 (*readAppData)();      // records with the kernel's own checks
    s32 (*offlineDataAuth)();  // fDDA and the kernels' ODA
};
// Null removes the table. The table must outlive its use.
void install(const Kernels* kernels);
s32 appSelect();
s32 appInit();
s32 readAppData();
s32 offlineDataAuth();
}  // namespace emv::cl
