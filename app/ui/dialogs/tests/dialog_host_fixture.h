#pragma once

// The dialog host on the test platform: a main window's slot drawn by the host in a
// window of its own, clicked by element id and keyed as the key-down listener keys it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "../../../tests/window_fixture.h"
#include "app/settings/start_paths.h"
#include "app/settings/theme.h"
#include "app/ui/dialogs/frame.h"
#include "app/ui/dialogs/host.h"
#include "app/window/dialogs/dialog_keys.h"
#include "app/window/modal.h"
#include "core/log.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ui::dialogs::host_tests {

using namespace quillon::uikit;
using app::window::QuillonWindow;

using Build = std::function<Element(QuillonWindow&, Window&, WindowCx&)>;

// Draws what `build` makes of the main window's entity, centred.
struct HostView {
    Handle<QuillonWindow> main;
    std::shared_ptr<Build> build;
    Element render(Window& window, Ctx<HostView>&) {
        Element inner =
            window.app().update(main, [&](QuillonWindow& w, WindowCx& cx) { return (*build)(w, window, cx); });
        Box root;
        root.size_full().flex_col().items_center().justify_center();
        if (inner) root.child(std::move(inner));
        return Element(std::move(root));
    }
};

inline Point<float> middle(Bounds<float> b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

inline bool near(Hsla a, Hsla b) {
    return std::abs(a.h - b.h) < 1e-3 && std::abs(a.s - b.s) < 1e-3 && std::abs(a.l - b.l) < 1e-3 &&
           std::abs(a.a - b.a) < 1e-3;
}

class DialogHost : public app::testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        // Without the start-up offer of the default file manager, which would take the
        // slot whenever a test leaves it empty.
        settings::StartPaths start = paths(start_folder);
        start.run_window_start_step = false;
        main_window = open_with(std::move(start));
        main = *AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        auto opened =
            t.app().open_window<HostView>({.title = "dialogs", .size = {800, 600}}, [this](Window&, App& app) {
                return app.create<HostView>([this](Ctx<HostView>&) { return HostView{main, build}; });
            });
        view = opened->id();
        t.run_until_parked();
    }

    Window& host_window() { return *t.app().window(view); }
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }

    // Stores a value into the slot, as an opener does, and draws a frame.
    void store(app::window::Modal value, settings::Theme theme = settings::Theme::light) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            *win.modal = std::move(value);
            win.theme = theme;
            cx.notify();
        });
        frame();
    }
    void frame() {
        host_window().request_frame();
        t.run_until_parked();
    }
    bool key(std::string name, bool super = false) {
        KeyDownEvent event{std::move(name), {}, std::nullopt, false};
        event.modifiers.platform = super;
        bool taken = false;
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            taken = app::window::dialogs::dialog_key(win, event, host_window(), cx);
        });
        frame();
        return taken;
    }
    const FoundElement* find(const ElementId& id) { return host_window().frame().find(id); }
    const FoundElement& found(const ElementId& id) {
        const FoundElement* f = find(id);
        if (!f) throw std::runtime_error("no element " + id.name);
        return *f;
    }
    void click_at(Point<float> p) {
        t.platform().input(view, MouseDownEvent{MouseButton::Left, p, {}, 1});
        t.platform().input(view, MouseUpEvent{MouseButton::Left, p, {}, 1});
        t.run_until_parked();
    }
    void click(const ElementId& id) { click_at(middle(found(id).bounds)); }
    bool main_focus_has_it() { return w().focus.is_focused(host_window()); }

    // The folder the main window opens in, when a test sets one before SetUp.
    std::optional<std::filesystem::path> start_folder;
    window::MainWindowHandle main_window;
    Handle<QuillonWindow> main;
    std::shared_ptr<Build> build = std::make_shared<Build>([](QuillonWindow& win, Window& window, WindowCx& cx) {
        return render_dialog(win, window, cx, {800, 600});
    });
    WindowId view;
    log::ScopedLogCapture logs{log::Level::Debug};
};

}  // namespace quillon::app::ui::dialogs::host_tests
