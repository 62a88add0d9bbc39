/*
 * Edits the pin list that the whole process shares and keeps the state file, the undo steps and
 * the windows in step with it. An edit works on a copy of the list and hands it to pins_changed,
 * which stores, saves, records and then starts a check of the paths; restore_pins does the same
 * for undo without recording. The check runs in a background task and reports through a
 * PinsChecked event. Paths are matched by same_path throughout.
 */
#include "app/places/pins.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <utility>

#include "app/places/places_events.h"
#include "app/places/places_host.h"
#include "app/places/places_record.h"
#include "app/scan/drags.h"
#include "app/scan/navigation.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/settings/state_file.h"
#include "core/log.h"
#include "core/path.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kKey = "pins";
constexpr std::string_view kLog = "quillon::pins";

const fs::TomlValue* member(const fs::TomlTable& table, std::string_view key) {
    const auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
}

// The size test comes first because the inclusion test runs one way only: {a} lies wholly within
// {a, b}, yet the two differ.
bool same_set(const std::vector<stdfs::path>& a, const std::vector<stdfs::path>& b) {
    return a.size() == b.size() && std::ranges::all_of(a, [&](const stdfs::path& path) { return holds_path(b, path); });
}

bool is_pinned(const std::vector<Pin>& pins, const stdfs::path& path) {
    return std::ranges::any_of(pins, [&](const Pin& pin) { return same_path(pin.path, path); });
}

// Both parameters are taken by value: the task is detached and outlives the check_pins call that
// started it, so a reference would dangle once the task suspends.
uikit::Task<void> pin_check_task(PlacesLink link, std::vector<stdfs::path> paths) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = link.app().background().spawn([paths = std::move(paths)] { return check_pin_paths(paths); });
    PinCheck check = co_await job;
    // The record is reached again through the link after the wait, so the task holds no PlacesHost
    // reference while the job runs.
    link.update([&](PlacesRecord&, uikit::Ctx<PlacesRecord>& cx) {
        cx.emit(PlacesEvent{places_event::PinsChecked{std::move(check)}});
    });
}

}  // namespace

// ---- state.toml

std::vector<Pin> load_pins(const fs::TomlValue* value, std::size_t limit) {
    std::vector<Pin> pins;
    const fs::TomlArray* array = value ? value->get_if<fs::TomlArray>() : nullptr;
    if (!array) return pins;
    for (const fs::TomlValue& element : *array) {
        // The limit counts pins taken, not elements read: with a limit of 2, [bad, a, b, c] gives
        // a and b, and c is not decoded.
        if (pins.size() >= limit) break;
        const fs::TomlTable* table = element.get_if<fs::TomlTable>();
        if (!table) continue;
        const fs::TomlValue* path_value = member(*table, "path");
        const std::string* text = path_value ? path_value->get_if<std::string>() : nullptr;
        if (!text) continue;
        std::optional<stdfs::path> path = settings::path_from_state_text(*text);
        if (!path) continue;
        Pin pin{std::move(*path), std::nullopt};
        // A label of another type leaves the pin without a name but does not drop the pin.
        if (const fs::TomlValue* label = member(*table, "label"))
            if (const std::string* label_text = label->get_if<std::string>()) pin.label = *label_text;
        pins.push_back(std::move(pin));
    }
    return pins;
}

fs::TomlValue pins_value(const std::vector<Pin>& pins) {
    fs::TomlArray array;
    array.reserve(pins.size());
    for (const Pin& pin : pins) {
        fs::TomlTable entry{{"path", settings::path_to_state_text(pin.path)}};
        // The key is left out for a pin without a label, so load_pins reads it back as no label;
        // an empty string would come back as a label that is set.
        if (pin.label) entry.emplace("label", *pin.label);
        array.emplace_back(std::move(entry));
    }
    return array;
}

// ---- The existence check.

PinCheck check_pin_paths(const std::vector<stdfs::path>& paths) {
    PinCheck check;
    for (const stdfs::path& path : paths) {
        struct stat own {};
        // Every lstat failure counts as gone, not only a missing file: a path below a directory
        // that may not be searched lands here too.
        if (::lstat(path.c_str(), &own) != 0) {
            check.gone.push_back(path);
            continue;
        }
        struct stat target {};
        // A path that ends in neither list exists but is no folder, or is a link whose target
        // cannot be examined.
        if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) check.folders.push_back(path);
    }
    return check;
}

bool holds_path(const std::vector<stdfs::path>& set, const stdfs::path& path) {
    return std::ranges::any_of(set, [&](const stdfs::path& member) { return same_path(member, path); });
}

// ---- The store.

void PinStore::adopt(const std::optional<stdfs::path>& state_path, std::vector<Pin> loaded) {
    // Two absent state files count as the same one. The has_value comparison has to come first:
    // past it, a present state_path means that state_path_ may be dereferenced as well.
    const bool same_file =
        state_path_.has_value() == state_path.has_value() && (!state_path || same_path(*state_path_, *state_path));
    // Without filled_, a first window that has no state file would match the empty store, and its
    // loaded pins would be thrown away.
    if (filled_ && same_file) return;
    filled_ = true;
    state_path_ = state_path;
    pins_ = std::move(loaded);
    // The held sets describe the paths of the previous list, so they are emptied until a new check
    // finishes.
    check_ = {};
}

void PinStore::save() const {
    if (!state_path_) return;
    const auto written = settings::write_state_key(*state_path_, kKey, pins_value(pins_));
    if (!written) QLOG_WARN(kLog, "pins save {}: {}", shown(*state_path_), written.error().text);
}

bool PinStore::take_check(PinCheck check) {
    if (same_set(check.gone, check_.gone) && same_set(check.folders, check_.folders)) return false;
    check_ = std::move(check);
    return true;
}

PinStore& pin_store() {
    // Built on the first call and kept until the process ends. Nothing locks it, which is why the
    // background job works on copied paths and leaves the store alone.
    static PinStore store;
    return store;
}

// ---- The window's operations.

void pins_changed(PlacesHost& host, std::vector<Pin> next, std::string echo) {
    PinStore& store = pin_store();
    // Copied before set runs, because pins() refers to the very list that set replaces.
    std::vector<Pin> before = store.pins();
    // The store gets a copy, since the undo step below still needs the new list.
    store.set(next);
    store.save();
    host.echo(std::move(echo));
    host.record_pins_step(std::move(before), std::move(next));
    check_pins(host);
    host.redraw_main_windows();
}

void save_pins() {
    pin_store().save();
}

void restore_pins(PlacesHost& host, std::vector<Pin> pins) {
    pin_store().set(std::move(pins));
    save_pins();
    check_pins(host);
    host.redraw_main_windows();
}

void check_pins(PlacesHost& host) {
    if (!host.tabs().self.is_valid()) return;
    std::vector<stdfs::path> paths;
    for (const Pin& pin : pin_store().pins()) paths.push_back(pin.path);
    uikit::App& app = host.app();
    pin_check_task(host.link(), std::move(paths)).start_on(app.foreground()).detach();
}

void pins_checked(PlacesHost& host, PinCheck check) {
    if (pin_store().take_check(std::move(check))) host.redraw_main_windows();
    host.rebuild_dock_menu();
}

void pin_items(PlacesHost& host, const std::vector<stdfs::path>& paths) {
    const std::vector<Pin>& pins = pin_store().pins();
    std::vector<Pin> next = pins;
    bool added = false;
    for (const stdfs::path& path : paths) {
        if (next.size() >= kMaxPins) break;
        // Tested against the growing copy, so a path given twice in one call is pinned once.
        if (is_pinned(next, path)) continue;
        next.push_back(Pin{path, std::nullopt});
        added = true;
    }
    if (added) {
        // The echo text has places for the keys of the first and the ninth pin, filled from the
        // bindings in force so that it shows the user's own keys.
        const std::array<settings::KeyPlaceholder, 2> keys{
            settings::KeyPlaceholder{"first",
                                     settings::first_key(settings::keys_for_action(host.bindings(), "open_pin_1"))},
            settings::KeyPlaceholder{"last",
                                     settings::first_key(settings::keys_for_action(host.bindings(), "open_pin_9"))},
        };
        pins_changed(host, std::move(next),
                     settings::fill_key_placeholders(settings::copy_str(host.catalog(), "echo", "pinned"), keys));
        return;
    }
    // Reached only when nothing was added. Below the limit that means there was no path left to
    // pin, and nothing is shown.
    if (pins.size() >= kMaxPins) {
        host.echo(settings::copy_text(host.catalog(), "echo", "pins_full"));
        host.notify();
    }
}

void unpin_path(PlacesHost& host, const stdfs::path& path) {
    std::vector<Pin> next = pin_store().pins();
    // Leaving here when nothing was removed avoids a needless save, echo and undo step.
    if (std::erase_if(next, [&](const Pin& pin) { return same_path(pin.path, path); }) == 0) return;
    pins_changed(host, std::move(next), settings::copy_text(host.catalog(), "echo", "unpinned"));
}

namespace {

// The selected paths of the active tab, or its folder when nothing is selected.
std::vector<stdfs::path> selection_or_folder(PlacesHost& host) {
    std::vector<stdfs::path> paths = host.selected_paths();
    if (paths.empty()) paths.push_back(host.tab().folder);
    return paths;
}

}  // namespace

void toggle_pin_selection(PlacesHost& host) {
    const std::vector<stdfs::path> paths = selection_or_folder(host);
    const std::vector<Pin>& pins = pin_store().pins();
    // With a pinned and b not, the first call pins b and a second call unpins both.
    if (std::ranges::any_of(paths, [&](const stdfs::path& path) { return !is_pinned(pins, path); })) {
        pin_items(host, paths);
        return;
    }
    std::vector<Pin> next = pins;
    // No count is tested here, unlike in unpin_selection: paths is never empty and each of its
    // paths is pinned at this point, so at least one pin goes.
    std::erase_if(next, [&](const Pin& pin) { return holds_path(paths, pin.path); });
    pins_changed(host, std::move(next), settings::copy_text(host.catalog(), "echo", "unpinned"));
}

void unpin_selection(PlacesHost& host) {
    const std::vector<stdfs::path> paths = selection_or_folder(host);
    std::vector<Pin> next = pin_store().pins();
    if (std::erase_if(next, [&](const Pin& pin) { return holds_path(paths, pin.path); }) == 0) return;
    pins_changed(host, std::move(next), settings::copy_text(host.catalog(), "echo", "unpinned"));
}

void open_pin(PlacesHost& host, const stdfs::path& path) {
    struct stat target {};
    // Looked up afresh, since the last check may be out of date. As stat follows links, a dangling
    // link gives the error here although check_pin_paths counts it as present.
    if (::stat(path.c_str(), &target) != 0) {
        host.echo(settings::copy_text(host.catalog(), "errors", "pin_gone"));
        host.notify();
        return;
    }
    if (S_ISDIR(target.st_mode))
        scan::navigate_to(host.tabs(), path);
    else
        host.open_file(path);
    host.notify();
}

void open_pin_number(PlacesHost& host, std::uint8_t number) {
    const std::vector<Pin>& pins = pin_store().pins();
    if (number == 0 || number > pins.size()) return;
    // A copy, because pins refers to the shared list and opening must not depend on that list
    // staying unchanged.
    const stdfs::path path = pins[number - 1].path;
    open_pin(host, path);
}

void drop_pin(PlacesHost& host, const scan::PinDrag& drag) {
    const std::optional<scan::PinDropMark> mark = host.take_pin_drop_mark();
    host.notify();
    if (!mark || drag.index != mark->dragged) return;
    std::vector<Pin> next = pin_store().pins();
    const std::uint64_t from = mark->dragged;
    const std::uint64_t slot = mark->insertion;
    // Slots are the gaps around the rows, so four pins have rows 0 to 3 but slots 0 to 4; a slot
    // equal to the size means the end. The list may also have shrunk since the mark was set.
    if (from >= next.size() || slot > next.size()) return;
    // Taking the row out shifts the later slots down by one. In [a, b, c, d], moving a to slot 3
    // gives destination 2 and [b, c, a, d]; moving d to slot 1 keeps 1 and gives [a, d, b, c]. The
    // two slots beside a row leave it where it is.
    const std::uint64_t destination = from < slot ? slot - 1 : slot;
    if (destination == from) return;
    Pin moved = std::move(next[from]);
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(from));
    next.insert(next.begin() + static_cast<std::ptrdiff_t>(destination), std::move(moved));
    pins_changed(host, std::move(next), settings::copy_text(host.catalog(), "echo", "pins_moved"));
}

}  // namespace quillon::app::places
