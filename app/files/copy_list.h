#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fs/toml.h"

// The copy list: items gathered from any folders and brought over later, all at once, into
// the open folder. It lives in the main window, is kept in state.toml's `copy_list`, and a
// background check tells which entries still exist.
namespace quillon::app::files {

class FilesHost;

// What the latest check found at an entry (a symbolic link is a file, never followed).
enum class CopyListEntryState : std::uint8_t { file = 0, folder = 1, gone = 2 };

// The results of a check by path_key, so that "/a/b" and "/a/b/" are one entry.
using CopyListStates = std::map<std::string, CopyListEntryState>;

// The list of state.toml's `copy_list`: every string element in order (a "file://" text is
// decoded to its raw bytes); anything else gives an empty list.
std::vector<std::filesystem::path> read_copy_list(const fs::TomlValue* value);
// The value `copy_list` is written as: one string per entry, a path that is not UTF-8 as a
// "file://" URI of its bytes.
fs::TomlValue copy_list_value(const std::vector<std::filesystem::path>& paths);

// What is at each path, read without following a final symbolic link; blocking.
CopyListStates copy_list_check_worker(const std::vector<std::filesystem::path>& paths);
// The state the latest check found for `path`; none when it was not checked.
const CopyListEntryState* entry_state(FilesHost& host, const std::filesystem::path& path);

// Writes the list to state.toml; a failure is logged only.
void save_copy_list(FilesHost& host);
// Starts the background check of the current entries; with `prune` the entries found gone
// are then taken off the list. Nothing for a window not yet shown.
void check_copy_list(FilesHost& host, bool prune = false);
// A finished check: prunes when asked, then keeps the new states; whether the window must
// be redrawn.
bool copy_list_checked(FilesHost& host, CopyListStates states, bool prune);

// Appends the paths not on the list yet and tells how many were added.
void add_to_copy_list(FilesHost& host, const std::vector<std::filesystem::path>& paths);
// Copies (or moves) the entries not known to be gone into the open folder, as one transfer.
void paste_copy_list(FilesHost& host, bool move);
// The command: shows the tray when the list has entries, hides it when shown.
void toggle_copy_list(FilesHost& host);
// The footer pill: flips the tray.
void toggle_copy_list_tray(FilesHost& host);
// Takes every entry equal to `path` off the list.
void remove_from_copy_list(FilesHost& host, const std::filesystem::path& path);
// Empties the list.
void clear_copy_list(FilesHost& host);

}  // namespace quillon::app::files
