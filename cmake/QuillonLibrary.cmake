# quillon_library(<target> [DIR <dir>] [EXCLUDE <file-regex>...])
#
# A library (static unless QUILLON_SHARED_LIBRARIES) made of every .cpp below DIR (default: the current source folder),
# leaving out tests/ and bench/ folders and files matching EXCLUDE. New sources join
# by being added to the folder; link dependencies are declared by the caller.
function(quillon_library target)
  cmake_parse_arguments(QL "" "DIR" "EXCLUDE" ${ARGN})
  if(NOT QL_DIR)
    set(QL_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  # Filtered on paths inside DIR, so a checkout that itself lies below a folder named
  # tests or bench still finds its sources.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE "${QL_DIR}" "${QL_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "(^|/)(tests|bench)/")
  list(TRANSFORM sources PREPEND "${QL_DIR}/")
  foreach(pattern IN LISTS QL_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    # A folder whose first module has not been written yet still makes a library.
    set(sources "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
    file(CONFIGURE OUTPUT "${sources}" CONTENT "// no sources yet\n")
  endif()
  add_library(${target} ${QUILLON_LIBRARY_TYPE} ${sources})
  # No "<target>_EXPORTS" macro for shared ones: nothing reads it, and a precompiled
  # header made with it would not serve the programs that use the library.
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
endfunction()
