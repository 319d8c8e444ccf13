// The few values in which the device library's copy of common/ differs from the kernel's.
#pragma once
#include "nalvo/errors.h"
#include "tarvix/errors.h"

namespace common {
#if defined(TARVIX_COPY_KERNEL)
inline constexpr int kArgErr = EMV_ARG_ERR;
#elif defined(TARVIX_COPY_DEVICE)
inline constexpr int kArgErr = SDK_PARAMERR;
#else
#error "common/ is compiled into one library or the other"
#endif
inline constexpr int kGeneralErr = SDK_ERR;
}  // namespace common
