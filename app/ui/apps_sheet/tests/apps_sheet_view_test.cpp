// The apps sheet drawn by the dialog host's fixture from sheets built here, on the test
// platform with text measured by hand: the list's top line, notices, kind groups, rows,
// installed marks and website buttons; the review's selection, tags, change lines and
// frame labels; the hover pause under wheel and pointer events; the first frame's layout
// holding through later frames and arriving icons.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/apps/catalog.h"
#include "ai/apps/name_key.h"
#include "ai/apps/overlay_file.h"
#include "app/ai/apps_sheet/sheet.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/apps_sheet/list_pieces.h"
#include "app/ui/apps_sheet/rows_in_view.h"
#include "app/ui/apps_sheet/view.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/ui/dialogs/tests/dialog_host_fixture.h"
#include "app/window/dialogs/sheet_host.h"
#include "uikit/tests/support/print_geometry.h"

namespace quillon::app::ui::apps_sheet {

using ai::apps_sheet::next_apps_sheet_id;

using ai::apps_sheet::AppsSheet;

using ai::apps_sheet::app_change_lines;
using ai::apps_sheet::AppReviewRow;
namespace {

using app::window::QuillonWindow;
using ::quillon::ai::App;
using ::quillon::ai::AppChange;
using ::quillon::ai::AppKind;
namespace app_change = ::quillon::ai::app_change;
using ui::dialogs::host_tests::DialogHost;
using ViewCx = uikit::Ctx<QuillonWindow>;

// The defaults give an https address and no license, so a test names just the fields it is about.
// The type matches the "pdf" extension of `pdf_sheet`.
App listed_app(std::string name, AppKind kind, std::string url = "https://example.org/",
               std::optional<std::string> license = std::nullopt) {
    App app;
    app.name = std::move(name);
    app.kind = kind;
    app.url = std::move(url);
    app.license = std::move(license);
    app.types = {"pdf"};
    return app;
}

AppsSheet pdf_sheet(std::vector<App> apps = {}) {
    AppsSheet sheet;
    // Each call takes a fresh id. Tests that edit one local sheet and show it again keep the id it
    // was made with.
    sheet.sheet_id = next_apps_sheet_id();
    sheet.ext = "pdf";
    sheet.apps = std::move(apps);
    return sheet;
}

// The first `selected` rows are ticked and the rest are not: 2 gives true, true, false, false,
// false. All are additions, so none has change lines.
std::vector<AppReviewRow> five_rows(std::size_t selected) {
    std::vector<AppReviewRow> rows;
    for (std::size_t i = 0; i < 5; ++i)
        rows.push_back({app_change::Added{listed_app("New " + std::to_string(i), AppKind::Free)}, i < selected});
    return rows;
}

// Draws a sheet through the real render function and reads the result back by element id. `show`
// puts a sheet in the dialog slot and draws it, `frame` draws again, and `press` clicks. The
// readers below them look at the last frame drawn, so a change to the state has to be followed by
// a frame before it is checked.
class AppsSheetView : public DialogHost {
protected:
    void SetUp() override {
        // The flag is global to the process, so the earlier value is kept here and put back in
        // `TearDown` for the tests that follow.
        animations_were_off_ = app::settings::animations_off.load();
        // Before the windows open, so that their look at the desktop's preference keeps it.
        set_desktop_animations_off(true);
        DialogHost::SetUp();
        // The main window draws the sheet in its slot too, through the scroll handle the
        // sheet keeps, and draws whenever its own work asks: the last window drawn sets how
        // far the body scrolls and where it shows. At the host's size it lays the sheet out
        // as the host's view does.
        t.platform().resize(main_window.id(), {800, 600}, 1);
        t.run_until_parked();
        // The fixed text system makes widths and wrapping the same on every machine, and it
        // records the lines laid out for `laid_out` to search.
        t.app().set_text_system(text_);
        *build = [](QuillonWindow& w, uikit::Window& window, ViewCx& cx) -> uikit::Element {
            // Looked up again on each build, so the frame shows whatever the slot holds at that
            // time; without a sheet it draws nothing.
            const AppsSheet* sheet = app::window::dialogs::apps_sheet_in(*w.modal);
            if (!sheet) return {};
            return render_apps_sheet(w, *sheet, window, cx, w.theme == settings::Theme::dark, {800, 600});
        };
    }
    void TearDown() override {
        app::settings::animations_off.store(animations_were_off_);
        DialogHost::TearDown();
    }

    // Matches a whole laid-out line, not a part of one, and searches all batches the text system
    // still holds, not just those of the last frame.
    bool laid_out(const std::string& line) {
        for (const auto& batch : text_->line_batches)
            for (const std::string& laid : batch)
                if (laid == line) return true;
        return false;
    }
    // The sheet in the slot, drawn once the window's own look at the desktop's animation
    // preference (in the background) has come: a card entering stays unseen on the test
    // clock.
    void show(AppsSheet sheet) {
        app::settings::animations_off.store(true);
        store(ui::dialogs::make_ai_sheet(std::move(sheet)));
        frame();
    }
    // Hides the base fixture's `frame` so that the flag is set again before each draw; a
    // background look at the desktop's preference may have changed it since.
    void frame() {
        app::settings::animations_off.store(true);
        DialogHost::frame();
    }
    const AppsSheet& shown() {
        const AppsSheet* sheet = app::window::dialogs::apps_sheet_in(*w().modal);
        // Throws because a function that returns a reference has nothing to return here, and the
        // test ends with a readable message.
        if (!sheet) throw std::runtime_error("no apps sheet in the slot");
        return *sheet;
    }
    // A click on the element, the pointer then moved off the card.
    void press(std::string_view id) {
        click(uikit::ElementId(id));
        // A pointer left on the button would keep its hover colour, the primary one, and a later
        // check for the secondary colour would fail.
        t.platform().input(view, uikit::MouseMoveEvent{{1, 1}, std::nullopt, {}});
        frame();
    }
    bool has(std::string_view id) { return find(uikit::ElementId(id)) != nullptr; }
    // Reads the accessible name, which the pieces set from the full text, so a label cut off on
    // screen still compares whole.
    std::string text(std::string_view id) { return found(uikit::ElementId(id)).accessible_name; }
    uikit::Bounds<float> bounds(std::string_view id) { return found(uikit::ElementId(id)).bounds; }

    // The colour of the rightmost glyph drawn inside the element (a label after its icon),
    // or of the leftmost (the icon before a label).
    std::optional<uikit::Hsla> glyph_colour(std::string_view id, bool last = true) {
        // Picks glyphs by position: a sprite belongs to the element when its origin lies in the
        // element's box, with the right and bottom edges left out. Glyphs of a child element count
        // too, which is how an icon and its label are told apart by leftmost and rightmost.
        const uikit::Bounds<float> b = bounds(id);
        std::optional<uikit::scene::MonochromeSprite> chosen;
        for (const auto& s : host_window().frame().scene().monochrome_sprites())
            if (s.bounds.origin.x >= b.origin.x && s.bounds.origin.x < b.origin.x + b.size.width &&
                s.bounds.origin.y >= b.origin.y && s.bounds.origin.y < b.origin.y + b.size.height &&
                (!chosen ||
                 (last ? s.bounds.origin.x > chosen->bounds.origin.x : s.bounds.origin.x < chosen->bounds.origin.x)))
                chosen = s;
        // No glyph is a result of its own, so `drawn_in` can report it apart from a wrong colour.
        if (!chosen) return std::nullopt;
        return chosen->color;
    }
    ::testing::AssertionResult drawn_in(std::string_view id, std::size_t slot, bool last = true) {
        // `slot` is an index into the palette. The slots checked most are 4 for primary text, 5
        // for secondary and 12 for faint, the last being the look of a disabled button.
        const std::optional<uikit::Hsla> colour = glyph_colour(id, last);
        if (!colour) return ::testing::AssertionFailure() << "no glyph in " << id;
        if (ui::dialogs::host_tests::near(*colour, uikit::to_hsla(palette().slot(slot))))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << id << " drawn in hsla(" << colour->h << ", " << colour->s << ", "
                                             << colour->l << ", " << colour->a << ")";
    }
    settings::ExtendedPalette palette() { return settings::extended_palette(false); }
    // Whether a click on the element changed anything about the review's selection.
    std::vector<bool> selection() {
        // Returns a copy, so a list taken before a click can be compared with one taken after it.
        std::vector<bool> out;
        for (const AppReviewRow& row : shown().review_rows) out.push_back(row.selected);
        return out;
    }

private:
    // Shared with the app, which lays text out through it while the fixture reads what it
    // recorded.
    std::shared_ptr<uikit::testing::FixedTextSystem> text_ = std::make_shared<uikit::testing::FixedTextSystem>();
    bool animations_were_off_ = false;
};

// ---- The list's top line.

TEST_F(AppsSheetView, TheCountLineSaysHowManyAppsAndAnEmptyListSaysWhereToLook) {
    // An empty list still has its count line, and it has no kind heading and no cancel button.
    show(pdf_sheet());
    EXPECT_EQ(text("ai-apps-count"), "0 apps");
    EXPECT_EQ(text("ai-apps-none"), "No apps are listed for this kind of file yet. Check with AI to look for some.");
    EXPECT_FALSE(has("ai-apps-group-open-source"));
    EXPECT_EQ(text("dialog-confirm"), "Done");
    EXPECT_FALSE(has("dialog-cancel"));
    EXPECT_TRUE(has("ai-mark-sheet"));

    show(pdf_sheet({listed_app("Okular", AppKind::OpenSource)}));
    // One app takes the singular; zero and two take the plural.
    EXPECT_EQ(text("ai-apps-count"), "1 app");
    EXPECT_FALSE(has("ai-apps-none"));
    show(pdf_sheet({listed_app("A", AppKind::Free), listed_app("B", AppKind::Free)}));
    EXPECT_EQ(text("ai-apps-count"), "2 apps");
}

TEST_F(AppsSheetView, RefreshIconsShowsOnlyWhileIconsAreWantedOrLoading) {
    AppsSheet sheet = pdf_sheet({listed_app("Okular", AppKind::OpenSource)});
    // `show` takes the sheet by value, so the local one can be edited step by step while each
    // frame is drawn from its own copy.
    sheet.icons_allowed = false;
    show(sheet);
    EXPECT_FALSE(has("ai-apps-refresh-icons")) << "privacy mode and nothing loading";

    sheet.icons_allowed = true;
    show(sheet);
    ASSERT_TRUE(has("ai-apps-refresh-icons"));
    EXPECT_EQ(text("ai-apps-refresh-icons"), "Refresh icons");
    EXPECT_TRUE(drawn_in("ai-apps-refresh-icons", 5));
    EXPECT_FALSE(has("ai-apps-icons-spin"));

    // Every app with a theme icon: nothing to fetch.
    sheet.installed = {{"okular", "/usr/share/applications/okular.desktop"}};
    // The icon is filed under the app's name key, "okular" for "Okular". With the one listed app
    // covered, the button goes away although icons are still allowed.
    sheet.system_icons = {{"okular", uikit::Image::raw(uikit::ImageFormat::Rgba, {1, 1}, {0, 0, 0, 255})}};
    show(sheet);
    EXPECT_FALSE(has("ai-apps-refresh-icons"));

    // Loading alone keeps the button, even with icons not allowed and none missing, so that a
    // running download stays visible.
    sheet.icons_loading = true;
    sheet.icons_allowed = false;
    show(sheet);
    EXPECT_EQ(text("ai-apps-refresh-icons"), "Loading icons…");
    EXPECT_TRUE(has("ai-apps-icons-spin"));
    EXPECT_TRUE(drawn_in("ai-apps-refresh-icons", 12)) << "disabled";
}

TEST_F(AppsSheetView, CheckWithAiIsDisabledWhileAskingOrApplying) {
    AppsSheet sheet = pdf_sheet({listed_app("Okular", AppKind::OpenSource)});
    show(sheet);
    EXPECT_EQ(text("ai-apps-refresh"), "Check with AI");
    EXPECT_TRUE(drawn_in("ai-apps-refresh", 5));
    EXPECT_FALSE(has("ai-apps-refresh-spin"));

    // Asking changes the label, adds the spinner and disables the button; applying, further down,
    // just disables it and leaves the label alone.
    sheet.asking = true;
    show(sheet);
    EXPECT_EQ(text("ai-apps-refresh"), "Asking AI…");
    EXPECT_TRUE(has("ai-apps-refresh-spin"));
    EXPECT_TRUE(drawn_in("ai-apps-refresh", 12));

    sheet.asking = false;
    sheet.applying = true;
    show(sheet);
    EXPECT_EQ(text("ai-apps-refresh"), "Check with AI");
    EXPECT_TRUE(drawn_in("ai-apps-refresh", 12));
    // Without a hub the check cannot start; the disabled button must not try.
    press("ai-apps-refresh");
    EXPECT_FALSE(shown().asking);
}

// ---- The notices.

TEST_F(AppsSheetView, TheListShowsOneNoticeInOrderOfPrecedence) {
    AppsSheet sheet = pdf_sheet({listed_app("Okular", AppKind::OpenSource)});
    // All four notices are set at once and then removed from the top, so each step shows which
    // comes next: error, saved count, waiting suggestions, note.
    sheet.error = "disk full";
    sheet.saved_count = 3;
    sheet.review_rows = five_rows(2);
    sheet.note = "AI suggests no changes.";
    show(sheet);
    EXPECT_EQ(text("ai-apps-error"), "Could not save the changes: disk full. Nothing was changed; try again.");
    // The leftmost glyph is the mark before the text, so its colour is checked apart from the
    // message's.
    const std::optional<uikit::Hsla> red = glyph_colour("ai-apps-error", false);
    ASSERT_TRUE(red);
    EXPECT_TRUE(ui::dialogs::host_tests::near(*red, uikit::to_hsla(palette().danger))) << "the x in the error red";
    EXPECT_FALSE(has("ai-apps-saved"));
    EXPECT_FALSE(has("ai-apps-waiting"));
    EXPECT_FALSE(has("ai-apps-note"));

    // This message brings its own full stop. The expected text has a single one before "Nothing",
    // just as with "disk full", which has none.
    sheet.error = "There is no place on this computer to keep the list.";
    show(sheet);
    EXPECT_EQ(text("ai-apps-error"),
              "Could not save the changes: There is no place on this computer to keep the list. Nothing was changed; "
              "try again.");

    sheet.error.reset();
    show(sheet);
    EXPECT_EQ(text("ai-apps-saved"), "Saved 3 changes.");
    EXPECT_FALSE(has("ai-apps-waiting"));
    // One change takes the singular here, as it does in the waiting line and on the confirm
    // button.
    sheet.saved_count = 1;
    show(sheet);
    EXPECT_EQ(text("ai-apps-saved"), "Saved 1 change.");

    sheet.saved_count.reset();
    show(sheet);
    EXPECT_EQ(text("ai-apps-waiting-text"), "AI suggested 5 changes.");
    EXPECT_FALSE(has("ai-apps-note"));

    // The note appears once no suggestions are waiting.
    sheet.review_rows.clear();
    show(sheet);
    EXPECT_EQ(text("ai-apps-note"), "AI suggests no changes.");
    EXPECT_TRUE(drawn_in("ai-apps-note", 5));
}

TEST_F(AppsSheetView, ReviewReturnsToTheSuggestionsWithTheirEarlierSelection) {
    AppsSheet sheet = pdf_sheet({listed_app("Okular", AppKind::OpenSource)});
    // The suggestion is stored while the sheet still shows the list, so the waiting notice is
    // drawn and not the review.
    sheet.review_rows = {{app_change::Removed{sheet.apps[0]}, true}};
    show(sheet);
    EXPECT_EQ(text("ai-apps-waiting-text"), "AI suggested 1 change.");
    EXPECT_EQ(text("ai-apps-review"), "Review");
    press("ai-apps-review");
    EXPECT_TRUE(shown().reviewing);
    // Entering the review keeps the stored ticks; it does not start a new selection.
    EXPECT_EQ(selection(), std::vector<bool>{true});
    EXPECT_EQ(text("ai-apps-selected"), "1 of 1 selected");
    EXPECT_EQ(text("dialog-confirm"), "Apply 1 Change");
}

// ---- The kind groups and their rows.

TEST_F(AppsSheetView, AppsAreGroupedByKindWithCountsAndNumberedAcrossGroups) {
    // Given as paid, open source, free, so the order checked below can come from the grouping
    // alone and not from the input.
    show(pdf_sheet({listed_app("Acrobat", AppKind::Paid, "https://adobe.com/"),
                    listed_app("Okular", AppKind::OpenSource, "https://okular.kde.org/"),
                    listed_app("Foxit", AppKind::Free, "https://foxit.com/")}));
    const std::vector<std::pair<std::string, std::string>> groups = {
        {"open-source", "Open source"}, {"free", "Free"}, {"paid", "Paid"}};
    float last_y = 0;
    for (const auto& [id, name] : groups) {
        const std::string heading = "ai-apps-group-" + id;
        EXPECT_EQ(text(heading + "-name"), name);
        EXPECT_EQ(text(heading + "-count"), "1");
        // Strictly greater, so two headings at the same height would fail as well as two in the
        // wrong order.
        EXPECT_GT(bounds(heading).origin.y, last_y) << id;
        last_y = bounds(heading).origin.y;
    }
    EXPECT_EQ(text("ai-apps-group-free-tier"), "No cost, closed source");
    // A kind without apps gets no heading.
    EXPECT_FALSE(has("ai-apps-group-freemium"));
    // Row numbers follow the drawn order across all groups, not the place in the input: Acrobat
    // was given first and becomes row 2.
    EXPECT_EQ(text("ai-app-0-name"), "Okular");
    EXPECT_EQ(text("ai-app-1-name"), "Foxit");
    EXPECT_EQ(text("ai-app-2-name"), "Acrobat");
    for (std::string_view id : {"ai-app-open-0", "ai-app-open-1", "ai-app-open-2"}) EXPECT_TRUE(has(id)) << id;
    EXPECT_LT(bounds("ai-app-open-0").origin.y, bounds("ai-app-open-1").origin.y);
    EXPECT_LT(bounds("ai-app-open-1").origin.y, bounds("ai-app-open-2").origin.y);
    EXPECT_FALSE(has("ai-app-open-3"));
}

TEST_F(AppsSheetView, AppsOfOneKindShareAHeadingAndAnInstalledAppComesFirst) {
    // "evince" is in lower case on purpose: by plain byte order it would come after "Zathura", and
    // the test expects it before.
    AppsSheet sheet = pdf_sheet({listed_app("Atril", AppKind::OpenSource), listed_app("Zathura", AppKind::OpenSource),
                                 listed_app("evince", AppKind::OpenSource)});
    // The keys are lower-case name keys, not the names as listed.
    sheet.installed = {{"zathura", "/usr/share/applications/org.pwmt.zathura.desktop"},
                       {"evince", "/usr/share/applications/evince.desktop"}};
    show(sheet);
    EXPECT_EQ(text("ai-apps-group-open-source-count"), "3");
    // Installed before not installed whatever the names; installed ones by lower-cased name.
    EXPECT_EQ(text("ai-app-0-name"), "evince");
    EXPECT_EQ(text("ai-app-1-name"), "Zathura");
    EXPECT_EQ(text("ai-app-2-name"), "Atril");
    EXPECT_TRUE(has("ai-app-installed-0"));
    EXPECT_TRUE(has("ai-app-installed-1"));
    EXPECT_FALSE(has("ai-app-installed-2"));
    EXPECT_EQ(text("ai-app-installed-0"), "Installed");
    // The leftmost glyph is the check mark and the rightmost belongs to the label, so one chip is
    // checked for two colours.
    EXPECT_TRUE(drawn_in("ai-app-installed-0", 8, false)) << "the check mark in the green accent";
    EXPECT_TRUE(drawn_in("ai-app-installed-0", 4)) << "the label in the primary colour";
}

TEST_F(AppsSheetView, AnEntryFoundByPrefixShowsTheChipWithItsPlainPathInTheTooltip) {
    AppsSheet sheet = pdf_sheet({listed_app("Xournal++", AppKind::OpenSource)});
    const std::filesystem::path entry = home() / ".local/share/applications/xournalpp-stable.desktop";
    // The installed key is longer than anything the app's own name gives, so the chip can appear
    // only by matching the beginning.
    sheet.installed = {{"xournalppstable", entry}};
    show(sheet);
    ASSERT_TRUE(has("ai-app-installed-0"));
    t.platform().input(
        view, uikit::MouseMoveEvent{ui::dialogs::host_tests::middle(bounds("ai-app-installed-0")), std::nullopt, {}});
    t.run_until_parked();
    // The pointer must rest until the tooltip's delay has passed on the test clock; the frame
    // after it draws the tooltip.
    t.advance(std::chrono::milliseconds(400));
    frame();
    EXPECT_TRUE(has("tooltip"));
    // The tooltip's text is looked for among the laid-out lines, where the whole path has to stand
    // unshortened.
    EXPECT_TRUE(laid_out("Installed at " + entry.string())) << "the whole path, not shortened to ~";
}

struct RowCase {
    App app;
    std::string monogram;
    std::string meta;
};

TEST_F(AppsSheetView, RowsShowTheMonogramAndTheMetaLine) {
    // "straße" gives just "S", since one character is taken, while "ßig" gives "SS", the full
    // upper case of its first. The capital expected for "µ" is the Greek letter, not a Latin M.
    // The last case has no character the key keeps and an address that is not https, so its meta
    // line ends in "http:".
    const std::vector<RowCase> cases = {
        {listed_app("3D Viewer", AppKind::Free, "https://example.org/viewer?x=1#top"), "3", "Free · example.org"},
        {listed_app("µ-Edit", AppKind::OpenSource, "https://gimp.org/downloads", "GPL-3.0"), "Μ",
         "Open source · GPL-3.0 · gimp.org"},
        {listed_app("straße", AppKind::Paid, "https://strasse.de"), "S", "Paid · strasse.de"},
        {listed_app("ßig", AppKind::Paid, "https://a.org"), "SS", "Paid · a.org"},
        {listed_app("+++", AppKind::Freemium, "http://b.org/x"), "", "Freemium · http:"},
    };
    for (const RowCase& c : cases) {
        show(pdf_sheet({c.app}));
        EXPECT_EQ(text("ai-app-0-icon"), c.monogram) << c.app.name;
        EXPECT_EQ(text("ai-app-0-meta"), c.meta) << c.app.name;
        // The width is checked for the empty monogram too: the box keeps its place with nothing in
        // it.
        EXPECT_FLOAT_EQ(bounds("ai-app-0-icon").size.width, 36) << c.app.name;
        EXPECT_TRUE(drawn_in("ai-app-0-meta", 12)) << c.app.name;
        EXPECT_TRUE(drawn_in("ai-app-0-name", 4)) << c.app.name;
    }
}

TEST_F(AppsSheetView, AnAppWithAnIconShowsItInPlaceOfTheMonogram) {
    AppsSheet sheet = pdf_sheet({listed_app("3D Viewer", AppKind::Free)});
    // The key for "3D Viewer" is lower case and has no space.
    sheet.web_icons = {{"3dviewer", uikit::Image::raw(uikit::ImageFormat::Rgba, {1, 1}, {0, 0, 0, 255})}};
    show(sheet);
    // The picture sets no accessible name, so an empty text shows that the monogram was not drawn.
    EXPECT_EQ(text("ai-app-0-icon"), "");
    EXPECT_FLOAT_EQ(bounds("ai-app-0-icon").size.width, 36);
}

// ---- Long lists: only the rows in view are built.

// `count` apps of every kind in turn, every third with a description and every fifth
// installed.
AppsSheet long_sheet(std::size_t count) {
    // The steps of 4 for the kind, 3 for the description and 5 for the installed mark share no
    // factor, so the combinations spread through the list instead of falling on the same rows.
    constexpr std::array<AppKind, 4> kinds = {AppKind::OpenSource, AppKind::Free, AppKind::Freemium, AppKind::Paid};
    std::vector<App> apps;
    AppsSheet sheet;
    for (std::size_t i = 0; i < count; ++i) {
        // Three digits keep the order by name equal to the order by number, which "App 10" and
        // "App 9" would not.
        App app = listed_app(fmt::format("App {:03}", i), kinds[i % kinds.size()], fmt::format("https://app{}.org", i));
        if (i % 3 == 0) app.description = "Reads and marks up documents.";
        // Gathered in a scratch sheet, since the real one is not made until the apps are complete.
        // The key "app005" belongs to the name "App 005".
        if (i % 5 == 0) sheet.installed.emplace(fmt::format("app{:03}", i), fmt::format("/apps/app{:03}.desktop", i));
        apps.push_back(std::move(app));
    }
    AppsSheet out = pdf_sheet(std::move(apps));
    out.installed = std::move(sheet.installed);
    return out;
}

struct ShownCase {
    float from;
    float to;
    std::size_t first;
    std::size_t end;
};

TEST(AppsSheetRowsInView, AViewShowsTheRowsItOverlapsAndNoneItOnlyTouches) {
    // Rows [0, 10), [10, 30) and [30, 60).
    const std::vector<float> tops = {0, 10, 30, 60};
    // The view is half open: from 10 to 11 shows row 1 and not row 0, which ends at 10, and from 0
    // to 10 leaves out row 1, which begins there. A view from 20 to 20 has no height and shows
    // nothing, though it lies inside a row.
    const std::vector<ShownCase> cases = {
        {0, 10, 0, 1},   {10, 11, 1, 2},  {5, 35, 0, 3},  {29.5f, 30.5f, 1, 3},
        {-50, -1, 0, 0}, {60, 100, 0, 0}, {20, 20, 0, 0}, {-10, 200, 0, 3},
    };
    for (const ShownCase& c : cases) {
        const ShownRows rows = shown_rows(tops, c.from, c.to);
        // Lengths are compared first because an empty range may start anywhere; its first row is
        // not looked at.
        EXPECT_EQ(rows.end - rows.first, c.end - c.first) << c.from << ".." << c.to;
        if (c.end > c.first) {
            EXPECT_EQ(rows.first, c.first) << c.from << ".." << c.to;
        }
    }
    // A single top is a column of no rows, since the tops number one more than the rows.
    EXPECT_EQ(shown_rows({0}, 0, 100).end, 0u) << "no rows";
}

TEST_F(AppsSheetView, ALongListBuildsOnlyTheRowsInViewAndScrollsOverAllOfThem) {
    show(long_sheet(150));
    EXPECT_TRUE(has("ai-apps-group-open-source"));
    EXPECT_TRUE(has("ai-app-0"));
    EXPECT_FALSE(has("ai-app-149"));
    EXPECT_FALSE(has("ai-apps-group-paid")) << "the last group's heading is far below";
    std::size_t built = 0;
    for (std::size_t n = 0; n < 150; ++n) built += has(fmt::format("ai-app-{}", n)) ? 1 : 0;
    // Well above what fits: at 16 px a rem the lowest row is 57 px, so even a view of the full 600
    // px overlaps at most 12.
    EXPECT_LT(built, 15u);

    // Scrolled to the end, the last row ends where the body does: the column is as tall as
    // all of its rows.
    uikit::ScrollHandle scroll = shown().body_scroll;
    ASSERT_GT(scroll.max_offset(), 0);
    // Setting the offset on this copy of the handle moves the sheet's body, as copies refer to the
    // same scroll state.
    scroll.set_offset(scroll.max_offset());
    frame();
    // If the column's height were corrected as rows get built, the maximum would move and the
    // offset would no longer be at it.
    EXPECT_FLOAT_EQ(scroll.offset(), scroll.max_offset()) << "the first frame's end is the end";
    ASSERT_TRUE(has("ai-app-149"));
    EXPECT_FALSE(has("ai-app-0"));
    // Allows half a pixel, because the heights of 150 rows are added up in floats.
    EXPECT_NEAR(bounds("ai-app-149").bottom(), scroll.viewport().bottom(), 0.5f);

    // Rows built as they come into view have their handlers and tooltips.
    press("ai-app-open-149");
    ASSERT_EQ(t.platform().opened_urls().size(), 1u);
    // Checks just the beginning of the address, since which app ends up as number 149 depends on
    // the grouping and sorting.
    EXPECT_TRUE(t.platform().opened_urls().front().starts_with("https://app"));
}

TEST_F(AppsSheetView, RowsAndHeadingsLieWhereTheHeightsOfThoseAboveThemPutThem) {
    // Every shape of row: with and without a description, installed or not, in four
    // groups; looked at a screen at a time.
    show(long_sheet(24));
    // The expected heights are worked out with the window's own rem size, not an assumed 16 px.
    const float rem_px = host_window().rem_size();
    uikit::ScrollHandle scroll = shown().body_scroll;
    ASSERT_GT(scroll.max_offset(), 0);
    std::size_t rows_seen = 0;
    std::size_t headings_seen = 0;
    // Steps down by 200 px and is held to the maximum, so the last pass looks at the very end
    // before the loop breaks.
    for (float offset = 0;; offset = std::min(offset + 200, scroll.max_offset())) {
        scroll.set_offset(offset);
        frame();
        std::optional<float> previous_bottom;
        std::optional<AppKind> previous_kind;
        for (std::size_t n = 0; n < 24; ++n) {
            const std::string id = fmt::format("ai-app-{}", n);
            // A row that was not built leaves no position to compare with, so the chain starts
            // afresh at the next one that was.
            if (!has(id)) {
                previous_bottom.reset();
                previous_kind.reset();
                continue;
            }
            // The rows are numbered in drawn order and `apps` may be in another, so the app is
            // found by the name on the row.
            const auto named = std::ranges::find(shown().apps, text(id + "-name"), &App::name);
            ASSERT_NE(named, shown().apps.end()) << id;
            // A list row has no tag or change lines, so the app alone determines its height.
            AppRowView view;
            view.app = &*named;
            EXPECT_FLOAT_EQ(bounds(id).size.height, app_row_height(view, rem_px)) << id;
            ++rows_seen;
            // A change of kind between two neighbouring rows means that a heading lies between
            // them. Open source needs no name here, because its group comes first and follows no
            // other.
            if (previous_kind && previous_kind != named->kind) {
                const std::string heading =
                    fmt::format("ai-apps-group-{}", named->kind == AppKind::Free       ? "free"
                                                    : named->kind == AppKind::Freemium ? "freemium"
                                                                                       : "paid");
                const uikit::Bounds<float> b = bounds(heading);
                if (previous_bottom) {
                    // A heading stands 16 px below the row before it, and the row after it follows
                    // with no gap.
                    EXPECT_FLOAT_EQ(b.origin.y, *previous_bottom + 16) << heading;
                }
                EXPECT_FLOAT_EQ(bounds(id).origin.y, b.bottom()) << id << " right under " << heading;
                ++headings_seen;
            } else if (previous_bottom) {
                EXPECT_FLOAT_EQ(bounds(id).origin.y, *previous_bottom) << id;
            }
            previous_bottom = bounds(id).bottom();
            previous_kind = named->kind;
        }
        if (offset >= scroll.max_offset()) break;
    }
    // Shows that the loop had something to check: 24 rows at least once each, and the three
    // headings between four groups.
    EXPECT_GE(rows_seen, 24u);
    EXPECT_GE(headings_seen, 3u);

    // Review rows with a tag, change lines and a description.
    AppsSheet sheet = pdf_sheet();
    sheet.reviewing = true;
    App before = listed_app("Viewer", AppKind::Free, "https://a.org", "MIT");
    App after = listed_app("Viewer", AppKind::OpenSource, "https://b.org", std::nullopt);
    after.description = "Reads documents.";
    // `before` and `after` differ in link, kind and license, which makes three change lines; the
    // new description makes none.
    sheet.review_rows = {{app_change::Updated{before, after}, true},
                         {app_change::Added{listed_app("Fresh", AppKind::Free)}, true},
                         {app_change::Removed{before}, false}};
    show(sheet);
    EXPECT_TRUE(has("ai-app-change-0-line-2"));
    for (std::size_t n = 0; n + 1 < sheet.review_rows.size(); ++n)
        EXPECT_FLOAT_EQ(bounds(fmt::format("ai-app-change-{}", n + 1)).origin.y,
                        bounds(fmt::format("ai-app-change-{}", n)).bottom())
            << n;
    AppRowView three_lines;
    three_lines.app = &after;
    three_lines.tag = "Updated";
    three_lines.change_lines = app_change_lines(before, after, w().catalog);
    // The tag shares the name's line and adds nothing. At 16 px a rem the texts are 1.125 + 0.875
    // + 1 + 3 × 0.875 = 5.625 rem = 90 px, and the row is 90 + 20 + 1 = 111 px.
    EXPECT_FLOAT_EQ(bounds("ai-app-change-0").size.height, app_row_height(three_lines, rem_px));
}

// ---- The first frame's layout holds.

// Where the sheet, its body and every row built lie, and how far the body scrolls.
struct SheetPlaces {
    // A snapshot to compare frames with: equal snapshots mean that nothing moved.
    uikit::Bounds<float> sheet;
    uikit::Bounds<float> body;
    float content = 0;
    float max_offset = 0;
    uikit::Bounds<float> viewport;  // the scroll handle's
    // Holds the rows that were built, each with its id, so a row that appears or vanishes makes
    // two snapshots differ.
    std::vector<std::pair<std::string, uikit::Bounds<float>>> rows;
};

// A catalogue as a user meets it: four kinds, long names cut to the row, descriptions,
// licenses, an installed app and a note that wraps; `count` apps of it.
AppsSheet lived_in_sheet(std::size_t count) {
    // `count` must be at least one, because the first app is marked as installed.
    constexpr std::array<AppKind, 4> kinds = {AppKind::OpenSource, AppKind::Free, AppKind::Freemium, AppKind::Paid};
    std::vector<App> apps;
    for (std::size_t i = 0; i < count; ++i) {
        App app = listed_app(fmt::format("Document Viewer and Annotation Studio Professional Edition {}", i),
                             kinds[i % kinds.size()], fmt::format("https://viewer{}.example.org/download?from=list", i),
                             i % 2 == 0 ? std::optional<std::string>("GPL-3.0-or-later") : std::nullopt);
        app.description = "Reads, marks up, signs and prints documents, with notes that go on past the row's end.";
        apps.push_back(std::move(app));
    }
    AppsSheet sheet = pdf_sheet(std::move(apps));
    // The key comes from the function that makes name keys, so this test does not repeat its
    // rules.
    sheet.installed = {{::quillon::ai::app_name_key(sheet.apps[0].name), "/usr/share/applications/viewer0.desktop"}};
    sheet.icons_allowed = true;
    // Long enough to wrap, so the note's height depends on the width it is laid out in, which a
    // first frame could get wrong.
    sheet.note =
        "AI checked the list and found nothing to change: every app is current, and each website still "
        "answers with the same host.";
    return sheet;
}

TEST_F(AppsSheetView, TheFirstFrameLaysTheSheetOutForGoodAndArrivingIconsMoveNothing) {
    // A list the card grows around and one that scrolls inside it.
    for (const std::size_t count : {std::size_t{3}, std::size_t{14}}) {
        SCOPED_TRACE(count);
        show(lived_in_sheet(count));
        // Read again in each snapshot: the handle follows the sheet's scroll state and is not a
        // copy of its numbers.
        const uikit::ScrollHandle scroll = shown().body_scroll;
        auto places = [&] {
            // The values stand in the order of the struct's fields; the rows start empty and are
            // filled below.
            SheetPlaces out{bounds("ai-apps-sheet"), bounds("ai-sheet-body"), bounds("ai-apps-body").size.height,
                            scroll.max_offset(),     scroll.viewport(),       {}};
            for (std::size_t n = 0; n < count; ++n)
                if (const std::string id = fmt::format("ai-app-{}", n); has(id)) out.rows.emplace_back(id, bounds(id));
            return out;
        };
        // Compares the boxes exactly and just the two lone numbers with float tolerance, so even a
        // shift of part of a pixel is reported.
        auto same = [&](const SheetPlaces& a, const SheetPlaces& b, std::string_view when) {
            EXPECT_EQ(a.sheet, b.sheet) << when;
            EXPECT_EQ(a.body, b.body) << when;
            EXPECT_FLOAT_EQ(a.content, b.content) << when;
            EXPECT_FLOAT_EQ(a.max_offset, b.max_offset) << when;
            EXPECT_EQ(a.viewport, b.viewport) << when;
            EXPECT_EQ(a.rows, b.rows) << when;
        };
        const SheetPlaces first = places();
        // Without any row in the first snapshot, the comparisons below could pass and prove
        // little.
        ASSERT_FALSE(first.rows.empty());
        // Three apps leave the card below the 600 - 48 = 552 px it is compared with; fourteen make
        // the body scroll.
        if (count == 3) {
            EXPECT_LT(first.sheet.size.height, 600 - 48) << "the card is as tall as what it holds";
        } else {
            EXPECT_GT(first.max_offset, 0) << "the body scrolls";
        }
        // The scroll handle holds the layout that shows.
        EXPECT_EQ(first.viewport, first.body);
        // Content of 900 px in a body of 500 px scrolls by 400, and content shorter than the body
        // scrolls by 0, not by a negative amount.
        EXPECT_FLOAT_EQ(first.max_offset, std::max(0.0f, first.content - first.body.size.height));

        // Several frames, because a layout that corrects itself from the last frame's measurements
        // may need more than one to settle.
        for (int again = 0; again < 3; ++again) frame();
        same(places(), first, "later frames");
        // The main window draws whenever its own work asks for it (its listing, its icons).
        t.app().window(main_window.id())->request_frame();
        t.run_until_parked();
        same(places(), first, "after a frame of the main window");

        // The download runs, then every app's icon arrives.
        auto change = [&](auto edit) {
            // Edits the sheet in the slot instead of storing a new one, so the scroll handle and
            // the id stay those of the first snapshot.
            t.app().update(main, [&](QuillonWindow& win, ViewCx& cx) {
                edit(*app::window::dialogs::apps_sheet_in(*win.modal));
                cx.notify();
            });
            frame();
        };
        // The button at the top now has a longer label and a spinner, and the rows under it must
        // stay where they are.
        change([](AppsSheet& s) { s.icons_loading = true; });
        ASSERT_EQ(text("ai-apps-refresh-icons"), "Loading icons…");
        same(places(), first, "while the icons load");
        // Every app gets an icon, including those whose rows are out of view.
        change([](AppsSheet& s) {
            s.icons_loading = false;
            for (const App& app : s.apps)
                s.web_icons.insert_or_assign(::quillon::ai::app_name_key(app.name),
                                             uikit::Image::raw(uikit::ImageFormat::Rgba, {1, 1}, {0, 0, 0, 255}));
        });
        EXPECT_EQ(text("ai-app-0-icon"), "") << "the icon in place of the monogram";
        same(places(), first, "once the icons are in");
    }
}

// ---- The website buttons.

TEST_F(AppsSheetView, AnHttpsWebsiteOpensAndAnyOtherTextDrawsADisabledButton) {
    // Open source comes before paid, so the https app is row 0 and the file address is row 1.
    show(pdf_sheet({listed_app("GIMP", AppKind::OpenSource, "https://gimp.org"),
                    listed_app("Local", AppKind::Paid, "file:///x")}));
    EXPECT_EQ(text("ai-app-open-0"), "Website");
    EXPECT_TRUE(drawn_in("ai-app-open-0", 5));
    EXPECT_TRUE(drawn_in("ai-app-open-1", 12));
    // The disabled button is pressed first, while the list of opened addresses is still empty and
    // a wrong opening would stand out.
    press("ai-app-open-1");
    EXPECT_TRUE(t.platform().opened_urls().empty());
    press("ai-app-open-0");
    EXPECT_EQ(t.platform().opened_urls(), std::vector<std::string>{"https://gimp.org"});

    EXPECT_TRUE(opens_as_website("https://gimp.org"));
    // Near misses of the prefix: another scheme, upper case, a leading space and a missing slash
    // are all refused.
    for (std::string_view other :
         {"file:///x", "HTTPS://gimp.org", "http://gimp.org", "custom:open", " https://a.org", "https:/"})
        EXPECT_FALSE(opens_as_website(other)) << other;
}

TEST_F(AppsSheetView, AReviewRowsWebsiteOpensWithoutTickingTheRow) {
    AppsSheet sheet = pdf_sheet();
    sheet.reviewing = true;
    sheet.review_rows = five_rows(2);
    // Row 3 gets an address that does not open, and starts unticked so that a tick would be seen.
    sheet.review_rows[3] = {app_change::Added{listed_app("Local", AppKind::Free, "file:///x")}, false};
    show(sheet);
    const std::vector<bool> before = selection();
    press("ai-app-change-open-0");
    EXPECT_EQ(t.platform().opened_urls(), std::vector<std::string>{"https://example.org/"});
    EXPECT_EQ(selection(), before) << "the link's click ends at the link";
    press("ai-app-change-open-3");
    EXPECT_EQ(selection(), before) << "nor does a link that opens nothing tick its row";
    // Still the one address from the first press.
    EXPECT_EQ(t.platform().opened_urls().size(), 1u);
    // This click lands in the middle of the row, away from its link, and proves that the row does
    // respond.
    press("ai-app-change-3");
    EXPECT_TRUE(selection()[3]) << "the row around it still ticks";
}

// ---- The review.

struct SelectionCase {
    // The number of ticked rows to start with, followed by what the line and the buttons should
    // show for it.
    std::size_t selected;
    std::string line;
    bool all_enabled;
    bool none_enabled;
    std::string confirm;
    // Empty means no second button: with nothing selected the confirm button itself reads "Back".
    std::optional<std::string> back;
};

TEST_F(AppsSheetView, TheSelectionLineItsButtonsAndTheFrameFollowTheSelection) {
    // Covers part, all, one and none of the rows: all disables "select all", none disables "select
    // none", and one takes the singular.
    const std::vector<SelectionCase> cases = {
        {2, "2 of 5 selected", true, true, "Apply 2 Changes", "Back"},
        {5, "5 of 5 selected", false, true, "Apply 5 Changes", "Back"},
        {1, "1 of 5 selected", true, true, "Apply 1 Change", "Back"},
        {0, "0 of 5 selected", true, false, "Back", std::nullopt},
    };
    for (const SelectionCase& c : cases) {
        // A new sheet for each case, because the press at the end of the loop changes the
        // selection.
        AppsSheet sheet = pdf_sheet();
        sheet.reviewing = true;
        sheet.review_rows = five_rows(c.selected);
        show(sheet);
        EXPECT_EQ(text("ai-apps-review-intro"),
                  "AI checked the list for .pdf files. Choose the changes to keep. Nothing changes until you apply.");
        EXPECT_EQ(text("ai-apps-selected"), c.line);
        EXPECT_TRUE(drawn_in("ai-apps-select-all", c.all_enabled ? 5 : 12)) << c.line;
        EXPECT_TRUE(drawn_in("ai-apps-select-none", c.none_enabled ? 5 : 12)) << c.line;
        EXPECT_EQ(text("dialog-confirm"), c.confirm);
        EXPECT_EQ(has("dialog-cancel"), c.back.has_value()) << c.line;
        if (c.back) {
            EXPECT_EQ(text("dialog-cancel"), *c.back);
        }
        EXPECT_FALSE(has("ai-apps-count")) << "the review has no count line";
        EXPECT_FALSE(has("ai-apps-review-icons-spin"));
        // A disabled button does nothing; an enabled one selects.
        const std::vector<bool> before = selection();
        press("ai-apps-select-all");
        // Where the button is enabled all five rows end up ticked; where it is disabled the
        // selection stays as it was.
        EXPECT_EQ(selection(), c.all_enabled ? std::vector<bool>(5, true) : before) << c.line;
    }
}

TEST_F(AppsSheetView, SelectNoneAndARowClickChangeTheSelection) {
    AppsSheet sheet = pdf_sheet();
    sheet.reviewing = true;
    sheet.review_rows = five_rows(2);
    show(sheet);
    press("ai-app-change-3");
    // Row 3 joins the two that were ticked, so a row click changes that row and leaves the others
    // alone.
    EXPECT_EQ(selection(), (std::vector<bool>{true, true, false, true, false}));
    EXPECT_EQ(text("ai-apps-selected"), "3 of 5 selected");
    press("ai-apps-select-none");
    EXPECT_EQ(selection(), std::vector<bool>(5, false));
    EXPECT_EQ(text("dialog-confirm"), "Back");
}

TEST_F(AppsSheetView, WhileApplyingNothingInTheReviewMovesOrLightsUp) {
    AppsSheet sheet = pdf_sheet();
    sheet.reviewing = true;
    // Applying alone should lock the review; loading is set too, to show that its spinner still
    // appears meanwhile.
    sheet.applying = true;
    sheet.icons_loading = true;
    sheet.review_rows = five_rows(2);
    show(sheet);
    EXPECT_EQ(text("dialog-confirm"), "Applying…");
    EXPECT_FALSE(has("dialog-cancel"));
    EXPECT_TRUE(drawn_in("ai-apps-select-all", 12));
    EXPECT_TRUE(drawn_in("ai-apps-select-none", 12));
    EXPECT_TRUE(has("ai-apps-review-icons-spin"));
    EXPECT_EQ(text("ai-apps-review-loading"), "Loading icons…");
    const std::vector<bool> before = selection();
    // Covers a ticked row, an unticked one and both buttons, so a change in either direction would
    // be noticed.
    for (std::string_view id : {"ai-app-change-0", "ai-app-change-3", "ai-apps-select-all", "ai-apps-select-none"})
        press(id);
    EXPECT_EQ(selection(), before);
    // The pointer rests on a row: no hover fill.
    t.platform().input(
        view, uikit::MouseMoveEvent{ui::dialogs::host_tests::middle(bounds("ai-app-change-1")), std::nullopt, {}});
    frame();
    // Passes when the row painted no background at all or when its first one is not the hover
    // fill, slot 2. The first test keeps `front` from being called on an empty list.
    EXPECT_TRUE(
        found(uikit::ElementId("ai-app-change-1")).quads.empty() ||
        !ui::dialogs::host_tests::near(found(uikit::ElementId("ai-app-change-1")).quads.front().background.solid,
                                       uikit::to_hsla(palette().slot(2))));
}

TEST_F(AppsSheetView, ReviewRowsShowTheirTagsChangeLinesAndTheRemovalInTheSecondaryColour) {
    // The base that the copies below vary by one field each, so each row of the review shows the
    // line for a single kind of change.
    const App old_viewer = listed_app("Viewer", AppKind::Free, "https://a.org/get", "MIT");
    App moved = old_viewer;
    moved.url = "https://b.org/viewer";
    App path_only = old_viewer;
    // Same host, different path: the link counts as changed by its whole address though the line
    // names just the hosts, hence "a.org → a.org".
    path_only.url = "https://a.org/other?x#y";
    App licensed = listed_app("Viewer", AppKind::OpenSource, "https://a.org/get", "MIT");
    App unlicensed = old_viewer;
    unlicensed.license.reset();
    App described = old_viewer;
    described.description = "Reads documents.";

    AppsSheet sheet = pdf_sheet({old_viewer});
    sheet.reviewing = true;
    // The numbers in the ids checked below are the places in this list.
    sheet.review_rows = {
        {app_change::Added{listed_app("Fresh", AppKind::Free)}, true},
        {app_change::Updated{old_viewer, moved}, true},
        {app_change::Updated{old_viewer, path_only}, true},
        {app_change::Updated{unlicensed, old_viewer}, true},
        {app_change::Updated{old_viewer, unlicensed}, true},
        {app_change::Updated{listed_app("Viewer", AppKind::Free, "https://a.org/get", "MIT"), licensed}, true},
        {app_change::Updated{old_viewer, described}, true},
        {app_change::Removed{listed_app("Gone", AppKind::Paid)}, false},
    };
    show(sheet);
    EXPECT_EQ(text("ai-app-change-0-tag"), "New");
    // An addition has nothing earlier to compare with, so it has a tag and no change lines.
    EXPECT_FALSE(has("ai-app-change-0-line-0"));
    EXPECT_EQ(text("ai-app-change-1-tag"), "Updated");
    EXPECT_EQ(text("ai-app-change-1-line-0"), "Link: a.org → b.org");
    EXPECT_EQ(text("ai-app-change-2-line-0"), "Link: a.org → a.org");
    EXPECT_EQ(text("ai-app-change-3-line-0"), "License: none → MIT");
    EXPECT_EQ(text("ai-app-change-4-line-0"), "License: MIT → none");
    EXPECT_EQ(text("ai-app-change-5-line-0"), "Type: Free → Open source");
    // The license is the same on both sides, so the kind is the one line.
    EXPECT_FALSE(has("ai-app-change-5-line-1"));
    EXPECT_FALSE(has("ai-app-change-6-line-0")) << "a new description alone";
    EXPECT_EQ(text("ai-app-change-6-description"), "Reads documents.");
    EXPECT_EQ(text("ai-app-change-7-tag"), "Removal");
    EXPECT_TRUE(found(uikit::ElementId("ai-app-change-0")).selected);
    EXPECT_FALSE(found(uikit::ElementId("ai-app-change-7")).selected);
    EXPECT_TRUE(has("ai-app-change-open-7"));
    // The meta line describes the app as it would be after the update, so it names the new host.
    EXPECT_EQ(text("ai-app-change-1-meta"), "Free · MIT · b.org");

    // Only a removal's name is in the secondary colour; the tags always are.
    sheet.review_rows = {sheet.review_rows[7], sheet.review_rows[0], sheet.review_rows[1]};
    show(sheet);
    EXPECT_TRUE(drawn_in("ai-app-change-0-name", 5));
    EXPECT_TRUE(drawn_in("ai-app-change-1-name", 4));
    EXPECT_TRUE(drawn_in("ai-app-change-2-name", 4));
    EXPECT_TRUE(drawn_in("ai-app-change-1-tag", 5));

    // The lines in their order when several fields change at once.
    App everything = listed_app("Viewer", AppKind::OpenSource, "https://c.org", std::nullopt);
    // The order is fixed: link, type, license.
    EXPECT_EQ(app_change_lines(old_viewer, everything, w().catalog),
              (std::vector<std::string>{"Link: a.org → c.org", "Type: Free → Open source", "License: MIT → none"}));
}

// ---- The hover pause.

TEST_F(AppsSheetView, AfterAWheelScrollOnlyATwoPixelMoveBringsRowHoverBack) {
    std::vector<App> apps;
    for (int i = 0; i < 3; ++i) apps.push_back(listed_app("App " + std::to_string(i), AppKind::Free));
    show(pdf_sheet(std::move(apps)));
    // The wheel and the moves below are all placed relative to this one point in the middle row.
    const uikit::Point<float> at = ui::dialogs::host_tests::middle(bounds("ai-app-1"));
    // Looks through all the row's backgrounds for the hover colour, as the fill need not be the
    // first one painted.
    auto hover_fill = [&] {
        const auto& quads = found(uikit::ElementId("ai-app-1")).quads;
        for (const auto& q : quads)
            if (ui::dialogs::host_tests::near(q.background.solid, uikit::to_hsla(palette().slot(2)))) return true;
        return false;
    };
    // Hover works before any wheel event; without this check the missing fill further down would
    // prove nothing.
    t.platform().input(view, uikit::MouseMoveEvent{at, std::nullopt, {}});
    frame();
    EXPECT_TRUE(hover_fill());

    // A wheel event with no distance scrolls nothing, yet it pauses hover: the event itself closes
    // the gate, not a movement of the list.
    t.platform().input(view, uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {0, 0}}, at, {}, {}});
    frame();
    EXPECT_FALSE(shown().hover_gate.hover_enabled());
    EXPECT_FALSE(hover_fill());

    // One pixel each way is about 1.4 px from the wheel's point, below the two that are needed;
    // the next move lies exactly 2 px from it and brings hover back.
    t.platform().input(view, uikit::MouseMoveEvent{{at.x + 1, at.y - 1}, std::nullopt, {}});
    frame();
    EXPECT_FALSE(hover_fill());
    t.platform().input(view, uikit::MouseMoveEvent{{at.x, at.y + 2}, std::nullopt, {}});
    frame();
    EXPECT_TRUE(shown().hover_gate.hover_enabled());
    EXPECT_TRUE(hover_fill());
}

}  // namespace
}  // namespace quillon::app::ui::apps_sheet
