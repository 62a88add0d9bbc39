/*
 * Builds the breadcrumb row afresh from the segments on each call. crumb_row folds the middle by
 * the width a probe reported from an earlier layout, then draws from left to right through
 * render_crumb, with a shared CrumbRow handing out the numbers. A crumb's number ties together its
 * element id, focus stop, hover report and fade, so crumbs must be rendered in display order. The
 * hovered number lives in the footer record and outlasts the call; the CrumbRow does not.
 */
#include "app/ui/footer/footer_crumbs.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/browse/breadcrumb.h"
#include "app/settings/animation.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/footer/footer_chips.h"
#include "app/ui/footer/footer_listeners.h"
#include "app/window/footer_record.h"
#include "app/window/layout_callbacks.h"
#include "core/unicode.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::footer {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;
using FooterCx = uikit::Ctx<QuillonWindow>;

namespace {

// "More folders" names the "…" button for assistive technology; it is never drawn.
constexpr std::string_view kMoreFoldersLabel = "More folders";

// What every crumb of one frame shares.
struct CrumbRow {
    app::window::FooterRecord& footer;
    const settings::ThemePalette& palette;
    uikit::Window& window;
    FooterCx& cx;
    // Counts drawn crumbs, not segments: with seven segments and indices 1 to 4 folded, the front
    // crumb is 1 and segments 5 and 6 are 2 and 3. The "…" button takes no number.
    std::uint64_t number = 0;  // of the last crumb drawn, from 1
};

uikit::Element crumb_separator(uikit::Rgba colour) {
    uikit::Box separator;
    separator.shrink_0().text_color(colour).child(uikit::Text("\u203A"));
    return separator;
}

// Advances the row's number before anything else, so an extra call would shift the ids and focus
// stops of all crumbs after it.
uikit::Element render_crumb(CrumbRow& row, const browse::BreadcrumbSegment& segment, bool last) {
    const std::uint64_t number = ++row.number;
    const uikit::ElementId id("crumb", number);
    uikit::Box crumb;
    // Without the zero minimum width a long label would keep its full width in the row and could
    // not be truncated.
    crumb.id(id)
        .accessible_name(segment.label)
        .min_w(px(0))
        .truncate()
        .rounded(6)
        .padding_x(rem(0.25f))
        .padding_y(rem(0.125f))
        .child(uikit::Text(segment.label));
    if (unicode::has_arabic_script(segment.label)) crumb.font_family("Vazirmatn");
    crumb.on_hover(crumb_hover_listener(number, row.cx));
    // The last crumb is the place already shown, so it gets no button role, focus stop or click
    // listeners, only the hover report above.
    if (last) {
        crumb.text_color(row.palette.text).font_weight(600);
    } else {
        std::vector<uikit::FocusHandle>& stops = row.footer.focus.crumbs;
        // Grows on demand and is never cut here, so handles survive a shorter path. Crumb 3 needs
        // a size of 3 and uses slot 2.
        if (stops.size() < number) stops.resize(number);
        components::focus_ring(crumb, footer_focus_stop(stops[number - 1], row.cx.app()), row.palette.accent);
        crumb.role(uikit::Role::Button)
            .cursor(uikit::CursorStyle::PointingHand)
            .hover([fill = row.palette.hover(), ink = row.palette.text](uikit::StylePatch& p) {
                p.bg(fill).text_color(ink);
            });
        crumb.on_click(crumb_click_listener(segment.path, row.cx));
        crumb.on_mouse_down(uikit::MouseButton::Middle, crumb_middle_press_listener(segment.path, row.cx));
    }
    // Right of the hovered crumb: faded to 0.45 over 90 ms, back at once when the hover ends.
    const bool dimmed = row.footer.crumb_hover && *row.footer.crumb_hover < number;
    // With crumb 2 hovered, 2 < 3 dims crumb 3, while 2 < 2 leaves crumb 2 itself alone.
    if (!dimmed) return crumb;
    return components::animate(row.window, std::move(crumb), uikit::ElementId(components::anim::crumb_fade.id, number),
                               components::anim::crumb_fade.spec, [id](uikit::Box box, float t) {
                                   box.id(id).opacity(static_cast<float>(app::settings::dim(t)));
                                   return box;
                               });
}

// Takes the folded segments by value because the click listener keeps them: the menu lists what
// was folded when this row was drawn.
uikit::Element more_button(CrumbRow& row, std::vector<browse::BreadcrumbSegment> folded) {
    uikit::Box more;
    more.id(uikit::ElementId("crumb-more"))
        .role(uikit::Role::Button)
        .accessible_name(std::string(kMoreFoldersLabel))
        .shrink_0()
        .padding_x(rem(0.25f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([ink = row.palette.text](uikit::StylePatch& p) { p.text_color(ink); })
        .child(uikit::Text("\u2026"));
    components::focus_ring(more, footer_focus_stop(row.footer.focus.crumb_more, row.cx.app()), row.palette.accent);
    more.on_click(crumb_more_listener(std::move(folded), row.cx));
    return more;
}

}  // namespace

uikit::Element crumb_row(const std::vector<browse::BreadcrumbSegment>& segments, app::window::FooterRecord& footer,
                         const settings::ThemePalette& palette, uikit::Window& window, FooterCx& cx) {
    uikit::Box row;
    row.grow(1).shrink(1).basis(px(0)).min_w(px(0)).relative().flex_row().items_center().gap(rem(0.25f));
    // The zero basis with grow makes the row's width depend on the room left over, not on its
    // crumbs, so folding does not change the very width it is decided by.
    row.child(uikit::bounds_probe(app::window::measure_footer_crumbs(cx.weak_handle())));

    const browse::CrumbFold fold = browse::fold_crumbs(segments, footer.crumbs_width);
    CrumbRow crumbs{footer, palette, window, cx};
    std::size_t tail = 0;
    if (fold.folds()) {
        // A fold starting at 1 keeps the first crumb visible before the "…"; with another start
        // the button opens the row.
        if (fold.begin == 1) {
            row.child(render_crumb(crumbs, segments.front(), false));
            row.child(crumb_separator(palette.text_muted));
        }
        row.child(more_button(crumbs, {segments.begin() + static_cast<std::ptrdiff_t>(fold.begin),
                                       segments.begin() + static_cast<std::ptrdiff_t>(fold.end)}));
        row.child(crumb_separator(palette.text_muted));
        tail = fold.end;
    }
    for (std::size_t i = tail; i < segments.size(); ++i) {
        // The first crumb of the tail needs no separator here: it either starts the row or follows
        // the one already added after "…".
        if (i > tail) row.child(crumb_separator(palette.text_muted));
        row.child(render_crumb(crumbs, segments[i], i + 1 == segments.size()));
    }
    return row;
}

}  // namespace quillon::app::ui::footer
