/*
 * Turns the settings and the pin store into a list of dock lines, and that list into framework
 * items. The lines are kept in an application global, so a rebuild asked for by another window
 * compares against what was handed over last and stops when nothing changed. A chosen line comes
 * back through on_dock_open, which opens it by the kind of target it holds.
 */
#include "app/window/commands/dock_menu.h"

#include <algorithm>

#include "app/places/places.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "core/path.h"

namespace quillon::app::window::commands {
namespace {

namespace stdfs = std::filesystem;

bool same_target(const DockLine& a, const DockLine& b) {
    // Both sides must hold the same alternative before the std::get calls below, which would throw
    // on a mismatch.
    if (a.index() != b.index()) return false;
    if (const settings::PlaceKind* place = std::get_if<settings::PlaceKind>(&a))
        return *place == std::get<settings::PlaceKind>(b);
    return same_path(std::get<stdfs::path>(a), std::get<stdfs::path>(b));
}

}  // namespace

bool same_dock_lines(const std::vector<DockMenuLine>& a, const std::vector<DockMenuLine>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const DockMenuLine& x = a[i];
        const DockMenuLine& y = b[i];
        if (x.target.has_value() != y.target.has_value()) return false;
        // Two separators are equal whatever their labels hold, since dock_menu_items ignores the
        // label of a line without a target.
        if (!x.target) continue;
        if (x.label != y.label || !same_target(*x.target, *y.target)) return false;
    }
    return true;
}

std::vector<DockMenuLine> dock_menu_lines(const settings::Settings& settings, const settings::CopyCatalog& catalog,
                                          const places::PinStore& pins) {
    std::vector<DockMenuLine> lines;
    if (!settings.dock_menu) return lines;
    if (settings.dock_pins)
        for (const places::Pin& pin : pins.pins())
            if (places::holds_path(pins.pinned_folders(), pin.path) && !places::holds_path(pins.gone_pins(), pin.path))
                lines.push_back({settings::path_display_name(pin.path, pin.label), DockLine{pin.path}});
    // Read before any place is added, so it means pins alone. Two pins and one place give four
    // lines with the separator third; without pins, or without places, there is no separator.
    const bool pin_lines = !lines.empty();
    bool separated = false;
    // Walking the enum rather than dock_places fixes the order and keeps a key listed twice from
    // giving two lines.
    for (int i = 0; i < settings::standard_place_count; ++i) {
        const auto place = static_cast<settings::PlaceKind>(i);
        if (place == settings::PlaceKind::Applications || place == settings::PlaceKind::Airdrop) continue;
        if (std::find(settings.dock_places.begin(), settings.dock_places.end(), settings::place_key(place)) ==
            settings.dock_places.end())
            continue;
        if (pin_lines && !separated) {
            lines.push_back(DockMenuLine{});
            separated = true;
        }
        lines.push_back({places::place_label(catalog, place), DockLine{place}});
    }
    return lines;
}

std::vector<uikit::MenuItem> dock_menu_items(const std::vector<DockMenuLine>& lines) {
    std::vector<uikit::MenuItem> items;
    items.reserve(lines.size());
    for (const DockMenuLine& line : lines)
        items.push_back(line.target ? uikit::MenuItem::run(line.label, DockOpen{*line.target})
                                    : uikit::MenuItem::separator());
    return items;
}

void rebuild_dock_menu(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
    rebuild_dock_menu(w, cx.app());
}

void rebuild_dock_menu(QuillonWindow& w, uikit::App& app) {
    std::vector<DockMenuLine> lines = dock_menu_lines(w.settings, w.catalog, places::pin_store());
    if (!app.has_global<HandedDockMenu>()) app.set_global(HandedDockMenu{});
    HandedDockMenu& handed = app.global<HandedDockMenu>();
    // Before the first hand-over `lines` is empty as an optional, so even a menu without lines is
    // handed over once.
    if (handed.lines && same_dock_lines(*handed.lines, lines)) return;
    app.set_dock_menu(dock_menu_items(lines));
    handed.lines = std::move(lines);
}

void on_dock_open(QuillonWindow& w, const DockLine& line, uikit::Ctx<QuillonWindow>& cx) {
    if (const settings::PlaceKind* place = std::get_if<settings::PlaceKind>(&line))
        places::open_place(app::window::hosts::places_host(w, cx).ref(), *place);
    else
        places::open_pin(app::window::hosts::places_host(w, cx).ref(), std::get<stdfs::path>(line));
}

}  // namespace quillon::app::window::commands
