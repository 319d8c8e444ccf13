# Keys the device library holds as settings. They come from the build
# configuration (hexadecimal text), never from a literal in library source.
# The defaults are the development keys the virtual SP is provisioned with;
# a production build passes the terminal's own values with -D.
set(TARVIX_TRANSPORT_KEY "0123456789ABCDEFFEDCBA9876543210" CACHE STRING
    "Transport key shared with the SP (16 bytes, hex)")
set(TARVIX_BOOT_KEY_1 "31313131313131313232323232323232" CACHE STRING
    "First boot-loader handshake key (16 bytes, hex)")
set(TARVIX_BOOT_KEY_2 "33333333333333333434343434343434" CACHE STRING
    "Second boot-loader handshake key (16 bytes, hex)")

foreach(k TARVIX_TRANSPORT_KEY TARVIX_BOOT_KEY_1 TARVIX_BOOT_KEY_2)
  if(NOT ${k} MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "${k} must be hexadecimal text")
  endif()
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/cmake/settings.h.in ${CMAKE_BINARY_DIR}/generated/tarvix_settings.h @ONLY)
add_library(tarvix_settings INTERFACE)
target_include_directories(tarvix_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
