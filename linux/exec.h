#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linux/environment.h"
#include "linux/process.h"
#include "linux/system_error.h"

// Launching outside programs: programs the user asked for (with an AppImage's
// environment undone), helper programs whose output or success is needed, and the
// answers to whether and where a program is installed.
namespace quillon_linux {

// The description of a program the user or the desktop asked for, inheriting the
// environment of `env`'s process; when the program runs as an AppImage (APPDIR and
// APPIMAGE both set) the image's variables are removed and its folders dropped from
// PATH, LD_LIBRARY_PATH, XDG_DATA_DIRS and GSETTINGS_SCHEMA_DIR.
Command host_command(std::string program, const EnvironmentView& env = {});

// Starts `program` built with host_command, streams inherited, without waiting; the
// child is reaped in the background.
std::expected<void, SystemError> spawn_detached(std::string program, std::vector<std::string> args);

// The start of one try, replaceable so that tests can count the tries.
using StartFunction = std::function<std::expected<Child, SystemError>(const Command&)>;

// Starts `command` unchanged, trying again every 10 ms while its executable is busy
// (still open for writing somewhere): at most 21 starts in all.
std::expected<Child, SystemError> spawn_retrying_busy(const Command& command, const StartFunction& start = spawn);

// Whether `name` is installed: a name with a folder part names a regular file there;
// a bare name is a regular file in an absolute folder of `env`'s PATH. Execute rights
// are not tested.
bool command_exists(std::string_view name, const EnvironmentView& env = {});

// Where the program `name` is: a name with a folder part is itself when it is an
// executable regular file; a bare name is searched along the absolute entries of
// `path_value`, then in `further_dirs`.
std::optional<std::filesystem::path> find_program(std::string_view name, std::optional<std::string_view> path_value,
                                                  std::span<const std::filesystem::path> further_dirs);

// The folders outside PATH where installers put programs.
inline constexpr std::string_view kProgramFolders[] = {"/snap/bin", "/usr/local/bin", "/var/lib/flatpak/exports/bin"};

// `fixed_dirs`, then, when HOME is set, its ".local/bin" and ".local/share/flatpak/exports/bin".
std::vector<std::filesystem::path> program_search_dirs(const EnvironmentView& env = {},
                                                       std::span<const std::string_view> fixed_dirs = kProgramFolders);

// The code editors a path can be opened in, in the order they are probed.
enum class CodeEditor : std::uint8_t { VsCode = 0, Zed = 1, Cursor = 2 };

// The program that runs `editor`: "code", "zed" or "cursor".
std::string_view code_editor_program(CodeEditor editor);

// The installed code editors, in probe order.
std::vector<CodeEditor> find_code_editor(const EnvironmentView& env = {});

// Runs a helper and waits for it without a limit: its standard output as UTF-8 text
// (invalid bytes as U+FFFD), or, when it fails, kind other with its trimmed standard error.
std::expected<std::string, SystemError> run_output(std::string program, std::vector<std::string> args);

// How long run_capture lets a helper run unless told otherwise.
inline constexpr std::chrono::milliseconds kCaptureLimit{2000};

// Runs a helper for at most `limit` and answers its standard output when it ends with
// success; nothing on any failure. A helper still running at the limit is killed.
std::optional<std::string> run_capture(std::string program, std::vector<std::string> args,
                                       std::chrono::milliseconds limit = kCaptureLimit);

// As run_capture, but a failure says why: kind timed out ("no answer in time") when the
// helper was still running at `limit` and was killed, else the error of its start or
// kind other.
std::expected<std::string, SystemError> run_capture_checked(std::string program, std::vector<std::string> args,
                                                            std::chrono::milliseconds limit = kCaptureLimit);

// One program and its arguments, for run_commands.
struct ProgramCall {
    std::string program;
    std::vector<std::string> args;
};

// Runs `calls` one after another, streams inherited, stopping at the first failure
// ("{program} failed"); an empty list is unsupported.
std::expected<void, SystemError> run_commands(std::span<const ProgramCall> calls);

// `path` as a "file://" URI of its raw bytes.
std::string file_uri(const std::filesystem::path& path);

// Reports a fatal start-up error on standard error and in a desktop dialog (zenity,
// else kdialog); returns when the dialog is closed or could not be shown.
void show_error_dialog(std::string_view message);

}  // namespace quillon_linux
