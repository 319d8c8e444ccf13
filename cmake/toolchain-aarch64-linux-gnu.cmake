# 64-bit ARM (arm64-v8a terminals).
set(TARVIX_CROSS_TRIPLET aarch64-linux-gnu)
set(TARVIX_CROSS_PROCESSOR aarch64)
set(TARVIX_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
