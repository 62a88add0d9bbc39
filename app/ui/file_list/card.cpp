/*
 * Lays out one grid card from a CardData that it uses up: the icon box first, then either the
 * rename field or the name with its trailing element. The folder card's lift starts in
 * note_hover_change, which stores the latest hover change in the rows' shared data. card_lift
 * turns such a change and the current time into a PanelLift, and fill_icon_box draws that as a
 * negative top margin, animated or at rest.
 */
#include "app/ui/file_list/card.h"

#include <cmath>
#include <utility>

#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/settings_ops.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/text_field_element.h"
#include "app/ui/components/text_input.h"
#include "app/ui/file_list/row_badges.h"
#include "core/unicode.h"
#include "uikit/app.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::file_list {

using uikit::px;
using uikit::rem;

namespace {

// Applies to the icon box alone; a dimmed card's name takes the muted text colour instead.
constexpr float kDimmedOpacity = 0.55f;
constexpr float kRenameFieldHeight = 24;

// The icon box's content: the picture or kind icon in the flat style, a glass tile, or the
// lifted folder card.
void fill_icon_box(uikit::Box& box, settings::Theme theme, settings::IconStyle icon_style, CardData& card,
                   uikit::Window& window) {
    const float s = card.icon_size;
    const bool dark = theme == settings::Theme::dark;
    // The flat style is settled first, so a lift set on the card has no effect in it. A picture
    // goes before the kind icon, which is drawn at 0.62 of the box: about 40 px in a box of 64.
    if (icon_style == settings::IconStyle::flat) {
        box.flex_row().items_center().justify_center();
        if (card.thumbnail) {
            uikit::Img picture(card.thumbnail);
            picture.max_w(px(s)).max_h(px(s)).object_fit(uikit::ObjectFit::Contain).rounded(4);
            box.child(std::move(picture));
        } else {
            box.child(components::kind_icon(theme, card.icon, card.selected, 0.62f * s));
        }
        return;
    }
    // Without a lift the item gets a plain glass tile, whose content is the picture when there is
    // one and the icon otherwise.
    if (!card.lift) {
        components::TileContent content = card.icon;
        if (card.thumbnail) content = card.thumbnail;
        box.child(components::kind_tile(card.tint, s, dark, std::move(content)));
        return;
    }

    const components::PanelLift lift = *card.lift;
    uikit::Box holder;
    // The count text is moved out of the card here, so it must not be read from the card
    // afterwards.
    holder.id(uikit::ElementId("folder-card", card.index))
        .absolute()
        .left(px(0))
        .top(px(folder_card_top(s)))
        .child(components::card_panel(window, card.tint, std::move(card.count_text), card.selected, lift, dark, s));
    if (lift.kind == components::kPanelSliding && !app::settings::animations_off.load()) {
        // The slide's progress is kept under "card-lift" and the hover change's serial; the
        // box keeps its own id.
        const float from = lift.from, to = lift.to;
        // At t = 0.5 either direction stands at -2 px; entering ends at -4 and leaving at 0. The
        // hover change's serial is part of the key, so a new change starts a slide of its own and
        // does not continue the last one.
        box.child(components::animate(
            window, std::move(holder), uikit::ElementId(components::anim::card_lift.id, lift.key),
            components::anim::card_lift.spec, [from, to, index = card.index](uikit::Box b, float t) {
                b.mt(px(-kCardLiftPx * (from + (to - from) * t))).id(uikit::ElementId("folder-card", index));
                return b;
            }));
        return;
    }
    // A sliding lift gets here only with animations off and jumps to its end. A resting lift keeps
    // its place in `from`, where card_lift puts it.
    const float rest = lift.kind == components::kPanelSliding ? lift.to : lift.from;
    holder.mt(px(-kCardLiftPx * rest));
    box.child(std::move(holder));
}

uikit::Element rename_column(app::window::QuillonWindow& w, const CardData& card, const settings::ThemePalette& palette,
                             uikit::Rgba danger, uikit::Window& window, WindowCx& cx) {
    const uikit::Rgba ring = card.rename_error ? danger : palette.accent_alt();

    uikit::Box column;
    column.w(uikit::frac(1)).flex_col().items_center().gap(rem(0.25f));
    // Names in Arabic script switch the whole column to another font, as the label of a card not
    // being renamed does.
    if (unicode::has_arabic_script(card.name)) column.font_family("Vazirmatn");
    column.child(rename_field(w, cx, window, palette, ring, kRenameFieldHeight, false));
    if (card.rename_error) {
        column.child(uikit::Box()
                         .id("rename-error")
                         .w(uikit::frac(1))
                         .overflow_hidden()
                         .flex_row()
                         .justify_center()
                         .text_align(uikit::TextAlign::Center)
                         .child(rename_error_text(*card.rename_error, danger)));
    }
    return uikit::Element(std::move(column));
}

}  // namespace

components::PanelLift card_lift(const std::optional<browse::HoverChange>& change, std::string_view relative,
                                uikit::TimePoint now) {
    components::PanelLift lift;
    // One hover change is looked at for all cards, so a card it does not name gets the default
    // lift.
    if (!change || change->path != relative) return lift;
    // The slide covers 0 up to but not including 150 ms: at 149 ms the card still slides, at 150
    // it rests. A change stamped later than `now` counts as finished, not as a slide with negative
    // progress.
    if (now >= change->at && now - change->at < kCardLiftTime) {
        lift.kind = components::kPanelSliding;
        lift.from = change->entered ? 0 : 1;
        lift.to = change->entered ? 1 : 0;
        lift.key = change->serial;
        return lift;
    }
    lift.from = change->entered ? 1 : 0;
    return lift;
}

void note_hover_change(browse::RowData& rows, const std::string& relative, bool entered, uikit::TimePoint now) {
    std::optional<browse::HoverChange>& last = rows.hover_change;
    // Dropping repeats keeps the first time stamp and serial, so further events of the same kind
    // on one card do not restart its slide.
    if (last && last->path == relative && last->entered == entered) return;
    const std::uint64_t serial = last ? last->serial + 1 : 0;
    last = browse::HoverChange{relative, now, entered, serial};
}

float folder_card_top(float size) {
    // For 64 the card's height is 61.4, rounded to 61, which leaves 1.5 px above and below.
    return (size - std::round(size * 261 / 272)) / 2;
}

uikit::Element render_card(app::window::QuillonWindow& w, CardData card, settings::Theme theme,
                           settings::IconStyle icon_style, const settings::ThemePalette& palette, uikit::Rgba danger,
                           uikit::Window& window, WindowCx& cx) {
    const float s = card.icon_size;
    // The base comes with the row's id, selection and listeners already on it; from here on it is
    // given only its layout and content.
    uikit::Box base = std::move(card.base);
    // An icon of 64 makes a card of 120 by 116 px. At 16 px to the rem the side padding takes 8 of
    // the width, which leaves the 112 px (s + 48) the label asks for.
    base.w(px(s + 56))
        .h(px(s + 52))
        .mt(rem(0.25f))
        .shrink_0()
        .flex_col()
        .items_center()
        .gap(rem(0.375f))
        .pt(rem(0.5f))
        .padding_x(rem(0.25f))
        .font_family("Inter")
        .text_size(rem(0.875f))
        .font_weight(400)
        .line_height(rem(1.125f));

    uikit::Box icon_box;
    // Relative, so that the folder card and the badge, both absolutely placed, take their
    // positions from this box.
    icon_box.id(uikit::ElementId("card-icon", card.index)).w(px(s)).h(px(s)).relative().shrink_0();
    // Set on the box, the opacity also fades the badge added to it below.
    if (card.dimmed) icon_box.opacity(kDimmedOpacity);
    fill_icon_box(icon_box, theme, icon_style, card, window);
    if (card.badge) {
        // The 12 px floor holds for icons under about 55 px: 48 would give 10.6 and gets 12, while
        // 64 gives 14.1.
        const float side = std::max(12.0f, 0.22f * s);
        icon_box.child(uikit::Box().absolute().right(px(0)).bottom(px(0)).opacity(0.75f).child(
            components::icon(*card.badge, fs::IconWeight::Fill, palette.accent_alt(), side)));
    }
    base.child(std::move(icon_box));

    // The field takes the place of both the name and the trailing element, which a card being
    // renamed does not show.
    if (card.renaming) {
        base.child(rename_column(w, card, palette, danger, window, cx));
        return uikit::Element(std::move(base));
    }

    uikit::Text label(card.name);
    label.id(uikit::ElementId("card-name", card.index))
        .w(px(s + 48))
        .text_align(uikit::TextAlign::Center)
        .line_clamp(2)
        .overflow_hidden()
        .text_color(card.dimmed ? palette.text_muted : palette.text);
    if (unicode::has_arabic_script(card.name)) label.font_family("Vazirmatn");
    uikit::Box column;
    column.w(uikit::frac(1)).flex_col().items_center().gap(rem(0.25f)).child(std::move(label));
    if (card.trailing) column.child(std::move(*card.trailing));
    base.child(std::move(column));
    return uikit::Element(std::move(base));
}

}  // namespace quillon::app::ui::file_list
