/*
 * Opens the standard places and runs the name field with which the user names a place, a volume or
 * a pin. start_place_rename puts the field into the window's record, where it stays until
 * cancel_place_rename or apply_place_alias takes it out. A pin's name is kept in the pin list and
 * goes through pins_changed; the other names are aliases in the settings, written by
 * set_place_alias.
 */
#include "app/places/places.h"

#include <algorithm>
#include <utility>

#include "app/places/pins.h"
#include "app/places/places_host.h"
#include "app/places/places_record.h"
#include "app/places/storage/storage.h"
#include "app/places/virtual_view.h"
#include "app/scan/navigation.h"
#include "app/settings/aliases.h"
#include "app/settings/settings_ops.h"
#include "app/settings/start_paths.h"
#include "app/settings/state_file.h"
#include "app/ui/components/text_input.h"
#include "core/path.h"
#include "core/unicode.h"
#include "fs/path_key.h"

namespace quillon::app::places {

namespace stdfs = std::filesystem;

namespace {

// The key under which the settings keep the alias of `path`: its path_key form, as text
// when that is UTF-8, else as a "file://" address of its bytes, for settings.toml holds
// text only and a name that is not UTF-8 would make the whole file unwritable.
std::string alias_key(const stdfs::path& path) {
    return settings::path_to_state_text(stdfs::path(fs::path_key(path.native())));
}

// The pointer leads into the given list and is good only until that list changes. When a path is
// pinned twice the first pin wins, as in apply_place_alias.
const Pin* first_pin_of(const std::vector<Pin>& pins, const stdfs::path& path) {
    const auto found = std::ranges::find_if(pins, [&](const Pin& pin) { return same_path(pin.path, path); });
    return found == pins.end() ? nullptr : &*found;
}

// The name the entry has without a name of the user's own.
std::string default_name_of(PlacesHost& host, const stdfs::path& path, RenameSite site) {
    // A pinned standard folder takes the path's display name, not the place's label; the other
    // rows try the standard places first and the volumes last.
    if (site == RenameSite::Pin) return settings::path_display_name(path);
    if (const std::optional<settings::PlaceKind> place = place_kind_of_path(path, host.tabs().home))
        return place_label(host.catalog(), *place);
    return storage::volume_label_for_path(host.record().storage, path);
}

}  // namespace

// ---- Places.

std::optional<settings::PlaceKind> place_kind_of_key(std::string_view key) {
    // The cast relies on the PlaceKind values running from 0 without gaps up to
    // standard_place_count; a kind beyond that count would not be found.
    for (int i = 0; i < settings::standard_place_count; ++i)
        if (settings::place_key(static_cast<settings::PlaceKind>(i)) == key) return static_cast<settings::PlaceKind>(i);
    return std::nullopt;
}

std::string place_label(const settings::CopyCatalog& catalog, settings::PlaceKind place) {
    return settings::copy_text(catalog, "places", settings::place_key(place));
}

std::optional<settings::PlaceKind> place_kind_of_path(const stdfs::path& path, const stdfs::path& home) {
    return settings::standard_place_kind(path, home);
}

void open_place(PlacesHost& host, settings::PlaceKind place) {
    const settings::PlaceTarget target = settings::standard_folder_path(place, host.tabs().home);
    using Kind = settings::PlaceTarget::Kind;
    using View = VirtualView::Kind;
    auto show = [&](View kind) {
        // Only the kind is set. The other fields keep their defaults, so showing the same place
        // twice gives views that compare equal.
        VirtualView view;
        view.kind = kind;
        host.reload_view(view);
    };
    switch (target.kind) {
        case Kind::Folder:
        case Kind::SidebarView:
            scan::navigate_to(host.tabs(), target.path);
            break;
        case Kind::Recents:
            show(View::recents);
            break;
        case Kind::Shared:
            show(View::shared);
            break;
        case Kind::Network:
            show(View::network);
            break;
        case Kind::Launch:
            host.launch(target.path);
            break;
    }
    host.notify();
}

void set_place_hidden(PlacesHost& host, settings::PlaceKind place, bool show) {
    host.save_settings([&](settings::Settings& settings) {
        settings.hidden_places = settings::with_place_hidden(std::move(settings.hidden_places), place, show);
    });
    host.notify();
}

// ---- The name field.

std::optional<uikit::FocusHandle> place_rename_focus(const PlacesRecord& places, const scan::TabHost& tabs) {
    // All three are needed before the read below: an open field, a live input and a window handle
    // to reach the app through.
    if (!places.sidebar.place_rename || !places.sidebar.place_rename->input.is_valid() || !tabs.self.is_valid())
        return std::nullopt;
    return tabs.self.app().read(places.sidebar.place_rename->input).focus_handle;
}

void start_place_rename(PlacesHost& host, const stdfs::path& path, RenameSite site, uikit::Window& ui) {
    std::string default_name = default_name_of(host, path, site);
    // Two names are kept apart: current fills the field, while default_name is stored with it so
    // that apply_place_alias can tell a typed default from a name of the user's own.
    std::string current = default_name;
    if (site == RenameSite::Pin) {
        if (const Pin* pin = first_pin_of(pin_store().pins(), path); pin && pin->label) current = *pin->label;
    } else if (std::optional<std::string> alias = settings::alias_of(host.settings().aliases, path)) {
        current = std::move(*alias);
    }
    auto input = ui::components::new_text_input_with_text(host.app(), current);
    // This replaces a field that is already open and drops its text without applying it.
    host.record().sidebar.place_rename = PlaceRename{path, std::move(default_name), std::nullopt, input, site};
    ui::components::focus_search_input(ui, input);
    host.notify();
}

void cancel_place_rename(PlacesHost& host, uikit::Window& ui) {
    // Clears and tests in one step; with no field open the focus stays where it is.
    if (!std::exchange(host.record().sidebar.place_rename, std::nullopt)) return;
    host.focus_file_list(ui);
    host.notify();
}

void apply_place_alias(PlacesHost& host, uikit::Window& ui) {
    // Taken out of the record before the focus moves, so that a second call during that move would
    // find no field and return.
    std::optional<PlaceRename> rename = std::exchange(host.record().sidebar.place_rename, std::nullopt);
    if (!rename) return;
    // An input that is no longer valid reads as empty text, which below means no name of the
    // user's own.
    const std::string typed = rename->input.is_valid() ? host.app().read(rename->input).text : std::string();
    const std::string_view trimmed = unicode::trim_white_space(typed);
    // A refused name goes back into the record with its error. This returns before the focus
    // moves, so the user can correct the text in place.
    if (trimmed.find('/') != std::string_view::npos || trimmed.find('\0') != std::string_view::npos) {
        std::string error = settings::copy_text(host.catalog(), "dialogs", "alias_error_invalid");
        host.echo(error);
        rename->error = std::move(error);
        host.record().sidebar.place_rename = std::move(rename);
        host.notify();
        return;
    }
    host.focus_file_list(ui);
    std::optional<std::string> name;
    // Typing " Music " over the default "Music" gives no name, just as empty text does, so the row
    // goes on following its default instead of being fixed to that text.
    if (!trimmed.empty() && trimmed != rename->default_name) name = std::string(trimmed);

    if (rename->site == RenameSite::Pin) {
        std::vector<Pin> next = pin_store().pins();
        Pin* pin = nullptr;
        for (Pin& candidate : next)
            if (same_path(candidate.path, rename->path)) {
                pin = &candidate;
                break;
            }
        const std::optional<std::string> before = pin ? pin->label : std::nullopt;
        // An unchanged name closes the field without a save, an echo or an undo step.
        if (name == before) {
            host.notify();
            return;
        }
        if (pin) pin->label = std::move(name);
        pins_changed(host, std::move(next), settings::copy_text(host.catalog(), "echo", "alias_changed"));
        return;
    }

    // Read before set_place_alias erases it, since the undo step needs the old alias.
    std::optional<std::string> before = settings::alias_of(host.settings().aliases, rename->path);
    if (name == before) {
        host.notify();
        return;
    }
    // Passed as a copy: the echo still tests name, and the undo step takes it last.
    set_place_alias(host, rename->path, name);
    host.echo(settings::copy_text(host.catalog(), "echo", name ? "alias_changed" : "alias_reset"));
    host.record_alias_step(rename->path, std::move(before), std::move(name));
    host.notify();
}

// Records no undo step and shows no echo; callers add what they need.
void set_place_alias(PlacesHost& host, const stdfs::path& path, std::optional<std::string> alias) {
    host.save_settings([&](settings::Settings& settings) {
        // Every entry that names the path is erased before the new one is written, so one path
        // cannot end up with two aliases under differently written keys. The other order would
        // erase the new entry as well. Without an alias the erasing alone is the reset.
        std::erase_if(settings.aliases,
                      [&](const auto& entry) { return settings::alias_key_names(entry.first, path); });
        if (alias) settings.aliases[alias_key(path)] = *alias;
    });
    host.redraw();
}

void reset_place_alias(PlacesHost& host, const stdfs::path& path) {
    set_place_alias(host, path, std::nullopt);
    host.echo(settings::copy_text(host.catalog(), "echo", "alias_reset"));
    host.notify();
}

}  // namespace quillon::app::places
