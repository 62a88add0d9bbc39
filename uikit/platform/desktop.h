#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uikit/exec/task.h"

// The layer's doors to the desktop: opening a web address or an item with the desktop's
// default application, showing an item in its folder, and asking the user for files or
// folders. Programs start through the system layer's launcher (an argument vector, never
// a shell), and the chooser speaks to the desktop's file-chooser portal over the session
// bus, with zenity and kdialog as its stand-ins.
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

// Opens `url` in the default browser through xdg-open, else "gio open". Only absolute
// URLs ("scheme:...") are handed on, so the text can never read as an option. The
// program is started and reaped in the background; its exit is not awaited.
std::expected<void, std::string> open_url(std::string_view url);

// Opens the item with the desktop's default application, as open_url does; the path is
// passed as its bytes, made absolute first.
std::expected<void, std::string> open_with_system(const std::filesystem::path& path);

// Shows the item in the desktop's file manager by opening the folder that holds it.
std::expected<void, std::string> reveal_path(const std::filesystem::path& path);

// Asks the user and waits for the answer, without a time limit: the FileChooser portal,
// else zenity, else kdialog. Blocks, so it runs off the main thread.
PathPromptAnswer choose_paths(const PathPromptOptions& options);

// Opens the chooser at once (choose_paths on a thread of its own); the task answers
// where it is awaited. Dropping the task leaves the chooser to the user and drops its
// answer.
Task<PathPromptAnswer> prompt_for_paths(PathPromptOptions options);

}  // namespace quillon::uikit
