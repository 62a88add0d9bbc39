#pragma once

// Paths a test program is built with: its sources' folder, the fixtures it hands to the
// code under test and the programs it starts. They are not compiler definitions: one small
// generated source per program carries them relative to the program's folder, and the
// program makes them absolute where it runs, so no object holds an absolute path and a
// checkout in any folder reuses the compiler cache of another.
//
// Every program has its tests folder (QUILLON_TEST_SOURCE_DIR) and the scripted stand-ins
// of linux/tests/support (QUILLON_FAKE_PROGRAM, QUILLON_FAKE_GIO); the other names are
// given by quillon_test(... PATHS NAME=path). Reading one the program was not given stops
// it with a message naming the path.
extern "C" const char* quillon_test_path(const char* name) noexcept;

#define QUILLON_TEST_SOURCE_DIR (quillon_test_path("QUILLON_TEST_SOURCE_DIR"))
#define QUILLON_PROGRAM (quillon_test_path("QUILLON_PROGRAM"))
#define ENTRY_PROBE_PROGRAM (quillon_test_path("ENTRY_PROBE_PROGRAM"))
#define EXIT_STRESS_CHILD (quillon_test_path("EXIT_STRESS_CHILD"))
#define QUILLON_GIT_READER (quillon_test_path("QUILLON_GIT_READER"))
#define QUILLON_SINGLE_INSTANCE_DRIVER (quillon_test_path("QUILLON_SINGLE_INSTANCE_DRIVER"))
#define QUILLON_GOLDEN_DIR (quillon_test_path("QUILLON_GOLDEN_DIR"))
#define QUILLON_FAKE_PROGRAM (quillon_test_path("QUILLON_FAKE_PROGRAM"))
#define QUILLON_FAKE_GIO (quillon_test_path("QUILLON_FAKE_GIO"))
