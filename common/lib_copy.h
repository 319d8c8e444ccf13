// The few values in which the device library's copy of common/ differs from the kernel's.
#pragma once

namespace common {
#if defined(TARVIX_COPY_KERNEL)
inline constexpr int kArgErr = -3;
#elif defined(TARVIX_COPY_DEVICE)
inline constexpr int kArgErr = -1002;
#else
#error "common/ is compiled into one library or the other"
#endif
inline constexpr int kGeneralErr = -1001;
}  // namespace common
