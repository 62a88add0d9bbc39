/*
 * Builds the page on which a new workspace gets its name, colour and icon before it exists. The
 * colour and icon come in as arguments and the typed name is read from the field in m, so the
 * large badge previews the current choice on each build. Whether the workspace list is empty
 * decides both the title and whether Cancel is offered. The finished column goes into
 * manager_page, the frame the editor uses too, and clicks on suggestions, Cancel and Create are
 * passed to handlers from places.
 */
#include "app/ui/workspace_manager/manager_welcome.h"

#include <string>
#include <utility>

#include "app/places/workspace_manager.h"
#include "app/places/workspaces.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/text_input.h"
#include "app/ui/workspace_manager/look_pickers.h"
#include "app/ui/workspace_manager/manager_editor.h"
#include "app/ui/workspace_manager/name_field.h"
#include "app/window/hosts/places_host.h"
#include "core/unicode.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::workspace_manager {

namespace {

using uikit::px;
using uikit::rem;

// Text whose accessible name equals what is drawn. Both size and line are in rem, so line is a
// height and not a multiple of the size: 0.75 and 1 give 12 px text on a 16 px line when a rem is
// 16 px. The name is set before the string is moved into the child.
uikit::Box text_box(std::string text, float size, int weight, float line, uikit::Rgba colour) {
    uikit::Box box;
    box.role(uikit::Role::Text)
        .accessible_name(text)
        .text_size(rem(size))
        .font_weight(weight)
        .line_height(rem(line))
        .text_color(colour)
        .child(uikit::Text(std::move(text)));
    return box;
}

// Turns the fixed table of suggestions into a wrapping row of chips under a caption. Nothing is
// filled in here; a click only reports which chip was chosen.
uikit::Box suggestions(const settings::CopyCatalog& catalog, bool dark, const settings::ThemePalette& palette,
                       WindowCx& cx) {
    uikit::Box chips;
    chips.flex_row().flex_wrap().items_center().justify_center().gap(rem(0.5f));
    for (std::size_t i = 0; i < places::kWorkspaceSuggestions.size(); ++i) {
        const places::WorkspaceSuggestion& suggestion = places::kWorkspaceSuggestions[i];
        // The table holds a catalog key and not the words, so the label follows the catalog's
        // language.
        std::string label = settings::copy_text(catalog, "workspaces", suggestion.key);
        uikit::Box chip;
        // The index i serves both as the element's identity and as the click's argument, so the
        // handler has to read it against the same table in the same order.
        chip.id(uikit::ElementId("manager-suggestion", i))
            .role(uikit::Role::Button)
            .accessible_name(label)
            .h(px(30))
            .pl(rem(0.5f))
            .pr(rem(0.75f))
            .flex_row()
            .items_center()
            .gap(rem(0.375f))
            .rounded(9999)
            .border(1)
            .border_color(palette.border)
            .text_size(rem(0.8125f))
            .font_weight(400)
            .line_height(rem(1.125f))
            .cursor(uikit::CursorStyle::PointingHand)
            .hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
            .on_click(places::manager_suggestion_click(app::window::hosts::places_link(cx), i))
            .child(
                components::icon(suggestion.icon, fs::IconWeight::Fill, workspace_colour(suggestion.color, dark), 14))
            .child(uikit::Text(std::move(label)));
        chips.child(std::move(chip));
    }
    uikit::Box block;
    block.id("manager-suggestions")
        .flex_col()
        .items_center()
        .gap(rem(0.5f))
        .child(text_box(settings::copy_text(catalog, "workspaces", "suggestions"), 0.75f, 400, 1, palette.text_muted))
        .child(std::move(chips));
    return block;
}

// Aligns its buttons to the end, so Create stays in the same place whether or not Cancel stands
// before it.
uikit::Box footer(const settings::CopyCatalog& catalog, const settings::ThemePalette& palette, WindowCx& cx) {
    uikit::Box bar;
    bar.id("manager-welcome-footer")
        .h(px(56))
        .shrink_0()
        .padding_x(rem(1.5f))
        .flex_row()
        .items_center()
        .justify_end()
        .gap(rem(0.5f))
        .border_t(1)
        .border_color(palette.border)
        .text_size(rem(0.8125f))
        .line_height(rem(1.125f));
    // With no workspace in the list there is none to go back to, so Cancel is left out and Create
    // stands alone.
    if (!places::workspace_list().list.empty()) {
        std::string label = settings::copy_text(catalog, "dialogs", "cancel");
        uikit::Box cancel;
        cancel.id("manager-cancel-new")
            .role(uikit::Role::Button)
            .accessible_name(label)
            .h(px(32))
            .padding_x(rem(0.75f))
            .flex_row()
            .items_center()
            .rounded(6)
            .font_weight(400)
            .text_color(palette.text_muted)
            .cursor(uikit::CursorStyle::PointingHand)
            .hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
            .on_click(places::manager_cancel_new_click(app::window::hosts::places_link(cx)))
            .child(uikit::Text(std::move(label)));
        bar.child(std::move(cancel));
    }
    std::string label = settings::copy_text(catalog, "workspaces", "create");
    // Create starts from the same common button as the editor's footer, which is why it sets no
    // height or padding, unlike Cancel above. It is shown even while the name is blank; the
    // message for that case is drawn by the page itself.
    uikit::Box create = places::workspace_manager_button("manager-create");
    create.accessible_name(label)
        .bg(palette.accent_text())
        .font_weight(600)
        .text_color(palette.surface)
        .on_click(places::manager_create_click(app::window::hosts::places_link(cx)))
        .child(uikit::Text(std::move(label)));
    bar.child(std::move(create));
    return bar;
}

}  // namespace

// Puts together badge, title, name field, suggestions and pickers in that order. The arguments
// color and icon describe the workspace still to be made, so they are passed apart from any stored
// one.
uikit::Box render_manager_welcome(const settings::CopyCatalog& catalog, settings::Theme theme,
                                  const app::window::keys::CaretRecord& caret, const places::WorkspaceManagerState& m,
                                  TagColor color, std::optional<fs::Icon> icon, const settings::ThemePalette& palette,
                                  std::optional<uikit::FocusId> focused, uikit::Window& window, WindowCx& cx) {
    const bool dark = theme == settings::Theme::dark;
    const uikit::Rgba colour = workspace_colour(color, dark);
    const fs::Icon shown = icon.value_or(fs::Icon::Stack);
    // True when the list has no workspace at all. It picks the wording of the title, from the same
    // test that hides Cancel in the footer.
    const bool first = places::workspace_list().list.empty();
    // The validity test comes first, and || stops there, so a field that has not been made yet is
    // never read and counts as blank. White space is trimmed: three spaces are blank, "Work" is
    // not.
    const bool blank = !m.name_field.is_valid() || unicode::trim_white_space(cx.app().read(m.name_field).text).empty();

    uikit::Box heading;
    heading.flex_col()
        .items_center()
        .gap(rem(0.25f))
        .child(std::move(
            text_box(settings::copy_text(catalog, "workspaces", first ? "welcome_title" : "welcome_new_title"), 0.875f,
                     600, 1.125f, palette.text)
                .id("manager-welcome-title")))
        .child(std::move(text_box(settings::copy_text(catalog, "workspaces", "welcome_note"), 0.8125f, 400, 1.125f,
                                  palette.text_muted)
                             .max_w(px(380))
                             .text_align(uikit::TextAlign::Center)));

    // A fixed 320 px keeps the field the same width whatever is typed, and keeps the message below
    // aligned with it.
    uikit::Box name;
    name.w(px(320))
        .shrink_0()
        .flex_col()
        .gap(rem(0.25f))
        .child(render_workspace_name(catalog, caret, m, palette, focused, cx.app()));
    // The message depends on the name_missing flag, not on blank, so an untouched page can have an
    // empty field without showing an error.
    if (m.name_missing)
        name.child(std::move(text_box(settings::copy_text(catalog, "workspaces", "name_empty"), 0.75f, 400, 1,
                                      settings::extended_palette(dark).danger)
                                 .id("manager-name-missing")));

    uikit::Box column;
    column.flex_col()
        .items_center()
        .gap(rem(1.25f))
        .child(std::move(components::tinted_badge(shown, colour, palette.surface, 88).id("manager-welcome-badge")))
        .child(std::move(heading))
        .child(std::move(name));
    // Suggestions show just while the name is blank and go once there is text in it. The column is
    // built in two steps because they belong between the name and the swatches, and children
    // appear in the order they are added.
    if (blank) column.child(suggestions(catalog, dark, palette, cx));
    // The swatches take the chosen colour value and the grid takes the resolved one. The grid gets
    // shown instead of icon, so Stack is the current icon there until one is picked, as on the
    // badge.
    column.child(render_colour_swatches(catalog, theme, color, palette, window, cx))
        .child(render_icon_grid(catalog, theme, shown, colour, palette, window, cx));

    // Only the column scrolls; Cancel and Create stay below it. The position is kept in
    // m.page_scroll, the same handle the editor's page passes.
    return manager_page("manager-welcome", m.page_scroll, std::move(column), footer(catalog, palette, cx), palette);
}

}  // namespace quillon::app::ui::workspace_manager
