#include "app/browse/breadcrumb.h"

#include "app/browse/browse_record.h"
#include "app/places/places_record.h"
#include "app/scan/tab_host.h"
#include "core/utf8.h"
#include "fs/trash_dir.h"
#include "uikit/input/events.h"

namespace quillon::app::browse {

namespace {

// Characters, not bytes: an ill-formed byte counts as one.
float char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += decode_utf8(text, at).length) ++count;
    return static_cast<float>(count);
}

// The fold that shows the first crumb, "…" and the last `tail` crumbs.
CrumbFold keep_first_and_tail(std::size_t n, std::size_t tail) {
    return {1, n - tail};
}

}  // namespace

std::vector<BreadcrumbSegment> window_crumb_segments(const BrowseRecord& browse, const scan::TabHost& host,
                                                     const settings::Settings& settings,
                                                     const places::PlacesRecord& places,
                                                     const settings::CopyCatalog& catalog) {
    TabWhereabouts where;
    if (auto view = browse.virtual_views.find(host.tab.id); view != browse.virtual_views.end())
        where.virtual_view = view->second;
    where.folder = host.tab.folder;
    where.home = host.home;
    where.aliases = settings.aliases;
    // A mounted drive's root is an anchor of its own: its crumbs start at the drive.
    for (const places::storage::DriveInfo& drive : places.storage.drives)
        where.volumes.push_back({drive.label, drive.path});
    where.trash = fs::trash_files_dir(host.home);
    where.texts = PlaceTexts::from(catalog);
    return breadcrumb_segments(where);
}

float estimated_crumb_width(std::string_view label) {
    return kCrumbCharWidth * char_count(label) + kCrumbPadding;
}

CrumbFold fold_crumbs(std::span<const BreadcrumbSegment> segments, float row_width) {
    const std::size_t n = segments.size();
    if (!(row_width > 0)) return n <= 5 ? CrumbFold{} : keep_first_and_tail(n, 3);
    if (n < 3) return {};

    std::vector<float> widths;
    widths.reserve(n);
    float all = 0;
    for (const BreadcrumbSegment& segment : segments) {
        widths.push_back(estimated_crumb_width(segment.label));
        all += widths.back();
    }
    all += static_cast<float>(n - 1) * kCrumbSeparatorWidth;
    if (all <= row_width) return {};

    // Two separators and the "…" button around the fold, then the tail's own separators;
    // equality fits. The tail's widths are summed from the last crumb backwards.
    const float head = widths.front() + 3 * kCrumbSeparatorWidth;
    std::vector<float> tail_widths(n, 0);  // [k]: the last k crumbs
    for (std::size_t k = 1; k < n; ++k) tail_widths[k] = tail_widths[k - 1] + widths[n - k];
    for (std::size_t k = n - 2; k >= 2; --k)
        if (head + static_cast<float>(k - 1) * kCrumbSeparatorWidth + tail_widths[k] <= row_width)
            return keep_first_and_tail(n, k);
    if (head + widths.back() <= row_width) return keep_first_and_tail(n, 1);
    return {0, n - 1};
}

bool crumb_click_opens_tab(const uikit::ClickEvent& click) {
    return !click.keyboard && click.modifiers.ctrl;
}

bool track_crumb_hover(std::optional<std::uint64_t>& crumb_hover, std::uint64_t number, bool entered) {
    if (entered) {
        if (crumb_hover == number) return false;
        crumb_hover = number;
        return true;
    }
    if (crumb_hover != number) return false;
    crumb_hover.reset();
    return true;
}

}  // namespace quillon::app::browse
