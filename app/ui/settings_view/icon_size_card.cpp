/*
 * Builds the card from the window's current state: a title line above a body that sets the four
 * mode rows beside the preview. The listeners attached along the way change that state, and the
 * next draw shows the result. A pill, an arrow key and a row's reset button all hand the wanted
 * size to step_icon_size, while pointing at a row changes just the previewed mode. What has to
 * outlive a draw sits on the settings page record: the previewed mode, the focus handles of the
 * pill groups and the last preset change, from which the thumb's slide is worked out.
 */
#include "app/ui/settings_view/icon_size_card.h"

#include <array>
#include <chrono>
#include <utility>

#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/icon_sizes.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/settings_view/icon_size_preview.h"
#include "app/window/chrome_record.h"
#include "app/window/panes/icon_size_change.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"
#include "core/unicode.h"
#include "uikit/anim/animation.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::settings_view {
namespace {

using app::window::QuillonWindow;
using uikit::px;

constexpr auto kTooltipDelay = std::chrono::milliseconds(300);
// The rows' order from top to bottom. A mode's enum value also indexes the page's icon_size_focus,
// so a mode added here needs an entry there too.
constexpr std::array kModes = {settings::ViewMode::compact, settings::ViewMode::details, settings::ViewMode::preview,
                               settings::ViewMode::grid};

// The pill group: 164 × 28 px with a 1 px border and 1 px of padding inside it, so the
// four 40 × 24 px pills and the thumb under them sit 2 px in from the group's outer edge.
constexpr float kPillWidth = 40;
constexpr float kPillHeight = 24;
constexpr float kGroupBorder = 1;
constexpr float kGroupPadding = 1;
// The pills' letters: their element ids and their catalogue keys.
constexpr std::array<std::string_view, 4> kPillIds = {"S", "M", "L", "XL"};
// Read by position together with kPillIds and a mode's presets, so all three must keep the order S
// to XL. The letter shown comes from the catalogue, while the element id uses the fixed letter and
// stays the same in every language.
constexpr std::array<std::string_view, 4> kPillKeys = {"icon_size_s", "icon_size_m", "icon_size_l", "icon_size_xl"};

std::string text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "settings", key);
}

// The mode's settings word, used as a part of element ids. The same functions build all four rows,
// so this word is what keeps their ids apart; two modes with one word would share ids.
std::string slug(settings::ViewMode mode) {
    return std::string(settings::setting_word(mode));
}

void redraw(QuillonWindow& w, SettingsCx& cx) {
    w.redraw();
    w.take_redraw();
    cx.notify();
}

// The pointer entered a mode's row: the preview shows it. The mode shown already
// changes nothing, not even a frame.
void preview_mode(QuillonWindow& w, settings::ViewMode mode, SettingsCx& cx) {
    // Until a row has been pointed at, the preview follows the window's own view mode. Entering
    // that mode's row first is therefore no change either, and the optional stays empty.
    if (w.settings_page->icon_preview_mode.value_or(w.view_mode) == mode) return;
    w.settings_page->icon_preview_mode = mode;
    redraw(w, cx);
}

// An arrow key on a mode's pill group steps one preset up ("up", "right") or down
// ("left", "down"). Held modifiers leave the key to the window's bindings.
bool pill_group_key(QuillonWindow& w, settings::ViewMode mode, const uikit::KeyDownEvent& key, SettingsCx& cx) {
    const uikit::Modifiers& m = key.modifiers;
    if (m.ctrl || m.alt || m.shift || m.platform) return false;
    bool larger = false;
    if (key.key == "up" || key.key == "right")
        larger = true;
    else if (key.key != "left" && key.key != "down")
        return false;
    app::window::panes::step_icon_size(w, mode, settings::next_icon_size(w.settings.icon_size, mode, larger), cx);
    // True for a plain arrow whether or not the size changed, so the caller keeps the key from
    // other handlers even when there is no further preset to step to.
    return true;
}

// Where the thumb's left edge sits inside the group's border while it slides from preset
// `from` to `to` at eased time t (at rest: from = to).
float thumb_inset(double from, double to, double t) {
    // The offset counts from the group's outer edge, but an absolutely placed child is measured
    // from inside the border, hence the 1 px taken off. The first pill, 2 px from the outer edge,
    // gives 1 px here, the same as the thumb's top inset.
    return static_cast<float>(app::settings::slide_left(from, to, kPillWidth, t)) - kGroupBorder;
}

// The thumb under the selected pill. It slides under ("icon-pill", generation) when the
// last preset change was this mode's and led to the preset shown: from the frame that
// follows the change, and on to its end for as long as it stays drawn. A change made
// longer ago than the slide lasts, while the card was not drawn, shows at rest.
uikit::Element pill_thumb(const QuillonWindow& w, settings::ViewMode mode, std::uint8_t index,
                          const settings::ThemePalette& palette, uikit::Window& window, SettingsCx& cx) {
    uikit::Box thumb;
    thumb.absolute().top(px(kGroupPadding)).w(px(kPillWidth)).h(px(kPillHeight)).rounded(6).bg(palette.accent_text());
    const app::settings::IconPillAnimation& record = w.settings_page->icon_pill_animation;
    // The generation is part of the id, so a change with a new generation gets a clock of its own
    // and slides from its beginning, even when the slide before it has not ended.
    const uikit::ElementId slide(components::anim::icon_pill.id, record.generation);
    const app::settings::AnimationSpec& spec = components::anim::icon_pill.spec;
    // The first two tests match the recorded change against this row: after a step from S to L in
    // the grid, from is 0 and to is 2, so the thumb can slide just in the grid row and while L is
    // selected there. was_drawn holds on to a slide that has begun; with the age test alone, the
    // thumb would be swapped for the resting element as soon as the duration had passed.
    const bool slides =
        record.mode == static_cast<std::uint8_t>(mode) && record.to == index && !app::settings::animations_off.load() &&
        (uikit::animation_clocks(cx.app()).was_drawn(window, slide) || cx.app().now() - record.at < spec.duration);
    if (!slides) {
        // Several rows rest at once, so the resting id carries the mode. The slide's id needs
        // none, because one record serves all four rows and at most one of them slides.
        thumb.id(uikit::ElementId("icon-thumb-" + slug(mode))).left(px(thumb_inset(index, index, 0)));
        return thumb;
    }
    // The two indices are copied into the closure, so the slide keeps its end points whatever
    // happens to the record before the closure is called.
    return components::animate(window, std::move(thumb), slide, spec,
                               [from = record.from, to = record.to](uikit::Box b, float t) {
                                   return std::move(b.left(px(thumb_inset(from, to, t))));
                               });
}

// One mode's pills. The group tracks the focus and takes the arrow keys, while the pills take the
// clicks. Its outer size is computed from its parts, 4 × 40 + 2 × (1 + 1) = 164 px by 24 + 2 × (1
// + 1) = 28 px, so a new pill size, border or padding carries through without a second edit.
uikit::Element pill_group(QuillonWindow& w, settings::ViewMode mode, const std::string& label,
                          const settings::ThemePalette& palette, uikit::Window& window, SettingsCx& cx) {
    // Made at the first draw and then reused. A fresh handle for each draw would drop the keyboard
    // focus at the redraw that follows an arrow key, and the next key would no longer reach the
    // group.
    uikit::FocusHandle& focus = w.settings_page->icon_size_focus[static_cast<std::size_t>(mode)];
    if (!focus.is_valid()) focus = cx.app().focus_handle();
    const std::uint16_t size = w.settings.icon_size.of(mode);
    // This one index places the thumb and picks the highlighted pill, so the two agree.
    const std::uint8_t selected = settings::icon_step_index(mode, size);
    const auto steps = settings::icon_size_steps(mode);

    uikit::Box group;
    group.id(uikit::ElementId("icon-size-" + slug(mode)))
        .role(uikit::Role::Group)
        .accessible_name(settings::fill_placeholder(text(w, "icon_size_group"), "{view}", label))
        .relative()
        .shrink_0()
        .w(px(4 * kPillWidth + 2 * (kGroupBorder + kGroupPadding)))
        .h(px(kPillHeight + 2 * (kGroupBorder + kGroupPadding)))
        .p(px(kGroupPadding))
        .flex_row()
        .rounded(8)
        .bg(palette.background)
        .border(kGroupBorder)
        .border_color(palette.border)
        .focus_visible([accent = palette.accent](uikit::StylePatch& s) { s.border_color(accent); })
        .track_focus(focus)
        .on_key_down(cx.listener(
            [mode](QuillonWindow& self, const uikit::KeyDownEvent& key, uikit::EventCx& ecx, SettingsCx& wcx) {
                if (pill_group_key(self, mode, key, wcx)) ecx.stop_propagation();
            }))
        .child(pill_thumb(w, mode, selected, palette, window, cx));
    // The pills are added after the thumb so that their letters are drawn over it. The thumb is
    // placed absolutely and takes no room in the row, so the first pill still starts at the
    // padding. The index also reads the letter arrays, which have four entries, so a mode may have
    // at most four presets.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string letter = text(w, kPillKeys[i]);
        // The name carries the size as well as the letter, because the presets are looked up by
        // mode and a letter alone does not tell the size. Filling the placeholders one after the
        // other lets a translation put them in either order.
        const std::string name =
            settings::fill_placeholder(settings::fill_placeholder(text(w, "icon_size_pill"), "{preset}", letter),
                                       "{size}", std::to_string(steps[i]));
        uikit::Box pill;
        pill.id(uikit::ElementId("icon-size-" + slug(mode) + "-" + std::string(kPillIds[i])))
            .role(uikit::Role::Button)
            .accessible_name(name)
            .shrink_0()
            .w(px(kPillWidth))
            .h(px(kPillHeight))
            .flex_row()
            .items_center()
            .justify_center()
            .rounded(6)
            .text_size(px(12))
            .line_height(px(16))
            .child(uikit::Text(letter));
        // The selected letter lies on the accent-coloured thumb and takes the surface colour to
        // stand out from it. It gets no pointing hand or hover colour, since a click there has
        // nothing to change.
        if (i == selected) {
            pill.font_weight(600).text_color(palette.surface);
        } else {
            pill.font_weight(400)
                .text_color(palette.text_muted)
                .cursor(uikit::CursorStyle::PointingHand)
                .hover([colour = palette.text](uikit::StylePatch& s) { s.text_color(colour); });
        }
        // The selected pill answers too: stepping to the preset it shows changes nothing.
        pill.on_click(cx.listener([mode, preset = steps[i]](QuillonWindow& self, const uikit::ClickEvent& click,
                                                            uikit::EventCx&, SettingsCx& wcx) {
            if (click.button == uikit::MouseButton::Left) app::window::panes::step_icon_size(self, mode, preset, wcx);
        }));
        group.child(std::move(pill));
    }
    return group;
}

// The reset button of one row, or an empty box of the same 28 px. A press is an ordinary step to
// the default size through the call the pills use; once the size is the default, the next draw
// leaves the slot empty.
uikit::Element reset_slot(QuillonWindow& w, settings::ViewMode mode, const std::string& label,
                          const settings::ThemePalette& palette, uikit::Window& window, SettingsCx& cx) {
    // A default-constructed IconSizes holds the default sizes, so they are defined there alone and
    // a changed default needs no edit here.
    const std::uint16_t standard = settings::IconSizes{}.of(mode);
    uikit::Box slot;
    slot.shrink_0().size(px(28));
    // At its default the mode keeps the slot empty, so the four rows stay aligned.
    if (w.settings.icon_size.of(mode) == standard)
        return std::move(slot.id(uikit::ElementId("icon-slot-" + slug(mode))));
    // Serves as both the tooltip and the accessible name, because the button itself shows nothing
    // but an icon. It names the view mode, which tells the four otherwise equal buttons apart.
    const std::string tip = settings::fill_placeholder(text(w, "icon_reset"), "{view}", label);
    const uikit::ElementId id("icon-reset-" + slug(mode));
    slot.id(id)
        .role(uikit::Role::Button)
        .accessible_name(tip)
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
        .child(components::icon(fs::Icon::ArrowCounterClockwise, fs::IconWeight::Regular, palette.accent_text(), 15))
        .on_click(cx.listener(
            [mode, standard](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, SettingsCx& wcx) {
                if (click.button == uikit::MouseButton::Left)
                    app::window::panes::step_icon_size(self, mode, standard, wcx);
            }));
    uikit::tooltip(window, slot, id, kTooltipDelay, components::tooltip_builder(tip, w.theme));
    return slot;
}

// One mode's row. Its widths add up to the 346 px mentioned below: name 72, pills 164, points 48
// and reset slot 28 make 312, three gaps of 6 px add 18, and 8 px of padding on both sides adds
// 16. A part can grow only by what another gives up.
uikit::Element mode_row(QuillonWindow& w, settings::ViewMode mode, settings::ViewMode previewed,
                        const settings::ThemePalette& palette, uikit::Window& window, SettingsCx& cx) {
    const std::string label = view_mode_label(w.catalog, mode);
    const std::string points =
        settings::fill_placeholder(text(w, "icon_points"), "{size}", std::to_string(w.settings.icon_size.of(mode)));
    // 6 px between the parts: with the 260 px preview beside them, the rows' 346 px are
    // what the page's widest column leaves, and wider gaps pushed the reset button out.
    uikit::Box row;
    row.id(uikit::ElementId("icon-row-" + slug(mode)))
        .flex_row()
        .items_center()
        .gap(px(6))
        .h(px(40))
        .padding_x(px(8))
        .rounded(8)
        .on_hover(cx.listener([mode](QuillonWindow& self, bool hovered, uikit::EventCx&, SettingsCx& wcx) {
            // Leaving a row is ignored, so the preview stays on the row last pointed at while the
            // pointer crosses a gap or moves over to the preview.
            if (hovered) preview_mode(self, mode, wcx);
        }))
        .child(uikit::Box().w(px(72)).shrink_0().child(
            uikit::Text(label).text_size(px(13)).font_weight(400).line_height(px(18)).text_color(palette.text)))
        .child(pill_group(w, mode, label, palette, window, cx))
        .child(uikit::Box()
                   .id(uikit::ElementId("icon-points-" + slug(mode)))
                   .w(px(48))
                   .shrink_0()
                   .flex_row()
                   .justify_end()
                   .child(uikit::Text(points)
                              .text_size(px(12))
                              .font_weight(400)
                              .line_height(px(16))
                              .font_features(components::tabular_figures())
                              .text_color(palette.text_muted)))
        .child(reset_slot(w, mode, label, palette, window, cx));
    // The previewed mode is worked out once for the whole card and passed in, so the lit row and
    // the preview agree.
    if (mode == previewed) row.bg(palette.surface_hover());
    return row;
}

// The title line with the button at its right end. The click listener is attached just when some
// size differs from its default; otherwise it is dropped when this call ends.
uikit::Element header(const QuillonWindow& w, const settings::ThemePalette& palette,
                      uikit::Listener<uikit::ClickEvent> reset_all) {
    const std::string label = text(w, "icon_reset_all");
    uikit::Box button;
    button.id("icon-reset-all")
        .flex_row()
        .items_center()
        .gap(px(6))
        .h(px(28))
        .padding_x(px(8))
        .rounded(6)
        .child(components::icon(fs::Icon::ArrowCounterClockwise, fs::IconWeight::Regular, palette.accent_text(), 13))
        .child(uikit::Text(label).text_size(px(12)).font_weight(400).line_height(px(16)).text_color(
            palette.accent_text()));
    // Compares the sizes of all modes together, so one changed size brings the button out. Leaving
    // the button out instead would shrink the line from the button's 28 px to the title's 14 px,
    // and the body below would jump at the first change.
    if (w.settings.icon_size == settings::IconSizes{}) {
        // Nothing to reset: kept in its place, unseen and inert.
        button.opacity(0);
    } else {
        button.role(uikit::Role::Button)
            .accessible_name(label)
            .cursor(uikit::CursorStyle::PointingHand)
            .hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
            .on_click(std::move(reset_all));
    }
    uikit::Box row;
    row.flex_row()
        .items_center()
        .justify_between()
        .padding_x(px(4))
        .child(uikit::Text(unicode::to_upper_full(text(w, "icon_size")))
                   .text_size(px(11))
                   .font_weight(500)
                   .line_height(px(14))
                   .text_color(palette.text_muted))
        .child(std::move(button));
    return row;
}

}  // namespace

// Details leaves the switch for the final return, so a value outside the four modes gets that name
// too and every path returns a string. Having no default case lets a compiler warn when a new mode
// is not handled here.
std::string view_mode_label(const settings::CopyCatalog& catalog, settings::ViewMode mode) {
    switch (mode) {
        case settings::ViewMode::compact:
            return settings::copy_text(catalog, "settings", "view_compact");
        case settings::ViewMode::details:
            break;
        case settings::ViewMode::preview:
            return settings::copy_text(catalog, "settings", "view_preview");
        case settings::ViewMode::grid:
            return settings::copy_text(catalog, "settings", "view_grid");
    }
    return settings::copy_text(catalog, "settings", "view_details");
}

// The window is not const because drawing the rows may create their focus handles. Its settings
// page and chrome records are used without a check, so both must exist before the card is drawn.
uikit::Element render_icon_size_card(QuillonWindow& w, const settings::ThemePalette& palette,
                                     uikit::Listener<uikit::ClickEvent> reset_all, uikit::Window& window,
                                     SettingsCx& cx) {
    const settings::ViewMode previewed = w.settings_page->icon_preview_mode.value_or(w.view_mode);
    uikit::Box rows;
    // The zero minimum width lets this column become narrower than its content, such as the note,
    // which would otherwise push against the fixed width of the preview.
    rows.flex_1().min_w(px(0)).flex_col().gap(px(4)).child(uikit::Box()
                                                               .id("icon-size-note")
                                                               .pb(px(4))
                                                               .child(uikit::Text(text(w, "icon_size_note"))
                                                                          .text_size(px(12))
                                                                          .font_weight(400)
                                                                          .line_height(px(16))
                                                                          .text_color(palette.text_muted)));
    for (const settings::ViewMode mode : kModes) rows.child(mode_row(w, mode, previewed, palette, window, cx));

    // Side by side, the body needs 346 px of rows, 20 px of gap and 260 px of preview; 16 px of
    // padding and 1 px of border on both sides bring it to 660 px. Stretching gives the preview
    // the rows' height when they are taller than its own minimum.
    uikit::Box body;
    body.id("icon-size-card")
        .flex_row()
        .items_stretch()
        .gap(px(20))
        .p(px(16))
        .rounded(12)
        .border(1)
        .border_color(palette.border)
        .bg(palette.surface)
        .child(std::move(rows))
        .child(render_icon_size_preview(w, w.settings, w.theme, w.chrome->icons, w.catalog, palette, previewed, window,
                                        cx));

    uikit::Box card;
    card.flex_col().gap(px(8)).child(header(w, palette, std::move(reset_all))).child(std::move(body));
    return card;
}

}  // namespace quillon::app::ui::settings_view
