#pragma once

// The knowledge page's state over a hub of a test, with one section of the knowledge page
// drawn in a test window of its own: text one font size wide per character, the program's
// assets, the pointer moved and pressed by the test, and the lines each frame laid out.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/ai/tests/hub_world.h"
#include "app/ai/window/knowledge_page/page_view.h"
#include "app/startup/program_assets/program_assets.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ai::testing {

class KnowledgeSectionScene {
public:
    using Draw = std::function<uikit::Element(window::knowledge_page::KnowledgePage&, uikit::Window&,
                                              window::knowledge_page::KnowledgePageCx&)>;

    KnowledgeSectionScene(HubWorld& world, Draw section, uikit::Size<float> size = {720, 520})
        : world_(world), draw_(std::move(section)) {
        uikit::App& app = world_.app();
        app.set_text_system(text);
        startup::program_assets::install_program_assets(app);
        ai = app.create<window::knowledge_page::KnowledgePage>([&](window::knowledge_page::KnowledgePageCx&) {
            window::knowledge_page::KnowledgePage w;
            w.hub = *world_.hub;
            w.copy = HubWorld::catalog();
            return w;
        });
        using View = uikit::testing::BuiltView;
        auto opened =
            app.open_window<View>({.title = "knowledge", .size = size}, [this](uikit::Window&, uikit::App& a) {
                return a.create<View>(
                    [this](uikit::Ctx<View>&) { return View{[this](uikit::Window& window) { return draw(window); }}; });
            });
        id = opened->id();
        window = app.window(id);
        world_.test.run_until_parked();
    }

    // Draws a new frame; an empty frame before it makes the window lay out every text
    // again, so that `shows` sees all the lines of this frame.
    void redraw() {
        blank_ = true;
        window->request_frame();
        world_.test.run_until_parked();
        blank_ = false;
        text->line_batches.clear();
        window->request_frame();
        world_.test.run_until_parked();
    }
    void input(const uikit::InputEvent& event) {
        world_.test.platform().input(id, event);
        world_.test.run_until_parked();
    }
    void move_to(const uikit::ElementId& element) {
        input(uikit::MouseMoveEvent{centre_of(element), std::nullopt, {}});
    }
    void click(const uikit::ElementId& element) {
        const uikit::Point<float> p = centre_of(element);
        input(uikit::MouseMoveEvent{p, std::nullopt, {}});
        input(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1});
        input(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
    }
    // Moves the clock on and draws the frame then.
    void after(uikit::Duration span) {
        world_.test.advance(span);
        window->request_frame();
        world_.test.run_until_parked();
    }

    const uikit::FoundElement& found(const uikit::ElementId& element) const {
        const uikit::FoundElement* f = window->frame().find(element);
        if (!f) throw std::runtime_error("no element " + element.name);
        return *f;
    }
    bool has(const uikit::ElementId& element) const { return window->frame().find(element) != nullptr; }
    uikit::Bounds<float> bounds(const uikit::ElementId& element) const { return found(element).bounds; }
    uikit::Point<float> centre_of(const uikit::ElementId& element) const {
        const uikit::Bounds<float> b = bounds(element);
        return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    }
    uikit::CursorStyle cursor_at(const uikit::ElementId& element) const {
        return window->frame().cursor_at(centre_of(element));
    }
    // What the frame painted inside the element's bounds (its children's too), in paint
    // order: the quads, and the sprites (glyphs and pictures) by their top left.
    std::vector<uikit::scene::Quad> quads_in(const uikit::ElementId& element) const {
        const uikit::Bounds<float> b = bounds(element);
        std::vector<uikit::scene::Quad> out;
        for (const uikit::scene::Quad& q : window->frame().scene().quads())
            if (b.contains(q.bounds.origin)) out.push_back(q);
        std::ranges::sort(out, {}, &uikit::scene::Quad::order);
        return out;
    }
    std::vector<uikit::scene::MonochromeSprite> sprites_in(const uikit::ElementId& element) const {
        const uikit::Bounds<float> b = bounds(element);
        std::vector<uikit::scene::MonochromeSprite> out;
        for (const uikit::scene::MonochromeSprite& s : window->frame().scene().monochrome_sprites())
            if (b.contains(s.bounds.origin)) out.push_back(s);
        std::ranges::sort(out, {}, &uikit::scene::MonochromeSprite::order);
        return out;
    }
    // Whether a frame since the last redraw laid out `line`.
    bool shows(const std::string& line) const {
        return std::ranges::any_of(text->line_batches, [&](const std::vector<std::string>& batch) {
            return std::ranges::find(batch, line) != batch.end();
        });
    }
    // The lines laid out since the last redraw that `pick` takes.
    std::vector<std::string> lines_where(const std::function<bool(const std::string&)>& pick) const {
        std::vector<std::string> out;
        for (const std::vector<std::string>& batch : text->line_batches)
            for (const std::string& line : batch)
                if (pick(line)) out.push_back(line);
        return out;
    }
    const window::knowledge_page::KnowledgePage& read() const { return world_.app().read(*ai); }
    template <typename F>
    void in_window(F&& fn) {
        world_.app().update(*ai, [&](window::knowledge_page::KnowledgePage& w,
                                     window::knowledge_page::KnowledgePageCx& cx) { fn(w, cx); });
        world_.test.run_until_parked();
    }

    std::shared_ptr<uikit::testing::FixedTextSystem> text = std::make_shared<uikit::testing::FixedTextSystem>();
    std::optional<uikit::Handle<window::knowledge_page::KnowledgePage>> ai;
    uikit::WindowId id;
    uikit::Window* window = nullptr;

private:
    uikit::Element draw(uikit::Window& window_now) {
        if (blank_) return uikit::Element(uikit::Box());
        return world_.app().update(
            *ai, [&](window::knowledge_page::KnowledgePage& w, window::knowledge_page::KnowledgePageCx& cx) {
                return draw_(w, window_now, cx);
            });
    }

    HubWorld& world_;
    Draw draw_;
    bool blank_ = false;
};

}  // namespace quillon::app::ai::testing
