#pragma once

// A main window on the test platform, opened on a small folder and drawn with text
// measured by hand, for tests of what it draws above its panes: changes made to its
// entity, pointer input delivered to it, and the elements and hitboxes of its last frame.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/window/state.h"
#include "listing_settled.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {

inline uikit::Point<float> middle(uikit::Bounds<float> b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

class OverlayWindow : public WindowFixture {
protected:
    using QuillonWindow = window::QuillonWindow;
    using WindowCx = uikit::Ctx<window::QuillonWindow>;

    void SetUp() override {
        WindowFixture::SetUp();
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        std::filesystem::create_directories(work() / "Documents");
        write_file(work() / "Documents" / "a.txt", "a");
        write_file(state_file(), "tour = \"done\"\n");
    }

    // Opens the main window on Wayland, where it draws its own frame, or on X11.
    [[nodiscard]] ::testing::AssertionResult start(bool wayland = false, uikit::Size<float> size = {1100, 720}) {
        t.platform().set_wayland(wayland);
        main_window = open(work() / "Documents");
        main = *uikit::AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        if (size != window().viewport_size()) t.platform().resize(main_window.id(), size, 1);
        // The folder's listing is back and drawn.
        if (!t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "the folder's listing did not settle in 30 s";
        window().request_frame();
        t.run_until_parked();
        return ::testing::AssertionSuccess();
    }

    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    uikit::Window& window() { return *t.app().window(main_window.id()); }
    const uikit::Frame& frame() { return window().frame(); }
    const uikit::FoundElement* find(const uikit::ElementId& id) { return frame().find(id); }
    const uikit::FoundElement& found(const uikit::ElementId& id) {
        const uikit::FoundElement* f = find(id);
        if (!f) throw std::runtime_error("no element " + id.name);
        return *f;
    }

    // Runs `fn` on the window's entity, then draws the next frame.
    void act(const std::function<void(QuillonWindow&, uikit::Window&, WindowCx&)>& fn) {
        main_window.update(t.app(), [&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            fn(win, ui, cx);
            cx.notify();
        });
        t.run_until_parked();
    }
    // Delivers `event` and answers whether it asked for a redraw, then draws.
    bool input(const uikit::InputEvent& event) {
        t.platform().input(main_window.id(), event);
        const bool dirty = window().is_dirty();
        t.run_until_parked();
        return dirty;
    }
    void press(uikit::Point<float> at, uikit::MouseButton button = uikit::MouseButton::Left) {
        input(uikit::MouseDownEvent{button, at, {}, 1});
    }
    void release(uikit::Point<float> at, uikit::MouseButton button = uikit::MouseButton::Left) {
        input(uikit::MouseUpEvent{button, at, {}, 1});
    }
    bool click(uikit::Point<float> at) {
        input(uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1});
        return input(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
    }
    void move(uikit::Point<float> at) { input(uikit::MouseMoveEvent{at, std::nullopt, {}}); }

    // Presses `control` of what is shown, lets `replace` put something else in the slot
    // before anything is drawn again, then releases: the click lands on the old frame.
    void stale_click(const uikit::ElementId& control, const std::function<void()>& replace) {
        const uikit::Point<float> at = middle(found(control).bounds);
        press(at);
        replace();
        t.platform().input(main_window.id(), uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
        t.run_until_parked();
    }
    // The same for a press: `replace` runs, then the left button goes down at `at` on the
    // frame drawn before.
    void stale_press(uikit::Point<float> at, const std::function<void()>& replace) {
        replace();
        t.platform().input(main_window.id(), uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1});
        t.platform().input(main_window.id(), uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
        t.run_until_parked();
    }

    // The element owning the topmost hitbox under `at`, and whether the hits stop at it.
    std::uint64_t topmost_owner(uikit::Point<float> at) {
        const std::vector<std::uint32_t> hits = frame().hit_test(at);
        if (hits.empty()) return 0;
        return frame().hitboxes()[hits.front()].global_id;
    }
    bool hits_stop_at(uikit::Point<float> at, const uikit::ElementId& id) {
        const std::vector<std::uint32_t> hits = frame().hit_test(at);
        if (hits.empty()) return false;
        const uikit::Hitbox& last = frame().hitboxes()[hits.back()];
        return last.global_id == found(id).global_id && last.behavior == uikit::HitboxBehavior::Blocking;
    }
    // Whether a press (or with `wheel`, a wheel turn) at `at` reaches the element's hitbox.
    bool hits_reach(uikit::Point<float> at, const uikit::ElementId& id, bool wheel = false) {
        const std::uint64_t owner = found(id).global_id;
        for (std::uint32_t h : frame().hit_test(at, wheel))
            if (frame().hitboxes()[h].global_id == owner) return true;
        return false;
    }

    window::MainWindowHandle main_window;
    uikit::Handle<QuillonWindow> main;
};

}  // namespace quillon::app::testing
