#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux/system_error.h"

// The desktop's gio tool: running it and reading its failures.
namespace quillon_linux {

// Runs a helper whose output is parsed (gio in practice) in the C locale, otherwise in
// the inherited environment, reading both of its streams while it runs. Answers its
// standard output as UTF-8 text (invalid bytes as U+FFFD); kills it at
// `limit_seconds` (kind timed out, "no answer in time"); a failure status becomes
// classify_gio_error of what it wrote.
std::expected<std::string, SystemError> run_with_timeout(std::string program, std::vector<std::string> args,
                                                         unsigned limit_seconds);

// One run of a helper whose output is taken byte for byte (a document converter).
struct ExactRun {
    std::string program;
    std::vector<std::string> args;
    std::chrono::milliseconds limit{0};
    std::optional<std::filesystem::path> working_dir = {};
    // Written to the helper's standard input, which is then closed; the helper gets none
    // when it is empty.
    std::string input = {};
};

// Runs `run` like run_with_timeout (C locale, both streams read while it runs, killed
// and reaped at its limit with kind timed out, "no answer in time"), but answers its
// standard output exactly as written. A failure status is kind Other with what the
// helper wrote to standard error (invalid UTF-8 replaced), or "exited with status N"
// when it wrote nothing there.
std::expected<std::string, SystemError> run_with_timeout_exact(ExactRun run);

// The error a failed gio run reports: its kind (not found, permission denied, timed out
// or other) read from English phrases, and its first line without gio's prefixes. Reads
// `error_text`, or `output_text` when the former is blank.
SystemError classify_gio_error(std::string_view error_text, std::string_view output_text);

}  // namespace quillon_linux
