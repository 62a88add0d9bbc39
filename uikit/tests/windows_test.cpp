// Several windows at once on the test platform: each keeps its own focus, hover state and
// frames, and the app finds them by their root view.
#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;

struct MainView {
    FocusHandle field;
    Element render(Window&, Ctx<MainView>&) {
        return std::move(Box().size_full().child(Box().id("field").size(px(40)).track_focus(field)));
    }
};

struct AboutView {
    FocusHandle button;
    Element render(Window&, Ctx<AboutView>&) {
        return std::move(Box().size_full().child(Box()
                                                     .id("ok")
                                                     .size(px(40))
                                                     .track_focus(button)
                                                     .hover([](StylePatch& s) { s.bg(rgb8(0x00ff00)); })
                                                     .on_hover([](bool, EventCx&) {})));
    }
};

TEST(Windows, TwoWindowsKeepTheirOwnFocusAndElementState) {
    TestApp t;
    App& app = t.app();
    auto main = app.open_window<MainView>({.title = "main", .size = {300, 200}}, [](Window&, App& a) {
        return a.create<MainView>([&](Ctx<MainView>&) { return MainView{a.focus_handle()}; });
    });
    auto about = app.open_window<AboutView>({.title = "about", .size = {200, 150}}, [](Window&, App& a) {
        return a.create<AboutView>([&](Ctx<AboutView>&) { return AboutView{a.focus_handle()}; });
    });
    ASSERT_TRUE(main && about);
    t.run_until_parked();

    // Found by root type, each once.
    ASSERT_EQ(app.windows().size(), 2u);
    int mains = 0, abouts = 0;
    for (const AnyWindowHandle& w : app.windows()) {
        mains += w.root<MainView>(app).has_value();
        abouts += w.root<AboutView>(app).has_value();
    }
    EXPECT_EQ(mains, 1);
    EXPECT_EQ(abouts, 1);

    Window& mw = *app.window(main->id());
    Window& aw = *app.window(about->id());
    FocusHandle field = app.read(*AnyWindowHandle(main->id()).root<MainView>(app)).field;
    FocusHandle button = app.read(*AnyWindowHandle(about->id()).root<AboutView>(app)).button;

    mw.focus(field);
    aw.focus(button);
    t.run_until_parked();
    EXPECT_TRUE(field.is_focused(mw));
    EXPECT_TRUE(button.is_focused(aw));
    aw.blur();
    t.run_until_parked();
    EXPECT_TRUE(field.is_focused(mw)) << "blurring one window leaves the other's focus";
    EXPECT_FALSE(aw.focused().has_value());

    // Hover state lives with the window whose element is under the pointer.
    t.platform().input(about->id(), MouseMoveEvent{{20, 20}, std::nullopt, {}});
    t.run_until_parked();
    const FoundElement* ok = aw.frame().find("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(aw.has_element_state(ok->global_id));
    EXPECT_FALSE(mw.has_element_state(ok->global_id));

    // Closing one leaves the other drawing.
    t.platform().close_from_system(about->id());
    t.run_until_parked();
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_TRUE(app.windows()[0].root<MainView>(app).has_value());
    auto& renderer = static_cast<NullRenderer&>(mw.renderer());
    const std::size_t frames = renderer.frames();
    mw.request_frame();
    t.run_until_parked();
    EXPECT_EQ(renderer.frames(), frames + 1);
    EXPECT_NE(mw.frame().find("field"), nullptr);
}

// Counts, as it goes, the native windows still open.
class WatchingRenderer final : public WindowRenderer {
public:
    WatchingRenderer(TestPlatform& platform, std::vector<std::size_t>& open_at_end)
        : platform_(platform), open_at_end_(open_at_end) {}
    ~WatchingRenderer() override { open_at_end_.push_back(platform_.open_window_count()); }
    void resize(Size<float>) override {}
    void set_transparent(bool) override {}
    bool draw(const scene::Scene&) override { return true; }
    bool take_needs_redraw() override { return false; }

private:
    TestPlatform& platform_;
    std::vector<std::size_t>& open_at_end_;
};

// A renderer may still be drawing into its window on a thread of its own, and its surface
// must go before the window it was made on: a closing window's renderer goes first.
TEST(Windows, AClosingWindowsRendererGoesWhileItsNativeWindowIsStillOpen) {
    TestApp t;
    App& app = t.app();
    std::vector<std::size_t> open_at_end;
    app.set_renderer_factory([&](RendererRequest) -> std::expected<std::unique_ptr<WindowRenderer>, std::string> {
        return std::make_unique<WatchingRenderer>(t.platform(), open_at_end);
    });
    auto open = [&] {
        return app.open_window<MainView>({.title = "main", .size = {300, 200}}, [](Window&, App& a) {
            return a.create<MainView>([&](Ctx<MainView>&) { return MainView{a.focus_handle()}; });
        });
    };
    auto removed = open();
    auto left_at_quit = open();
    ASSERT_TRUE(removed && left_at_quit);
    t.run_until_parked();
    ASSERT_EQ(t.platform().open_window_count(), 2u);

    app.window(removed->id())->remove();
    t.run_until_parked();
    EXPECT_EQ(open_at_end, std::vector<std::size_t>{2});
    EXPECT_EQ(t.platform().open_window_count(), 1u);

    // The loop's end closes the rest the same way.
    app.quit();
    app.run([](App&) {});
    EXPECT_EQ(open_at_end, (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(t.platform().open_window_count(), 0u);
}

}  // namespace
