# 32-bit ARM, hard float (armeabi-v7a terminals).
set(TARVIX_CROSS_TRIPLET arm-linux-gnueabihf)
set(TARVIX_CROSS_PROCESSOR arm)
set(TARVIX_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/CrossLinux.cmake)
