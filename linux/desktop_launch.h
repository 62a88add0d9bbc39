#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linux/system_error.h"

// Turning a desktop entry's "Exec" line and a list of files into the processes to start,
// and starting them without a shell and without waiting.
namespace quillon_linux {

// One process to start. Arguments are byte strings: file names go in unchanged.
struct LaunchCommand {
    std::string program;  // a bare name is looked up along the child's (cleaned) PATH
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;  // set over the cleaned environment

    bool operator==(const LaunchCommand&) const = default;
};

// The commands of `exec` for `files`. A line whose words hold "%f" or "%u" gives one
// command per file (none without files); any other line gives at most one. Whole-word
// "%F" and "%U" become every file as separate arguments (paths, never URIs); other
// field codes vanish; "%%" is "%".
//
// A file inserted into the script of a shell's "-c" (sh, bash, dash, zsh or ksh, also
// behind env) is quoted for the shell's quoting state at that spot, so that no file
// name can run as shell code; everywhere else it is inserted raw.
std::vector<LaunchCommand> expand_exec_line(std::string_view exec, std::span<const std::filesystem::path> files);

// Starts `commands` in order with the environment of an AppImage undone, the command's
// `env` applied over it, standard input on the null device and the children reaped in
// the background. An empty list fails with "nothing to run"; the first command that
// cannot start stops the rest and gives the system's error, leaving earlier ones running.
std::expected<void, SystemError> launch_desktop_app(std::span<const LaunchCommand> commands);

}  // namespace quillon_linux
