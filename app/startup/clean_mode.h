#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The clean mode: the program runs again with its settings, state and logs in a fresh
// private folder, and this process waits for it and passes its exit code on.
namespace quillon::app::startup {

// The user name as the folder name uses it: `USER`, else `USERNAME` (when `USER` is
// unset or not text), keeping only ASCII letters, digits, ".", "_" and "-".
std::string clean_user_name(const std::optional<std::string>& user, const std::optional<std::string>& username);

// "quillon-clean", or "quillon-clean-" and the user name when there is one.
std::string clean_folder_name(std::string_view user_name);

// Why the folder could not be made ready.
struct CleanFolderError {
    std::filesystem::path folder;
    std::string reason;
};

// Makes the clean folder: in `runtime_dir` when that is an absolute folder of this user
// that only this user may enter, emptied and re-created there (a link or anything not
// this user's own folder at the name is refused, never followed); otherwise a new
// folder with a random suffix in `tmp_dir` ("/tmp" when unset or empty), marked as a
// clean run's, after the marked private folders of this name that earlier runs of this
// user left there were removed. The folder is this user's, mode 0700, and holds an empty
// "logs" folder.
std::expected<std::filesystem::path, CleanFolderError> prepare_clean_folder(
    std::string_view name, const std::optional<std::string>& runtime_dir, const std::optional<std::string>& tmp_dir);

// Runs the clean mode with the arguments after the clean flag; answers the exit code.
int run_clean_mode(std::span<const std::string> child_args);

}  // namespace quillon::app::startup
