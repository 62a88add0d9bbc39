#include "app/ui/ai_panel/ai_panel.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/chat_state.h"
#include "app/ai/panel.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_redo.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/chat_view.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/surfaces.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::ai_panel {
namespace {

namespace stdfs = std::filesystem;
using app::window::QuillonWindow;
using uikit::px;

// The window behind the panel: black at 70/255.
constexpr float kDimAlpha = 70.0f / 255.0f;
// The floating card's distance from the window's right and bottom edges.
constexpr float kCardMargin = 20;
constexpr float kCardRadius = 22;
constexpr float kSheetRadius = 24;

// The window's context, handed to the chat view before it draws: the chips and the
// selected paths, the folder (none in a virtual view), the look and the size.
void hand_context(QuillonWindow& w, ai::ChatView& view) {
    std::optional<stdfs::path> folder;
    if (!app::window::hosts::shows_virtual_view(w, w.tab.id)) folder = w.tab.folder;
    view.suggestions = ai::suggestion_chips(app::window::hosts::ai_host(w).ref());
    ai::set_listed_paths(view, app::window::panes::selected_paths(w), std::move(folder));
    view.dark = w.theme == settings::Theme::dark;
    view.panel_expanded = w.assistant->panel_expanded;
}

// The status bar's Undo stays in reach under the dim: its offer is short-lived, and a
// press that only closed the panel would let it go. The link is the one the last frame
// drew, for the step still on top.
bool over_undo_offer(const QuillonWindow& w, const uikit::Window& window, uikit::Point<float> at) {
    const files::undo::UndoHistory& history = w.files->undo_history;
    if (!history.undo_top || w.status_message != history.undo_top_label) return false;
    const uikit::FoundElement* link = window.frame().find(uikit::ElementId("undo-link"));
    return link && link->bounds.contains(at);
}

// Rounded as the window's own corners where it draws its frame.
uikit::Box dim_layer(uikit::Window& window, PanelCx& cx) {
    uikit::Box dim = components::round_corners(components::reported_tiling(window.decorations()));
    dim.id("ai-overlay-dim")
        .absolute()
        .inset(px(0))
        .bg(uikit::Rgba{0, 0, 0, kDimAlpha})
        .occlude()
        .on_mouse_down(uikit::MouseButton::Left, cx.listener([](QuillonWindow& win, const uikit::MouseDownEvent& press,
                                                                uikit::EventCx& event, PanelCx& wcx) {
            const bool undo = over_undo_offer(win, event.window(), press.position);
            ai::toggle_ai_panel(app::window::hosts::ai_host(win, wcx).ref(), event.window());
            if (undo) files::history::undo_last(app::window::hosts::files_host(win).ref());
        }));
    return dim;
}

}  // namespace

uikit::Size<float> panel_size(uikit::Size<float> viewport, bool expanded) {
    const float w = viewport.width;
    const float h = viewport.height;
    if (w < kNarrowWidth) return {w, 0.92f * h};
    if (expanded) return {std::min(w - 52, 860.0f), std::min(h - 72, std::min(0.84f * h, 880.0f))};
    return {std::min(w - 52, 490.0f), std::min(h - 72, 680.0f)};
}

uikit::ElementId ai_panel_enter_id(const QuillonWindow& w) {
    return uikit::ElementId(components::anim::ai_panel_enter.id, w.assistant->panel_openings);
}

uikit::Element render_ai_panel(QuillonWindow& w, const settings::ThemePalette&, uikit::Window& window, PanelCx& cx) {
    if (app::ai::assistant_state(*w.assistant) != app::ai::kAssistantOn || !w.assistant->chat_view ||
        !w.assistant->panel_open)
        return {};
    const uikit::Size<float> viewport = window.viewport_size();
    const bool narrow = viewport.width < kNarrowWidth;
    const uikit::Size<float> size = panel_size(viewport, w.assistant->panel_expanded);
    const settings::ExtendedPalette colours = settings::extended_palette(w.theme);

    uikit::Element chat = cx.update(*w.assistant->chat_view, [&](ai::ChatView& view, ai::ChatViewCx& vcx) {
        hand_context(w, view);
        return render_chat_view(view, window, vcx);
    });

    uikit::Box card;
    card.id("ai-panel-card")
        .absolute()
        .w(px(size.width))
        .h(px(size.height))
        .flex_col()
        .overflow_hidden()
        .bg(colours.surface)
        .border(1)
        .border_color(colours.border)
        .shadow(components::large_shadow())
        .occlude()
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); })
        .child(uikit::Box().flex_col().size_full().min_h(px(0)).child(std::move(chat)));
    if (narrow)
        card.left(px(0)).rounded_corners({kSheetRadius, kSheetRadius, 0, 0});
    else
        card.right(px(kCardMargin)).rounded(kCardRadius);

    uikit::Element placed;
    if (app::settings::animations_off.load()) {
        card.bottom(px(narrow ? 0 : kCardMargin));
        placed = std::move(card);
    } else {
        // The id holds the openings: every opening replays the rise.
        placed =
            components::animate(window, std::move(card), ai_panel_enter_id(w), components::anim::ai_panel_enter.spec,
                                [narrow, height = size.height](uikit::Box b, float t) {
                                    const app::settings::FadeOffset rise = app::settings::panel_rise(t, narrow, height);
                                    b.opacity(static_cast<float>(rise.opacity))
                                        .bottom(px(static_cast<float>(rise.offset)))
                                        .id("ai-panel-card");
                                    return b;
                                });
    }

    uikit::Box layer;
    // Over the whole window: the layer is laid out in the window root's place.
    layer.id("ai-overlay").relative().size_full().child(dim_layer(window, cx)).child(std::move(placed));
    return layer;
}

}  // namespace quillon::app::ui::ai_panel
