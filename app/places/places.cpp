#include "app/places/places.h"

#include <algorithm>
#include <utility>

#include "app/places/pins.h"
#include "app/places/places_record.h"
#include "app/places/storage/storage.h"
#include "app/places/virtual_view.h"
#include "app/scan/navigation.h"
#include "app/settings/aliases.h"
#include "app/settings/settings_ops.h"
#include "app/settings/state_file.h"
#include "app/startup/start_paths.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "core/path.h"
#include "core/unicode.h"
#include "fs/path_key.h"

namespace quillon::app::places {

namespace stdfs = std::filesystem;
using window::QuillonWindow;

namespace {

// The key under which the settings keep the alias of `path`: its path_key form, as text
// when that is UTF-8, else as a "file://" address of its bytes, for settings.toml holds
// text only and a name that is not UTF-8 would make the whole file unwritable.
std::string alias_key(const stdfs::path& path) {
    return settings::path_to_state_text(stdfs::path(fs::path_key(path.native())));
}

const Pin* first_pin_of(const std::vector<Pin>& pins, const stdfs::path& path) {
    const auto found = std::ranges::find_if(pins, [&](const Pin& pin) { return same_path(pin.path, path); });
    return found == pins.end() ? nullptr : &*found;
}

// The name the entry has without a name of the user's own.
std::string default_name_of(const QuillonWindow& w, const stdfs::path& path, RenameSite site) {
    if (site == RenameSite::Pin) return settings::path_display_name(path);
    if (const std::optional<startup::PlaceKind> place = place_kind_of_path(path, w.home))
        return place_label(w.catalog, *place);
    return storage::volume_label_for_path(w.places->storage, path);
}

}  // namespace

// ---- Places.

std::optional<startup::PlaceKind> place_kind_of_key(std::string_view key) {
    for (int i = 0; i < startup::standard_place_count; ++i)
        if (startup::place_key(static_cast<startup::PlaceKind>(i)) == key) return static_cast<startup::PlaceKind>(i);
    return std::nullopt;
}

std::string place_label(const settings::CopyCatalog& catalog, startup::PlaceKind place) {
    return settings::copy_text(catalog, "places", startup::place_key(place));
}

std::optional<startup::PlaceKind> place_kind_of_path(const stdfs::path& path, const stdfs::path& home) {
    return startup::standard_place_kind(path, home);
}

void open_place(QuillonWindow& w, startup::PlaceKind place, PlaceCx& cx) {
    const startup::PlaceTarget target = startup::standard_folder_path(place, w.home);
    using Kind = startup::PlaceTarget::Kind;
    using View = VirtualView::Kind;
    auto show = [&](View kind) {
        VirtualView view;
        view.kind = kind;
        w.places->effects.reload_view(w, view, cx);
    };
    switch (target.kind) {
        case Kind::Folder:
        case Kind::SidebarView:
            scan::navigate_to(w, target.path);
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
            window::commands::open_external(w, quillon_linux::OpenExternal{}, target.path, cx);
            break;
    }
    cx.notify();
}

void set_place_hidden(QuillonWindow& w, startup::PlaceKind place, bool show, PlaceCx& cx) {
    settings::save_settings(w, [&](settings::Settings& settings) {
        settings.hidden_places = settings::with_place_hidden(std::move(settings.hidden_places), place, show);
    });
    cx.notify();
}

// ---- The name field.

std::optional<uikit::FocusHandle> place_rename_focus(const QuillonWindow& w) {
    if (!w.places->sidebar.place_rename || !w.places->sidebar.place_rename->input.is_valid() || !w.self.is_valid())
        return std::nullopt;
    return w.self.app().read(w.places->sidebar.place_rename->input).focus_handle;
}

void start_place_rename(QuillonWindow& w, const stdfs::path& path, RenameSite site, uikit::Window& ui, PlaceCx& cx) {
    std::string default_name = default_name_of(w, path, site);
    std::string current = default_name;
    if (site == RenameSite::Pin) {
        if (const Pin* pin = first_pin_of(pin_store().pins(), path); pin && pin->label) current = *pin->label;
    } else if (std::optional<std::string> alias = settings::alias_of(w.settings.aliases, path)) {
        current = std::move(*alias);
    }
    auto input = ui::components::new_text_input_with_text(cx.app(), current);
    w.places->sidebar.place_rename = PlaceRename{path, std::move(default_name), std::nullopt, input, site};
    ui::components::focus_search_input(ui, input);
    cx.notify();
}

void cancel_place_rename(QuillonWindow& w, uikit::Window& ui, PlaceCx& cx) {
    if (!std::exchange(w.places->sidebar.place_rename, std::nullopt)) return;
    ui.focus(w.focus);
    cx.notify();
}

void apply_place_alias(QuillonWindow& w, uikit::Window& ui, PlaceCx& cx) {
    std::optional<PlaceRename> rename = std::exchange(w.places->sidebar.place_rename, std::nullopt);
    if (!rename) return;
    const std::string typed = rename->input.is_valid() ? cx.app().read(rename->input).text : std::string();
    const std::string_view trimmed = unicode::trim_white_space(typed);
    if (trimmed.find('/') != std::string_view::npos || trimmed.find('\0') != std::string_view::npos) {
        std::string error = settings::copy_text(w.catalog, "dialogs", "alias_error_invalid");
        w.status_message = error;
        rename->error = std::move(error);
        w.places->sidebar.place_rename = std::move(rename);
        cx.notify();
        return;
    }
    ui.focus(w.focus);
    std::optional<std::string> name;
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
        if (name == before) {
            cx.notify();
            return;
        }
        if (pin) pin->label = std::move(name);
        pins_changed(app::window::hosts::places_host(w, cx).ref(), std::move(next),
                     settings::copy_text(w.catalog, "echo", "alias_changed"));
        return;
    }

    std::optional<std::string> before = settings::alias_of(w.settings.aliases, rename->path);
    if (name == before) {
        cx.notify();
        return;
    }
    set_place_alias(w, rename->path, name);
    w.status_message = settings::copy_text(w.catalog, "echo", name ? "alias_changed" : "alias_reset");
    w.places->effects.record_alias_step(w, rename->path, std::move(before), std::move(name));
    cx.notify();
}

void set_place_alias(QuillonWindow& w, const stdfs::path& path, std::optional<std::string> alias) {
    settings::save_settings(w, [&](settings::Settings& settings) {
        std::erase_if(settings.aliases,
                      [&](const auto& entry) { return settings::alias_key_names(entry.first, path); });
        if (alias) settings.aliases[alias_key(path)] = *alias;
    });
    w.redraw();
}

void reset_place_alias(QuillonWindow& w, const stdfs::path& path, PlaceCx& cx) {
    set_place_alias(w, path, std::nullopt);
    w.status_message = settings::copy_text(w.catalog, "echo", "alias_reset");
    cx.notify();
}

}  // namespace quillon::app::places
