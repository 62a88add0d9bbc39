#pragma once

// A main window over a temporary work folder with its hub, the assistant switched on,
// for the tests of the assistant panel and its menu: the window's entity, its hub and the
// panel's chat view as they are now, and updates run as the program runs them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/tests/listing_settled.h"
#include "app/tests/window_fixture.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/modal.h"
#include "app/window/window_settings.h"

namespace quillon::app::testing {

class PanelWorld : public WindowFixture {
protected:
    using WindowCx = uikit::Ctx<window::QuillonWindow>;

    void SetUp() override {
        WindowFixture::SetUp();
        env.keep("XDG_DATA_HOME");
        env.set("XDG_DATA_HOME", dir.path() / "data");
        write_file(state_file(), "tour = \"done\"\nai_tour = \"seen\"\n");
        write_file(settings_file(), "ai_enabled = true\n");
        reload_settings();
    }

    // Opens the window over the work folder and waits for its listing.
    void open_work() {
        handle = open(work());
        ASSERT_TRUE(settle([&] { return listing_settled(w().tab); })) << "the listing came";
    }

    const window::QuillonWindow& w() { return window(handle); }
    ai::hub::HubHandle hub_handle() { return w().assistant->hub.value(); }
    const ai::hub::AiHub& hub() { return t.app().read(hub_handle()); }
    const ai::ChatView& view() { return t.app().read(w().assistant->chat_view.value()); }
    uikit::Window& platform() { return *t.app().window(handle.id()); }

    template <typename F>
    void in_window(F&& fn) {
        handle.update(t.app(), [&](window::QuillonWindow& win, uikit::Window& platform_window, WindowCx& cx) {
            fn(win, platform_window, cx);
        });
        t.run_until_parked();
    }
    template <typename F>
    void in_hub(F&& fn) {
        t.app().update(hub_handle(), [&](ai::hub::AiHub& h, ai::hub::HubCx& cx) {
            fn(h, cx);
            cx.notify();
        });
        t.run_until_parked();
    }

    void switch_assistant(bool on) {
        in_window(
            [&](window::QuillonWindow& win, uikit::Window&, WindowCx& cx) { window::set_ai_enabled(win, on, cx); });
    }
    bool assistant_on() { return ai::assistant_state(*w().assistant) == ai::kAssistantOn; }

    // Selects these names of the work folder's listing, one after the other.
    void select(const std::vector<std::string>& names) {
        in_window([&](window::QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.tab.model.clear_selection();
            for (const std::string& name : names) win.tab.model.toggle_selected(name);
        });
    }

    void run(window::commands::CommandCall command) {
        in_window([&](window::QuillonWindow& win, uikit::Window& platform_window, WindowCx& cx) {
            window::commands::dispatch_command(win, std::move(command), app::settings::CommandFrom::context_menu,
                                               platform_window, cx);
        });
    }
    void run(window::commands::payload::Assistant action) {
        run(window::commands::command_call("assistant_action", std::move(action)));
    }
    void run_ai(window::commands::AiMenuAction action, std::vector<std::filesystem::path> items) {
        run(window::commands::command_call("assistant_action",
                                           window::commands::payload::Assistant{action, std::move(items)}));
    }

    // The rows of the open popup menu, or of its submenu when one is open.
    const std::vector<window::commands::OverlayMenuItem>* menu_rows() {
        const window::commands::OverlayMenu* menu = w().modal->get<window::commands::OverlayMenu>();
        if (!menu) return nullptr;
        if (const window::commands::OverlayMenu* child = menu->child()) return &child->items;
        return &menu->items;
    }
    std::vector<std::string> menu_labels() {
        std::vector<std::string> out;
        if (const auto* rows = menu_rows())
            for (const window::commands::OverlayMenuItem& row : *rows) out.push_back(row.label);
        return out;
    }
    // The command of the row labelled `label` of the open menu.
    std::optional<window::commands::payload::Assistant> menu_command(std::string_view label) {
        if (const auto* rows = menu_rows())
            for (const window::commands::OverlayMenuItem& row : *rows)
                if (row.label == label)
                    if (const auto* ai = std::get_if<window::commands::payload::Assistant>(&row.command.payload))
                        return *ai;
        return std::nullopt;
    }

    // Runs the main thread's work until `done` holds or 10 s of real time passed; the
    // test clock stays where it is.
    bool settle(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            t.run_until_parked();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Runs the main thread's work for `span` of real time: for work nothing waits on.
    void drain(std::chrono::milliseconds span = std::chrono::milliseconds(200)) {
        const auto until = std::chrono::steady_clock::now() + span;
        settle([&] { return std::chrono::steady_clock::now() > until; });
    }

    window::MainWindowHandle handle;
};

}  // namespace quillon::app::testing
