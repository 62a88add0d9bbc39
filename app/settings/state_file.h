#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/set_aside.h"
#include "core/sys/system_error.h"
#include "fs/toml.h"

// state.toml: small remembered state that is not a setting (pins, workspaces, the copy
// list, the tour, the one-time tips). Each feature owns one top-level key and replaces
// only that key; every other key, known or not, survives a write.
namespace quillon::app::settings {

// The file named `file_name` beside the settings file: nothing when the settings path
// is empty, a root or has no parent folder.
std::optional<std::filesystem::path> own_file_beside_settings(const std::optional<std::filesystem::path>& settings,
                                                              std::string_view file_name);

// state.toml beside the settings file.
std::optional<std::filesystem::path> state_path_for(const std::optional<std::filesystem::path>& settings);

// The whole file as a TOML table; nothing when it is missing, unreadable, not UTF-8 or
// not TOML. Never logs and never touches the file.
std::optional<fs::TomlTable> read_toml_file(const std::filesystem::path& path);

// A copy of one top-level key's value. Served from the calling thread's state cache when
// it holds the same path (a cached "no document" answers nothing without reading);
// otherwise read from disk for this one call.
std::optional<fs::TomlValue> state_value(const std::filesystem::path& state_path, std::string_view key);

// Replaces (or adds) one top-level key under the process-wide state lock and writes the
// file atomically. A file that is not UTF-8 TOML is set aside first and the new file
// holds only this key; a file that cannot be read fails the write untouched.
std::expected<void, SystemError> write_state_key(const std::filesystem::path& state_path, std::string_view key,
                                                 fs::TomlValue value,
                                                 const SetAsideFile& set_aside = default_set_aside());

// Sets aside a state file that is not UTF-8 TOML; answers where its bytes were kept, or
// nothing when there was nothing to keep or keeping failed.
std::optional<std::filesystem::path> read_state_file(const std::filesystem::path& state_path,
                                                     const SetAsideFile& set_aside = default_set_aside());

// After a read of state.toml gave no document: a file that is there but is not UTF-8
// TOML is set aside, replaced by an empty document, logged and noted for the next main
// window to tell (kept_aside.h); answers that empty document then. Nothing when the file
// is missing, cannot be read (its writers fail on it and leave it) or could not be kept.
std::optional<fs::TomlTable> recover_state_file(const std::filesystem::path& state_path,
                                                const SetAsideFile& set_aside = default_set_aside());

// A main window's read of state.toml: read_toml_file, and recover_state_file when that
// gave nothing.
std::optional<fs::TomlTable> read_state_document(const std::filesystem::path& state_path);

// Holds the document (nothing: the "no document" mark) for `state_path` in the calling
// thread's cache, while a window reads its keys; dropped by clear_state_cache.
void fill_state_cache(const std::filesystem::path& state_path, std::optional<fs::TomlTable> document);
void clear_state_cache();

// The string elements of an array, in order; other elements and a non-array are skipped.
std::vector<std::string> string_elements(const fs::TomlValue* value);

// A path as the state files keep it: its text when it is valid UTF-8, else a "file://"
// URI of its raw bytes, so that a name in another encoding survives a restart.
std::string path_to_state_text(const std::filesystem::path& path);
// The path a state file's text names: a "file://" URI decoded to its absolute path
// (nothing when it is not a valid file URI), any other text as it stands.
std::optional<std::filesystem::path> path_from_state_text(std::string_view text);

// Whether the path names a picture the program makes thumbnails of, by its extension.
bool file_extension(const std::filesystem::path& path);

// The one lock of read-modify-write cycles on state.toml.
class StateLock {
public:
    StateLock();
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
};

// The table a one-key writer starts from, read under the state lock: the file's table,
// an empty one when the file is missing or was set aside, or the error to return.
std::expected<fs::TomlTable, SystemError> load_state_for_write(const std::filesystem::path& state_path,
                                                               const SetAsideFile& set_aside);

// Serialises `table` and writes it atomically to `state_path`.
std::expected<void, SystemError> store_state(const std::filesystem::path& state_path, const fs::TomlTable& table);

}  // namespace quillon::app::settings
