/*
 * Builds small repositories by running git itself, one process per step; each call waits for its
 * process to end, so add and commit find what the step before left.
 */
#pragma once

// Working copies made in tests with the git program, a test tool here.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "linux/process.h"
#include "test_support.h"

namespace quillon::app::places::testing {

namespace stdfs = std::filesystem;
using app::testing::write_file;

// Runs the git program as a test tool, with no user or system configuration.
inline std::string git(const stdfs::path& folder, std::initializer_list<std::string> args) {
    quillon_linux::Command command("/usr/bin/git");
    command.args.assign(args);
    command.working_dir = folder;
    // With the configuration shut out, git takes its identity from these variables, and the fixed
    // dates keep commit ids the same from run to run.
    command.set_env("GIT_CONFIG_GLOBAL", "/dev/null")
        .set_env("GIT_CONFIG_NOSYSTEM", "1")
        .set_env("GIT_AUTHOR_NAME", "Test")
        .set_env("GIT_AUTHOR_EMAIL", "test@example.org")
        .set_env("GIT_COMMITTER_NAME", "Test")
        .set_env("GIT_COMMITTER_EMAIL", "test@example.org")
        .set_env("GIT_COMMITTER_DATE", "1700000000 +0000")
        .set_env("GIT_AUTHOR_DATE", "1700000000 +0000");
    command.in = quillon_linux::Stdio::Null;
    command.out = quillon_linux::Stdio::Pipe;
    command.err = quillon_linux::Stdio::Null;
    auto child = quillon_linux::spawn(command);
    if (!child) ADD_FAILURE() << "git did not start";
    if (!child) return {};
    // The output is drained before the wait: a child blocked on a full pipe would never exit.
    std::string out = quillon_linux::read_to_end(child->take_stdout());
    (void)child->wait();
    return out;
}

inline stdfs::path make_repo(const stdfs::path& folder) {
    stdfs::create_directories(folder);
    // Naming the branch keeps it independent of git's default.
    git(folder, {"init", "-q", "-b", "main"});
    write_file(folder / "a.txt", "one\n");
    write_file(folder / "b.txt", "two\n");
    git(folder, {"add", "."});
    git(folder, {"commit", "-q", "-m", "first commit"});
    return folder;
}

}  // namespace quillon::app::places::testing
