# quillon_test(<name> LABEL unit|integration|gui SOURCES <src>... [LIBS <lib>...]
#              [TIMEOUT <s>] [RESOURCE_LOCK <name>])
#
# One GoogleTest program; each of its tests becomes a CTest test carrying LABEL, so
# `ctest -L unit` runs the pure ones and `ctest -j` spreads all of them over the cores.
# Tests that show windows on the shared X server and rely on keyboard focus or on what
# is on screen take RESOURCE_LOCK x_display, so no other such test runs beside them.

# Sanitized builds run the same tests several times slower: their preset raises
# QUILLON_TEST_TIME_SCALE, which multiplies every test's time limit.
set(QUILLON_TEST_TIME_SCALE 1 CACHE STRING "Factor applied to every test's time limit")
# Also theirs: libraries stay loaded until exit, so leak reports can name them.
option(QUILLON_TEST_KEEP_LIBRARIES_LOADED "Test programs never unload a library" OFF)

function(quillon_test name)
  if(NOT QUILLON_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(QT "" "LABEL;TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT QT_LABEL MATCHES "^(unit|integration|gui)$")
    message(FATAL_ERROR "quillon_test(${name}): LABEL must be unit, integration or gui")
  endif()
  if(NOT QT_TIMEOUT)
    set(QT_TIMEOUT 120)
  endif()
  math(EXPR QT_TIMEOUT "${QT_TIMEOUT} * ${QUILLON_TEST_TIME_SCALE}")
  math(EXPR discovery_timeout "5 * ${QUILLON_TEST_TIME_SCALE}")
  add_executable(${name} ${QT_SOURCES})
  if(QUILLON_TEST_KEEP_LIBRARIES_LOADED)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/scripts/sanitize/keep_libraries_loaded.cpp)
  endif()
  target_link_libraries(${name} PRIVATE ${QT_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE QUILLON_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  set(properties LABELS ${QT_LABEL} TIMEOUT ${QT_TIMEOUT})
  if(QT_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${QT_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${discovery_timeout}
    PROPERTIES ${properties})
endfunction()
