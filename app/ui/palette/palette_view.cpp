/*
 * Draws the command palette as one tree of boxes, built anew on each call from the window's modal
 * slot and the entries for the text now in the field. The entry function picks the theme's
 * colours, asks the palette's model for the entries, then hands both to helpers that build the
 * header and the list. Nothing is kept between calls: the field's input and the highlighted index
 * live in the modal's state. A click goes back to the model as a row index, so the drawn order
 * must stay the order of the entries.
 */
#include "app/ui/palette/palette_view.h"

#include <string>
#include <utility>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/text_field.h"
#include "app/ui/dialogs/dialog_layer.h"
#include "app/ui/dialogs/host.h"
#include "app/window/commands/palette.h"
#include "app/window/fwd.h"
#include "app/window/modal.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::palette {

using app::window::QuillonWindow;
using fs::Icon;
using fs::IconWeight;
using uikit::Box;
using uikit::px;
using uikit::rem;
using uikit::Rgba;
using uikit::Text;
using PaletteViewCx = uikit::Ctx<QuillonWindow>;

namespace {

constexpr float kPaletteDimAlpha = 0.2f;

// The colours shared by the helpers during one render. `palette` is a reference, so a closure that
// outlives the render should copy the colour it needs, as the row's hover does.
struct PaletteLook {
    const settings::ThemePalette& palette;
    bool dark = false;
    Rgba panel;
    Rgba glass;        // the header's magnifying glass and the icons of rows not highlighted
    Rgba highlighted;  // the icon of the highlighted row
};

// Changes the box it is given and returns that same box, so a caller can go on chaining.
Box& small_font(Box& box) {
    return box.font_family("Inter").text_size(rem(0.75f)).line_height(rem(1)).font_weight(400);
}

// Fixed at 44 px and not shrinkable, so a long list takes no height from the field.
Box header_row(const app::window::CommandPalette& state, const PaletteLook& look, const settings::CopyCatalog& catalog,
               bool show_caret, PaletteViewCx& cx) {
    Text placeholder(std::string(settings::copy_str(catalog, "palette", "placeholder")));
    placeholder.text_color(look.palette.text_faint).truncate();
    Box header;
    header.flex_row()
        .items_center()
        .gap(rem(0.75f))
        .h(px(44))
        .padding_x(rem(1))
        .shrink_0()
        .border_b(1)
        .border_color(look.palette.border)
        .font_family("Inter")
        .text_size(rem(0.875f))
        .line_height(rem(1.125f))
        .font_weight(400)
        .text_color(look.palette.text)
        .child(components::icon(Icon::MagnifyingGlass, IconWeight::Light, look.glass, 18))
        .child(components::text_field(cx.app(), state.input, show_caret, uikit::Element(std::move(placeholder)),
                                      look.palette));
    return header;
}

// Takes text already looked up in the catalog; a title has no id and no click, and doesn't count
// as a row.
Box group_title(std::string text, const PaletteLook& look) {
    Box title;
    title.padding_x(rem(0.75f))
        .pt(rem(0.5f))
        .pb(rem(0.25f))
        .font_family("Inter")
        .text_size(rem(0.6875f))
        .line_height(rem(0.875f))
        .font_weight(500)
        .text_color(look.palette.text_muted)
        .child(Text(std::move(text)).whitespace_nowrap());
    return title;
}

// Takes the entry by value because its title, detail and hint are moved into the text elements.
Box entry_row(app::window::commands::PaletteEntry entry, std::size_t index, bool highlighted, const PaletteLook& look,
              uikit::Window& window, PaletteViewCx& cx) {
    Box row;
    row.id(uikit::ElementId("palette-row", static_cast<std::uint64_t>(index)))
        .flex_row()
        .items_center()
        .gap(rem(0.75f))
        .h(px(36))
        .padding_x(rem(0.75f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .line_height(rem(1.125f))
        .font_weight(400)
        .text_color(look.palette.text)
        .on_click(dialogs::window_click(cx, [index](QuillonWindow& self, uikit::EventCx& event, PaletteViewCx& wcx) {
            // Only the index is captured, so `index` must be the entry's place in the model's
            // list, not its place among the drawn children.
            app::window::commands::palette_confirm(self, index, event.window(), wcx);
        }));
    // The highlighted row gets no hover style, so its selection colour stays while the pointer is
    // over it.
    if (highlighted)
        row.bg(look.palette.selection);
    else
        row.hover([fill = look.palette.surface_raised](uikit::StylePatch& s) { s.bg(fill); });

    // The mark takes the icon's place: `entry.icon` is then ignored, and the highlight shows only
    // in the row's background.
    if (entry.ai_mark)
        row.child(
            components::ai_mark_icon(window, "ai-mark-palette", settings::extended_palette(look.dark), false, 14));
    else
        row.child(components::icon(entry.icon, highlighted ? IconWeight::Fill : IconWeight::Light,
                                   highlighted ? look.highlighted : look.glass, 18));
    row.child(Box().shrink_0().child(Text(std::move(entry.title)).whitespace_nowrap()));
    // The detail is the part that gives way in a narrow row: a minimum width of 0 lets it shrink
    // and truncate, while the title and the hint keep their full width.
    Box detail;
    small_font(detail).flex_1().min_w(px(0)).overflow_hidden().text_color(look.palette.text_muted);
    detail.id("palette-detail").child(Text(std::move(entry.detail)).truncate());
    row.child(std::move(detail));
    // Without a hint no box is added, since even an empty one would cost the row another 0.75 rem
    // gap.
    if (!entry.hint.empty()) {
        Box hint;
        small_font(hint).shrink_0().text_color(look.palette.text_muted);
        hint.id("palette-hint").child(Text(std::move(entry.hint)).whitespace_nowrap());
        row.child(std::move(hint));
    }
    return row;
}

Box entry_list(std::vector<app::window::commands::PaletteEntry> entries, std::size_t highlighted,
               const PaletteLook& look, const settings::CopyCatalog& catalog, uikit::Window& window,
               PaletteViewCx& cx) {
    Box list;
    list.flex_col().p(rem(0.5f)).gap(px(2));
    // With no entries the list is a single line of text that has no click handler.
    if (entries.empty()) {
        Box empty;
        empty.id("palette-empty")
            .flex_row()
            .items_center()
            .h(rem(2))
            .padding_x(rem(0.75f))
            .font_family("Inter")
            .text_size(rem(0.8125f))
            .line_height(rem(1.125f))
            .font_weight(400)
            .text_color(look.palette.text_muted)
            .child(Text(std::string(settings::copy_str(catalog, "palette", "no_match"))));
        list.child(std::move(empty));
        return list;
    }
    std::string_view previous_group;
    // A title is drawn where the group changes: groups a, a, b give titles above rows 0 and 2.
    // Entries without a group get none, and a group that comes back after another is titled again.
    // Titles don't advance `i`, so ids, clicks and the highlight count entries only.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view group = entries[i].group;
        if (!group.empty() && (i == 0 || group != previous_group))
            list.child(group_title(std::string(settings::copy_str(catalog, "palette", group)), look));
        previous_group = group;
        list.child(entry_row(std::move(entries[i]), i, i == highlighted, look, window, cx));
    }
    return list;
}

}  // namespace

uikit::Element render_palette(QuillonWindow& w, const app::window::Modal& modal, const settings::CopyCatalog& catalog,
                              settings::Theme theme, bool show_caret, const settings::ThemePalette& palette,
                              uikit::Window& window, PaletteViewCx& cx) {
    const app::window::CommandPalette* state = modal.get<app::window::CommandPalette>();
    // Another kind of modal, or a palette whose input handle is no longer valid, draws nothing;
    // this comes before the field's text is read.
    if (!state || !state->input.is_valid()) return {};
    const bool dark = theme == settings::Theme::dark;
    // Filled by position, and the last three values share one type: swapping panel, glass and
    // highlighted would still compile.
    const PaletteLook look{palette, dark, dark ? uikit::rgb8(0x34312B) : uikit::rgb8(0xFFFDFA),
                           dark ? uikit::rgb8(0xA29A8C) : uikit::rgb8(0x88806F),
                           dark ? uikit::rgb8(0x9FBFAE) : uikit::rgb8(0x3D6B55)};
    std::vector<app::window::commands::PaletteEntry> entries =
        app::window::commands::palette_entries(w, app::window::commands::palette_text(w, cx), cx);
    // Building the list may have asked for a listing; the slot still holds the palette.
    state = modal.get<app::window::CommandPalette>();
    // Compared with each row's index only, so a value past the last entry highlights no row.
    const std::size_t highlighted = state->highlighted;

    // A left press inside the panel stops at the panel and doesn't travel on to the layer behind
    // it.
    Box panel;
    panel.id("palette")
        .flex_col()
        .w(px(600))
        .max_h(px(480))
        .overflow_hidden()
        .rounded(12)
        .border(1)
        .border_color(palette.border)
        .bg(look.panel)
        .shadow(components::large_shadow())
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); })
        .child(header_row(*state, look, catalog, show_caret, cx))
        .child(entry_list(std::move(entries), highlighted, look, catalog, window, cx));

    return dialogs::dimmed_overlay(std::move(panel), "palette-dim", app::window::ModalKind::CommandPalette, 96,
                                   kPaletteDimAlpha, window, cx);
}

}  // namespace quillon::app::ui::palette
