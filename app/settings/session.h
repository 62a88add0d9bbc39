#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/settings/state_file.h"
#include "fs/toml.h"

// session.toml: the panes and tabs open when the main window last went away, read once
// at start to reopen them.
namespace quillon::app::settings {

// One pane of a remembered session: its tabs' folders and the active tab.
struct SessionPane {
    std::vector<std::filesystem::path> tabs;
    std::size_t active = 0;

    bool operator==(const SessionPane&) const = default;
};

// A remembered window layout: one or two panes, the focused one and the divider's place.
struct Session {
    std::vector<SessionPane> panes;
    std::size_t focused = 0;
    float share = 0.5f;

    bool operator==(const Session&) const = default;
};

// session.toml beside the settings file, by the rule of state.toml.
std::optional<std::filesystem::path> session_path_for(const std::optional<std::filesystem::path>& settings);

// The session in `path`; nothing when the file is missing, unreadable, not UTF-8 TOML,
// has no `panes` array or no pane keeps an existing folder. As the settings file is, a
// file that cannot be read is marked so that no save replaces it, and one that is not
// UTF-8 TOML is kept aside (".bad"), then emptied, logged and noted for the next main
// window to tell (kept_aside.h); when no copy can be kept it is marked instead.
std::optional<Session> restore_session(const std::filesystem::path& path,
                                       const SetAsideFile& set_aside = default_set_aside());

// The same reading of the file when its session is not reopened (the setting is off, or
// the start names a folder), so that a damaged file is kept aside and told, and one that
// cannot be read is marked, before a save at close would replace it.
void check_session_file(const std::filesystem::path& path, const SetAsideFile& set_aside = default_set_aside());

// One element of `panes` as a pane: only the tabs naming existing folders are kept.
std::optional<SessionPane> restore_panes(const fs::TomlValue& element);

// The folder to open first: the first tab of the first pane when all tabs are reopened,
// else the focused pane's active tab.
std::optional<std::filesystem::path> session_tab_path(const Session& session, bool reopen_all_tabs);

// The TOML document of a session. A folder whose name is not UTF-8 is written as a
// "file://" URI of its raw bytes, so it comes back unchanged.
fs::TomlTable session_document(const Session& session);

// The text of the refusal to write over a session file restore_session marked.
inline constexpr std::string_view session_left_as_is =
    "the session file could not be read at start, so it is left as it is";

// Writes `session` to `path` atomically, unless restore_session marked the file; a
// failure or refusal is logged under quillon::session.
void write_session(const std::filesystem::path& path, const Session& session);

}  // namespace quillon::app::settings
