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
# ctest and GoogleTest's discovery start test programs through the emulator.
# The loader comes from the cross sysroot, so its C library must come from there too.
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVIX_CROSS_QEMU} -L /usr/${TARVIX_CROSS_TRIPLET} -E LD_LIBRARY_PATH=/usr/${TARVIX_CROSS_TRIPLET}/lib)
# pkg-config must see the target's .pc files only. The compiler checks read this file again in
# scratch folders of their own and need no pkg-config: they leave the environment alone.
if(NOT CMAKE_BINARY_DIR MATCHES "/CMakeFiles/")
  set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TARVIX_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  # zbar's development package (the display tests' QR reader) cannot be installed for two
  # architectures at once: the host's headers serve, with the target's run-time library
  # named by a .pc file of our own.
  set(_lib /usr/lib/${TARVIX_CROSS_TRIPLET})
  if(NOT EXISTS ${_lib}/libzbar.so AND EXISTS ${_lib}/libzbar.so.0 AND EXISTS /usr/include/zbar.h)
    set(_pc ${CMAKE_BINARY_DIR}/cross-pkgconfig)
    file(MAKE_DIRECTORY ${_pc}/lib)
    file(CREATE_LINK ${_lib}/libzbar.so.0 ${_pc}/lib/libzbar.so SYMBOLIC)
    file(WRITE ${_pc}/zbar.pc "Name: zbar\nDescription: zbar of the target\nVersion: 0.23\nLibs: -L${_pc}/lib -lzbar\nCflags:\n")
    set(ENV{PKG_CONFIG_LIBDIR} "$ENV{PKG_CONFIG_LIBDIR}:${_pc}")
  endif()
endif()
