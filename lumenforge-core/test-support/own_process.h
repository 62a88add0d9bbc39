#pragma once

// For a test that changes what the whole process sees (it stops the session's keyring, or
// fills a slot that is set once per process): the test runs again, alone, in a fresh
// process of this program, so the tests after it, in any order, never meet the change.
namespace lumenforge::test_support {

// Called first in the test's body: `if (ran_in_own_process()) return;`. In the test's
// first process it starts the child, waits for its end and checks that the test passed
// there (the child's output goes to this process's), and answers true; in the child it
// answers false, and the test goes on there with its fixture made afresh.
bool ran_in_own_process();

}  // namespace lumenforge::test_support
