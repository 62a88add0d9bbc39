#pragma once

// A main window on the test platform opened on a folder of real files, for the commands
// that make, rename and trash items: its entity, actions run inside an update with the
// window at hand, and waits for what background work brings back.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/tests/window_fixture.h"
#include "app/ui/components/text_input.h"
#include "app/window/state.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::testing {

class ItemWindow : public WindowFixture {
protected:
    using WindowCx = uikit::Ctx<window::QuillonWindow>;

    void SetUp() override {
        WindowFixture::SetUp();
        env.keep("XDG_DATA_HOME");
        env.set("XDG_DATA_HOME", dir.path() / "data");
        write_file(state_file(), "tour = \"done\"\n");
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        std::filesystem::create_directories(folder());
    }

    std::filesystem::path folder() const { return work() / "items"; }
    std::filesystem::path trash_files() const { return dir.path() / "data/Trash/files"; }

    // Opens the window on `at` (the items folder by default) once its listing is shown,
    // `names` in it: until then the file list's commands are dropped.
    [[nodiscard]] ::testing::AssertionResult open_window(std::initializer_list<std::string_view> names = {},
                                                         std::optional<std::filesystem::path> at = std::nullopt) {
        handle = open(at.value_or(folder()));
        main = *uikit::AnyWindowHandle(handle.id()).root<window::QuillonWindow>(t.app());
        if (t.run_until(
                [&] {
                    if (w().tab.scanning || w().tab.load_started) return false;
                    for (std::string_view name : names)
                        if (!w().tab.model.has_entry(name)) return false;
                    return true;
                },
                std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the folder's listing did not settle with the names asked for in 30 s";
    }

    window::QuillonWindow& w() { return const_cast<window::QuillonWindow&>(t.app().read(main)); }
    uikit::Window& window() { return *t.app().window(handle.id()); }

    // Runs `fn(w, window, cx)` in an update of the window, then the loop until it parks.
    void act(const std::function<void(window::QuillonWindow&, uikit::Window&, WindowCx&)>& fn) {
        (void)handle.update(t.app(), [&](window::QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            fn(win, ui, cx);
            (void)win.take_redraw();
            (void)win.take_jobs_changed();
            cx.notify();
        });
        t.run_until_parked();
    }

    // Selects `names` and nothing else.
    void select(std::initializer_list<std::string> names) {
        act([&](window::QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.tab.model.clear_selection();
            if (names.size() == 1)
                win.tab.model.select_only(*names.begin());
            else
                win.tab.model.select_names(std::vector<std::string>(names));
        });
    }

    // The open rename field's text and whether its input holds the keyboard.
    std::string field_text() { return t.app().read(w().tab.rename_field->input).text; }
    bool field_focused() { return window().focused() == t.app().read(w().tab.rename_field->input).focus_handle.id(); }
    bool list_focused() { return window().focused() == w().focus.id(); }
    // Types `text` over the open field's text.
    void type_in_field(std::string_view text) {
        t.app().update(
            w().tab.rename_field->input,
            [&](ui::components::TextInput& in, ui::components::TextInput::Cx& icx) { in.set_text(text, icx); });
    }

    window::MainWindowHandle handle;
    uikit::Handle<window::QuillonWindow> main;
};

}  // namespace quillon::app::testing
