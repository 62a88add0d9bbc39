/*
 * Builds styled boxes for the assistant's pages from a palette and the caller's texts, and turns a
 * folder path into a short name and place. The builders keep nothing themselves: whether the
 * switch's knob slides is worked out from what the window's animation clocks drew in the frame
 * before. A page therefore has to give a switch the same id on every frame. For a path, the
 * trailing steps go first, then the name and the parent are split, and the parent is shortened by
 * characters, not bytes.
 */
#include "app/ui/ai_window/page_elements.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/text_shortening.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/tooltip.h"
#include "core/utf8.h"
#include "uikit/anim/animation.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::ai_window {

namespace hub = ai::hub;
namespace knowledge = ai::knowledge;
namespace {

using uikit::px;

constexpr float kButtonRadius = 8;

constexpr float kTrackWidth = 38;
constexpr float kTrackHeight = 22;
constexpr float kKnob = 16;
// The knob's left edge inside the 1 px border: 3 px and 19 px from the track's edge.
constexpr float kKnobOff = 2;
// The space inside the border is 36 px wide, so a 16 px knob at 18 leaves 2 px on the right, the
// same gap that kKnobOff leaves on the left.
constexpr float kKnobOn = 18;

constexpr float kHint = 20;
constexpr float kHintIcon = 14;
constexpr auto kHintTooltipDelay = std::chrono::milliseconds(300);

// A place longer than this many characters keeps its first and last ones around "…".
constexpr std::size_t kPlaceLimit = 64;
// Head, ellipsis and tail add up to the limit: 21 + 1 + 42 = 64. Change one of the three numbers
// and the others have to follow.
constexpr std::size_t kPlaceHead = 21;
constexpr std::size_t kPlaceTail = 42;

// The knob's animation ids: the switch's id with the value it shows, at rest (drawn
// without a clock running) or sliding there.
uikit::ElementId knob_id(const uikit::ElementId& id, bool on, bool sliding) {
    // An id that carries a number or a text gets it added to the name, so that switches which
    // share a name and differ in that key do not share a clock.
    std::string name = id.name + (sliding ? "-slide" : "-knob");
    if (const auto* number = std::get_if<std::uint64_t>(&id.key))
        name += "-" + std::to_string(*number);
    else if (const auto* text = std::get_if<std::string>(&id.key))
        name += "-" + *text;
    // The shown value is the key, so "on" and "off" are separate animations and a change of value
    // starts a new clock.
    return uikit::ElementId(name, static_cast<std::uint64_t>(on));
}

// The focus look of the pages' controls: a 2 px border in the accent.
void focus_ring(uikit::Box& box, const uikit::FocusHandle& focus, uikit::Rgba accent) {
    box.track_focus(focus).focus_visible([accent](uikit::StylePatch& s) { s.border(2).border_color(accent); });
}

// The byte offsets at which the characters of `text` start.
std::vector<std::size_t> scalar_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    // Steps by the decoded length, so that length must be at least 1 for the loop to end. For
    // "a…b" the starts are 0, 1 and 4, as the ellipsis takes three bytes.
    for (std::size_t at = 0; at < text.size();) {
        starts.push_back(at);
        at += decode_utf8(text, at).length;
    }
    return starts;
}

// The first 21 characters, "…" and the last 42 of a text longer than 64 characters.
std::string cut_place(std::string text) {
    const std::vector<std::size_t> starts = scalar_starts(text);
    if (starts.size() <= kPlaceLimit) return text;
    // Both cuts fall on character starts, so no character is split. With 70 characters, 0 to 20
    // and 28 to 69 stay (70 - 42 = 28), seven are dropped, and the result is 64 long.
    return text.substr(0, starts[kPlaceHead]) + "\u2026" + text.substr(starts[starts.size() - kPlaceTail]);
}

// `path` without the separators and "." steps it ends with ("/a/b/./" is "/a/b"); the
// root stays.
std::filesystem::path without_trailing_steps(const std::filesystem::path& path) {
    std::string text = path.native();
    // Removing one step can uncover another, so this repeats until neither ending fits. The size
    // check keeps a lone "/" from becoming empty.
    for (;;) {
        if (text.size() > 1 && text.ends_with('/')) {
            text.pop_back();
        } else if (text.size() > 2 && text.ends_with("/.")) {
            text.resize(text.size() - 2);
        } else {
            break;
        }
    }
    return text;
}

}  // namespace

uikit::Box ai_page_frame(std::string title, std::string note, const settings::ThemePalette& palette) {
    uikit::Box frame;
    // The zero minimum width lets the column get narrower than its longest text, which would
    // otherwise push it past the window's edge.
    frame.flex_col()
        .flex_1()
        .min_w(px(0))
        .p(px(32))
        .gap(px(16))
        .font_family("Inter")
        .child(uikit::Box()
                   .id("ai-page-title")
                   .text_size(px(20))
                   .font_weight(500)
                   .line_height(px(28))
                   .child(uikit::Text(std::move(title))))
        .child(uikit::Box()
                   .id("ai-page-note")
                   .text_size(px(13))
                   .font_weight(400)
                   .line_height(px(18))
                   .text_color(palette.text_muted)
                   .child(uikit::Text(std::move(note))));
    return frame;
}

uikit::Box ai_page_button(uikit::ElementId id, std::string label, const settings::ThemePalette& palette,
                          std::optional<uikit::FocusHandle> focus) {
    uikit::Box button = ui::components::outline_button(std::move(id), std::move(label), true, palette, kButtonRadius);
    button.font_family("Inter");
    if (focus) focus_ring(button, *focus, palette.accent_solid);
    return button;
}

uikit::Box ai_setting_row(std::string title, std::string subtitle, uikit::Element control,
                          const settings::ThemePalette& palette) {
    uikit::Box texts;
    texts.flex_col().flex_1().min_w(px(0)).child(
        uikit::Box().text_size(px(13)).font_weight(400).line_height(px(18)).child(uikit::Text(std::move(title))));
    // An empty subtitle adds no box at all, so the row does not keep a blank 16 px line under its
    // title.
    if (!subtitle.empty())
        texts.child(uikit::Box()
                        .text_size(px(12))
                        .font_weight(400)
                        .line_height(px(16))
                        .text_color(palette.text_muted)
                        .child(uikit::Text(std::move(subtitle))));
    uikit::Box row;
    row.flex_row()
        .items_center()
        .justify_between()
        .gap(px(16))
        .padding_y(px(12))
        .padding_x(px(16))
        .rounded(14)
        .border(1)
        .border_color(settings::with_alpha(palette.border, palette.border.a * 0.5f))
        .bg(palette.surface)
        .font_family("Inter")
        .child(std::move(texts))
        .child(std::move(control));
    return row;
}

uikit::Box ai_switch(const settings::ThemePalette& palette, uikit::ElementId id, bool checked, std::string label,
                     uikit::Window& window, std::optional<uikit::FocusHandle> focus) {
    uikit::Box knob;
    // Centred by number: the track is 20 px high inside its border, which leaves 2 px above and
    // below the 16 px knob.
    knob.absolute().top(px(2)).size(px(kKnob)).rounded(kKnob / 2).bg(checked ? palette.background : palette.surface);
    // The frame before showed the other value: a slide starts. One under way goes on to
    // its end and rests there; a first showing rests in place and runs no clock.
    const uikit::AnimationClocks& clocks = uikit::animation_clocks(window.app());
    // Turned on, the switch finds its resting "off" knob in the frame before and takes the sliding
    // id. The next frame finds that sliding id and keeps it, so the clock runs on. Turned back
    // midway, it finds the slide of the other value and starts one the other way.
    const bool slides =
        !app::settings::animations_off.load() && (clocks.was_drawn(window, knob_id(id, checked, true)) ||
                                                  clocks.was_drawn(window, knob_id(id, !checked, true)) ||
                                                  clocks.was_drawn(window, knob_id(id, !checked, false)));
    const float to = checked ? kKnobOn : kKnobOff;
    const float from = checked ? kKnobOff : kKnobOn;
    // The position is linear in t: on the way to "on", t = 0.5 gives 2 + 16 * 0.5 = 10 px.
    uikit::Element moving = ui::components::animate(
        window, std::move(knob), knob_id(id, checked, slides),
        slides ? ui::components::anim::toggle_switch.spec : app::settings::AnimationSpec{},
        [from, to](uikit::Box b, float t) { return std::move(b.left(px(from + (to - from) * t))); });

    // The track takes over `id` by move, so every knob_id call has to come before this point.
    uikit::Box track;
    // The framework has no switch role; a check box is what assistive technology reads.
    track.id(std::move(id))
        .role(uikit::Role::CheckBox)
        .accessible_name(std::move(label))
        .flex_row()
        .items_center()
        .relative()
        .shrink_0()
        .w(px(kTrackWidth))
        .h(px(kTrackHeight))
        .rounded(9999)
        .border(1)
        .border_color(checked ? palette.accent_solid : palette.border)
        .bg(checked ? palette.accent_solid : settings::mix(palette.border, palette.background, 0.4f))
        .cursor(uikit::CursorStyle::PointingHand)
        .child(std::move(moving));
    if (focus) focus_ring(track, *focus, palette.accent_solid);
    return track;
}

uikit::Box info_hint(const hub::AiHub& hub, uikit::ElementId id, std::string text,
                     const settings::ThemePalette& palette, uikit::Window& window) {
    uikit::Box hint;
    hint.id(id)
        .role(uikit::Role::Image)
        .accessible_name(text)
        .flex_row()
        .items_center()
        .justify_center()
        .size(px(kHint))
        .shrink_0()
        .rounded(9999)
        .hover([fill = palette.surface_raised](uikit::StylePatch& s) { s.bg(fill); })
        .child(ui::components::icon(fs::Icon::Info, fs::IconWeight::Regular, palette.text_muted, kHintIcon));
    // `text` is moved only here, after the accessible name has been set from it.
    uikit::tooltip(
        window, hint, id, kHintTooltipDelay,
        ui::components::tooltip_builder(std::move(text), hub.dark ? settings::Theme::dark : settings::Theme::light));
    return hint;
}

FolderNameAndPlace folder_name_and_place(const std::filesystem::path& path) {
    const std::filesystem::path trimmed = without_trailing_steps(path);
    const std::filesystem::path last = trimmed.filename();
    FolderNameAndPlace out;
    // The trimmed path can still end in "..", which names no folder, so "/a/.." is shown whole.
    const bool named = !last.empty() && last != "." && last != "..";
    // File names may hold bytes that are not UTF-8; the lossy conversion still gives text that can
    // be drawn.
    out.name = lossy_utf8(named ? last.native() : path.native());
    // The root and a bare relative name such as "Notes" lie in no folder that could be shown, so
    // the place stays empty.
    if (trimmed == trimmed.root_path() || !trimmed.has_parent_path()) return out;
    const char* home = std::getenv("HOME");
    // An unset HOME arrives as a null pointer, so an empty string is passed in its place. With
    // HOME at /home/u, "/home/u/Notes/" gives the name "Notes" and the place "~".
    out.place = cut_place(settings::tilde_path(trimmed.parent_path(), home ? home : ""));
    return out;
}

}  // namespace quillon::app::ui::ai_window
