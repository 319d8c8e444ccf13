# Build helpers shared by every folder: library flags, test and benchmark targets.

if(TARVIX_FUZZ)
  # Instrument the libraries too, so coverage guides the fuzzers through them.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TARVIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

set(TARVIX_WARNINGS -Wall -Wextra -Werror)

# Every test's temporary folders go here (TMPDIR, java.io.tmpdir); the tarvix_tmp fixture empties it
# before the tests and fails when anything is left after them.
set(TARVIX_TEST_TMP ${CMAKE_BINARY_DIR}/tmp)

# What a JVM started by a test needs in its environment: in a sanitizer build the JVM is not
# instrumented, so the runtime must be loaded first and the JVM's own use of SIGSEGV and its unfreed
# start-up memory left alone.
set(TARVIX_JVM_ENV)
if(TARVIX_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE TARVIX_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so
                  OUTPUT_VARIABLE TARVIX_UBSAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND TARVIX_JVM_ENV
    "LD_PRELOAD=${TARVIX_ASAN_RUNTIME}:${TARVIX_UBSAN_RUNTIME}"
    "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1")
endif()
# The same as one line, for a test that starts a JVM as its own child (tests/tool/child.h, jvmEnv).
list(JOIN TARVIX_JVM_ENV "|" TARVIX_JVM_ENV_LINE)

# tarvix_library(NAME n COPY define ROOM dir SOURCES ... LIBS ...)
# Builds n_objs (object set), n (shared, the product) and n_static (for tests).
# ROOM is the library's own source folder: its sources see that folder, common/,
# platform/ and include/, never the other library's, so a cross include fails to build.
function(tarvix_library)
  cmake_parse_arguments(L "" "NAME;COPY;ROOM" "SOURCES;LIBS" ${ARGN})
  set(objs ${L_NAME}_objs)
  add_library(${objs} OBJECT ${L_SOURCES} ${TARVIX_COMMON_SOURCES} ${TARVIX_PLATFORM_SOURCES})
  target_compile_definitions(${objs} PUBLIC ${L_COPY}=1)
  target_compile_options(${objs} PRIVATE ${TARVIX_WARNINGS}
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
  set_target_properties(${objs} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # Not the tree's root: common/ and platform/ are reached through a folder of links, so that
  # "emv/..." from the device library or "device/..." from the kernel finds nothing.
  set(roots ${CMAKE_BINARY_DIR}/roots/${L_NAME})
  file(MAKE_DIRECTORY ${roots})
  foreach(shared common platform)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${shared} ${roots}/${shared} SYMBOLIC)
  endforeach()
  target_include_directories(${objs} PUBLIC
    ${CMAKE_SOURCE_DIR}/include ${roots} ${CMAKE_SOURCE_DIR}/${L_ROOM})
  target_link_libraries(${objs} PUBLIC ${L_LIBS})
  if(ANDROID)
    target_link_libraries(${objs} PUBLIC log)
  endif()

  add_library(${L_NAME} SHARED $<TARGET_OBJECTS:${objs}>)
  target_link_libraries(${L_NAME} PUBLIC ${L_LIBS})
  target_include_directories(${L_NAME} INTERFACE ${CMAKE_SOURCE_DIR}/include)
  # -Bsymbolic: both libraries export the same utility names; each must call
  # its own copy, not whichever library the loader met first.
  target_link_options(${L_NAME} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
  # clang leaves the sanitizer runtime to the executable, so a fuzz build's shared objects keep undefined names.
  if(NOT TARVIX_FUZZ)
    target_link_options(${L_NAME} PRIVATE -Wl,--no-undefined)
  endif()
  if(ANDROID)
    target_link_libraries(${L_NAME} PRIVATE log)
  endif()

  add_library(${L_NAME}_static STATIC $<TARGET_OBJECTS:${objs}>)
  target_link_libraries(${L_NAME}_static PUBLIC ${objs})
endfunction()

# tarvix_test(NAME n SOURCES ... LIBS ...): one GoogleTest executable, cases registered with ctest.
function(tarvix_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${T_NAME} ${T_SOURCES})
  target_compile_options(${T_NAME} PRIVATE ${TARVIX_WARNINGS})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tarvix_testsupport GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  # NO_PRETTY_VALUES: names come from the cases' name generators, not from a dump of their bytes.
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${T_NAME}." NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "TARVIX_BUILD_DIR=${CMAKE_BINARY_DIR};TMPDIR=${TARVIX_TEST_TMP}"
               FIXTURES_REQUIRED tarvix_tmp)
endfunction()
