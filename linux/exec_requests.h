#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "linux/environment.h"
#include "linux/exec.h"
#include "linux/system_error.h"

// Opening an item outside the program: in a terminal emulator, with the desktop's
// default application, in a code editor, revealed in a file manager, or run as a
// program. Everything starts through host_command, never through a shell.
namespace quillon_linux {

// A terminal emulator, as kept in settings: 0 is none chosen, 1 to 14 the known ones.
enum class TerminalApp : std::uint8_t {
    Default = 0,
    Ghostty = 1,
    Kitty = 2,
    Alacritty = 3,
    WezTerm = 4,
    Foot = 5,
    Ptyxis = 6,
    GnomeTerminal = 7,
    Konsole = 8,
    Tilix = 9,
    Xfce4Terminal = 10,
    MateTerminal = 11,
    Terminator = 12,
    Console = 13,
    Xterm = 14,
};

// How a terminal is told its start folder. The folder is always also the working
// folder of the started process.
struct WorkdirArg {
    enum class Form : std::uint8_t {
        Joined,    // one argument: option "=" folder
        Separate,  // two arguments: option, folder
        Args,      // `args`, then the folder
        None,      // no argument
    };
    Form form = Form::None;
    std::string_view option = {};
    std::span<const std::string_view> args = {};

    // The arguments that tell a terminal `folder`.
    std::vector<std::string> arguments_for(const std::string& folder) const;
};

// One row of the known-terminal table.
struct TerminalAppInfo {
    WorkdirArg workdir;
    std::string_view label;
    std::string_view id;
    std::span<const std::string_view> programs;  // tried in order
    TerminalApp value;
};

// The launcher name Ghostty's Flatpak package exports, tried after "ghostty".
inline constexpr std::string_view kGhosttyFlatpakId = "com.mitchellh.ghostty";

// The 14 known terminals in the order they are tried and listed.
std::span<const TerminalAppInfo, 14> terminal_apps();

// The table row of `app`; none for Default and values outside 1 to 14.
const TerminalAppInfo* terminal_app_info(TerminalApp app);

// The row's id, or "default" outside 1 to 14.
std::string_view terminal_app_id(TerminalApp app);
// The row's label, or "Default" outside 1 to 14.
std::string_view terminal_app_label(TerminalApp app);

// Default, then every known terminal whose program is found along the absolute entries
// of PATH or in program_search_dirs(`fixed_dirs`), in table order.
std::vector<TerminalApp> installed_terminals(const EnvironmentView& env = {},
                                             std::span<const std::string_view> fixed_dirs = kProgramFolders);

// One program `open_terminal` tries: a bare name or, from TERMINAL, a path.
struct TerminalCandidate {
    std::string program;
    WorkdirArg workdir;
};

// Starts the first candidate that is installed and starts, in `folder`, with its
// streams on the null device, and reaps it in the background. Errors: "the folder to
// open is not a directory" (invalid input), "no supported terminal was found" (not
// found), or the start error of the last candidate that failed to start.
std::expected<void, SystemError> open_terminal(std::span<const TerminalCandidate> candidates,
                                               std::optional<std::string_view> path_value,
                                               std::span<const std::filesystem::path> further_dirs,
                                               const std::filesystem::path& folder);

// The candidates tried when no terminal was chosen: TERMINAL, "xdg-terminal-exec",
// "x-terminal-emulator", then every program of the table.
std::vector<TerminalCandidate> auto_terminal_candidates(const EnvironmentView& env = {});

// open_terminal with auto_terminal_candidates, PATH and program_search_dirs.
std::expected<void, SystemError> open_terminal_auto(const std::filesystem::path& folder,
                                                    const EnvironmentView& env = {},
                                                    std::span<const std::string_view> fixed_dirs = kProgramFolders);

// What a request asks for; the variant's index is the kind's stored value.
struct OpenExternal {};
struct OpenTerminal {
    std::optional<TerminalApp> app;  // none and Default both mean none chosen
};
struct OpenPreview {};
struct OpenEditor {
    CodeEditor editor = CodeEditor::VsCode;
};
struct OpenReveal {};
struct OpenRun {
    bool allow = false;  // make the file executable by its owner first
};
using OpenKind = std::variant<OpenExternal, OpenTerminal, OpenPreview, OpenEditor, OpenReveal, OpenRun>;

// How long xdg-open is watched for an early failure.
inline constexpr std::chrono::milliseconds kXdgOpenWatch{2000};

// Where the process's environment and installed programs are looked up; tests narrow them.
struct ExecRequestSeams {
    std::chrono::milliseconds xdg_open_watch = kXdgOpenWatch;
    std::span<const std::string_view> fixed_dirs = kProgramFolders;
};

// The desktop's openers: the target goes as one argument to xdg-open, or to "gio open"
// when xdg-open is not installed (both looked up along the absolute entries of PATH).

// Opens `url`, a web link ("http://..." or "https://...", the scheme in any case), with
// the desktop's browser; the opener is reaped in the background. Every other scheme is
// refused and logged. Errors: "not a web address", "only web links (http or https) can
// be opened", "the address holds a NUL byte", "neither xdg-open nor gio is installed",
// or the start error.
std::expected<void, std::string> open_url(std::string_view url, const EnvironmentView& env = {});

// Opens the item with the desktop's default application. The path is made absolute first
// (without touching the disk), so that it reads neither as an option nor as a URL. The
// opener is watched for `watch` and its early failure reported as "{opener} found no app
// for this file ({status})"; with a zero watch the call returns once it started.
std::expected<void, std::string> open_with_default_app(const std::filesystem::path& path,
                                                       std::chrono::milliseconds watch,
                                                       const EnvironmentView& env = {});

// Shows the item in a file manager: when this program is the default file manager, in the
// one it replaced (nautilus or dolphin) with the item selected; otherwise the opener shows
// the folder that holds it. Never blocks.
std::expected<void, std::string> reveal_item(const std::filesystem::path& path, const EnvironmentView& env = {});

// "exit status: 3", or "signal: 9 (SIGKILL)" with " (core dumped)" when there was one.
std::string describe_exit_status(const ExitStatus& status);

// Carries out one request for the item at `path`. Blocks (at most about the xdg-open
// watch, plus retries on a busy executable), so callers run it as a background task.
// The error is the text to show the user.
std::expected<void, std::string> run_exec_request(const std::filesystem::path& path, const OpenKind& kind,
                                                  const ExecRequestSeams& seams = {});

}  // namespace quillon_linux
