# The Javadoc of the jar's classes with every doclint check: a public class, field or method without a
# comment, or a comment that is not sound HTML or names what does not exist, fails the build and is
# listed. Only the per-argument tags (@param, @return, @throws) may be left out: the one-line comment
# states them. cmake -DJAVADOC=... -DOUT=dir -DSOURCEPATH=a:b -P javadoc.cmake
execute_process(
  COMMAND ${JAVADOC} -quiet -encoding UTF-8 -Xdoclint:all -Xmaxwarns 100000 -Xmaxerrs 100000 -d ${OUT}
          -sourcepath ${SOURCEPATH} -subpackages com.pos
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "[^\n]*: (warning|error): [^\n]*" found "${out}\n${err}")
set(refused)
foreach(line IN LISTS found)
  if(NOT line MATCHES ": warning: no @(param|return|throws)")
    string(APPEND refused "${line}\n")
  endif()
endforeach()
if(refused OR NOT rc EQUAL 0)
  message(FATAL_ERROR "javadoc: every public class, field and method needs its comment:\n${refused}${err}")
endif()
