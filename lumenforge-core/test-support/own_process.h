#pragma once

#include <initializer_list>
#include <string_view>

// For a test that changes what the whole process sees (it stops the session's keyring, or
// fills a slot that is set once per process): the test runs again, alone, in a fresh
// process of this program, so the tests after it, in any order, never meet the change.
namespace lumenforge::test_support {

// Called first in the test's body: `if (ran_in_own_process()) return;`. In the test's
// first process it starts the child, waits for its end and checks that the test passed
// there (the child's output goes to this process's), and answers true; in the child it
// answers false, and the test goes on there with its fixture made afresh.
bool ran_in_own_process();
// The same, with the child started without the environment variables named in
// `left_out`: for a test of what a process does when they are not set as it starts.
bool ran_in_own_process(std::initializer_list<std::string_view> left_out);

}  // namespace lumenforge::test_support
