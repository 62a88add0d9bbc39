/*
 * Draws the popup in which the user picks a model: a filter field, the hub's models in groups, and
 * a button that leads to the settings. render_model_switcher reads the filter text and has the hub
 * fill the groups for it anew in each frame, so typing needs no list kept here. Rows are numbered
 * straight through the groups, and that number ties the drawn rows to the keyboard's selected
 * index. The wheel and mouse handlers share one hover guard with the rows, which turns hover off
 * while the list scrolls.
 */
#include "app/ui/ai_panel/model_switcher_popup.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/model_switcher.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/chat_view_handlers.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/text_field.h"
#include "app/ui/components/text_input.h"
#include "uikit/element/hover_pause.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::ai_panel {

namespace hub = ai::hub;
using ai::ChatView;
using ai::ChatViewCx;
using ai::HoverGuardCell;
using ai::ModelSwitcherState;

namespace {

using uikit::CursorStyle;
using uikit::px;
using uikit::rem;
using uikit::Rgba;

constexpr float kPopupWidth = 320;
// Beyond this height the list scrolls. At 32 px a row it would hold 8 rows and a quarter, and
// fewer with the group headers between them.
constexpr float kListMaxHeight = 264;

// Works byte by byte. In the default C locale just a to z change, so "local" becomes "LOCAL" while
// the bytes of a UTF-8 letter such as "é" pass through intact.
std::string upper_ascii(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 are where char is signed.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A text box that takes what room is left and cuts its text with "…".
uikit::Box cut_text(std::string text) {
    // Without the zero minimum width a flex child would not get narrower than its text, and
    // nothing would be cut.
    uikit::Box box;
    box.min_w(px(0)).overflow_hidden().whitespace_nowrap().truncate().child(uikit::Text(std::move(text)));
    return box;
}

// The kind and the locality do not shrink, so in a narrow header it is the status that gets cut.
uikit::Box group_header(const hub::ModelSwitcherGroup& group, const settings::ExtendedPalette& palette) {
    uikit::Box locality;
    locality.shrink_0()
        .padding_x(rem(0.375f))
        .rounded(9999)
        .bg(palette.accent_surface)
        .text_color(palette.text_muted)
        .child(uikit::Text(group.locality));

    uikit::Box header;
    header.padding_x(rem(0.5f))
        .pt(rem(0.5f))
        .pb(rem(0.25f))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .font_family("Inter")
        .text_size(rem(0.625f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .text_color(palette.text_faint)
        .child(uikit::Box().shrink_0().child(uikit::Text(upper_ascii(group.kind_label))))
        .child(std::move(locality));
    if (group.status) {
        uikit::Box status = cut_text(*group.status);
        // Fills the rest of the header, which puts the status at the right edge.
        status.flex_1().text_align(uikit::TextAlign::Right);
        header.child(std::move(status));
    }
    return header;
}

// `n` is the row's number across all groups, not within its own. It makes the element id, so rows
// of different groups do not collide.
uikit::Box model_row(const hub::ModelRow& row, std::size_t n, bool is_current, bool highlighted, bool hover_on,
                     const settings::ExtendedPalette& palette, ChatViewCx& cx) {
    uikit::Box box;
    box.id(uikit::ElementId(fmt::format("ai-model-row-{}", n)))
        .role(uikit::Role::MenuItem)
        .accessible_name(row.model)
        .h(px(32))
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(0.5f))
        .rounded(8)
        .cursor(CursorStyle::PointingHand)
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f));
    // The keyboard highlight wins over the current row's wash.
    if (highlighted)
        box.bg(palette.surface_raised);
    else if (is_current)
        box.bg(settings::with_alpha(palette.accent_solid, palette.accent_solid.a * 0.1f));
    // With hover off the row gets no hover style at all, so rows passing under the pointer during
    // a scroll do not flash. The keyboard highlight and the current row's wash stay.
    if (hover_on) box.hover([fill = palette.surface_raised](uikit::StylePatch& s) { s.bg(fill); });
    // The row is copied into the handler, since the click comes after render_model_switcher's
    // local groups are gone.
    box.on_click(cx.listener([pick = row](ChatView& view, const uikit::ClickEvent&, uikit::EventCx& event,
                                          ChatViewCx& vcx) { pick_switcher_model(view, pick, event.window(), vcx); }));
    box.child(cut_text(row.model));
    if (is_current) box.child(ui::components::icon(fs::Icon::Check, fs::IconWeight::Regular, palette.accent_solid, 13));
    return box;
}

// Flattens the groups into one column of headers and rows and wraps it in a scroll box. The event
// handlers sit on the box around that scroll box.
uikit::Element model_list(const std::vector<hub::ModelSwitcherGroup>& groups, const ModelSwitcherState& state,
                          const std::optional<hub::ModelRow>& current, const settings::ExtendedPalette& palette,
                          ChatViewCx& cx) {
    const bool hover_on = !state.hover_guard->scrolling;
    uikit::Box rows;
    rows.flex_col();
    // Counts rows and skips headers: after a first group of 2 rows, the second group's first row
    // is number 2. state.selected has to count the same way for the highlight to land on the right
    // row.
    std::size_t n = 0;
    for (const hub::ModelSwitcherGroup& group : groups) {
        rows.child(group_header(group, palette));
        for (const hub::ModelRow& row : group.rows) {
            // With no current model the first test fails and no row gets the check mark.
            rows.child(model_row(row, n, current && *current == row, n == state.selected, hover_on, palette, cx));
            ++n;
        }
    }

    // The wheel scrolls the list and stops there; rows sliding under a still pointer show
    // no hover until it moves.
    ui::components::ScrollBox scroll("ai-model-list", state.list_scroll, std::move(rows));
    scroll.max_h(px(kListMaxHeight));
    uikit::Box list;
    list.flex_col()
        .on_scroll_wheel([guard = state.hover_guard](const uikit::ScrollWheelEvent& wheel, uikit::EventCx& event) {
            *guard = HoverGuardCell{.scrolling = true, .pointer = wheel.position};
            // Keeps the chat behind the popup from scrolling along.
            event.stop_propagation();
            // Writing to the guard notifies nobody, so a frame is asked for here to redraw the
            // rows without hover.
            event.window().request_frame();
        })
        .on_mouse_move(
            cx.listener([](ChatView& view, const uikit::MouseMoveEvent& move, uikit::EventCx&, ChatViewCx& vcx) {
                // The switcher may have closed between the frame that set up this handler and the
                // event.
                if (!view.model_switcher) return;
                HoverGuardCell& guard = *view.model_switcher->hover_guard;
                // Compares with the pointer position stored at the last wheel event, so a move
                // that does not end the pause leaves hover off.
                if (!guard.scrolling || !uikit::ends_hover_pause(guard.pointer, move.position)) return;
                guard.scrolling = false;
                // Redraws the rows, this time with their hover style.
                vcx.notify();
            }))
        .child(std::move(scroll));
    return list;
}

// The field edits state.query directly; render_model_switcher reads the same text in the next
// frame and filters by it.
uikit::Box filter_row(const ModelSwitcherState& state, const settings::CopyCatalog& catalog,
                      const settings::ExtendedPalette& palette, ChatViewCx& cx) {
    uikit::Box placeholder;
    placeholder.text_color(palette.text_faint).child(uikit::Text(hub::ai_text(catalog, "models_filter")));
    uikit::Box row;
    row.h(px(30))
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .rounded(8)
        .bg(palette.canvas)
        .child(ui::components::icon(fs::Icon::MagnifyingGlass, fs::IconWeight::Regular, palette.text_muted, 13))
        .child(
            ui::components::text_field(cx.app(), state.query, true, uikit::Element(std::move(placeholder)), palette));
    return row;
}

uikit::Box manage_button(const settings::CopyCatalog& catalog, const settings::ExtendedPalette& palette,
                         ChatViewCx& cx) {
    uikit::Box button;
    button.id("ai-manage-providers")
        .role(uikit::Role::Button)
        .h(px(32))
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .rounded(8)
        .hover([fill = palette.surface_raised](uikit::StylePatch& s) { s.bg(fill); })
        .cursor(CursorStyle::PointingHand)
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(palette.accent_solid);
    std::string label = hub::ai_text(catalog, "manage_providers");
    // The label is copied as the accessible name before child() moves it: in a chained call the
    // left part is evaluated first.
    button.accessible_name(label).child(uikit::Text(std::move(label)));
    // The settings take the window: the switcher closes and the focus stays where it is.
    button.on_click(cx.listener([](ChatView& view, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
        // Resetting destroys the view's switcher state, so nothing after this line may use it.
        view.model_switcher.reset();
        on_open_settings(view, vcx);
        vcx.notify();
    }));
    return button;
}

}  // namespace

uikit::Element render_model_switcher(ChatView& view, const ModelSwitcherState& state,
                                     const std::optional<hub::ModelRow>& current,
                                     const settings::ExtendedPalette& palette, uikit::Window& window, ChatViewCx& cx) {
    // A copy, so the text stays valid while the hub is updated below.
    const std::string query = cx.read(state.query).text;
    const settings::CopyCatalog& catalog = view.catalog;
    const hub::CopyLookup text = hub::ai_copy_text(view.catalog);
    // Filled by the hub during the update, which has finished when update returns, so the list
    // below sees complete groups. The groups live for this call, and the rows copy what they need
    // later.
    std::vector<hub::ModelSwitcherGroup> groups;
    cx.update(view.hub,
              [&](hub::AiHub& hub, hub::HubCx& hcx) { hub::read_switcher_rows(hub, hcx, query, text, groups); });

    // Carries the same id that the fade gets below, which ties the animation to this box.
    uikit::Box frame;
    frame.w(px(kPopupWidth))
        .p(rem(0.5f))
        .flex_col()
        .gap(rem(0.25f))
        .rounded(14)
        .border(1)
        .border_color(settings::with_alpha(palette.border, palette.border.a * 0.6f))
        .bg(palette.surface)
        .shadow(ui::components::medium_shadow())
        .id(ui::components::anim::ai_model_switcher_rise.id)
        .child(filter_row(state, catalog, palette, cx))
        .child(model_list(groups, state, current, palette, cx))
        .child(uikit::Box().h(px(1)).shrink_0().bg(palette.border))
        .child(manage_button(catalog, palette, cx));

    // With animations off the frame is returned as built and appears at once, with no fade around
    // it.
    if (app::settings::animations_off.load()) return frame;
    return ui::components::with_fade(window, std::move(frame), ui::components::anim::ai_model_switcher_rise.id,
                                     ui::components::anim::ai_model_switcher_rise.spec, app::settings::quart_fade);
}

}  // namespace quillon::app::ui::ai_panel
