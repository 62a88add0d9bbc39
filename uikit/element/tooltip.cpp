#include "uikit/element/tooltip.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "uikit/element/layer.h"

namespace quillon::uikit {

namespace {

// Where the tooltip sits from the pointer: below and right of the cursor's hot spot.
constexpr Point<float> tooltip_offset{0, 20};
// Near the window's bottom or right edge the tooltip turns to stay inside: above the
// pointer when less than this lies below it, ending at the pointer when less than this
// lies to its right. (Its own size is known only after layout.)
constexpr float room_below = 64;
constexpr float room_right = 240;
constexpr float gap_above = 4;

struct TooltipEntry {
    TooltipBuilder build;
    Task<void> pending;  // the rest timer; dropping it cancels
    std::optional<Handle<TooltipView>> view;
    Point<float> at;
};

struct Tooltips {
    std::map<std::pair<std::uint64_t, ElementId>, std::shared_ptr<TooltipEntry>> entries;
};

}  // namespace

Box& tooltip(Window& window, Box& box, const ElementId& id, Duration delay, TooltipBuilder build) {
    App& app = window.app();
    if (!app.has_global<Tooltips>()) app.set_global(Tooltips{});
    auto& slot = app.global<Tooltips>().entries[{window.id().value, id}];
    if (!slot) slot = std::make_shared<TooltipEntry>();
    std::shared_ptr<TooltipEntry> entry = slot;
    entry->build = std::move(build);

    const WindowId window_id = window.id();
    box.on_hover([weak = std::weak_ptr(entry), delay, window_id](bool hovered, EventCx& cx) {
        auto entry = weak.lock();
        if (!entry) return;
        entry->pending = Task<void>();
        if (!hovered) {
            if (entry->view) cx.window().request_frame();
            entry->view.reset();
            return;
        }
        entry->pending = cx.app().spawn([weak, delay, window_id](AsyncCtx async) -> Task<void> {
            co_await async.timer(delay);
            auto entry = weak.lock();
            Window* window = async.app().window(window_id);
            if (!entry || !window || entry->view || !entry->build) co_return;
            entry->at = window->mouse_position();
            auto content = entry->build(async.app());
            entry->view =
                async.app().create<TooltipView>([&](Ctx<TooltipView>&) { return TooltipView{std::move(content)}; });
            window->request_frame();
        });
    });

    if (entry->view) {
        Element content =
            app.update(*entry->view, [&](TooltipView& view, Ctx<TooltipView>& cx) { return view.render(window, cx); });
        const Size<float> viewport = window.viewport_size();
        Box place;
        place.id("tooltip").absolute().child(std::move(content));
        if (viewport.height - entry->at.y < room_below)
            place.bottom(px(viewport.height - entry->at.y + gap_above));
        else
            place.top(px(entry->at.y + tooltip_offset.y));
        if (viewport.width - entry->at.x < room_right)
            place.right(px(viewport.width - entry->at.x));
        else
            place.left(px(entry->at.x + tooltip_offset.x));
        box.child(Layer(Box().size_full().child(std::move(place)), tooltip_layer_priority));
    }
    return box;
}

}  // namespace quillon::uikit
