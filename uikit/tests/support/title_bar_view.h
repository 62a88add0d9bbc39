#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "uikit/app.h"
#include "uikit/frame/frame.h"

// A title bar as the window draws its own: a drag area 40 px high across the window that
// starts a move once the pointer has left the press by 4 px, with a 30 px button (a
// control that must never move the window) at x 300..330, y 5..35. It records what each
// start_move answered and the click counts of clicks on the bar.
namespace quillon::uikit::testing {

struct TitleBarView {
    std::optional<Point<float>> press;
    std::vector<bool> moves;
    std::vector<int> clicks;
    std::vector<int> press_counts;  // the click count of each press on the bar
    int button_clicks = 0;

    Element render(Window&, Ctx<TitleBarView>& cx) {
        auto area = [](WindowControlArea kind) {
            return Canvas(
                [kind](Bounds<float> b, PrepaintCx& p) { p.set_window_control_area(p.insert_hitbox(b), kind); },
                [](Bounds<float>, PaintCx&) {});
        };
        using Self = TitleBarView;
        return Box().size_full().child(
            Box()
                .id("title-bar")
                .relative()
                .w(frac(1))
                .h(px(40))
                .on_mouse_down(MouseButton::Left,
                               cx.listener([](Self& bar, const MouseDownEvent& e, EventCx&, Ctx<Self>&) {
                                   bar.press = e.position;
                                   bar.press_counts.push_back(e.click_count);
                               }))
                .on_mouse_move(cx.listener([](Self& bar, const MouseMoveEvent& e, EventCx& ecx, Ctx<Self>&) {
                    if (!bar.press || e.pressed_button != MouseButton::Left) return;
                    const Point<float> d = e.position - *bar.press;
                    if (std::max(std::abs(d.x), std::abs(d.y)) < 4) return;
                    bar.press.reset();
                    bar.moves.push_back(ecx.window().start_move());
                }))
                .on_mouse_up(MouseButton::Left, cx.listener([](Self& bar, const MouseUpEvent&, EventCx&, Ctx<Self>&) {
                    bar.press.reset();
                }))
                .on_click(cx.listener(
                    [](Self& bar, const ClickEvent& e, EventCx&, Ctx<Self>&) { bar.clicks.push_back(e.click_count); }))
                .child(area(WindowControlArea::Drag).absolute().size_full())
                .child(Box()
                           .id("pin")
                           .absolute()
                           .left(px(300))
                           .top(px(5))
                           .size(px(30))
                           .on_click(cx.listener(
                               [](Self& bar, const ClickEvent&, EventCx&, Ctx<Self>&) { ++bar.button_clicks; }))
                           .child(area(WindowControlArea::NoDrag).size_full())));
    }
};

inline std::expected<WindowHandle<TitleBarView>, std::string> open_title_bar_view(App& app, WindowOptions options) {
    return app.open_window<TitleBarView>(options, [](Window&, App& a) {
        return a.create<TitleBarView>([](Ctx<TitleBarView>&) { return TitleBarView{}; });
    });
}

}  // namespace quillon::uikit::testing
