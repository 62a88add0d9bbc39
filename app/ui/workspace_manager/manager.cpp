/*
 * Assembles the manager overlay from the outside in: a dim layer inside the window's frame insets,
 * an animated wrapper, and the card with its header and body. The card's size is worked out first,
 * because its width decides between list and strip and also sets the list's width. The state
 * behind it belongs to `places`: this code reads it for the current frame, and clicks go back
 * through `places` handlers. The page beside or under the list is chosen from the same state, with
 * a workspace being made taking precedence over a selected one.
 */
#include "app/ui/workspace_manager/manager.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "app/places/workspace_manager.h"
#include "app/places/workspaces.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/frame.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/text_input.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/workspace_manager/look_pickers.h"
#include "app/ui/workspace_manager/manager_editor.h"
#include "app/ui/workspace_manager/manager_list.h"
#include "app/ui/workspace_manager/manager_welcome.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/places_host.h"
#include "app/window/platform_record.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"
#include "uikit/anim/animation.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::workspace_manager {

namespace {

using namespace std::chrono_literals;
using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

constexpr auto kTooltipDelay = 300ms;
constexpr float kChipNameWidth = 160;
// How far, in pixels, the card travels while it fades in.
constexpr float kRise = 8;

// Title on the left, the two buttons on the right, held apart by `justify_between`. Each button
// gets its tooltip while it is still a local box, since the last step moves both into the bar.
uikit::Box header(const QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window, WindowCx& cx) {
    uikit::Box title;
    title.flex_row()
        .items_center()
        .gap(rem(0.5f))
        .child(components::icon(fs::Icon::Stack, fs::IconWeight::Fill, palette.accent, 18))
        .child(uikit::Box()
                   .text_size(rem(0.875f))
                   .font_weight(600)
                   .line_height(rem(1.125f))
                   .child(uikit::Text(settings::copy_text(w.catalog, "workspaces", "manager_title"))));

    // The longer tip is both the accessible name and the tooltip, while the button itself shows
    // the shorter "manager_new" text. The name is set first, as the tooltip then takes the string
    // by move.
    std::string new_tip = settings::copy_text(w.catalog, "workspaces", "manager_new_tip");
    uikit::Box add;
    add.id("manager-new")
        .role(uikit::Role::Button)
        .accessible_name(new_tip)
        .h(px(28))
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .gap(rem(0.375f))
        .rounded(6)
        .text_size(rem(0.8125f))
        .line_height(rem(1.125f))
        .font_weight(600)
        .text_color(palette.accent_text())
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
        .on_click(places::manager_new_click(app::window::hosts::places_link(cx)))
        .child(components::icon(fs::Icon::Plus, fs::IconWeight::Regular, palette.accent_text(), 14))
        .child(uikit::Text(settings::copy_text(w.catalog, "workspaces", "manager_new")));
    uikit::tooltip(window, add, "manager-new", kTooltipDelay, components::tooltip_builder(std::move(new_tip), w.theme));

    std::string close_label = settings::copy_text(w.catalog, "workspaces", "manager_close");
    uikit::Box close;
    close.id("manager-close")
        .role(uikit::Role::Button)
        .accessible_name(close_label)
        .size(px(28))
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
        .on_click(places::manager_close_click(app::window::hosts::places_link(cx)))
        .child(components::icon(fs::Icon::X, fs::IconWeight::Regular, palette.text_muted, 14));
    uikit::tooltip(window, close, "manager-close", kTooltipDelay,
                   components::tooltip_builder(std::move(close_label), w.theme));

    uikit::Box bar;
    bar.id("manager-header")
        .h(px(52))
        .shrink_0()
        .padding_x(rem(1))
        .flex_row()
        .items_center()
        .justify_between()
        .border_b(1)
        .border_color(palette.border)
        .child(std::move(title))
        .child(uikit::Box().flex_row().items_center().gap(rem(0.5f)).child(std::move(add)).child(std::move(close)));
    return bar;
}

uikit::Box strip(const QuillonWindow& w, const places::WorkspaceManagerState& m, const settings::ThemePalette& palette,
                 WindowCx& cx) {
    const bool dark = w.theme == settings::Theme::dark;
    // A copy for this frame, so the loop doesn't lean on the list held by `places`.
    const std::vector<places::Workspace> list = places::workspace_list().list;
    uikit::Box chips;
    // The chips' row takes the wheel first: its sideways turn never becomes back or forward.
    chips.id("manager-chips")
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .font_family("Inter")
        .text_color(palette.text)
        .on_scroll_wheel(places::manager_strip_wheel(app::window::hosts::places_link(cx)));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const places::Workspace& ws = list[i];
        // While a new workspace is being made no chip is marked, even if `selected` still holds an
        // id, which matches the order of the tests in `page`. An empty `selected` equals no id, so
        // then nothing is marked either.
        const bool marked = !m.new_color && m.selected == ws.id;
        uikit::Box chip;
        chip.id(uikit::ElementId("manager-chip", i))
            .role(uikit::Role::Button)
            .accessible_name(ws.name)
            .h(px(36))
            .shrink_0()
            .pl(rem(0.5f))
            .pr(rem(0.75f))
            .flex_row()
            .items_center()
            .gap(rem(0.5f))
            .rounded(8)
            .cursor(uikit::CursorStyle::PointingHand)
            .text_size(rem(0.8125f))
            .line_height(rem(1.125f))
            .font_weight(marked ? 600 : 400)
            .on_click(places::manager_select_click(app::window::hosts::places_link(cx), ws.id))
            .child(components::tinted_badge(ws.icon.value_or(fs::Icon::Stack), workspace_colour(ws.color, dark),
                                            palette.surface, 24))
            .child(uikit::Box()
                       .id(uikit::ElementId("manager-chip-name", i))
                       .max_w(px(kChipNameWidth))
                       .min_w(px(0))
                       .overflow_hidden()
                       .child(uikit::Text(ws.name).whitespace_nowrap().truncate()));
        // The marked chip gets no hover fill, so its selection colour stays put under the pointer.
        if (marked)
            chip.bg(palette.selection);
        else
            chip.hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); });
        chips.child(std::move(chip));
    }
    // The scroll position lives in the manager's state, because the boxes here are built anew and
    // could not carry it from one frame to the next.
    components::ScrollBox scroll = components::ScrollBox::sideways("manager-strip", m.strip_scroll, std::move(chips));
    // Zero basis and zero minimum width let the box shrink below the width of its chips; without
    // them a long list would push the card wider instead of scrolling. The height equals a chip's
    // 36 px, and the 56 px bar leaves 10 px above and below.
    scroll.grow(1).shrink(1).basis(px(0)).min_w(px(0)).h(px(36));
    uikit::Box bar;
    bar.id("manager-strip-bar")
        .h(px(56))
        .shrink_0()
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .border_b(1)
        .border_color(palette.border)
        .child(std::move(scroll));
    return bar;
}

// Picks one of three pages: the new-workspace page if `new_color` is set, else the editor for the
// selected workspace, else an empty box. The order matters, since both fields may be set at once.
// The empty box grows like a real page, so the body keeps its layout.
uikit::Element page(QuillonWindow& w, const places::WorkspaceManagerState& m, const settings::ThemePalette& palette,
                    std::optional<uikit::FocusId> focused, uikit::Window& window, WindowCx& cx) {
    if (m.new_color)
        return uikit::Element(render_manager_welcome(w.catalog, w.theme, w.chrome->caret, m, *m.new_color, m.new_icon,
                                                     palette, focused, window, cx));
    if (m.selected) {
        // An id that is no longer in the list gives null here and falls through to the empty page.
        if (const places::Workspace* found = places::workspace_list().find(*m.selected)) {
            // Copied, so the editor works on a value of its own and not through a pointer into the
            // list.
            const places::Workspace workspace = *found;
            return uikit::Element(render_manager_editor(w.catalog, w.theme, w.chrome->caret, w.home, m, workspace,
                                                        palette, focused, window, cx));
        }
    }
    uikit::Box empty;
    empty.id("manager-empty-page").grow(1).shrink(1).basis(px(0));
    return uikit::Element(std::move(empty));
}

}  // namespace

// An area of 1000 by 700 gives 952 by 628, cut to 880 by 560. An area of 700 by 400 gives 652 by
// 328, and the height is raised to 360. The lower limits win over the area: one 400 px wide still
// gets a 420 px card, larger than the space it is centred in.
uikit::Size<float> manager_card_size(uikit::Size<float> area) {
    const float width = std::clamp(area.width - 48, 420.0f, 880.0f);
    const float height = std::min(std::max(area.height - 72, 360.0f), 560.0f);
    return {width, height};
}

// The limit itself counts as wide: an area of 768 px gives a card of 720 px and the list, one of
// 767 px gives 719 px and the strip.
bool manager_is_narrow(float card_width) {
    return card_width < 720;
}

// The widest card, 880 px, gives 264 px. The narrowest that shows the list, 720 px, gives 216 px,
// raised to 220.
float manager_list_width(float card_width) {
    return std::clamp(card_width * 3 / 10, 220.0f, 300.0f);
}

// Everything that depends on the manager's state comes after the check for it, and sizes are
// computed before any box is built. The result fills the window, with the dim layer placed
// absolutely inside it.
uikit::Element render_workspace_manager(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                        WindowCx& cx) {
    const places::WorkspaceManagerState* m = places::manager_state(app::window::hosts::places_host(w).ref());
    // The name field must be valid too: its focus handle is read below and its id keys the
    // entrance animation.
    if (!m || !m->name_field.is_valid()) return {};
    const bool dark = w.theme == settings::Theme::dark;
    const uikit::Decorations decorations = window.decorations();
    const uikit::Edges<float> insets = components::frame_insets(decorations);
    // Measured with the same insets that place the dim layer below, so the card is sized for
    // exactly the area it is centred in.
    const uikit::Size<float> card_size = manager_card_size(components::content_size(window.viewport_size(), insets));
    const bool narrow = manager_is_narrow(card_size.width);
    const std::optional<uikit::FocusId> focused = window.focused();
    const uikit::FocusHandle field_focus = cx.app().read(m->name_field).focus_handle;

    uikit::Box body;
    // Starts as a row for the list and page. In a narrow card the later `flex_col` overrides that,
    // so the strip sits above the page.
    body.id("manager-body").grow(1).shrink(1).basis(px(0)).min_h(px(0)).flex_row();
    if (narrow) {
        body.flex_col().child(strip(w, *m, palette, cx));
    } else {
        body.child(render_manager_list(w.catalog, w.theme, w.platform->utc_offset, *m, palette,
                                       manager_list_width(card_size.width), window, cx));
    }
    body.child(page(w, *m, palette, focused, window, cx));

    // The card tracks the name field's focus handle and has a fixed size that may not shrink.
    // Clipping its overflow keeps the header and body inside the rounded corners.
    uikit::Box card;
    card.id("workspace-manager")
        .role(uikit::Role::Dialog)
        .accessible_name(settings::copy_text(w.catalog, "workspaces", "manager_title"))
        .track_focus(field_focus)
        .w(px(card_size.width))
        .h(px(card_size.height))
        .shrink_0()
        .flex_col()
        .rounded(12)
        .overflow_hidden()
        .border(1)
        .border_color(palette.border)
        .bg(dark ? uikit::rgb8(0x34312B) : uikit::rgb8(0xFFFDFA))
        .text_color(palette.text)
        .font_family("Inter")
        .shadow({{uikit::Rgba{0, 0, 0, dark ? 0.5f : 0.2f}, {0, 28}, 64, 0},
                 {uikit::Rgba{0, 0, 0, dark ? 0.3f : 0.08f}, {0, 2}, 8, 0}})
        // A press anywhere in the card stops here and never reaches the dim layer.
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); })
        .child(header(w, palette, window, cx))
        .child(std::move(body));

    // Keyed by the opening's own name field, so every opening plays it from the start.
    const auto& entrance = components::anim::workspace_manager_in;
    // The duration comes from the shared entrance record, converted to the toolkit's unit; the
    // easing is set here.
    const uikit::AnimationSpec spec{
        .duration = std::chrono::duration_cast<uikit::Duration>(entrance.spec.duration),
        .repeat = false,
        .easing = uikit::ease_out_quint,
    };
    // The animation works on this wrapper, so its opacity and top margin never mix with the card's
    // own styles. The dim layer lies outside it and doesn't fade or move.
    uikit::Box rising;
    rising.child(std::move(card));
    uikit::Element animated =
        uikit::animated(window, std::move(rising), uikit::ElementId(entrance.id, m->name_field.id().value), spec,
                        [](uikit::Box box, float p) {
                            // `p` is the entrance's progress, turned into an opacity and an offset
                            // that starts from `kRise`; the offset is applied as a top margin.
                            const app::settings::FadeOffset look = app::settings::fade_and_rise(p, kRise);
                            box.opacity(static_cast<float>(look.opacity)).mt(px(static_cast<float>(look.offset)));
                            return box;
                        });

    uikit::Box dim = components::round_corners(components::reported_tiling(decorations));
    // Placed by the insets so that it stays off the window's frame. A left press that reaches this
    // layer closes the manager; the card stops its own presses, so only those beside it arrive
    // here. The listener is handed the window afresh at press time and looks up the host then, so
    // it holds no reference from this frame. The black is about 45 percent opaque in the dark look
    // (115 / 255) and 25 percent in the light one (64 / 255).
    dim.id("workspace-manager-dim")
        .absolute()
        .top(px(insets.top))
        .right(px(insets.right))
        .bottom(px(insets.bottom))
        .left(px(insets.left))
        .flex_row()
        .items_center()
        .justify_center()
        .bg(uikit::Rgba{0, 0, 0, (dark ? 115.0f : 64.0f) / 255.0f})
        .occlude()
        .on_mouse_down(uikit::MouseButton::Left, cx.listener([](QuillonWindow& win, const uikit::MouseDownEvent&,
                                                                uikit::EventCx& event, WindowCx& wcx) {
            places::close_workspace_manager(app::window::hosts::places_host(win, wcx).ref(), event.window());
        }))
        .child(std::move(animated));
    uikit::Box cover;
    cover.size_full().child(std::move(dim));
    return uikit::Element(std::move(cover));
}

}  // namespace quillon::app::ui::workspace_manager
