#pragma once

// The settings page in a main window on the test platform: opened with Ctrl+comma,
// driven by element id, with text typed into its search field; the desktop's defaults
// come from mimeapps.list in temporary XDG folders. The page's tests derive from it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings_page_record.h"
#include "app/settings/theme.h"
#include "app/ui/components/text_input.h"
#include "title_bar_fixture.h"

namespace quillon::app::testing {

class SettingsPage : public TitleBarFixture {
protected:
    void SetUp() override {
        TitleBarFixture::SetUp();
        // The desktop's defaults: only what this test's folders say.
        for (const char* sub : {"xdg-config", "xdg-config-dirs", "xdg-data/applications", "xdg-data-dirs"})
            std::filesystem::create_directories(dir.path() / sub);
        env.set("XDG_CONFIG_HOME", dir.path() / "xdg-config");
        env.set("XDG_CONFIG_DIRS", dir.path() / "xdg-config-dirs");
        env.set("XDG_DATA_HOME", dir.path() / "xdg-data");
        env.set("XDG_DATA_DIRS", dir.path() / "xdg-data-dirs");
    }

    // A window tall enough to show every row of the page down to `height` without scrolling:
    // by default the sections down to Search with the AI section over an empty ai.toml.
    [[nodiscard]] ::testing::AssertionResult start_tall(float height = 3200) {
        if (::testing::AssertionResult done(start()); !done) return done;
        t.platform().resize(id(), {1280, height}, 1);
        t.run_until_parked();
        draw();
        return ::testing::AssertionSuccess();
    }
    void press_key(std::string key, uikit::Modifiers modifiers = {}, std::optional<std::string> typed = std::nullopt) {
        input(uikit::KeyDownEvent{std::move(key), modifiers, std::move(typed), false});
    }
    void ctrl_comma() {
        uikit::Modifiers ctrl;
        ctrl.ctrl = true;
        press_key(",", ctrl);
    }
    void type(std::string_view text) {
        for (char c : text) press_key(std::string(1, c), {}, std::string(1, c));
    }
    void query(std::string text) {
        t.app().update(w().settings_page->search, [&](ui::components::TextInput& input,
                                                      ui::components::TextInput::Cx& cx) { input.set_text(text, cx); });
        t.run_until_parked();
        draw();
    }
    std::string query_text() { return t.app().read(w().settings_page->search).text; }
    bool search_focused() { return t.app().read(w().settings_page->search).focus_handle.is_focused(window()); }

    bool shown(const std::string& label) { return find(ElementId("settings-row", label)) != nullptr; }
    std::set<std::string> shown_of(std::initializer_list<const std::vector<std::string>*> sections) {
        std::set<std::string> out;
        for (const auto* section : sections)
            for (const std::string& label : *section)
                if (shown(label)) out.insert(label);
        return out;
    }
    bool section_shown(const std::string& title) { return find(ElementId("settings-section", title)) != nullptr; }
    // Whether the window stops asking for frames on a standing clock. What background
    // readings bring in asks for a frame or two; a running animation asks for every one.
    bool comes_to_rest() {
        for (int frame = 0; frame < 50 && window().is_dirty(); ++frame) t.run_until_parked();
        return !window().is_dirty();
    }
    // A selected option is raised by its shadow; a switch that is on is filled with the accent.
    bool selected(const ElementId& option) { return !found(option).shadows.empty(); }
    bool switched_on(const ElementId& id) {
        return fill_of(id) == std::optional<uikit::Hsla>(uikit::to_hsla(palette().accent_solid));
    }
    std::optional<uikit::Hsla> fill_of(const ElementId& id) {
        for (const uikit::scene::Quad& q : found(id).quads)
            if (q.background.solid.a > 0) return q.background.solid;
        return std::nullopt;
    }
    settings::ThemePalette palette() { return settings::theme_palette(w().theme == settings::Theme::dark); }
    ino_t inode() {
        struct stat st {};
        return ::stat(settings_file().c_str(), &st) == 0 ? st.st_ino : 0;
    }
    bool drawn(const std::string& line) { return text->family_of.contains(line); }
};

}  // namespace quillon::app::testing
