/*
 * Runs helper programs through run_with_timeout, which returns decoded text and classified errors,
 * and run_with_timeout_exact, which keeps the bytes. The fake helpers take their behaviour from
 * FAKE_ variables that they inherit. That is why these tests install the fakes and then go on in a
 * child process with the variables set, while the checks at the end read the log or look for
 * left-over processes.
 */
#include <gtest/gtest.h>

#include "linux/gio.h"
#include "support/fake_system.h"

namespace quillon_linux {
namespace {

using testing::FakeSystemTest;
using testing::process_exists;

using RunWithTimeout = FakeSystemTest;

// gio runs in the C locale and otherwise in the program's own environment, image
// variables included; what it writes to standard error is dropped on success.
TEST_F(RunWithTimeout, AnswersStandardOutputInTheCLocale) {
    install_fake("gio");
    if (handed_to_child({.env = {{"LC_ALL", "de_DE.UTF-8"},
                                 {"APPDIR", "/media/.mount_ab"},
                                 {"APPIMAGE", "/home/u/Quillon.AppImage"},
                                 {"FAKE_STDOUT", "hello\n"},
                                 {"FAKE_STDERR", "(gio:1): warning\n"},
                                 {"FAKE_ENV_VARS", "LC_ALL APPDIR APPIMAGE"}}})) {
        return;
    }
    EXPECT_EQ(run_with_timeout("gio", {"list", "network://"}, 8), "hello\n");
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"list", "network://"}));
    // The inherited LC_ALL was de_DE.UTF-8, so the value is replaced and not just filled in when
    // absent.
    EXPECT_EQ(runs[0].env.at("LC_ALL"), "C");
    EXPECT_EQ(runs[0].env.at("APPDIR"), "/media/.mount_ab");
    EXPECT_EQ(runs[0].env.at("APPIMAGE"), "/home/u/Quillon.AppImage");
}

TEST_F(RunWithTimeout, DrainsBothStreamsAndDecodesLossily) {
    install_fake("noisy");
    install_fake("latin");
    // 200 * 1024 / 2 is 102400 bytes, more than the 65536 a Linux pipe holds by default. If
    // standard error were not read along with standard output, the helper would block and run into
    // the limit.
    if (handed_to_child({.env = {{"FAKE_STDERR_noisy", std::string(200 * 1024 / 2, 'e')},
                                 {"FAKE_STDOUT_noisy", "done"},
                                 {"FAKE_STDOUT_latin", "caf\xE9\n"}}})) {
        return;
    }
    EXPECT_EQ(run_with_timeout("noisy", {}, 15), "done");
    // The lone byte E9 is not valid UTF-8 and becomes the three bytes of U+FFFD.
    EXPECT_EQ(run_with_timeout("latin", {}, 15), "caf\xEF\xBF\xBD\n");
}

TEST_F(RunWithTimeout, ClassifiesAFailureStatus) {
    install_fake("gio");
    const std::string message = "gio: smb://nas/music: Failed to mount Windows share: Permission denied\n";
    if (handed_to_child(
            {.env = {{"FAKE_STDOUT", "Enter password for share: "}, {"FAKE_STDERR", message}, {"FAKE_EXIT", "2"}}})) {
        return;
    }
    EXPECT_EQ(run_with_timeout("gio", {"mount", "smb://nas/music"}, 15).error(),
              (SystemError::make(ErrorKind::PermissionDenied, "Failed to mount Windows share: Permission denied")));
}

TEST_F(RunWithTimeout, KillsAndReapsAHelperAtItsLimit) {
    install_fake("gio");
    if (handed_to_child({.env = {{"FAKE_STDOUT", "partial"}, {"FAKE_SLEEP", "1000"}}})) return;
    // The output written before the limit is dropped; the caller gets only the error.
    EXPECT_EQ(run_with_timeout("gio", {"list", "network://"}, 1).error(),
              (SystemError::make(ErrorKind::TimedOut, "no answer in time")));
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    // Checked once without polling, so the helper must be gone by the time the call returns.
    EXPECT_FALSE(process_exists(runs[0].pid));
}

TEST_F(RunWithTimeout, ReportsAMissingProgram) {
    EXPECT_EQ(run_with_timeout("no-such-gio", {}, 8).error(), (SystemError::from_errno(ENOENT)));
    // An explicit path to a file that was not installed fails like a bare name that no search
    // finds.
    EXPECT_EQ(run_with_timeout((bin / "gio").native(), {}, 8).error().kind, ErrorKind::NotFound);
}

// The exact variant keeps every byte of the output, hands its input over standard input,
// and reports a failure by what the helper wrote to standard error.
TEST_F(RunWithTimeout, ExactVariantKeepsBytesAndFeedsInput) {
    install_fake("conv");
    install_fake("deaf");
    if (handed_to_child({.env = {{"FAKE_STDOUT_conv", "caf\xE9\n"},
                                 {"FAKE_STDERR_conv", "bad input\nsecond line\n"},
                                 {"FAKE_EXIT_conv", "3"},
                                 {"FAKE_EXIT_deaf", "0"}}})) {
        return;
    }
    using namespace std::chrono_literals;
    // The first 8 bytes include a zero, hence the explicit length. The further 1048576 bytes
    // exceed what pipes hold, so input must be written while the output of cat is read, or both
    // sides would wait for each other.
    const std::string input = std::string("\0\xFF line\n", 8) + std::string(1 << 20, 'x');
    EXPECT_EQ(run_with_timeout_exact({.program = "cat", .args = {}, .limit = 15s, .input = input}), input);
    // The error text keeps its line breaks, and its kind stays Other instead of being classified.
    EXPECT_EQ(run_with_timeout_exact({.program = "conv", .args = {}, .limit = 15s}).error(),
              (SystemError::make(ErrorKind::Other, "bad input\nsecond line\n")));
    // A helper that ends without reading its input leaves this process running.
    EXPECT_EQ(run_with_timeout_exact({.program = "deaf", .args = {}, .limit = 15s, .input = input}), "");
    // `false` writes nothing to standard error, so the status supplies the text.
    EXPECT_EQ(run_with_timeout_exact({.program = "false", .args = {}, .limit = 15s}).error().text,
              "exited with status 1");
}

TEST_F(RunWithTimeout, ExactVariantKillsAtItsLimitAndRunsInItsFolder) {
    install_fake("slow");
    if (handed_to_child({.env = {{"FAKE_SLEEP", "1000"}}})) return;
    using namespace std::chrono_literals;
    EXPECT_EQ(run_with_timeout_exact({.program = "slow", .args = {}, .limit = 300ms}).error(),
              (SystemError::make(ErrorKind::TimedOut, "no answer in time")));
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(process_exists(runs[0].pid));
    // pwd -P prints the folder with links resolved, and the exact variant keeps its final newline.
    EXPECT_EQ(run_with_timeout_exact({.program = "pwd", .args = {"-P"}, .limit = 15s, .working_dir = tmp}),
              std::filesystem::canonical(tmp).native() + "\n");
}

}  // namespace
}  // namespace quillon_linux
