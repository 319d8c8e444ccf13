# The error rows of both libraries (include/tarvix/error_rows.h, include/nalvo/error_rows.h) and what is
# made from them by cmake/gen_error_rows.c: the names headers (checked in beside the rows, so the public
# headers need no build step; `cmake --build build --target error_names` rewrites them and the test
# build.error_names_current fails while they are stale) and Java helpers of names and texts.
if(ANDROID)
  return()
endif()
add_executable(tarvix_error_rows ${CMAKE_SOURCE_DIR}/cmake/gen_error_rows.c)
set_target_properties(tarvix_error_rows PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(tarvix_error_rows PRIVATE ${TARVIX_WARNINGS} -Wpedantic)
target_include_directories(tarvix_error_rows PRIVATE ${CMAKE_SOURCE_DIR}/include)

add_custom_target(error_names
  COMMAND tarvix_error_rows names device ${CMAKE_SOURCE_DIR}/include/tarvix/error_names.h
  COMMAND tarvix_error_rows names kernel ${CMAKE_SOURCE_DIR}/include/nalvo/error_names.h
  COMMENT "error_names.h of both libraries from their rows" VERBATIM)

# tarvix_error_texts_java(<device|kernel> <package> <class> <folder> <variable>): a build-time Java
# class <package>.<class> under <folder> with the library's code names and text(int), from the rows;
# its path in <variable>, to add to a jar's sources.
function(tarvix_error_texts_java library package class folder variable)
  string(REPLACE "." "/" path ${package})
  set(file ${folder}/${path}/${class}.java)
  if(library STREQUAL "device")
    set(rows ${CMAKE_SOURCE_DIR}/include/tarvix/error_rows.h)
  else()
    set(rows ${CMAKE_SOURCE_DIR}/include/nalvo/error_rows.h)
  endif()
  add_custom_command(OUTPUT ${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/${path}
    COMMAND tarvix_error_rows java ${library} ${package} ${class} ${file}
    DEPENDS tarvix_error_rows ${rows} VERBATIM)
  set(${variable} ${file} PARENT_SCOPE)
endfunction()
