/*
 * Builds the element tree for the page of one existing workspace, from pieces of which the page
 * frame and the item count also serve the welcome page and the list. render_manager_editor
 * resolves the workspace's colour once, stacks header, look card and contents in a column, and
 * passes it with the footer to manager_page, which scrolls the column and keeps the footer below
 * it. State and workspace come in as const references, and the footer's clicks go to handlers from
 * places, made with places_link. What must outlast one build, such as the scroll handle, the
 * pending delete and the creation count, is read from m.
 */
#include "app/ui/workspace_manager/manager_editor.h"

#include <chrono>
#include <utility>

#include "app/places/workspace_manager.h"
#include "app/places/workspaces.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/workspace_manager/look_pickers.h"
#include "app/ui/workspace_manager/manager_contents.h"
#include "app/ui/workspace_manager/name_field.h"
#include "app/window/hosts/places_host.h"
#include "core/unicode.h"
#include "uikit/anim/animation.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::workspace_manager {

namespace {

using uikit::px;
using uikit::rem;

// Side of the badge in pixels, used both for the box that reserves the space and for the badge
// drawn without animation, so the two must stay one value.
constexpr float kBadge = 72;

// The badge in its fixed box; for a workspace just made here it settles in from a
// smaller, fainter size, once for each one made.
uikit::Box badge(const places::WorkspaceManagerState& m, const places::Workspace& workspace, uikit::Rgba colour,
                 const settings::ThemePalette& palette, uikit::Window& window) {
    // A workspace without an icon of its own shows Stack. The icon grid below and the rows of the
    // list fall back to the same icon, so badge, picker and row agree.
    const fs::Icon shown = workspace.icon.value_or(fs::Icon::Stack);
    // This outer box keeps its full size through the animation, and the growing badge is centred
    // inside it. Without it the name beside the badge would move as the badge grows.
    uikit::Box box;
    box.id("manager-badge").size(px(kBadge)).shrink_0().flex_row().items_center().justify_center();
    // The plain badge is for a workspace that is not the last one made, and for everyone once
    // animations are turned off. The flag is atomic and read on each build, so a change of the
    // setting shows at the next one.
    if (m.last_created != workspace.id || app::settings::animations_off.load()) {
        box.child(components::tinted_badge(shown, colour, palette.surface, kBadge));
        return box;
    }
    const auto& settling = components::anim::manager_settle;
    // The shared animation table keeps its duration in its own unit, so it is cast to the
    // toolkit's Duration. With repeat off the badge settles once and then rests.
    const uikit::AnimationSpec spec{
        .duration = std::chrono::duration_cast<uikit::Duration>(settling.spec.duration),
        .repeat = false,
        .easing = uikit::ease_out_quint,
    };
    uikit::Box holder;
    holder.flex_row().items_center().justify_center();
    // created_count is part of the element id, so a second workspace made here gets a new id and
    // its own run of the animation. With settling.id alone, both would share one identity.
    box.child(uikit::animated(window, std::move(holder), uikit::ElementId(settling.id, m.created_count), spec,
                              [shown, colour, base = palette.surface](uikit::Box b, float p) {
                                  // Size and opacity both come from one progress value p. The same
                                  // size goes to the holder and to the badge in it, so they grow
                                  // together. The closure holds copies of the icon and colours,
                                  // because the palette reference belongs to the caller and the
                                  // animation calls back later.
                                  const app::settings::OpacitySize look = app::settings::settle(p);
                                  const auto size = static_cast<float>(look.size);
                                  b.size(px(size))
                                      .opacity(static_cast<float>(look.opacity))
                                      .child(components::tinted_badge(shown, colour, base, size));
                                  return b;
                              }));
    return box;
}

// Lays the badge beside a text column with the name field over the item count. The count is plain
// text with a role and an accessible name, so assistive technology reads the same words that are
// drawn.
uikit::Box header(const settings::CopyCatalog& catalog, const app::window::keys::CaretRecord& caret,
                  const places::WorkspaceManagerState& m, const places::Workspace& workspace, uikit::Rgba colour,
                  const settings::ThemePalette& palette, std::optional<uikit::FocusId> focused, uikit::Window& window,
                  WindowCx& cx) {
    std::string count = manager_items_text(catalog, workspace.items.size());
    uikit::Box text;
    // A basis and minimum width of zero let this column take just what the badge leaves. With the
    // usual automatic minimum, a long name could push the row wider than the page.
    text.grow(1)
        .shrink(1)
        .basis(px(0))
        .min_w(px(0))
        .flex_col()
        .gap(rem(0.25f))
        .child(render_workspace_name(catalog, caret, m, palette, focused, cx.app()))
        .child(uikit::Box()
                   .id("manager-count")
                   .role(uikit::Role::Text)
                   .accessible_name(count)
                   .text_size(rem(0.75f))
                   .font_weight(400)
                   .line_height(rem(1))
                   .text_color(palette.text_muted)
                   .child(uikit::Text(std::move(count))));
    uikit::Box row;
    row.id("manager-editor-header")
        .flex_row()
        .items_center()
        .gap(rem(1))
        .shrink_0()
        .child(badge(m, workspace, colour, palette, window))
        .child(std::move(text));
    return row;
}

// Frames the two pickers in one bordered card. The swatches get the stored workspace.color, since
// they mark a choice, while the icon grid gets the resolved colour, since it draws with it.
uikit::Box look_card(const settings::CopyCatalog& catalog, settings::Theme theme, const places::Workspace& workspace,
                     uikit::Rgba colour, const settings::ThemePalette& palette, uikit::Window& window, WindowCx& cx) {
    uikit::Box card;
    card.id("manager-look")
        .flex_col()
        .shrink_0()
        .p(rem(1))
        .gap(rem(1))
        .rounded(8)
        .border(1)
        .border_color(palette.border)
        .child(manager_section(
            settings::copy_text(catalog, "workspaces", "colour"), palette,
            uikit::Element(render_colour_swatches(catalog, theme, workspace.color, palette, window, cx))))
        .child(manager_section(settings::copy_text(catalog, "workspaces", "icon"), palette,
                               uikit::Element(render_icon_grid(catalog, theme, workspace.icon.value_or(fs::Icon::Stack),
                                                               colour, palette, window, cx))));
    return card;
}

// Adds a label to the manager's common button, as drawn text and as accessible name. The name is
// set before child's argument moves the label away: since C++17 the object of a member call is
// evaluated before its arguments. Splitting or reordering this chain must keep that order.
uikit::Box button(uikit::ElementId id, std::string label) {
    uikit::Box b = places::workspace_manager_button(std::move(id));
    b.accessible_name(label).child(uikit::Text(std::move(label)));
    return b;
}

// Builds one of two bars: the usual actions, or the inline question with Keep and Delete. Both
// fill the same two places, a left child and the group on the right, which justify_between pushes
// to opposite ends. The height is a minimum and the row may wrap, so a long name in the question
// makes the bar taller instead of being cut off.
uikit::Box footer(const settings::CopyCatalog& catalog, settings::Theme theme, const places::WorkspaceManagerState& m,
                  const places::Workspace& workspace, const settings::ThemePalette& palette, WindowCx& cx) {
    const uikit::Rgba danger = settings::extended_palette(theme).danger;
    // The fill is computed here and captured by value, so the hover callback does not depend on
    // the palette reference after this function returns.
    const auto hover_fill = [fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); };
    uikit::Box bar;
    bar.id("manager-editor-footer")
        .flex_row()
        .flex_wrap()
        .shrink_0()
        .min_h(px(56))
        .padding_x(rem(1.25f))
        .padding_y(rem(0.5f))
        .items_center()
        .justify_between()
        .gap(rem(0.5f))
        .border_t(1)
        .border_color(palette.border);
    uikit::Box right;
    right.id("manager-footer-actions").flex_row().items_center().gap(rem(0.5f));
    // The pending delete is held as a workspace id, not as a flag, so the question shows just on
    // the page of the workspace it was asked for. Choosing another workspace shows the usual
    // actions there.
    if (m.delete_pending == workspace.id) {
        std::string ask = settings::fill_placeholder(
            settings::copy_text(catalog, "workspaces", "delete_confirm_inline"), "{name}", workspace.name);
        bar.child(uikit::Box()
                      .id("manager-delete-ask")
                      .role(uikit::Role::Text)
                      .accessible_name(ask)
                      .min_w(px(0))
                      .text_size(rem(0.8125f))
                      .font_weight(600)
                      .line_height(rem(1.125f))
                      .text_color(danger)
                      .child(uikit::Text(std::move(ask))));
        // The setters are chained on a temporary button, which lives until the end of the full
        // expression, past the call to child. std::move makes the chain's result an rvalue so that
        // child can take it over.
        right.child(std::move(button("manager-delete-keep", settings::copy_text(catalog, "workspaces", "delete_cancel"))
                                  .padding_x(rem(1))
                                  .border(1)
                                  .border_color(palette.border)
                                  .hover(hover_fill)
                                  .on_click(places::manager_delete_keep_click(app::window::hosts::places_link(cx)))));
        right.child(
            std::move(button("manager-delete-confirm", settings::copy_text(catalog, "workspaces", "delete_confirm"))
                          .bg(danger)
                          .text_color(palette.surface)
                          .font_weight(600)
                          .on_click(places::manager_delete_confirm_click(app::window::hosts::places_link(cx)))));
    } else {
        // This click goes to manager_delete_click, while the confirming button in the other branch
        // has a handler of its own. The label is muted at rest and takes the danger colour under
        // the pointer.
        bar.child(std::move(button("manager-delete", settings::copy_text(catalog, "workspaces", "delete_workspace"))
                                .padding_x(rem(0.75f))
                                .text_color(palette.text_muted)
                                .hover([fill = palette.surface_hover(), danger](uikit::StylePatch& s) {
                                    s.bg(fill).text_color(danger);
                                })
                                .on_click(places::manager_delete_click(app::window::hosts::places_link(cx)))));
        right.child(std::move(button("manager-export", settings::copy_text(catalog, "workspaces", "export"))
                                  .padding_x(rem(0.75f))
                                  .border(1)
                                  .border_color(palette.border)
                                  .hover(hover_fill)
                                  .on_click(places::manager_export_click(app::window::hosts::places_link(cx)))));
        right.child(std::move(button("manager-open", settings::copy_text(catalog, "workspaces", "open_workspace"))
                                  .bg(palette.accent_text())
                                  .text_color(palette.surface)
                                  .font_weight(600)
                                  .on_click(places::manager_open_click(app::window::hosts::places_link(cx)))));
    }
    // The group goes in last, after either branch has added its left child, because the order of
    // children decides which end of the bar each one gets.
    bar.child(std::move(right));
    return bar;
}

}  // namespace

// Stacks a small muted caption over content it takes ownership of. Capitals come from full Unicode
// case mapping, which can lengthen a caption: "ß" becomes "SS".
uikit::Box manager_section(const std::string& caption, const settings::ThemePalette& palette, uikit::Element content) {
    uikit::Box section;
    section.flex_col()
        .gap(rem(0.5f))
        .shrink_0()
        .child(uikit::Box()
                   .text_size(rem(0.6875f))
                   .font_weight(500)
                   .line_height(rem(0.875f))
                   .text_color(palette.text_muted)
                   .child(uikit::Text(unicode::to_upper_full(caption))))
        .child(std::move(content));
    return section;
}

// Frames a page shared by the editor and the welcome page. It sets the column's width itself, so
// callers pass a column without one, and both column and footer are moved in.
uikit::Box manager_page(const char* scroll_id, const uikit::ScrollHandle& scroll, uikit::Box column,
                        uikit::Element footer, const settings::ThemePalette& palette) {
    // Full width with a cap: in 500 px of room the column is 500 px wide, in 900 px it is 640 px
    // with 130 px free on each side. Not shrinking keeps its full height, so tall content
    // overflows the area and scrolls instead of being squeezed.
    column.w(uikit::frac(1)).max_w(px(640)).shrink_0();
    uikit::Box body;
    // Centred by its parent: the column takes the width up to 640 px.
    body.padding_x(rem(1.5f)).padding_y(rem(1.25f)).flex_col().items_center().child(std::move(column));
    components::ScrollBox area(scroll_id, scroll, std::move(body));
    // The area takes the height left over by the footer. The zero minimum lets it be shorter than
    // its content; otherwise tall content could push the footer out of the page.
    area.grow(1).shrink(1).basis(px(0)).min_h(px(0));

    uikit::Box page;
    page.id("manager-page")
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_w(px(0))
        .min_h(px(0))
        .flex_col()
        .font_family("Inter")
        .text_color(palette.text)
        .child(std::move(area))
        .child(std::move(footer));
    return page;
}

// Zero and one have catalog texts of their own, since a single text with a number would read
// wrongly for them. From two on the number replaces "{count}" as plain digits: 1234 gives "1234".
std::string manager_items_text(const settings::CopyCatalog& catalog, std::size_t count) {
    if (count == 0) return settings::copy_text(catalog, "workspaces", "manager_items_none");
    if (count == 1) return settings::copy_text(catalog, "workspaces", "manager_items_one");
    return settings::fill_placeholder(settings::copy_text(catalog, "workspaces", "manager_items"), "{count}",
                                      std::to_string(count));
}

uikit::Box render_manager_editor(const settings::CopyCatalog& catalog, settings::Theme theme,
                                 const app::window::keys::CaretRecord& caret, const std::filesystem::path& home,
                                 const places::WorkspaceManagerState& m, const places::Workspace& workspace,
                                 const settings::ThemePalette& palette, std::optional<uikit::FocusId> focused,
                                 uikit::Window& window, WindowCx& cx) {
    // Resolved once for the light or dark theme and passed to both header and card, so the badge
    // and the icon grid show the same shade.
    const uikit::Rgba colour = workspace_colour(workspace.color, theme == settings::Theme::dark);
    uikit::Box column;
    column.flex_col()
        .gap(rem(1.25f))
        .child(header(catalog, caret, m, workspace, colour, palette, focused, window, cx))
        .child(look_card(catalog, theme, workspace, colour, palette, window, cx))
        .child(render_manager_contents(catalog, theme, home, m, workspace, palette, window, cx));
    // The scroll handle belongs to the manager's state, not to this tree, so the position is not
    // lost when the page is built again. The footer is passed apart from the column and so stays
    // in view while the column scrolls.
    return manager_page("manager-editor", m.page_scroll, std::move(column),
                        footer(catalog, theme, m, workspace, palette, cx), palette);
}

}  // namespace quillon::app::ui::workspace_manager
