#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/scan/fwd.h"
#include "fs/toml.h"

// The sidebar's pins: folders and items the user keeps at hand, kept in state.toml's
// `pins`, with the background check of which of them are gone and which are folders.
namespace quillon::app::places {

class PlacesHost;

// A pinned path with the name the user gave it, if any.
struct Pin {
    std::filesystem::path path;
    std::optional<std::string> label;

    bool operator==(const Pin&) const = default;
};

// A window keeps at most this many pins.
inline constexpr std::size_t kMaxPins = 30;

// ---- state.toml

// The pins of the value of `pins` (none: the key is missing): each table with a string
// `path` in order, its `label` when that is a string, at most `limit`. Other elements,
// and paths written as "file://" URIs that do not decode, are skipped and do not count.
std::vector<Pin> load_pins(const fs::TomlValue* value, std::size_t limit = kMaxPins);

// The value of `pins` for the list: one table per pin with `path` (its text, or a
// "file://" URI of its bytes when they are not UTF-8) and `label` when it has one.
fs::TomlValue pins_value(const std::vector<Pin>& pins);

// ---- The existence check.

// Which pinned paths were gone and which were folders when last looked at.
struct PinCheck {
    std::vector<std::filesystem::path> gone;
    std::vector<std::filesystem::path> folders;

    bool operator==(const PinCheck&) const = default;
};

// Looks at each path: gone when its own metadata cannot be read (a dangling link is
// present), a folder when it is one after following links. Runs off the main thread.
PinCheck check_pin_paths(const std::vector<std::filesystem::path>& paths);

// Whether the set holds the path, compared by components.
bool holds_path(const std::vector<std::filesystem::path>& set, const std::filesystem::path& path);

// ---- The process's one list.

// Every main window of the process shows and edits this one list, so that a pin added in
// one window is never dropped by a save of another's stale copy. Filled by the first
// window that opens on a state file; main thread only.
class PinStore {
public:
    // Takes a window's read of state.toml unless the store already holds the list of the
    // same state file (a later window reads the same key, but the store may be newer).
    void adopt(const std::optional<std::filesystem::path>& state_path, std::vector<Pin> loaded);

    const std::vector<Pin>& pins() const { return pins_; }
    // The last finished check's sets; both empty until one finished.
    const std::vector<std::filesystem::path>& gone_pins() const { return check_.gone; }
    const std::vector<std::filesystem::path>& pinned_folders() const { return check_.folders; }
    const std::optional<std::filesystem::path>& state_path() const { return state_path_; }

    // Replaces the list without saving it.
    void set(std::vector<Pin> pins) { pins_ = std::move(pins); }
    // Writes the list to state.toml; nothing without a state file. A failed write is
    // logged and the list stays as it is.
    void save() const;
    // Takes a check's result; answers whether either set differs from the ones held (a
    // set equal to the held one, in any order, is kept).
    bool take_check(PinCheck check);

private:
    bool filled_ = false;
    std::optional<std::filesystem::path> state_path_;
    std::vector<Pin> pins_;
    PinCheck check_;
};

PinStore& pin_store();

// ---- The window's operations on the pins.

// The one way a user action replaces the list: stores and saves it, shows `echo`, records
// the undo step with the old and the new list and starts the check.
void pins_changed(PlacesHost& host, std::vector<Pin> next, std::string echo);
// Writes the list as it is now.
void save_pins();
// Undo and redo of a pins step: the list put back whole, saved, checked again and every
// main window redrawn; no new step and no result line.
void restore_pins(PlacesHost& host, std::vector<Pin> pins);
// Starts the existence check of the current pins; its result reaches `pins_checked`.
// Nothing while the window has no handle.
void check_pins(PlacesHost& host);
// A check's result: the sets are replaced when they changed (every main window is then
// redrawn); the dock menu is rebuilt either way.
void pins_checked(PlacesHost& host, PinCheck check);

// Appends the paths not pinned yet, up to 30 pins.
void pin_items(PlacesHost& host, const std::vector<std::filesystem::path>& paths);
// Removes every pin of the path.
void unpin_path(PlacesHost& host, const std::filesystem::path& path);
// The selected paths of the active tab, or its folder: pinned when any is not, else
// unpinned.
void toggle_pin_selection(PlacesHost& host);
// Removes the pins of the selected paths of the active tab, or of its folder.
void unpin_selection(PlacesHost& host);
// Enters a pinned folder or opens a pinned file; a path that cannot be examined shows
// the pin_gone error.
void open_pin(PlacesHost& host, const std::filesystem::path& path);
// Opens pin `number` (counting from 1); nothing for 0 or a number beyond the list.
void open_pin_number(PlacesHost& host, std::uint8_t number);
// A pin row dropped on the Pinned section: the pin moves to the slot the drag marked.
void drop_pin(PlacesHost& host, const scan::PinDrag& drag);

}  // namespace quillon::app::places
