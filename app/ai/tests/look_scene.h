#pragma once

// One test window drawing whatever a function builds, with the program's own assets and
// text 10 px per character at a 10 px size, for the assistant's drawn controls.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/startup/program_assets/program_assets.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ai::testing {

// Whether a colour of the scene is `expected`, to within rounding.
inline bool same_colour(uikit::Hsla drawn, uikit::Rgba expected) {
    const uikit::Hsla e = uikit::to_hsla(expected);
    return std::abs(drawn.h - e.h) < 1e-3 && std::abs(drawn.s - e.s) < 1e-3 && std::abs(drawn.l - e.l) < 1e-3 &&
           std::abs(drawn.a - e.a) < 1e-3;
}

// `Text` is the text system the window measures and shapes with.
template <typename Text>
struct BasicLookScene {
    uikit::TestApp t;
    uikit::WindowId id;
    uikit::Window* window = nullptr;
    std::function<uikit::Element(uikit::Window&)> build;
    std::shared_ptr<Text> text = std::make_shared<Text>();

    explicit BasicLookScene(std::function<uikit::Element(uikit::Window&)> fn, uikit::Size<float> size = {400, 300})
        : build(std::move(fn)) {
        using View = uikit::testing::BuiltView;
        t.app().set_text_system(text);
        startup::program_assets::install_program_assets(t.app());
        auto opened =
            t.app().open_window<View>({.title = "look", .size = size}, [this](uikit::Window&, uikit::App& app) {
                return app.create<View>(
                    [this](uikit::Ctx<View>&) { return View{[this](uikit::Window& w) { return build(w); }}; });
            });
        id = opened->id();
        window = t.app().window(id);
        t.run_until_parked();
    }

    void redraw() {
        window->request_frame();
        t.run_until_parked();
    }
    void after(uikit::Duration d) {
        t.advance(d);
        redraw();
    }
    void send(const uikit::InputEvent& event) {
        t.platform().input(id, event);
        t.run_until_parked();
    }
    void move(uikit::Point<float> p) { send(uikit::MouseMoveEvent{p, std::nullopt, {}}); }
    void click(uikit::Point<float> p) {
        move(p);
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
    }
    void tab() { send(uikit::KeyDownEvent{"tab", {}, std::nullopt, false}); }

    const uikit::FoundElement& found(const uikit::ElementId& element) const {
        const uikit::FoundElement* f = window->frame().find(element);
        if (!f) throw std::runtime_error("no element " + element.name);
        return *f;
    }
    bool has(const uikit::ElementId& element) const { return window->frame().find(element) != nullptr; }
    uikit::Bounds<float> bounds(const uikit::ElementId& element) const { return found(element).bounds; }
    uikit::Point<float> centre_of(const uikit::ElementId& element) const {
        const uikit::Bounds<float> b = found(element).bounds;
        return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    }
    // The sprites (pictures and glyphs) whose top left lies in the element's bounds, in
    // the order they were painted.
    std::vector<uikit::scene::MonochromeSprite> sprites_in(const uikit::ElementId& element) const {
        const uikit::Bounds<float> b = found(element).bounds;
        std::vector<uikit::scene::MonochromeSprite> out;
        for (const auto& s : window->frame().scene().monochrome_sprites())
            if (s.bounds.origin.x >= b.origin.x && s.bounds.origin.x < b.origin.x + b.size.width &&
                s.bounds.origin.y >= b.origin.y && s.bounds.origin.y < b.origin.y + b.size.height)
                out.push_back(s);
        std::ranges::sort(out, {}, &uikit::scene::MonochromeSprite::order);
        return out;
    }
    // The highest alpha any sprite in the element is drawn with: 0 when it shows nothing.
    float shown_alpha(const uikit::ElementId& element) const {
        float alpha = 0;
        for (const auto& s : sprites_in(element)) alpha = std::max(alpha, s.color.a);
        return alpha;
    }
    // The element's own first quad: its fill, border and corners.
    const uikit::scene::Quad& quad(const uikit::ElementId& element) const {
        const auto& quads = found(element).quads;
        if (quads.empty()) throw std::runtime_error("nothing painted for " + element.name);
        return quads.front();
    }
};

using LookScene = BasicLookScene<uikit::testing::FixedTextSystem>;

}  // namespace quillon::app::ai::testing
