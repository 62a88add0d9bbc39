/*
 * Lets a test drive the composer as a user would and look at what was painted. Input goes through
 * the test platform to the window, and after each step queued work runs until nothing is left to
 * do. Each draw copies the hub into a fresh snapshot and renders the composer from it, and the
 * lookups then read the window's latest frame. A test that changes the hub or the view directly
 * must redraw before it looks.
 */
#pragma once

// A chat view over a hub in a temp settings folder, with a test window drawing only its
// composer from the chat body's copy of the hub, the program's assets and text 10 px per
// character at a 10 px size; the view's events recorded in order.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ai/config.h"
#include "app/ai/chat_state.h"
#include "app/ai/tests/hub_world.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/ui/ai_panel/composer.h"
#include "app/ui/components/text_input.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ai::testing {

// The program's assets, noting every path asked for.
class NotedAssets final : public uikit::AssetSource {
public:
    // Paths add up over all frames and repeats collapse into one entry, so a path here says it was
    // asked for at some time, not by the latest draw.
    std::set<std::string> asked;
    // The path is noted before loading, so one that the program does not have is noted too.
    std::optional<std::span<const std::uint8_t>> load(std::string_view path) override {
        asked.emplace(path);
        return program.load(path);
    }
    std::vector<std::string> list(std::string_view dir) override { return program.list(dir); }

private:
    startup::program_assets::ProgramAssets program;
};

// What the view sent its holder.
struct EventLog {
    std::vector<ChatViewEvent> events;
    // Kept beside the events so that the subscription lives as long as the log it fills.
    uikit::Subscription seen;
};

// The window's builder holds this object's address, so a world must not be moved or copied while
// its window is open.
struct ComposerWorld {
    explicit ComposerWorld(std::optional<::quillon::ai::AiSettings> settings = std::nullopt, bool in_ai_window = false,
                           uikit::Size<float> size = {640, 400})
        : world(std::move(settings)) {
        using View = uikit::testing::BuiltView;
        // Text system and assets are set before the window opens, so that its first frame already
        // uses them.
        app().set_text_system(text);
        uikit::set_asset_source(app(), assets);
        auto opened =
            app().open_window<View>({.title = "composer", .size = size}, [this](uikit::Window&, uikit::App& a) {
                return a.create<View>(
                    [this](uikit::Ctx<View>&) { return View{[this](uikit::Window& w) { return build(w); }}; });
            });
        window = app().window(opened->id());
        window_id = opened->id();
        // The view needs the window, so it comes second, and a draw before this point finds `view`
        // empty. The log subscribes after that; events sent while the view is being created are
        // not in it.
        view = app().create<ChatView>(
            [&](ChatViewCx& cx) { return new_chat_view(*world.hub, in_ai_window, false, *window, cx); });
        log = app().create<EventLog>([&](uikit::Ctx<EventLog>& cx) {
            EventLog l;
            l.seen =
                cx.template subscribe<ChatViewEvent>(*view, [](EventLog& self, ChatViewHandle, const ChatViewEvent& e,
                                                               uikit::Ctx<EventLog>&) { self.events.push_back(e); });
            return l;
        });
        redraw();
    }
    // The flag outlives this world, so it is put back for the next test in the same process.
    ~ComposerWorld() { app::settings::animations_off.store(false); }

    uikit::App& app() { return world.app(); }
    void run() { world.test.run_until_parked(); }
    void redraw() {
        window->request_frame();
        run();
    }
    // Timers fire first, then a frame is drawn, so lookups afterwards show their effect.
    void after(uikit::Duration d) {
        world.test.advance(d);
        redraw();
    }

    // The chat body's part: the snapshot of the hub, then the composer at the foot.
    uikit::Element build(uikit::Window& w) {
        if (!view) return uikit::Element(uikit::Box());
        return app().update(*view, [&](ChatView& v, ChatViewCx& cx) {
            // A test's own drawing takes over the whole window and skips the snapshot.
            if (draw) return draw(v, w, cx);
            // Lives only for this draw, so the element returned must not refer to it.
            ChatBodySnapshot snap;
            cx.update(v.hub, [&](hub::AiHub& hub, hub::HubCx&) { chat_body_snapshot(hub, snap); });
            const bool focused = cx.read(v.composer).focus_handle.is_focused(w);
            const settings::ExtendedPalette palette = settings::extended_palette(v.dark);
            uikit::Box body;
            body.size_full().flex_col().justify_end().child(
                ui::ai_panel::render_composer(v, palette, snap.attached, snap.answering, focused, snap.model, w, cx));
            return uikit::Element(std::move(body));
        });
    }

    const ChatView& read() { return app().read(*view); }
    template <typename F>
    decltype(auto) in_view(F&& fn) {
        return app().update(*view, [&](ChatView& v, ChatViewCx& cx) { return fn(v, cx); });
    }
    std::string composer_text() { return app().read(read().composer).text; }
    // Goes through the input's set_text, with its context, and redraws, so the frame already shows
    // the new text.
    void set_composer(std::string text) {
        app().update(read().composer, [&](ui::components::TextInput& input, uikit::Ctx<ui::components::TextInput>& cx) {
            input.set_text(text, cx);
        });
        redraw();
    }
    // Refers to the growing list itself; a reference to one event may dangle once another arrives.
    const std::vector<ChatViewEvent>& events() { return app().read(*log).events; }

    // ---- The frame.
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
    const uikit::scene::Quad& quad(const uikit::ElementId& element) const {
        const auto& quads = found(element).quads;
        if (quads.empty()) throw std::runtime_error("nothing painted for " + element.name);
        return quads.front();
    }
    // The sprites (pictures and glyphs) whose top left lies in the element's bounds.
    std::vector<uikit::scene::MonochromeSprite> sprites_in(const uikit::ElementId& element) const {
        const uikit::Bounds<float> b = bounds(element);
        std::vector<uikit::scene::MonochromeSprite> out;
        for (const auto& s : window->frame().scene().monochrome_sprites())
            if (s.bounds.origin.x >= b.origin.x && s.bounds.origin.x < b.origin.x + b.size.width &&
                s.bounds.origin.y >= b.origin.y && s.bounds.origin.y < b.origin.y + b.size.height)
                out.push_back(s);
        return out;
    }
    uikit::CursorStyle cursor_at(uikit::Point<float> p) const { return window->frame().cursor_at(p); }

    // ---- Input.
    void send(const uikit::InputEvent& event) {
        world.test.platform().input(window_id, event);
        run();
    }
    void move(uikit::Point<float> p) { send(uikit::MouseMoveEvent{p, std::nullopt, {}}); }
    // Moves there first, so the element is hovered before the button goes down. Down and up use
    // the same point, even if the press changes the layout.
    void press(uikit::Point<float> p) {
        move(p);
        send(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1});
        send(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
    }
    void click(const uikit::ElementId& element) { press(centre_of(element)); }
    // Sends the key down only; no key up follows.
    void key(std::string name, uikit::Modifiers modifiers = {}) {
        send(uikit::KeyDownEvent{std::move(name), modifiers, std::nullopt, false});
    }

    // Draws this instead of the composer when set.
    std::function<uikit::Element(ChatView&, uikit::Window&, ChatViewCx&)> draw;
    // Declared before the view and the log, so it is destroyed after them and their handles are
    // released while the app still exists.
    HubWorld world;
    std::shared_ptr<uikit::testing::FixedTextSystem> text = std::make_shared<uikit::testing::FixedTextSystem>();
    std::shared_ptr<NotedAssets> assets = std::make_shared<NotedAssets>();
    uikit::Window* window = nullptr;
    uikit::WindowId window_id;
    std::optional<ChatViewHandle> view;
    std::optional<uikit::Handle<EventLog>> log;
};

}  // namespace quillon::app::ai::testing
