# Cross build for ${TARVIX_CROSS_TRIPLET} (set by the toolchain file that includes this one) with Debian's
# cross compiler; target libraries come from the multiarch packages and programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TARVIX_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${TARVIX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARVIX_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TARVIX_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${TARVIX_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config must see the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TARVIX_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# ctest and GoogleTest's discovery start test programs through the emulator.
# The loader comes from the cross sysroot, so its C library must come from there too.
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVIX_CROSS_QEMU} -L /usr/${TARVIX_CROSS_TRIPLET} -E LD_LIBRARY_PATH=/usr/${TARVIX_CROSS_TRIPLET}/lib)
