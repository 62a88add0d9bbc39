# quillon_lazy_library(<target> PACKAGE <pkg-config module> LIBRARY <name>)
#
# A library to link in place of a pkg-config module whose code most starts never run: the
# same headers and compile options, the same libraries but lib<name>.so, and for that one
# a stand-in for each of its functions (cmake/lazy_library.py). The loader then maps
# lib<name>.so, and the libraries only it needs, when one of its functions is first
# called, not at every start: each of those costs the start its relocated data and the
# pages its constructors touch.
#
# Only calls go through a stand-in: code that reaches the library's data (a variable, or
# a class's typeinfo, which deriving from it or throwing it needs) does not link.
#
# The sanitizer build's shared libraries, and machines other than x86-64, link the module
# itself, as does QUILLON_LAZY_LIBRARIES=OFF.
option(QUILLON_LAZY_LIBRARIES "Load the libraries of documents, pictures and tags on their first call" ON)
find_program(QUILLON_PYTHON python3 REQUIRED)
# Whether this build links the stand-ins at all.
if(QUILLON_LAZY_LIBRARIES AND NOT QUILLON_SHARED_LIBRARIES AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(QUILLON_LAZY_LIBRARIES_LINKED ON)
else()
  set(QUILLON_LAZY_LIBRARIES_LINKED OFF)
endif()

function(quillon_lazy_library target)
  cmake_parse_arguments(QLL "" "PACKAGE;LIBRARY" "" ${ARGN})
  if(NOT QLL_PACKAGE OR NOT QLL_LIBRARY OR QLL_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quillon_lazy_library(${target} PACKAGE <module> LIBRARY <name>)")
  endif()
  string(MAKE_C_IDENTIFIER "${QLL_LIBRARY}" name)
  string(TOUPPER "QUILLON_LAZY_${name}" prefix)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${QLL_PACKAGE})
  set(imported PkgConfig::${prefix})
  if(NOT QUILLON_LAZY_LIBRARIES_LINKED)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${imported})
    return()
  endif()

  get_target_property(links ${imported} INTERFACE_LINK_LIBRARIES)
  set(library_file)
  set(others)
  foreach(link IN LISTS links)
    get_filename_component(file_name "${link}" NAME)
    if(file_name MATCHES "^lib${QLL_LIBRARY}\\.so")
      set(library_file "${link}")
    else()
      list(APPEND others "${link}")
    endif()
  endforeach()
  if(NOT library_file)
    message(FATAL_ERROR "quillon_lazy_library(${target}): ${QLL_PACKAGE} links no lib${QLL_LIBRARY}.so (${links})")
  endif()

  quillon_lazy_stand_ins(${target} LIBRARY_FILE "${library_file}" NAME ${name})
  target_include_directories(${target} SYSTEM INTERFACE $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${target} INTERFACE $<TARGET_PROPERTY:${imported},INTERFACE_COMPILE_OPTIONS>)
  target_link_options(${target} INTERFACE $<TARGET_PROPERTY:${imported},INTERFACE_LINK_OPTIONS>)
  target_link_libraries(${target} INTERFACE ${others})
endfunction()

# quillon_lazy_stand_ins(<target> LIBRARY_FILE <file> NAME <c identifier> [SONAME <name>] [DEPENDS <target>...])
#
# The static library of the stand-ins of the shared library <file>, which open it by
# SONAME (default: its own soname; a path opens that file) on the first call.
function(quillon_lazy_stand_ins target)
  cmake_parse_arguments(QLS "" "LIBRARY_FILE;NAME;SONAME" "DEPENDS" ${ARGN})
  set(stand_ins "${CMAKE_CURRENT_BINARY_DIR}/lazy_${QLS_NAME}.S")
  set(soname)
  if(QLS_SONAME)
    set(soname --soname "${QLS_SONAME}")
  endif()
  add_custom_command(
    OUTPUT "${stand_ins}"
    COMMAND ${QUILLON_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/lazy_library.py --library "${QLS_LIBRARY_FILE}"
            --name ${QLS_NAME} ${soname} --out "${stand_ins}"
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/lazy_library.py "${QLS_LIBRARY_FILE}" ${QLS_DEPENDS}
    COMMENT "Writing the stand-ins of ${QLS_NAME}"
    VERBATIM)
  add_library(${target} STATIC "${stand_ins}" ${CMAKE_SOURCE_DIR}/cmake/lazy_library.c)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
endfunction()
