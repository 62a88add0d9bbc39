/*
 * Draws the active tab's git pill and the small mark beside tab titles, and supplies the shortened
 * labels and age texts. On a render the pill reads the window's current git state, builds a fresh
 * card from it and gives that to the tooltip. A click goes back through a window link to
 * copy_branch_name, which reads the state again at that moment. Both elements are wrapped in
 * holders that carry the fade.
 */
#include "app/ui/git_pill/git_pill.h"

#include <chrono>
#include <memory>

#include "app/places/places_record.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/git_pill/git_card.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/state.h"
#include "app/window/window_link.h"
#include "core/utf8.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::ui::git_pill {

namespace {

using uikit::px;
using uikit::rem;
using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

constexpr std::size_t kLabelLimit = 24;
constexpr auto kCardDelay = std::chrono::milliseconds(300);

}  // namespace

// Counts decoded characters, not bytes, so a cut never splits a multi-byte character. `cut`
// remembers where the 24th character starts; a 25th one triggers the return of the 23 before it
// plus the ellipsis. Text of exactly 24 stays whole.
std::string shorten_label(std::string_view text) {
    std::size_t at = 0;
    std::size_t count = 0;
    std::size_t cut = 0;
    while (at < text.size()) {
        if (count == kLabelLimit - 1) cut = at;
        // Advancing by at least one byte keeps the loop moving if the decoder reports a length of
        // zero.
        at += std::max<std::size_t>(decode_utf8(text, at).length, 1);
        if (++count > kLabelLimit) return std::string(text.substr(0, cut)) + "…";
    }
    return std::string(text);
}

// Divides down to whole units: 7,199 seconds is 1 hour and 7,200 is 2. Months count as 30 days and
// years as 365, so 364 days reads as 12 months. A time in the future gives a negative difference
// and falls under the first case, "now".
std::string format_age(std::int64_t past, std::int64_t now, const settings::CopyCatalog& catalog) {
    const std::int64_t e = now - past;
    const auto age = [&](std::string_view key, std::int64_t unit) {
        return settings::fill_placeholder(settings::copy_text(catalog, "git", key), "{n}", std::to_string(e / unit));
    };
    if (e < 60) return settings::copy_text(catalog, "git", "age_now");
    if (e < 3'600) return age("age_minutes", 60);
    if (e < 86'400) return age("age_hours", 3'600);
    if (e < 604'800) return age("age_days", 86'400);
    if (e < 2'592'000) return age("age_weeks", 604'800);
    if (e < 31'536'000) return age("age_months", 2'592'000);
    return age("age_years", 31'536'000);
}

// A detached head copies its bare text, without the sentence the card puts around it. With an
// unknown head both the clipboard and the status message are left as they were.
void copy_branch_name(app::window::QuillonWindow& w, uikit::App& app) {
    const places::GitHead& head = w.places->git.state.head;
    if (head.kind == places::GitHead::Kind::unknown) return;
    uikit::clipboard(app).write_text(head.text);
    w.status_message =
        settings::fill_placeholder(settings::copy_text(w.catalog, "git", "copied"), "{branch}", head.text);
    w.redraw();
}

uikit::Element git_pill(app::window::QuillonWindow& w, std::uint64_t tab_id, const settings::ThemePalette& palette,
                        uikit::Window& window) {
    const places::GitState& state = w.places->git.state;
    // The window holds one git state, which belongs to the active tab, so other tabs get no pill.
    // The test on the root also guards the dereference near the end of this function.
    if (!w.settings.git_status || tab_id != w.tab.id || app::window::hosts::shows_virtual_view(w, tab_id) ||
        w.chrome->title_bar.narrow || !state.root || state.head.kind == places::GitHead::Kind::unknown)
        return {};
    const bool detached = state.head.kind == places::GitHead::Kind::detached;
    // An unknown dirty state shows no dot. A detached head takes precedence in the accessible
    // name, but its dot still appears when there are changes.
    const bool dirty = state.dirty.value_or(false);
    const std::string_view key = detached ? "pill_detached" : dirty ? "pill_dirty" : "pill";
    const std::string label =
        settings::fill_placeholder(settings::copy_text(w.catalog, "git", key), "{branch}", state.head.text);
    const bool dark = w.theme == settings::Theme::dark;
    // Shared and const, so the tooltip's callback holds a pointer to this render's card.
    // new_git_card makes the copy that gets the opening time once the tooltip is really built.
    auto card = std::make_shared<const GitCard>(build_git_card(state, w.catalog, dark));

    uikit::Box text;
    // The visible text is shortened, while the accessible name above keeps the full one.
    text.whitespace_nowrap().child(uikit::Text(shorten_label(state.head.text)));
    if (detached) text.font_family("DejaVu Sans Mono");

    uikit::Box pill;
    pill.id("git-pill")
        .role(uikit::Role::Button)
        .accessible_name(label)
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .h(px(20))
        .padding_x(px(6))
        .rounded(9999)
        .shrink_0()
        .cursor(uikit::CursorStyle::PointingHand)
        .text_size(rem(0.75f))
        .line_height(rem(1))
        .font_weight(400)
        .bg(palette.hover_wash)
        .text_color(palette.text_muted)
        .hover([raised = palette.surface_raised](uikit::StylePatch& s) { s.bg(raised); })
        .active([accent = palette.accent](uikit::StylePatch& s) { s.text_color(accent); });
    pill.child(components::icon(fs::Icon::GitBranch, fs::IconWeight::Light, palette.text_muted, 12));
    pill.child(std::move(text));
    if (dirty) {
        uikit::Box dot;
        dot.id("git-pill-dot").w(px(6)).h(px(6)).shrink_0().rounded(9999).bg(git_change_colour(dark));
        pill.child(std::move(dot));
    }
    // The callback outlives this call, so it captures a link instead of the window reference. Left
    // clicks stop here and do not go on to the elements around the pill; other buttons pass
    // through.
    pill.on_click([link = app::window::WindowLink(w)](const uikit::ClickEvent& click, uikit::EventCx& ecx) {
        if (click.button != uikit::MouseButton::Left) return;
        ecx.stop_propagation();
        link.with([&](app::window::QuillonWindow& win) { copy_branch_name(win, ecx.app()); });
    });
    uikit::tooltip(window, pill, "git-pill", kCardDelay, [card](uikit::App& app) { return new_git_card(app, *card); });

    // The fade runs on a holder: the animation's key is not the pill's own id.
    uikit::Box holder;
    holder.flex_row().items_center().shrink_0().child(std::move(pill));
    // The path's length is part of the fade's id, for example 13 for "/work/quillon", so a root of
    // another length gets a fade of its own.
    const std::size_t root_length = state.root->native().size();
    return components::with_fade(window, std::move(holder), uikit::ElementId("git-pill", root_length),
                                 components::anim::git_pill.spec);
}

// Several tabs can show the mark at once, so the tab id is part of both ids and keeps their fades
// apart.
uikit::Element git_superscript(uikit::Window& window, std::uint64_t tab_id) {
    uikit::Svg mark = components::icon(fs::Icon::GitBranch, fs::IconWeight::Fill, uikit::rgb8(0xF05032), 9);
    uikit::Box raised;
    raised.id(uikit::ElementId("git-superscript-mark", tab_id)).ml(px(3)).mb(px(8)).shrink_0().child(std::move(mark));
    uikit::Box holder;
    holder.flex_row().shrink_0().child(std::move(raised));
    return components::with_fade(window, std::move(holder), uikit::ElementId("git-superscript", tab_id),
                                 components::anim::git_superscript.spec);
}

}  // namespace quillon::app::ui::git_pill
