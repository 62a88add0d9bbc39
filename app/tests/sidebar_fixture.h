/*
 * Seeds a window's settings and pins as TOML text, then sends it pointer input and reads back the
 * elements it drew. settings_toml() takes effect at once through a reload, whereas pins_toml()
 * only writes its file, so it has to come before the state is read. The helpers hold no state of
 * their own and look elements up by id on each call. menu_of() leaves its menu open until
 * dismiss_menu() or the window closes it.
 */
#pragma once

// A main window on the test platform whose sidebar tests drive: settings.toml and the
// pins of state.toml written before it opens, the place rows in order, row menus, and the
// fills and bounds of elements by id.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings/theme.h"
#include "app/window/modal.h"
#include "title_bar_fixture.h"

namespace quillon::app::testing {

class SidebarFixture : public TitleBarFixture {
protected:
    void settings_toml(const std::string& text) {
        write_file(settings_file(), text);
        reload_settings();
    }
    // A pin of /a labelled Work becomes { path = "/a", label = "Work" }, and TOML accepts the
    // comma left after the last one. Text goes in unescaped, so paths and labels must hold no
    // quotes or backslashes.
    void pins_toml(const std::vector<std::pair<std::filesystem::path, std::string>>& pins) {
        std::string text = "tour = \"done\"\npins = [";
        for (const auto& [path, label] : pins) {
            text += "{ path = \"" + path.string() + "\"";
            if (!label.empty()) text += ", label = \"" + label + "\"";
            text += " }, ";
        }
        text += "]\n";
        write_file(state_file(), text);
    }
    void move(Point<float> p) { input(uikit::MouseMoveEvent{p, std::nullopt, {}}); }
    // Fully transparent quads are passed over; the first visible one counts.
    std::optional<uikit::Hsla> fill_of(const ElementId& id) {
        for (const uikit::scene::Quad& q : found(id).quads)
            if (q.background.solid.a > 0) return q.background.solid;
        return std::nullopt;
    }
    settings::ThemePalette palette() { return settings::theme_palette(w().theme); }
    // The place rows shown, top to bottom.
    std::vector<std::string> place_rows() {
        // Paired with their y so that sorting gives screen order, whatever the order of the keys;
        // places not shown are skipped.
        std::vector<std::pair<float, std::string>> rows;
        for (std::string_view key : {"recents", "shared", "home", "desktop", "documents", "downloads", "music",
                                     "pictures", "videos", "applications", "airdrop", "network", "trash"})
            if (const FoundElement* f = find(ElementId("place-" + std::string(key))))
                rows.emplace_back(f->bounds.origin.y, f->accessible_name);
        std::ranges::sort(rows);
        std::vector<std::string> out;
        for (const auto& [y, name] : rows) out.push_back(name);
        return out;
    }
    std::vector<std::string> menu_of(const ElementId& row) {
        press(centre(row), uikit::MouseButton::Right);
        return menu() ? labels(menu()->items) : std::vector<std::string>{};
    }
    void dismiss_menu() {
        act([](QuillonWindow& win, Window&, auto&) { win.modal->clear(); });
    }
    Bounds<float> bounds(const ElementId& id) { return found(id).bounds; }
};

}  // namespace quillon::app::testing
