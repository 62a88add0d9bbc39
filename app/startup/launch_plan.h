#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/session.h"
#include "app/settings/settings_types.h"

// Launch targets (paths and "file:" URIs from the command line, the bus or the desktop)
// turned into what the program opens: folders that get a main window each, items shown
// selected in their folder, and the folder the first window shows.
namespace quillon::app::startup {

// The command line's text arguments sorted into plain targets and items to reveal.
struct LaunchArgs {
    std::vector<std::string> targets;
    std::vector<std::string> reveal;

    bool operator==(const LaunchArgs&) const = default;
};

// "--select x", "--select=x" and "/select,x" (any letter case) name items to reveal;
// other arguments beginning with "-" are flags read elsewhere.
LaunchArgs parse_launch_args(std::span<const std::string> args);

// The local path a target names: a plain path as it is, or the decoded path of a "file:"
// URI without a host (or with "localhost"). The decoded bytes need not be UTF-8: a name
// that is not text still names its file.
std::optional<std::filesystem::path> target_to_path(std::string_view target);

// Targets to open as folders (folders, and whatever names nothing) and existing items
// that are not folders.
struct SplitTargets {
    std::vector<std::string> open;
    std::vector<std::string> items;

    bool operator==(const SplitTargets&) const = default;
};
SplitTargets split_launch_targets(std::span<const std::string> targets);

// The distinct existing folders the targets name; an item stands for its folder.
std::vector<std::filesystem::path> target_folders(std::span<const std::string> targets);

// One folder and the names to select in it. Names are the entries' own bytes.
struct RevealGroup {
    std::filesystem::path folder;
    std::vector<std::string> names;

    bool operator==(const RevealGroup&) const = default;
};
std::vector<RevealGroup> group_by_folder(std::span<const std::string> targets);

// What the start hands to the start routine: one window per folder, then the items to
// reveal (those given with a select form first, then plain targets naming files).
struct LaunchPlan {
    std::vector<std::filesystem::path> folders;
    std::vector<std::string> reveal;

    bool operator==(const LaunchPlan&) const = default;
};
LaunchPlan make_launch_plan(std::span<const std::string> args);

// The folder the first window shows and the session read back for it.
struct StartFolder {
    std::filesystem::path folder;
    std::optional<settings::Session> session;
};

// `QUILLON_START_DIR`, else the plan's first folder or first revealed item's folder,
// else the remembered session's folder (when reopening is on), else the home folder. The
// session file is read whatever decides (check_session_file when it is not restored).
StartFolder choose_start_folder(const LaunchPlan& plan, const std::optional<std::filesystem::path>& start_dir,
                                const std::optional<std::filesystem::path>& settings_file,
                                const settings::Settings& settings, const std::filesystem::path& home);

}  // namespace quillon::app::startup
