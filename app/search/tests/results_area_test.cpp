// The results area in a main window opened on a real folder tree: the message it shows
// without hits, its rows and their hover, the wheel over it, clicks and the row menu, and
// the search field's Enter, Up and Ctrl+Enter on the hits. Hits are put into the tab
// directly, as a tree query hands them back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/places/places_record.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/search/tests/search_window.h"
#include "app/search/tree_search.h"
#include "app/settings/command_table.h"
#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "app/settings/theme.h"
#include "app/ui/components/text_input.h"
#include "app/ui/results_list/results_list.h"
#include "app/ui/scrollbar/scrollbar.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/modal.h"
#include "core/log.h"
#include "search/walk_index.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::search::testing {
namespace {

using namespace std::chrono_literals;
using ::quillon::search::SearchHit;
using uikit::ElementId;
using P = uikit::Point<float>;
namespace results = ui::results_list;

// Each test starts with "zeb" as the tab's query. Hits are placed with give(), and changes go
// through change(), which also draws, so that find() sees their effect. Where a test writes to w()
// directly, it asks the area for its message or draws a frame itself.
class ResultsArea : public SearchWindow {
protected:
    // The nested folder exists on disk because some tests enter deep/zoo or reveal zebra_photos in
    // it.
    std::vector<std::string> folders() const override { return {"deep/zoo/zebra_photos"}; }

    void prepare() override {
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        // No tour card over the list.
        app::testing::write_file(state_file(), "tour = \"done\"\n");
    }

    void SetUp() override {
        SearchWindow::SetUp();
        // A tree search for "zeb" is showing.
        change([](QuillonWindow& win) { win.tab.query = "zeb"; });
        // Without an active search the file list would be drawn instead of the area.
        ASSERT_TRUE(app::window::hosts::search_active(w()));
    }

    // A hit under the opened folder with the label `label`, whose name starts at
    // `name_start`.
    SearchHit hit(std::string label, std::size_t name_start, bool is_dir = false) {
        SearchHit out;
        // The path is built first, since the label is moved from on the next line.
        out.path = work() / label;
        out.label = std::move(label);
        out.name_start = name_start;
        out.is_dir = is_dir;
        return out;
    }
    // The tab's hits become `hits`, found for the query as it stands.
    void give(std::vector<SearchHit> hits) {
        change([&](QuillonWindow& win) {
            win.tab.search.hits = std::make_shared<const std::vector<SearchHit>>(std::move(hits));
            // Hits count as an answer only when hits_query equals the query. Copying it here makes
            // an empty list read as no matches instead of a search still going on.
            win.tab.search.hits_query = win.tab.query;
            win.tab.search.selected_hit.reset();
        });
    }
    // Text files open in /bin/true, the application chosen for them: no desktop opener starts.
    void opening_text_files_quietly() {
        change([](QuillonWindow& win) { win.settings.default_types["txt"] = "/bin/true"; });
    }
    // `count` hits named f1000 … in the opened folder.
    void give_many(std::size_t count) {
        std::vector<SearchHit> hits;
        // Starting at 1000 gives the names equal length, so text order and index order agree:
        // f1000, f1001 and so on.
        for (std::size_t i = 0; i < count; ++i) hits.push_back(hit("f" + std::to_string(1000 + i), 0));
        give(std::move(hits));
    }

    // Changes the window and draws its next frame.
    template <typename Fn>
    void change(Fn fn) {
        t.app().update(main, [&](QuillonWindow& win, window::commands::WindowCx& cx) {
            // A test may pass a function of the window alone or of the window and its context; the
            // form is picked at compile time.
            if constexpr (std::is_invocable_v<Fn&, QuillonWindow&, window::commands::WindowCx&>)
                fn(win, cx);
            else
                fn(win);
            // The pending redraw request is used up here and the notification is sent in any case,
            // so tests that write fields without asking for a redraw still get one.
            win.take_redraw();
            cx.notify();
        });
        frame();
    }

    uikit::Window& window() { return *t.app().window(handle.id()); }
    void frame(uikit::Duration later = 16ms) {
        // The clock is moved by hand, 16 ms unless a test asks for another step, so messages that
        // count time can be checked exactly.
        t.platform().set_now(t.now() + later);
        window().request_frame();
        t.run_until_parked();
    }
    // Looks in the frame last drawn: an element is found, moved or gone only after a frame has
    // followed the change.
    const uikit::FoundElement* find(const ElementId& id) { return window().frame().find(id); }
    const uikit::FoundElement& found(const ElementId& id) {
        const uikit::FoundElement* f = find(id);
        // Throwing names the missing element and ends the test, where dereferencing null would be
        // undefined behaviour.
        if (!f) throw std::runtime_error("no element " + id.name);
        return *f;
    }
    static P centre(uikit::Bounds<float> b) { return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}; }
    void input(const uikit::InputEvent& event) {
        t.platform().input(handle.id(), event);
        t.run_until_parked();
    }
    void click(const ElementId& id, int count = 1) {
        // The point is taken once, so both presses of a double click land on the same spot even if
        // the first one redraws the rows.
        const P p = centre(found(id).bounds);
        // The number of the press goes along as the click count: for count 2 the events carry 1
        // and then 2.
        for (int i = 1; i <= count; ++i) {
            input(uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, i});
            input(uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, i});
        }
    }
    std::string message() {
        const uikit::FoundElement* f = find("results-empty");
        return f ? f->accessible_name : std::string("(no message)");
    }
    // Asks the area's own text function at a chosen time, so no frame has to be drawn per case.
    std::optional<results::AreaMessage> message_at(uikit::TimePoint now) { return results::area_message(w(), now); }
    void command(std::string_view name) {
        t.app().update(main, [&](QuillonWindow& win, window::commands::WindowCx& cx) {
            window::commands::dispatch_command(win, settings::command_named(name), settings::CommandFrom::key, window(),
                                               cx);
        });
        t.run_until_parked();
    }
    std::string field_text() { return t.app().read(w().search_field->input).text; }

    // Tests tell whether an item was opened from the captured log lines.
    log::ScopedLogCapture logs{log::Level::Debug};
};

// ---- Messages.

TEST_F(ResultsArea, AnEmptyListReadsLookingThroughWhileItsHitsAreOfAnOlderText) {
    // Hits for "ze" do not answer "zeb", so the area is still looking and it is too early to offer
    // Home.
    change([](QuillonWindow& win) {
        win.tab.search.hits.reset();
        win.tab.search.hits_query = "ze";
    });
    EXPECT_TRUE(find("results-area") == nullptr);
    EXPECT_EQ(message(), "Looking through work…");
    EXPECT_FALSE(find("search-home-instead"));

    // An empty answer to the query as it stands: only now is the search over and Home worth
    // offering.
    give({});
    EXPECT_EQ(message(), "No matches in work");
    ASSERT_TRUE(find("search-home-instead"));
    EXPECT_EQ(found("search-home-instead").accessible_name, "Search Home instead");

    // An index build in flight: still looking, though the hits answer the query as it is.
    change([&](QuillonWindow& win) { win.tab.search.pending_build = scan::PendingBuild{work(), false}; });
    EXPECT_EQ(message(), "Looking through work…");
    EXPECT_FALSE(find("search-home-instead"));
}

TEST_F(ResultsArea, SearchHomeInsteadIsOfferedOutsideStorageWithTheQuickFilterOrAnotherScope) {
    struct Case {
        const char* what;
        settings::SearchScope scope;
        bool quick_filter;
        bool in_storage;
        std::string text;
        bool offer;
    };
    // A quick filter stays in the open folder whatever the scope, so with scope home it reads
    // "work" and can still offer Home. In connected storage the offer is withheld, since the
    // search there does not leave the folder.
    const Case cases[] = {
        {"subfolders", settings::SearchScope::subfolders, false, false, "No matches in work", true},
        {"home", settings::SearchScope::home, false, false, "No matches in Home", false},
        {"home, quick filter", settings::SearchScope::home, true, false, "No matches in work", true},
        {"subfolders, in storage", settings::SearchScope::subfolders, false, true, "No matches in work", false},
    };
    give({});
    for (const Case& c : cases) {
        QuillonWindow& win = w();
        // The fields are written without change(), because message_at computes the text from the
        // window directly.
        win.settings.search_scope = c.scope;
        win.tab.query_typed_in_list = c.quick_filter;
        // Cleared in each round so that storage set by one case does not reach the next.
        win.places->storage.connected.clear();
        // The parent of the opened folder is registered, which places the folder inside the
        // storage.
        if (c.in_storage) win.places->storage.connected = {{"storage", work().parent_path()}};
        const auto shown = message_at(t.now());
        ASSERT_TRUE(shown) << c.what;
        EXPECT_EQ(shown->text, c.text) << c.what;
        EXPECT_EQ(shown->offer_home, c.offer) << c.what;
    }
}

TEST_F(ResultsArea, SearchHomeInsteadSavesScopeHomeAndSearchesAgain) {
    give({});
    ASSERT_EQ(w().settings.search_scope, settings::SearchScope::subfolders);
    // Saved before the click; run_search raises it by at least one.
    const std::uint64_t generation = w().tab.search.generation->load();
    click("search-home-instead");
    EXPECT_EQ(w().settings.search_scope, settings::SearchScope::home);
    // The scope is read back from the settings file, which shows that it was saved and not just
    // set in the window.
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.search_scope, settings::SearchScope::home);
    EXPECT_EQ(w().echo(), "Searching your Home folders");
    EXPECT_GT(w().tab.search.generation->load(), generation) << "the search ran again";
    // Once the home folder's index is built and asked.
    for (int round = 0; round < 400 && tree_search_looking(w().tab); ++round) {
        t.run_until_parked();
        std::this_thread::sleep_for(5ms);
    }
    frame();
    EXPECT_EQ(message(), "No matches in Home");
    EXPECT_FALSE(find("search-home-instead"));
}

TEST_F(ResultsArea, AGatheringViewCountsWholeSecondsFromOneOn) {
    const uikit::TimePoint now = t.now();
    change([&](QuillonWindow& win) {
        win.tab.query.clear();
        win.browse->virtual_views[win.tab.id] = browse::VirtualView{};
        // Loading is on but no start time is set, so there is nothing to count from.
        win.browse->virtual_view_fields[win.tab.id].virtual_view_loading = true;
    });
    EXPECT_EQ(message(), "Gathering Recents…") << "no start recorded";
    struct Case {
        uikit::Duration since;
        std::string text;
    };
    // Whole seconds are cut, not rounded: 900 ms shows no number and 2999 ms shows 2. The last
    // case puts the start 3 s after now, which shows no number either.
    const Case cases[] = {
        {900ms, "Gathering Recents…"},
        {1000ms, "Gathering Recents… 1 s"},
        {2999ms, "Gathering Recents… 2 s"},
        {-3s, "Gathering Recents…"},
    };
    for (const Case& c : cases) {
        w().browse->virtual_view_fields[w().tab.id].virtual_view_started = now - c.since;
        EXPECT_EQ(message_at(now)->text, c.text) << c.since.count();
        EXPECT_FALSE(message_at(now)->offer_home);
    }
    // Redrawn, the area counts on from the clock.
    w().browse->virtual_view_fields[w().tab.id].virtual_view_started = now;
    // change() had already moved the clock 16 ms past now, so this frame is drawn 1016 ms after
    // the start, which still reads 1 s.
    frame(1000ms);
    EXPECT_EQ(message(), "Gathering Recents… 1 s");
}

TEST_F(ResultsArea, EmptyViewsReadTheirOwnTextsAndTheNetworkNamesCtrlK) {
    using Kind = browse::VirtualView::Kind;
    const std::pair<Kind, std::string> cases[] = {
        {Kind::recents, "Nothing opened in the last 30 days"},
        {Kind::shared, "Nothing is shared on the network"},
        {Kind::network, "No shares are connected. Press Ctrl+K to connect."},
        {Kind::server, "No shares are connected. Press Ctrl+K to connect."},
        {Kind::tag, "Nothing has this tag yet"},
    };
    for (const auto& [kind, text] : cases) {
        // The query "zeb" from SetUp is still set; the view's own text takes precedence over the
        // message of a search.
        change([&](QuillonWindow& win) { win.browse->virtual_views[win.tab.id] = browse::VirtualView{kind, "x", 0}; });
        EXPECT_EQ(message(), text);
        EXPECT_FALSE(find("search-home-instead"));
    }
}

TEST_F(ResultsArea, AWorkspacePaneDrawsTheWorkspaceViewInPlaceOfTheHits) {
    give({hit("zebra.txt", 0)});
    change([](QuillonWindow& win) {
        win.browse->virtual_views[win.tab.id] = browse::VirtualView{browse::VirtualView::Kind::workspace, "Work", 1};
    });
    EXPECT_TRUE(find("workspace-header"));
    EXPECT_FALSE(find("results-empty"));
    // A hit with no workspace entry at its index draws no row.
    EXPECT_FALSE(find(ElementId("hit", 0)));
}

// ---- Rows and hover.

TEST_F(ResultsArea, RowsNameTheirFolderWithoutTrailingSlashes) {
    struct Case {
        SearchHit hit;
        std::string name, folder, label;
    };
    // name_start splits the label. In "~/a/b//c.txt" it is 7, so the folder part is "~/a/b//" and
    // loses both slashes. With name_start 0 there is no folder, and the label is the name alone.
    const Case cases[] = {
        {hit("zebra.txt", 0), "zebra.txt", "", "zebra.txt"},
        {hit("deep/zoo/zebra.txt", 9), "zebra.txt", "deep/zoo", "zebra.txt, in deep/zoo"},
        {hit("~/a/b//c.txt", 7), "c.txt", "~/a/b", "c.txt, in ~/a/b"},
    };
    for (const Case& c : cases) {
        const results::RowTexts texts = results::row_texts(c.hit);
        EXPECT_EQ(texts.name, c.name) << c.hit.label;
        EXPECT_EQ(texts.folder, c.folder) << c.hit.label;
        EXPECT_EQ(texts.label, c.label) << c.hit.label;
    }

    give({cases[0].hit, cases[1].hit});
    ASSERT_TRUE(find("results-area"));
    EXPECT_TRUE(find("results"));
    EXPECT_EQ(found(ElementId("hit", 0)).accessible_name, "zebra.txt");
    EXPECT_EQ(found(ElementId("hit", 1)).accessible_name, "zebra.txt, in deep/zoo");
    EXPECT_EQ(found(ElementId("hit", 1)).bounds.size.height, 38) << "the details view's rows";
    change([](QuillonWindow& win) { win.view_mode = settings::ViewMode::compact; });
    EXPECT_EQ(found(ElementId("hit", 1)).bounds.size.height, 30);
}

TEST_F(ResultsArea, MatchedRangesHighlightTheNameInAccentAtWeight600AndArabicTakesVazirmatn) {
    const uikit::Rgba accent = settings::theme_palette(settings::Theme::light).accent_alt();
    SearchHit zebra = hit("deep/zebra", 5);
    // Ranges count from the start of the name, and "zebra" is 5 bytes long. {4, 9} is cut to {4,
    // 5}, {7, 9} starts past 5 and goes, and the equal {4, 5} that results is kept beside the
    // first one.
    zebra.ranges = {{0, 2}, {4, 5}, {4, 9}, {7, 9}};
    const auto highlights = results::name_highlights(zebra, accent);
    ASSERT_EQ(highlights.size(), 3u) << "a range wholly past the name is dropped";
    EXPECT_EQ(highlights[0].first, (uikit::ByteRange{0, 2}));
    EXPECT_EQ(highlights[1].first, (uikit::ByteRange{4, 5}));
    EXPECT_EQ(highlights[2].first, (uikit::ByteRange{4, 5})) << "cut at the name's end";
    EXPECT_EQ(highlights[0].second.color, accent);
    EXPECT_EQ(highlights[0].second.weight, 600);
    EXPECT_TRUE(results::name_highlights(hit("zebra", 0), accent).empty());

    // One Arabic letter in an otherwise Latin name is enough to change the font.
    EXPECT_EQ(results::name_font_family("report\u0628.txt"), "Vazirmatn");
    EXPECT_EQ(results::name_font_family("report.txt"), "");
}

TEST_F(ResultsArea, ARowPastTheHitsIsSkipped) {
    give({hit("a", 0), hit("b", 0)});
    std::size_t built = 0;
    t.app().update(main, [&](QuillonWindow& win, window::commands::WindowCx& cx) {
        // Emptied first, so that pending holds just what this call asks for.
        win.places->tag_cache = {};
        // The range 0 to 5 reaches past the two hits; indices from 2 on must not be read.
        built = results::update_results_list(win, 0, 5, window(), cx).size();
        // The rows built ask for their items' tags.
        EXPECT_EQ(win.places->tag_cache.pending, (std::set<std::filesystem::path>{work() / "a", work() / "b"}));
    });
    EXPECT_EQ(built, 2u);
}

TEST_F(ResultsArea, AMissingItemsRowIsDrawnAtOpacity045) {
    give({hit("gone.txt", 0), hit("here.txt", 0)});
    // The set of missing items belongs to a virtual view, so the tab is given one.
    change([&](QuillonWindow& win) {
        win.browse->virtual_views[win.tab.id] = browse::VirtualView{};
        win.browse->virtual_view_fields[win.tab.id].view_missing =
            std::make_shared<const std::set<std::filesystem::path>>(
                std::set<std::filesystem::path>{work() / "gone.txt"});
        // Selecting the row gives it a tinted background, whose alpha can then be measured.
        win.tab.search.selected_hit = 0;
    });
    const float tint = uikit::to_hsla(settings::theme_palette(w().theme).accent_tint()).a;
    const uikit::FoundElement& gone = found(ElementId("hit", 0));
    ASSERT_FALSE(gone.quads.empty());
    // The row's opacity multiplies the alpha of its background, so 0.45 shows up as a factor.
    EXPECT_NEAR(gone.quads.front().background.solid.a, tint * 0.45f, 1e-4);

    change([](QuillonWindow& win) { win.tab.search.selected_hit = 1; });
    const uikit::FoundElement& here = found(ElementId("hit", 1));
    ASSERT_FALSE(here.quads.empty());
    EXPECT_NEAR(here.quads.front().background.solid.a, tint, 1e-4);
}

TEST_F(ResultsArea, AScrollOfMoreThanHalfAPixelPausesHoverUntilThePointerMovesTwoPixels) {
    give_many(200);
    const P pointer = centre(found(ElementId("hit", 3)).bounds);
    input(uikit::MouseMoveEvent{pointer, std::nullopt, {}});
    frame();
    const uikit::Rgba fill = settings::theme_palette(w().theme).hover_fill();
    // The hovered row's background, or none.
    auto hover_look = [&]() -> std::optional<uikit::Hsla> {
        // Hover can land on a different row after a scroll, so the first 40 are searched instead
        // of row 3 alone.
        for (std::size_t i = 0; i < 40; ++i)
            if (const uikit::FoundElement* row = find(ElementId("hit", i)); row && row->hovered)
                return row->quads.empty() ? std::nullopt : std::optional(row->quads.front().background.solid);
        return std::nullopt;
    };
    ASSERT_TRUE(hover_look());
    EXPECT_NEAR(hover_look()->a, uikit::to_hsla(fill).a, 1e-4);

    auto scroll_to = [&](float offset) {
        w().tab.search.results_scroll.set_offset(offset);
        frame();
    };
    scroll_to(0.5f);
    EXPECT_FALSE(w().tab.search.results_hover.paused_at) << "half a pixel keeps hover";
    EXPECT_TRUE(hover_look());

    // From 0.5 to 1.1 is a step of 0.6 px, over the limit. The pointer has not moved, and its
    // position is kept as the point to measure from.
    scroll_to(1.1f);
    ASSERT_TRUE(w().tab.search.results_hover.paused_at);
    EXPECT_EQ(*w().tab.search.results_hover.paused_at, pointer);
    EXPECT_FALSE(hover_look());

    // The distance is taken per axis: 1.9 px on both is about 2.7 px diagonally, yet hover stays
    // paused.
    input(uikit::MouseMoveEvent{{pointer.x + 1.9f, pointer.y + 1.9f}, std::nullopt, {}});
    frame();
    EXPECT_TRUE(w().tab.search.results_hover.paused_at) << "1.9 px both ways is not away";
    EXPECT_FALSE(hover_look());

    // Measured from the paused point, not from the last move: y is exactly 2 px away, and that is
    // enough.
    input(uikit::MouseMoveEvent{{pointer.x, pointer.y + 2}, std::nullopt, {}});
    frame();
    EXPECT_FALSE(w().tab.search.results_hover.paused_at);
    EXPECT_TRUE(hover_look());
}

TEST_F(ResultsArea, AWheelInLinesMarksTheTabThatDrewTheAreaActiveOrNot) {
    give_many(200);
    const P over = centre(found("results-area").bounds);
    input(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {0, -12}}, over, {}});
    EXPECT_FALSE(w().tab.wheel_in_lines) << "a touchpad moves in pixels";
    input(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Lines, {0, -1}}, over, {}});
    EXPECT_TRUE(w().tab.wheel_in_lines);
    frame();
    EXPECT_GT(w().tab.search.results_scroll.offset(), 0) << "the wheel went on to the list";
    EXPECT_TRUE(find(ElementId(ui::scrollbar::results_rail_id(w().tab.id)))) << "the rail shows while the list scrolls";

    const std::uint64_t active = w().tab.id;
    change([&](QuillonWindow& win) {
        // Cleared on the active tab, so the checks below can tell which of the two tabs was
        // marked.
        win.tab.wheel_in_lines = false;
        scan::TabState other;
        other.id = active + 1000;
        win.other_tabs.push_back(std::move(other));
        // The call names a stored tab by id. The active tab has to be back in place afterwards,
        // unmarked.
        results::note_line_scrolling(win, active + 1000,
                                     uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Lines, {0, 1}}, over, {}});
    });
    EXPECT_TRUE(w().other_tabs.back().wheel_in_lines);
    EXPECT_EQ(w().tab.id, active);
    EXPECT_FALSE(w().tab.wheel_in_lines);
}

// ---- Keys and clicks.

TEST_F(ResultsArea, AClickSelectsADoubleClickOpensAndAKeyboardClickOnlySelects) {
    opening_text_files_quietly();
    give({hit("zebra.txt", 0), hit("deep/zoo/zebra_photos", 9, true)});
    // One click on a folder row only selects it, and the file list holds the keyboard afterwards.
    click(ElementId("hit", 1));
    EXPECT_EQ(w().tab.search.selected_hit, 1u);
    EXPECT_TRUE(w().focus.is_focused(window()));
    EXPECT_FALSE(logs.contains("chosen app"));

    click(ElementId("hit", 0), 2);
    EXPECT_EQ(w().tab.search.selected_hit, 0u);
    EXPECT_TRUE(logs.contains("chosen app /bin/true for " + (work() / "zebra.txt").string(), "quillon::open"));

    logs.clear();
    change([&](QuillonWindow& win, window::commands::WindowCx& cx) {
        uikit::ClickEvent keyboard;
        keyboard.keyboard = true;
        // A count of 2 opens an item when it comes from the mouse; the keyboard flag must outweigh
        // it.
        keyboard.click_count = 2;
        results::result_row_clicked(win, win.tab.id, 1, keyboard, window(), cx);
    });
    EXPECT_EQ(w().tab.search.selected_hit, 1u);
    EXPECT_EQ(w().tab.folder, work()) << "the folder hit was not entered";
}

TEST_F(ResultsArea, ARightPressSelectsAndOpensTheRowMenuAtThePointerInPlaceOfADialog) {
    give({hit("zebra.txt", 0), hit("notes.txt", 0)});
    const P at = centre(found(ElementId("hit", 1)).bounds);
    // The menu opens on the press; no release is sent.
    input(uikit::MouseDownEvent{uikit::MouseButton::Right, at, {}, 1});
    EXPECT_EQ(w().tab.search.selected_hit, 1u);
    const window::commands::OverlayMenu* menu = w().modal->get<window::commands::OverlayMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->anchor, at);
    EXPECT_FALSE(menu->highlighted);
    // The row's own menu: Open first, Properties of the row's item last.
    ASSERT_EQ(menu->items.size(), 8u);
    EXPECT_EQ(menu->items.front().command,
              window::commands::CommandCall(window::commands::command_call(
                  "open_item", window::commands::payload::Entry{work() / "notes.txt", true})));
    EXPECT_EQ(menu->items.back().command,
              window::commands::CommandCall(window::commands::command_call(
                  "properties", window::commands::payload::Entry{work() / "notes.txt", true})));

    // Whatever the slot held goes.
    t.app().update(main, [&](QuillonWindow& win, window::commands::WindowCx& cx) {
        *win.modal = window::DeleteImmediately{{win.tab.folder / "notes.txt"}};
        results::result_row_menu(win, win.tab.id, 0, {5, 6}, cx);
    });
    EXPECT_EQ(w().tab.search.selected_hit, 0u);
    // Fetched again, because the old pointer led into the modal slot that has been replaced.
    menu = w().modal->get<window::commands::OverlayMenu>();
    ASSERT_NE(menu, nullptr) << "the menu replaced the dialog";
    EXPECT_EQ(menu->anchor, (P{5, 6}));
}

TEST_F(ResultsArea, EnterOpensTheSelectedOrFirstHitAndNothingWithoutHits) {
    opening_text_files_quietly();
    give({});
    change([&](QuillonWindow& win) {
        // The field has to be open and hold the keyboard, or the checks that it stays there would
        // prove nothing.
        win.search_field->active = true;
        ui::components::focus_search_input(window(), win.search_field->input);
    });
    const uikit::FocusHandle field = t.app().read(w().search_field->input).focus_handle;
    ASSERT_TRUE(field.is_focused(window()));
    ASSERT_EQ(message(), "No matches in work");
    command("search_commit");
    EXPECT_FALSE(logs.contains("chosen app"));
    EXPECT_TRUE(field.is_focused(window())) << "the keyboard stays in the field over \"No matches\"";
    EXPECT_TRUE(w().search_field->active);
    EXPECT_TRUE(app::window::hosts::search_active(w()));

    // No hit is selected, so Enter falls back to the first; give() has cleared any selection.
    give({hit("zebra.txt", 0), hit("deep/zoo", 5, true)});
    command("search_commit");
    EXPECT_TRUE(logs.contains("chosen app /bin/true for " + (work() / "zebra.txt").string(), "quillon::open"));
    EXPECT_TRUE(w().focus.is_focused(window()));
    logs.clear();
    // The selection outranks the first hit. The second one is a real folder, so entering it
    // changes the tab's folder.
    change([](QuillonWindow& win) { win.tab.search.selected_hit = 1; });
    command("search_commit");
    EXPECT_EQ(w().tab.folder, work() / "deep" / "zoo") << "a folder hit is entered";
}

TEST_F(ResultsArea, UpAndDownStopAtTheEndsAndScrollToTheHit) {
    give_many(3);
    command("search_up");
    EXPECT_EQ(w().tab.search.selected_hit, 0u) << "no selection: the first";
    command("search_up");
    EXPECT_EQ(w().tab.search.selected_hit, 0u) << "up on the first row stays";
    // Three steps from hit 0 over three hits: 1, 2, and 2 again.
    command("search_down");
    command("search_down");
    command("search_down");
    EXPECT_EQ(w().tab.search.selected_hit, 2u) << "down on the last row stays";
    // With 200 rows the last one lies below the view, so showing it needs a scroll.
    give_many(200);
    change([](QuillonWindow& win) {
        window::hosts::WindowSearchHost host(win);
        select_edge_hit(host, true);
    });
    frame();
    EXPECT_GT(w().tab.search.results_scroll.offset(), 0) << "the last hit was brought into view";
}

TEST_F(ResultsArea, CtrlEnterRevealsTheSelectedHitInItsFolderAndEmptiesTheField) {
    give({hit("deep/zoo/zebra_photos", 9, true)});
    // Set quietly, so no search starts and the hits just given stay.
    t.app().update(w().search_field->input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& cx) {
        input.set_text_quietly("zeb", cx);
    });
    command("reveal_selected");
    EXPECT_EQ(w().tab.folder, work()) << "nothing selected: nothing happens";
    EXPECT_EQ(field_text(), "zeb");

    change([](QuillonWindow& win) { win.tab.search.selected_hit = 0; });
    command("reveal_selected");
    EXPECT_EQ(field_text(), "");
    EXPECT_EQ(w().tab.query, "");
    EXPECT_FALSE(app::window::hosts::search_active(w()));
    EXPECT_EQ(w().tab.folder, work() / "deep" / "zoo");
    // The name is noted in the tab apart from the folder change, so this check does not wait for
    // the folder's listing.
    EXPECT_EQ(w().tab.search.reveal_name, "zebra_photos");
    EXPECT_TRUE(w().focus.is_focused(window()));
}

TEST_F(ResultsArea, AServerAddressConnectsInsteadOfOpening) {
    SearchHit server;
    // The address is kept as text in the path, scheme and both slashes included.
    server.path = "smb://nas.local/media";
    server.label = "smb://nas.local/media";
    give({server, hit("zebra.txt", 0)});
    opening_text_files_quietly();
    change([](QuillonWindow& win, window::commands::WindowCx& cx) { window::hosts::open_search_hit(win, 0, cx); });
    EXPECT_EQ(w().echo(), "Connecting to nas.local\u2026");
    EXPECT_FALSE(logs.contains("chosen app"));
    change([](QuillonWindow& win, window::commands::WindowCx& cx) {
        // With two hits the valid indices are 0 and 1, so 2 is the first one past the end. Opening
        // and showing in the folder are both tried with it.
        window::hosts::open_search_hit(win, 2, cx);
        window::hosts::WindowSearchHost host(win);
        open_result_at(host, 2);
    });
    EXPECT_FALSE(logs.contains("chosen app")) << "an index past the hits does nothing";
    EXPECT_EQ(w().tab.folder, work());
}

}  // namespace
}  // namespace quillon::app::search::testing
