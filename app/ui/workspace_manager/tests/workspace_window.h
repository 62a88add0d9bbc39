/*
 * SetUp opens a window over a prepared state file and waits until the tab neither scans nor loads,
 * so a test body starts from a settled, drawn window. act, resize and send all end in frame, so
 * the lookups by id read what was drawn after the change. Those lookups use the window's current
 * frame, while w and saved give the state in memory and on disk. The workspace store is reached
 * through a free function and not through the window, so TearDown empties it for the next test.
 */
#pragma once

// A main window on the test platform for the workspace views: workspaces kept in
// state.toml under a temporary home, text measured by hand and recorded, and helpers that
// act on the window, draw it and find, click and read its elements by id.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/settings/state_file.h"
#include "app/settings/theme.h"
#include "app/window/state.h"
#include "recording_text.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "window_fixture.h"

namespace quillon::app::testing {

using P = uikit::Point<float>;

inline P middle(uikit::Bounds<float> b) {
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
}

// Only the centre of inner is tested, so a glyph that hangs over the edge still counts. The right
// and bottom edges are excluded: with elements at x 0 to 10 and 10 to 20, a centre at 10 belongs
// to the second one alone.
inline bool inside(uikit::Bounds<float> outer, const uikit::scene::Bounds& inner) {
    const float x = inner.origin.x + inner.size.width / 2;
    const float y = inner.origin.y + inner.size.height / 2;
    return x >= outer.origin.x && x < outer.origin.x + outer.size.width && y >= outer.origin.y &&
           y < outer.origin.y + outer.size.height;
}

class WorkspaceWindow : public WindowFixture {
protected:
    using WindowCx = uikit::Ctx<window::QuillonWindow>;

    void SetUp() override {
        WindowFixture::SetUp();
        // The recording text system has to be in place before open, or the first layout would be
        // measured by another one.
        t.app().set_text_system(text);
        write_file(state_file(), "tour = \"done\"\n");
        prepare();
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<window::QuillonWindow>(t.app());
        resize({1400, 900});
        // A timeout here is a fatal failure, so gtest skips the test body instead of running it on
        // a half-loaded window.
        ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning && !w().tab.load_started; }, std::chrono::seconds(30)));
        frame();
    }
    void TearDown() override {
        places::workspace_store().replace({});
        WindowFixture::TearDown();
    }
    // Runs before the window opens.
    virtual void prepare() {}

    window::QuillonWindow& w() { return const_cast<window::QuillonWindow&>(t.app().read(main)); }
    uikit::Window& host() { return *t.app().window(handle.id()); }
    void resize(uikit::Size<float> size) {
        t.platform().resize(handle.id(), size, 1);
        frame();
    }

    // notify is called whatever take_redraw returns, so a change that fn makes without flagging a
    // redraw is drawn as well.
    void act(const std::function<void(window::QuillonWindow&, uikit::Window&, WindowCx&)>& fn) {
        handle.update(t.app(), [&](window::QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            fn(win, ui, cx);
            (void)win.take_redraw();
            cx.notify();
        });
        frame();
    }
    // The first run settles work already queued, so the requested frame shows its result; the
    // second lets that frame and whatever it starts finish.
    void frame() {
        t.run_until_parked();
        host().request_frame();
        t.run_until_parked();
    }

    // Reads the file and not the store, so a test can tell that a change was really written. No
    // readable file gives an empty list.
    places::WorkspaceList saved() {
        const auto document = settings::read_toml_file(state_file());
        if (!document) return {};
        const auto found = document->find("workspaces");
        return places::load_workspaces(found == document->end() ? nullptr : &found->second);
    }

    const uikit::FoundElement* find(const uikit::ElementId& id) { return host().frame().find(id); }
    uikit::Bounds<float> bounds(const uikit::ElementId& id) {
        const uikit::FoundElement* found = find(id);
        if (!found) throw std::runtime_error("no element " + id.name);
        return found->bounds;
    }
    std::string name_of(const uikit::ElementId& id) {
        const uikit::FoundElement* found = find(id);
        return found ? found->accessible_name : "<none>";
    }
    void send(const uikit::InputEvent& event) {
        t.platform().input(handle.id(), event);
        frame();
    }
    void move_to(P at) { send(uikit::MouseMoveEvent{at, std::nullopt, {}}); }
    void press_at(P at, uikit::MouseButton button = uikit::MouseButton::Left) {
        send(uikit::MouseDownEvent{button, at, {}, 1});
        send(uikit::MouseUpEvent{button, at, {}, 1});
    }
    // The point is taken once, before the press, so the release lands there even if the press
    // moves the element. A count of 2 sends one press and release marked as a double click, not
    // two pairs.
    void click(const uikit::ElementId& id, int count = 1, uikit::MouseButton button = uikit::MouseButton::Left) {
        const P at = middle(bounds(id));
        send(uikit::MouseDownEvent{button, at, {}, count});
        send(uikit::MouseUpEvent{button, at, {}, count});
    }
    std::optional<uikit::Hsla> fill_of(const uikit::ElementId& id) {
        const uikit::FoundElement* found = find(id);
        if (!found || found->quads.empty()) return std::nullopt;
        return found->quads.front().background.solid;
    }
    settings::ThemePalette palette() { return settings::theme_palette(w().theme); }
    // The strongest alpha of the glyphs and icons painted inside the element.
    float ink_alpha(const uikit::ElementId& id) {
        // Sprites carry no element id, so the whole scene is searched by position; anything else
        // painted over the area counts too.
        const uikit::Bounds<float> area = bounds(id);
        float alpha = 0;
        for (const auto& sprite : host().frame().scene().monochrome_sprites())
            if (inside(area, sprite.bounds)) alpha = std::max(alpha, sprite.color.a);
        return alpha;
    }
    // Whether every glyph and icon painted inside the element is in `colour`.
    bool inked_in(const uikit::ElementId& id, uikit::Rgba colour) {
        const uikit::Bounds<float> area = bounds(id);
        std::size_t painted = 0;
        for (const auto& sprite : host().frame().scene().monochrome_sprites()) {
            if (!inside(area, sprite.bounds)) continue;
            if (sprite.color != uikit::to_hsla(colour)) return false;
            ++painted;
        }
        // An element with nothing painted in it fails, so a missing glyph can't pass as rightly
        // coloured.
        return painted != 0;
    }

    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
    window::MainWindowHandle handle;
    uikit::Handle<window::QuillonWindow> main;
};

}  // namespace quillon::app::testing
