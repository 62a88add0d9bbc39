/*
 * Opens a main window on the test platform and lets a test act on it as a user would. SetUp lays
 * out the files and installs the text recorder. A test then calls start, which fills the two
 * handles that the accessors depend on, so it must succeed before any of them is used. Input goes
 * through the platform, the app runs until it is idle and a new frame is drawn. Lookups after a
 * step therefore see the layout that the step led to.
 */
#pragma once

// A main window on the test platform over a "Documents" folder, driven through its title
// bar: elements found by id, clicks and presses at their centres, and the settings file
// read back. Title-bar tests derive from it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "listing_settled.h"
#include "recording_text.h"
#include "uikit/assets/assets.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/renderer.h"
#include "window_fixture.h"

namespace quillon::app::testing {

// A box at (10, 0) that is 40 wide and 20 high gives (30, 10).
inline uikit::Point<float> middle(uikit::Bounds<float> b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}
inline float right_of(uikit::Bounds<float> b) {
    return b.origin.x + b.size.width;
}

class TitleBarFixture : public WindowFixture {
protected:
    using QuillonWindow = window::QuillonWindow;
    using Item = window::commands::OverlayMenuItem;
    using Window = uikit::Window;
    using ElementId = uikit::ElementId;
    using FoundElement = uikit::FoundElement;
    template <typename T>
    using Point = uikit::Point<T>;
    template <typename T>
    using Bounds = uikit::Bounds<T>;

    void SetUp() override {
        WindowFixture::SetUp();
        // Goes in before start opens the window, so that the first frame is already laid out with
        // the fixed widths.
        t.app().set_text_system(text);
        std::filesystem::create_directories(work() / "Documents" / "inner");
        write_file(work() / "Documents" / "a.txt", "a");
        // The tour is marked done before any window opens, so that its card does not cover the
        // bar.
        write_file(state_file(), "tour = \"done\"\n");
    }

    // Returns a result instead of asserting: a fatal assertion in here would end only this helper,
    // and the test would go on with a window that is not ready.
    [[nodiscard]] ::testing::AssertionResult start(bool wayland = false) {
        t.platform().set_wayland(wayland);
        main_window = open(work() / "Documents");
        main = *uikit::AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        // open has already run the app until it was idle, but the listing may still be under way,
        // so this waits for the listing itself.
        if (!t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "the folder's listing did not settle in 30 s";
        draw();
        return ::testing::AssertionSuccess();
    }

    // The app hands out its entities as const; the cast lets a test call members that change the
    // window. Such a call notifies nobody by itself, which is what act is for.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    Window& window() { return *t.app().window(main_window.id()); }
    uikit::WindowId id() const { return main_window.id(); }
    const uikit::TestPlatform::FakeWindow& fake() { return *t.platform().fake_window(id()); }
    const FoundElement* find(const ElementId& el) { return window().frame().find(el); }
    // Throws where find gives null, since a gtest fatal assertion cannot stand in a function that
    // returns a value. gtest reports the exception as the test's failure.
    const FoundElement& found(const ElementId& el) {
        const FoundElement* f = find(el);
        if (!f) throw std::runtime_error("no element " + el.name);
        return *f;
    }
    Point<float> centre(const ElementId& el) { return middle(found(el).bounds); }
    // A point of the bar that no button covers: in the tab area's free stretch after its
    // new-tab button.
    Point<float> empty_bar() {
        // Halfway between the two right edges: 300 and 500 give x = 400.
        return {(right_of(found("new-tab").bounds) + right_of(found("tab-area").bounds)) / 2, 22};
    }

    void draw() {
        window().request_frame();
        t.run_until_parked();
    }
    // Runs until every picture the frames asked for is decoded: the frame a decode's end
    // asks for then shows it. For rows whose icons no earlier frame drew.
    [[nodiscard]] ::testing::AssertionResult wait_for_pictures() {
        if (t.run_until([&] { return uikit::image_cache(t.app()).decodes_running() == 0; }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the picture decodes never ended";
    }
    // Runs `fn` inside the window's update and notifies whatever it did, so that the draw
    // afterwards shows the change.
    void act(const std::function<void(QuillonWindow&, Window&, uikit::Ctx<QuillonWindow>&)>& fn) {
        main_window.update(t.app(), [&](QuillonWindow& win, Window& ui, uikit::Ctx<QuillonWindow>& cx) {
            fn(win, ui, cx);
            win.take_redraw();
            cx.notify();
        });
        draw();
    }
    // The event's effects run to their end before the draw, so bounds read next are the new ones.
    void input(const uikit::InputEvent& event) {
        t.platform().input(id(), event);
        t.run_until_parked();
        draw();
    }
    // Any button can go down here, but release reports only the left one.
    void press(Point<float> at, uikit::MouseButton button = uikit::MouseButton::Left) {
        input(uikit::MouseDownEvent{button, at, {}, 1});
    }
    void release(Point<float> at) { input(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1}); }
    void click(Point<float> at) {
        press(at);
        release(at);
    }
    void click(const ElementId& el) { click(centre(el)); }
    // A move with the left button held, so it belongs between press and release.
    void drag_to(Point<float> at) { input(uikit::MouseMoveEvent{at, uikit::MouseButton::Left, {}}); }
    // The element's id carries the toggle count, so the count is read from the window at each
    // call; an id kept from before a toggle would no longer match.
    float box_width() {
        return found(ElementId("search-width", w().chrome->title_bar.search_width_toggles)).bounds.size.width;
    }
    settings::Settings saved() { return settings::read_settings_document(settings_file()).settings; }
    const window::commands::OverlayMenu* menu() { return w().modal->get<window::commands::OverlayMenu>(); }
    // An entry gives its label, a heading "View" gives "# View", and any other row gives "-".
    std::vector<std::string> labels(const std::vector<Item>& rows) {
        std::vector<std::string> out;
        for (const Item& row : rows)
            out.push_back(row.is_entry() ? row.label : row.kind == Item::Kind::Heading ? "# " + row.label : "-");
        return out;
    }
    // The first sprite whose top left corner lies in the box, or null. The left and top edges
    // count as inside, the right and bottom ones do not: a box at x = 10 that is 20 wide takes 10
    // up to but not including 30. The pointer leads into the last scene, so use it before the next
    // draw.
    const uikit::scene::PolychromeSprite* sprite_in(Bounds<float> b) {
        const auto& scene = dynamic_cast<uikit::NullRenderer&>(window().renderer()).last_scene();
        for (const uikit::scene::PolychromeSprite& s : scene.polychrome_sprites())
            if (s.bounds.origin.x >= b.origin.x && s.bounds.origin.x < right_of(b) && s.bounds.origin.y >= b.origin.y &&
                s.bounds.origin.y < b.origin.y + b.size.height)
                return &s;
        return nullptr;
    }

    // Fixed-width text that notes the family each drawn line was given.
    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
    // Both handles name no window until start has filled them.
    window::MainWindowHandle main_window;
    uikit::Handle<QuillonWindow> main;
};

}  // namespace quillon::app::testing
