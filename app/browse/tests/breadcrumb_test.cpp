// The status bar's crumbs without a window: the estimated widths, which crumbs fold into
// "…" for a row's width, and which clicks open a new tab.
#include "app/browse/breadcrumb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "uikit/input/events.h"

namespace quillon::app::browse {
namespace {

// The path grows with each label, so Home and Projects give the crumbs /Home and /Home/Projects. A
// label must not begin with a slash, because appending an absolute path would replace everything
// gathered so far.
std::vector<BreadcrumbSegment> segments_of(const std::vector<std::string>& labels) {
    std::vector<BreadcrumbSegment> out;
    std::filesystem::path path = "/";
    for (const std::string& label : labels) {
        path /= label;
        out.push_back({label, path});
    }
    return out;
}

// The need of the fold keeping the first crumb and the last `k`, summed as the row sums it:
// the first crumb with three separators' room, the tail's separators, then the tail from
// its last crumb backwards.
float need(const std::vector<BreadcrumbSegment>& s, std::size_t k) {
    // Float sums depend on their order, and the exact-fit cases compare to the last bit, so the
    // order of additions here must stay. k runs from 1 to the number of crumbs; at 0 the unsigned
    // k - 1 would wrap.
    float tail = 0;
    for (std::size_t i = 1; i <= k; ++i) tail += estimated_crumb_width(s[s.size() - i].label);
    return estimated_crumb_width(s.front().label) + 3 * kCrumbSeparatorWidth +
           static_cast<float>(k - 1) * kCrumbSeparatorWidth + tail;
}

// Needs at least one crumb, since the size is unsigned; seven crumbs count six separators.
float all_of(const std::vector<BreadcrumbSegment>& s) {
    float sum = 0;
    for (const BreadcrumbSegment& segment : s) sum += estimated_crumb_width(segment.label);
    return sum + static_cast<float>(s.size() - 1) * kCrumbSeparatorWidth;
}

// The next smaller float is the least possible shortfall, so a case pair around one width tells
// "fits when equal" from "fits when smaller".
float just_under(float width) {
    return std::nextafter(width, 0.0f);
}

// The three Arabic letters take six bytes in UTF-8: counting bytes would give 53.76 where 32.88 is
// expected.
TEST(CrumbWidth, CountsCharactersNotBytes) {
    EXPECT_FLOAT_EQ(estimated_crumb_width(""), 12);
    EXPECT_FLOAT_EQ(estimated_crumb_width("abc"), 6.96f * 3 + 12);
    EXPECT_FLOAT_EQ(estimated_crumb_width("\u0645\u0644\u0641"), 6.96f * 3 + 12);  // three Arabic letters
    EXPECT_FLOAT_EQ(estimated_crumb_width("a\xFF"), 6.96f * 2 + 12);               // an ill-formed byte is one
}

// A width of 0 or below counts as not yet measured. A fold is a half-open range of indexes: {1, 3}
// of six crumbs hides 1 and 2, leaving the first and the last three, and twelve crumbs with {1, 9}
// leave the same four places.
TEST(CrumbFolding, BeforeTheFirstMeasureOnlyTheCountDecides) {
    struct Case {
        std::size_t count;
        CrumbFold fold;
    };
    const Case cases[] = {{0, {}}, {1, {}}, {2, {}}, {5, {}}, {6, {1, 3}}, {7, {1, 4}}, {12, {1, 9}}};
    for (const Case& c : cases) {
        std::vector<std::string> labels;
        for (std::size_t i = 0; i < c.count; ++i) labels.push_back("folder" + std::to_string(i));
        EXPECT_EQ(fold_crumbs(segments_of(labels), 0), c.fold) << c.count;
        EXPECT_EQ(fold_crumbs(segments_of(labels), -3), c.fold) << c.count;
    }
}

// With seven crumbs, keeping the last k means the fold {1, 7 - k}. Hiding Projects alone already
// saves room: its estimate of 67.68 goes, while the separators' room only grows from six to seven.
TEST(CrumbFolding, KeepsAsManyOfTheLastCrumbsAsFitAndEqualityFits) {
    const std::vector<BreadcrumbSegment> s =
        segments_of({"Home", "Projects", "quillon", "app", "ui", "components", "tests"});
    struct Case {
        float width;
        CrumbFold fold;
        const char* what;
    };
    const Case cases[] = {
        {all_of(s), {}, "all fit exactly"},
        {1000, {}, "all fit"},
        {just_under(all_of(s)), {1, 2}, "one short of all: the widest tail that fits"},
        {need(s, 5), {1, 2}, "five of the last exactly"},
        {just_under(need(s, 5)), {1, 3}, "four of the last"},
        {need(s, 2), {1, 5}, "two of the last exactly"},
        {just_under(need(s, 2)), {1, 6}, "the last alone"},
        {need(s, 1), {1, 6}, "the first, the button and the last exactly"},
        {just_under(need(s, 1)), {0, 6}, "the first folds too"},
        {1, {0, 6}, "no room at all"},
    };
    for (const Case& c : cases) EXPECT_EQ(fold_crumbs(s, c.width), c.fold) << c.what;
}

// The last crumb stays at any width, so three crumbs lose the middle one first and then the first
// as well, which gives {0, 2}.
TEST(CrumbFolding, TwoNeverFoldAndThreeFoldTheirMiddle) {
    const std::vector<BreadcrumbSegment> two = segments_of({"Home", "A very long folder name indeed"});
    EXPECT_EQ(fold_crumbs(two, 1), CrumbFold{});
    const std::vector<BreadcrumbSegment> three = segments_of({"Home", "Documents", "Letters"});
    EXPECT_EQ(fold_crumbs(three, just_under(all_of(three))), (CrumbFold{1, 2}));
    EXPECT_EQ(fold_crumbs(three, just_under(need(three, 1))), (CrumbFold{0, 2}));
}

// Control alone decides for the mouse, whatever else is held; a click made by the keyboard is
// refused even with Control.
TEST(CrumbClicks, OnlyAMouseClickWithControlOpensATab) {
    struct Case {
        uikit::Modifiers held;
        bool keyboard;
        bool new_tab;
        const char* what;
    };
    const Case cases[] = {
        {{}, false, false, "plain"},
        {{.ctrl = true}, false, true, "Control"},
        {{.ctrl = true, .shift = true}, false, true, "Control and Shift"},
        {{.ctrl = true, .alt = true, .platform = true, .function = true}, false, true, "Control with the rest"},
        {{.alt = true}, false, false, "Alt"},
        {{.shift = true}, false, false, "Shift"},
        {{.platform = true}, false, false, "Super"},
        {{.function = true}, false, false, "Function"},
        {{.ctrl = true}, true, false, "Control with a keyboard click"},
    };
    for (const Case& c : cases) {
        uikit::ClickEvent click;
        click.modifiers = c.held;
        click.keyboard = c.keyboard;
        EXPECT_EQ(crumb_click_opens_tab(click), c.new_tab) << c.what;
    }
}

}  // namespace
}  // namespace quillon::app::browse
