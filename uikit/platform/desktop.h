#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uikit/exec/task.h"

// Asking the user for files or folders: the chooser speaks to the desktop's file-chooser
// portal over the session bus, with zenity and kdialog (started through the system
// layer's launcher, never a shell) as its stand-ins. The desktop platform answers
// `Platform::prompt_for_paths` with it; opening web addresses and items is the system
// layer's launcher (linux/exec_requests.h). Restarting the program (into an updated copy)
// lives here too.
namespace quillon::uikit {

// What the path chooser asks for. With both `files` and `dirs` the choosers offer files:
// none of them can offer both at once.
struct PathPromptOptions {
    bool files = true;
    bool dirs = false;
    bool multiple = false;
    // The chooser's title and the label of its accept button.
    std::optional<std::string> prompt = std::nullopt;
};

// The chosen paths (as their bytes), nothing when the user cancelled, or an error: a
// short lower-case phrase.
using PathPromptAnswer = std::expected<std::optional<std::vector<std::filesystem::path>>, std::string>;

// Asks the user and waits for the answer, without a time limit: the FileChooser portal,
// else zenity, else kdialog. Blocks, so it runs off the main thread.
PathPromptAnswer choose_paths(const PathPromptOptions& options);

// Opens the chooser at once (choose_paths on a thread of its own); the task answers
// where it is awaited. Dropping the task leaves the chooser to the user and drops its
// answer.
Task<PathPromptAnswer> prompt_for_paths(PathPromptOptions options);

// Starts the program `target` (an absolute path, run with no arguments and this process's
// environment, an AppImage's variables undone) once this process has ended, so that the
// new copy finds the single-instance name and its files free. A child process waits on a
// process descriptor of this one and then runs the target; no shell is involved. The
// caller quits after a success. Errors are short lower-case phrases; nothing was started.
std::expected<void, std::string> restart(const std::filesystem::path& target);

}  // namespace quillon::uikit
