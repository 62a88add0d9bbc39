/*
 * Runs the current gtest test again in a child process of the same program and reports the child's
 * end as this test's result. An environment variable holding the test's full name tells the two
 * apart: the child finds its own name there and goes on with the test body, while the parent
 * starts the child, waits and returns true.
 */
#include "lumenforge-core/test-support/own_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace lumenforge::test_support {

namespace {

// Names the test a child process was started for.
constexpr const char* kOwnProcessTest = "LF_TEST_OWN_PROCESS";

}  // namespace

bool ran_in_own_process() {
    return ran_in_own_process({});
}

bool ran_in_own_process(std::initializer_list<std::string_view> left_out) {
    // There is a current test only while one runs, so this must be called from a test, not from
    // main.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    if (const char* marked = std::getenv(kOwnProcessTest); marked != nullptr && name == marked) return false;

    std::string program(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
    if (length <= 0) {
        ADD_FAILURE() << "this test program cannot find itself: " << std::strerror(errno);
        // True on failure as well, so the test body with its process-wide change does not run in
        // this process.
        return true;
    }
    // readlink writes no terminator and returns the length, so the rest of the buffer is cut off.
    program.resize(static_cast<std::size_t>(length));
    std::vector<std::string> args{program, "--gtest_filter=" + name};
    // A report file named in the environment stays this process's to write.
    std::vector<std::string> env{std::string(kOwnProcessTest) + "=" + name};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // Compares the name before the equals sign: "HOME=/x" is left out for "HOME". The marker
        // is skipped too, since the new one is already in the list.
        const std::string_view variable = text.substr(0, text.find('='));
        if (variable != kOwnProcessTest && variable != "GTEST_OUTPUT" &&
            std::ranges::find(left_out, variable) == left_out.end())
            env.emplace_back(text);
    }

    // The pointers lead into `args` and `env`, so both lists must be complete by now; adding a
    // string later could move the others.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The child's output goes where this process's does, before this test's result.
    std::fflush(stdout);
    // Text still buffered here would otherwise appear after the child's output.
    std::fflush(stderr);
    pid_t child = -1;
    // posix_spawn returns the error number itself, so errno is not read here.
    if (const int error = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
        error != 0) {
        ADD_FAILURE() << "the test's own process did not start: " << std::strerror(error);
        return true;
    }
    int status = 0;
    pid_t waited;
    // A signal handler may interrupt the wait while the child is still running, so it is tried
    // again.
    do waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child) {
        ADD_FAILURE() << "the test's own process was lost: " << std::strerror(errno);
    } else if (WIFSIGNALED(status)) {
        ADD_FAILURE() << name << " was ended by signal " << WTERMSIG(status) << " in its own process";
    } else {
        // Without WUNTRACED, waitpid reports just ended children, so one not killed by a signal
        // has an exit code.
        const int exit_code = WEXITSTATUS(status);
        EXPECT_EQ(exit_code, 0) << name << " failed in its own process; its output is above";
    }
    return true;
}

}  // namespace lumenforge::test_support
