// The info card: its place beside the anchor as a table, then in a main window on the test
// platform over real files, with pointer moves, modifier changes and keys injected and the
// fake clock moved by hand: Get Info, holding the info key, the timers, closing, the rows
// and their copies.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/info_card.h"
#include "app/browse/thumbnails/thumbnail_cache.h"
#include "app/places/places_record.h"
#include "app/places/tag_cache.h"
#include "app/settings/theme.h"
#include "app/ui/components/frame.h"
#include "app/ui/info_card/info_card_view.h"
#include "app/window/state.h"
#include "core/log.h"
#include "overlay_window.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using browse::InfoCard;
using browse::InfoFacts;
using ui::info_card::InfoField;
using uikit::Bounds;
using uikit::Decorations;
using uikit::ElementId;
using uikit::Point;
using uikit::Size;

// ---- The place.

TEST(InfoCardPlacement, BesideTheAnchorOrFlippedAndNeverAbove52) {
    const Decorations server{};
    const struct Case {
        Point<float> anchor;
        Size<float> viewport;
        float height;
        settings::ViewMode mode;
        Point<float> want;
    } cases[] = {
        {{100, 100}, {1000, 800}, 300, settings::ViewMode::details, {118, 123}},
        {{100, 100}, {1000, 800}, 300, settings::ViewMode::compact, {118, 119}},
        {{100, 100}, {1000, 800}, 300, settings::ViewMode::grid, {118, 136}},
        {{100, 100}, {1000, 800}, 300, settings::ViewMode::preview, {118, 136}},
        {{900, 100}, {1000, 800}, 300, settings::ViewMode::details, {542, 123}},  // 1258 > 988: to the left
        {{300, 100}, {400, 800}, 300, settings::ViewMode::details, {12, 123}},    // −58 is raised to 12
        {{100, 10}, {1000, 800}, 300, settings::ViewMode::details, {118, 52}},    // a top below 52 is drawn at 52
        {{100, 700}, {1000, 800}, 300, settings::ViewMode::details, {118, 377}},  // no room below: above
        {{100, 340}, {1000, 600}, 300, settings::ViewMode::details, {118, 288}},  // neither side: ends at 588
        {{100, 500}, {1280, 800}, 440, settings::ViewMode::details, {118, 348}},  // neither side: ends at 788
        {{100, 300}, {1000, 400}, 500, settings::ViewMode::details, {118, 52}},   // taller than the room: at 52
        {{100, 100}, {0, 0}, 300, settings::ViewMode::details, {12, 123}},        // no content: left and below
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::info_card::place_info_card(c.anchor, c.height, c.viewport, server, c.mode), c.want)
            << c.anchor.x << "," << c.anchor.y << " in " << c.viewport.width << "x" << c.viewport.height;
}

TEST(InfoCardPlacement, AWindowDrawingItsOwnFrameFlips11PxSooner) {
    const Decorations free{Decorations::Kind::Client, {}};
    const Decorations maximised{Decorations::Kind::Client, {true, true, true, true}};
    const Size<float> viewport{1000, 800};
    // The last anchor that keeps the card on the right: 630 maximised, 619 with the frame.
    const auto goes_right = [&](float x, const Decorations& d) {
        const float inset = ui::components::frame_insets(d).left;
        return ui::info_card::place_info_card({x, 100}, 300, viewport, d, settings::ViewMode::details).x ==
               x - inset + 18;
    };
    EXPECT_TRUE(goes_right(630, maximised));
    EXPECT_FALSE(goes_right(631, maximised));
    EXPECT_TRUE(goes_right(619, free));
    EXPECT_FALSE(goes_right(620, free));
}

TEST(InfoCardPlacement, TheHeightComesFromTheLoadedRows) {
    EXPECT_FLOAT_EQ(ui::info_card::info_card_height(std::nullopt, 2), 220 + 18 + 48);
    InfoFacts facts;
    EXPECT_FLOAT_EQ(ui::info_card::info_card_height(facts, 1), 26 * 2 + 64 + 9 + 48);
    facts.created = FileTime{1, 0};
    facts.modified = FileTime{1, 0};
    facts.owner = "1000";
    facts.permissions = "rw-r--r--";
    EXPECT_FLOAT_EQ(ui::info_card::info_card_height(facts, 4), 26 * 6 + 64 + 36 + 48);
    // The rows drawn count when there are more of them than the facts tell.
    EXPECT_FLOAT_EQ(ui::info_card::info_card_height(facts, 4, 9), 26 * 9 + 64 + 36 + 48);
    EXPECT_FLOAT_EQ(ui::info_card::info_card_height(facts, 4, 3), 26 * 6 + 64 + 36 + 48);
}

TEST(InfoCardFields, GroupsAndTheirStableOrder) {
    EXPECT_EQ(ui::info_card::info_field_group("size"), 0);
    EXPECT_EQ(ui::info_card::info_field_group("dimensions"), 0);
    EXPECT_EQ(ui::info_card::info_field_group("opened"), 1);
    EXPECT_EQ(ui::info_card::info_field_group("came_from"), 2);
    EXPECT_EQ(ui::info_card::info_field_group("owner"), 3);
    EXPECT_EQ(ui::info_card::info_field_group("anything"), 3);
    EXPECT_EQ(ui::info_card::info_field_group("tags"), 4);
    std::vector<InfoField> fields = {{"t", "tags", ""},     {"o", "owner", ""}, {"p", "path", ""},
                                     {"m", "modified", ""}, {"s", "size", ""},  {"c", "created", ""}};
    ui::info_card::sort_info_fields(fields);
    std::vector<std::string_view> keys;
    for (const InfoField& f : fields) keys.push_back(f.key);
    EXPECT_EQ(keys, (std::vector<std::string_view>{"size", "modified", "created", "path", "owner", "tags"}));
}

// ---- A main window.

class InfoCardWindow : public OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        const stdfs::path docs = work() / "Documents";
        write_file(docs / "b.txt", std::string(1023, 'b'));
        write_file(docs / "c.txt", std::string(1024, 'c'));
        stdfs::create_directories(docs / "Alpha" / "inner");
        write_file(docs / "Alpha" / "one", std::string(1000, '1'));
        write_file(docs / "Alpha" / "inner" / "two", std::string(536, '2'));
        stdfs::create_directory(docs / "Photos");
    }

    stdfs::path item(const std::string& name) { return work() / "Documents" / name; }

    // The row of the item named `name` as the last frame drew it.
    Bounds<float> row(const std::string& name) {
        for (std::size_t i = 0; i < 32; ++i)
            if (const uikit::FoundElement* f = find(ElementId("row", i)); f && f->accessible_name == name)
                return f->bounds;
        throw std::runtime_error("no row " + name);
    }
    Point<float> over(const std::string& name) { return middle(row(name)); }

    void modifiers(bool ctrl, bool alt) { input(uikit::ModifiersChangedEvent{{.ctrl = ctrl, .alt = alt}}); }
    void key(const std::string& name, uikit::Modifiers held = {}) {
        input(uikit::KeyDownEvent{name, held, std::nullopt, false});
    }
    void select(const std::vector<std::string>& names) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { win.tab.model.select_names(names); });
    }
    void get_info() { key("i", {.ctrl = true}); }

    bool drawn() { return find("info-card") != nullptr; }
    std::optional<stdfs::path> shown() {
        if (!w().browse->info_card.card) return std::nullopt;
        return w().browse->info_card.card->path;
    }
    [[nodiscard]] ::testing::AssertionResult wait_for_facts() {
        if (t.run_until([&] { return w().browse->info_card.card && w().browse->info_card.card->facts; },
                        std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the card's facts never came";
    }
    // A card set in place as if loaded: drawn at once, no load running for it.
    void place_card(const stdfs::path& path, std::optional<InfoFacts> facts) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            InfoCard card;
            card.path = path;
            card.facts = std::move(facts);
            card.opened_at = t.now() - 1s;
            card.anchor = {300, 200};
            win.browse->info_card.card = std::move(card);
            win.browse->info_card.pinned = true;
        });
        window().request_frame();
        t.run_until_parked();
        // Past the entry animation, so that the card is drawn at full opacity.
        t.advance(200ms);
        window().request_frame();
        t.run_until_parked();
    }
    std::vector<InfoField> fields() { return ui::info_card::collect_info_fields(w()); }
    std::optional<InfoField> field(std::string_view key) {
        for (InfoField& f : fields())
            if (f.key == key) return f;
        return std::nullopt;
    }
    std::string clipboard() { return uikit::clipboard(t.app()).read_text().value_or(""); }
};

// ---- Get Info.

TEST_F(InfoCardWindow, GetInfoPinsTheFirstSelectedItemAndASecondOneClosesIt) {
    ASSERT_TRUE(start());
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.tab.model.clear_selection(); });
    get_info();
    EXPECT_FALSE(w().browse->info_card.card) << "nothing selected: nothing happens";

    select({"c.txt", "b.txt"});
    get_info();
    ASSERT_EQ(shown(), item("b.txt")) << "the first of the selection in the list's order";
    EXPECT_TRUE(w().browse->info_card.pinned);
    EXPECT_EQ(w().browse->info_card.card->anchor, (Point<float>{380, 140})) << "the pointer is not on it";
    EXPECT_FALSE(drawn());
    t.advance(150ms);
    EXPECT_TRUE(drawn());
    ASSERT_TRUE(wait_for_facts());
    EXPECT_EQ(w().browse->info_card.card->facts->size, 1023u);

    get_info();
    EXPECT_FALSE(w().browse->info_card.card);
    EXPECT_FALSE(w().browse->info_card.pinned);
    EXPECT_FALSE(drawn());
}

TEST_F(InfoCardWindow, GetInfoOpensBesideASavedSidebarWidth) {
    ASSERT_TRUE(start());
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.settings.sidebar_width = 300; });
    select({"b.txt"});
    get_info();
    ASSERT_TRUE(w().browse->info_card.card);
    EXPECT_EQ(w().browse->info_card.card->anchor, (Point<float>{460, 140}));
}

TEST_F(InfoCardWindow, GetInfoOnTheHeldCardsItemLoadsItAfreshAtTheHoverAnchor) {
    ASSERT_TRUE(start());
    const Point<float> at = over("b.txt");
    move(at);
    modifiers(false, true);
    ASSERT_EQ(shown(), item("b.txt"));
    t.advance(200ms);
    ASSERT_TRUE(wait_for_facts());
    const uikit::TimePoint first = w().browse->info_card.card->opened_at;

    select({"b.txt"});
    get_info();
    ASSERT_EQ(shown(), item("b.txt"));
    EXPECT_TRUE(w().browse->info_card.pinned);
    EXPECT_FALSE(w().browse->info_card.card->facts) << "loaded from scratch";
    EXPECT_GT(w().browse->info_card.card->opened_at, first);
    EXPECT_EQ(w().browse->info_card.card->anchor, at);
}

// ---- Holding the info key.

TEST_F(InfoCardWindow, HoldingAltOverAnItemOpensItsCardWhereThePointerEnteredAndShowsIt150MsLater) {
    ASSERT_TRUE(start());
    const Point<float> entered = over("b.txt");
    move(entered);
    move({entered.x + 40, entered.y});  // still on the row
    modifiers(false, true);
    ASSERT_EQ(shown(), item("b.txt"));
    EXPECT_EQ(w().browse->info_card.card->anchor, entered);
    t.advance(149ms);
    EXPECT_FALSE(drawn());
    t.advance(1ms);
    EXPECT_TRUE(drawn());
    const Bounds<float> card = found("info-card").bounds;
    EXPECT_FLOAT_EQ(card.origin.x, entered.x + 18);
    EXPECT_FLOAT_EQ(card.size.width, 340);

    // Releasing the key closes it at once.
    modifiers(false, false);
    EXPECT_FALSE(w().browse->info_card.card);
    EXPECT_FALSE(drawn());
}

TEST_F(InfoCardWindow, AYoungCardFollowsAtOnceAnOlderOneWaitsForTheSettleStep) {
    ASSERT_TRUE(start());
    // Moving up, the row above is entered before the row below is left.
    move(over("c.txt"));
    modifiers(false, true);
    t.advance(100ms);
    move(over("b.txt"));
    EXPECT_EQ(shown(), item("b.txt")) << "younger than 150 ms: at once";
    EXPECT_FALSE(w().browse->info_card.deadline);

    t.advance(200ms);
    move(over("a.txt"));
    EXPECT_EQ(shown(), item("b.txt")) << "older: it stays";
    ASSERT_TRUE(w().browse->info_card.deadline);
    EXPECT_EQ(*w().browse->info_card.deadline, t.now() + 300ms);
    t.advance(100ms);
    move(over("Photos"));
    t.advance(199ms);
    EXPECT_EQ(shown(), item("b.txt"));
    t.advance(1ms);
    EXPECT_EQ(shown(), item("Photos")) << "the item hovered when the deadline came";
    EXPECT_FALSE(w().browse->info_card.deadline);
    EXPECT_FALSE(drawn()) << "a retargeted card is hidden for 150 ms";
    t.advance(150ms);
    EXPECT_TRUE(drawn());
}

TEST_F(InfoCardWindow, OnTheCardTheReleaseKeepsItAndLeavingItClosesIt150MsLater) {
    ASSERT_TRUE(start());
    move(over("b.txt"));
    modifiers(false, true);
    t.advance(200ms);
    ASSERT_TRUE(drawn());
    move(middle(found("info-card").bounds));
    EXPECT_TRUE(w().browse->info_card.card_hovered);
    EXPECT_FALSE(w().browse->info_card.deadline) << "entering the card clears the deadline the row's leave armed";
    modifiers(false, false);
    EXPECT_TRUE(drawn()) << "released over the card";

    move({5, 700});
    EXPECT_FALSE(w().browse->info_card.card_hovered);
    t.advance(149ms);
    EXPECT_TRUE(w().browse->info_card.card);
    t.advance(1ms);
    EXPECT_FALSE(w().browse->info_card.card);
    // The settle timer the row's leave armed comes later and finds nothing to do.
    t.advance(1s);
    EXPECT_FALSE(w().browse->info_card.card);
}

TEST_F(InfoCardWindow, CtrlPressedWithAltCountsAsARelease) {
    ASSERT_TRUE(start());
    move(over("b.txt"));
    modifiers(false, true);
    ASSERT_TRUE(w().browse->info_card.card);
    EXPECT_TRUE(w().browse->info_card.key_held);
    modifiers(true, true);
    EXPECT_FALSE(w().browse->info_card.key_held);
    EXPECT_FALSE(w().browse->info_card.card);
    modifiers(false, true);
    EXPECT_EQ(shown(), item("b.txt")) << "Ctrl let go: held again";
}

TEST_F(InfoCardWindow, WithTheCtrlKeyCtrlOpensAltHidesAndTheReleaseOverTheCardKeeps) {
    ASSERT_TRUE(start());
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.settings.info_key = settings::InfoKey::command; });
    move(over("b.txt"));
    modifiers(false, true);
    EXPECT_FALSE(w().browse->info_card.card) << "Alt is not the key now";
    modifiers(true, true);
    EXPECT_FALSE(w().browse->info_card.card);
    modifiers(true, false);
    ASSERT_EQ(shown(), item("b.txt"));
    modifiers(true, true);
    EXPECT_FALSE(w().browse->info_card.card) << "Alt joining hides it";
    modifiers(true, false);
    t.advance(200ms);
    move(middle(found("info-card").bounds));
    modifiers(false, false);
    EXPECT_TRUE(w().browse->info_card.card);
    EXPECT_TRUE(drawn());
}

// ---- Closing.

TEST_F(InfoCardWindow, EscapeClosesAndWithTheKeyStillHeldTheNextItemOpensANewCard) {
    ASSERT_TRUE(start());
    move(over("c.txt"));
    modifiers(false, true);
    t.advance(200ms);
    key("escape", {.alt = true});
    EXPECT_FALSE(w().browse->info_card.card);
    EXPECT_TRUE(w().browse->info_card.key_held);
    move(over("b.txt"));
    EXPECT_EQ(shown(), item("b.txt"));
}

TEST_F(InfoCardWindow, SwitchingAwayOrScrollingClosesEvenAPinnedCard) {
    ASSERT_TRUE(start());
    move(over("b.txt"));
    modifiers(false, true);
    t.platform().set_active(main_window.id(), false);
    t.run_until_parked();
    EXPECT_FALSE(w().browse->info_card.card);
    EXPECT_FALSE(w().browse->info_card.key_held) << "the held key is forgotten";

    select({"b.txt"});
    get_info();
    t.advance(200ms);
    ASSERT_TRUE(drawn());
    t.platform().set_active(main_window.id(), true);
    t.platform().set_active(main_window.id(), false);
    t.run_until_parked();
    EXPECT_FALSE(w().browse->info_card.card) << "pinned, closed by switching away";

    get_info();
    t.advance(200ms);
    ASSERT_TRUE(w().browse->info_card.pinned);
    input(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {0, -40}}, over("a.txt"), {}});
    EXPECT_FALSE(w().browse->info_card.card) << "pinned, closed by the wheel";
    EXPECT_FALSE(w().browse->info_card.pinned);
}

TEST_F(InfoCardWindow, AFolderLeftBeforeItsFactsArriveIsNeverCounted) {
    ASSERT_TRUE(start());
    log::ScopedLogCapture logs(log::Level::Debug);
    // Photos lies below Alpha: moving up enters Alpha first, and the young card follows.
    move(over("Photos"));
    modifiers(false, true);
    t.advance(50ms);
    move(over("Alpha"));
    ASSERT_EQ(shown(), item("Alpha"));
    ASSERT_TRUE(t.run_until(
        [&] {
            return w().browse->info_card.card && w().browse->info_card.card->contents &&
                   logs.contains("the card moved on from", "quillon::info_card");
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(*w().browse->info_card.card->contents, (browse::ContentsSummary{3, 1536, false}));
    EXPECT_TRUE(logs.contains("counting the contents of " + item("Alpha").native(), "quillon::info_card"));
    EXPECT_FALSE(logs.contains("counting the contents of " + item("Photos").native(), "quillon::info_card"));
    EXPECT_EQ(fields().front(), (InfoField{"1.5 KiB in 3 items", "size", "1.5 KiB in 3 items"}));
}

// ---- The rows and their copies.

TEST_F(InfoCardWindow, SizeRowsOfFilesAndFolders) {
    ASSERT_TRUE(start());
    InfoFacts file;
    file.size = 1023;
    place_card(item("b.txt"), file);
    EXPECT_EQ(*field("size"), (InfoField{"1023 B (1023 bytes)", "size", "1023"}));
    file.size = 1024;
    place_card(item("c.txt"), file);
    EXPECT_EQ(*field("size"), (InfoField{"1.0 KiB (1024 bytes)", "size", "1024"}));

    InfoFacts folder;
    folder.is_dir = true;
    folder.permissions = "rwxr-xr-x";
    place_card(item("Alpha"), folder);
    EXPECT_EQ(*field("size"), (InfoField{"Counting…", "size", ""}));
    const auto counted = [&](browse::ContentsSummary summary) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { win.browse->info_card.card->contents = summary; });
        return field("size")->display;
    };
    EXPECT_EQ(counted({3, 1536, false}), "1.5 KiB in 3 items");
    EXPECT_EQ(counted({3, 1536, true}), "At least 1.5 KiB in 3 items");
    EXPECT_EQ(counted({0, 0, false}), "0 B in 0 items");
    EXPECT_EQ(field("size")->copy, "0 B in 0 items");

    // Unread facts: Size reads "Counting…" beside Where alone.
    place_card(item("b.txt"), InfoFacts{});
    std::vector<std::string_view> keys;
    for (const InfoField& f : fields()) keys.push_back(f.key);
    EXPECT_EQ(keys, (std::vector<std::string_view>{"size", "path"}));
    EXPECT_EQ(fields().front().display, "Counting…");
}

TEST_F(InfoCardWindow, TheCountingRowTakesNoPointerAndCopiesNothing) {
    ASSERT_TRUE(start());
    InfoFacts folder;
    folder.is_dir = true;
    folder.permissions = "rwxr-xr-x";
    place_card(item("Alpha"), folder);
    ASSERT_TRUE(drawn());
    uikit::clipboard(t.app()).write_text("before");
    const Point<float> on = middle(found("info-size").bounds);
    move(on);
    EXPECT_EQ(window().cursor_style(), uikit::CursorStyle::Arrow);
    EXPECT_TRUE(found("info-size").quads.empty()) << "no hover fill";
    EXPECT_FALSE(find("info-copy-mark-size"));
    click(on);
    EXPECT_EQ(clipboard(), "before");
    EXPECT_FALSE(w().browse->info_card.card->copied_key);

    // A copyable row has all three.
    const Point<float> perms = middle(found("info-permissions").bounds);
    EXPECT_TRUE(find("info-copy-mark-permissions"));
    move(perms);
    EXPECT_EQ(window().cursor_style(), uikit::CursorStyle::PointingHand);
    EXPECT_FALSE(found("info-permissions").quads.empty());
}

TEST_F(InfoCardWindow, AClickOnAValueCopiesItAndAltCCopiesThePath) {
    ASSERT_TRUE(start());
    select({"b.txt"});
    get_info();
    t.advance(150ms);
    ASSERT_TRUE(wait_for_facts());
    window().request_frame();
    t.run_until_parked();

    click(middle(found("info-size").bounds));
    EXPECT_EQ(clipboard(), "1023");
    EXPECT_EQ(w().echo(), "Copied the size");
    EXPECT_EQ(w().browse->info_card.card->copied_key, "size");
    EXPECT_FALSE(find("info-copy-mark-size")) << "the copied row has no copy mark";
    EXPECT_TRUE(find("info-copy-mark-path"));

    click(middle(found("info-size").bounds));
    EXPECT_EQ(clipboard(), "1023") << "the copied row copies again";

    key("c", {.alt = true});
    EXPECT_EQ(clipboard(), item("b.txt").native());
    EXPECT_EQ(w().echo(), "Copied the where");
    EXPECT_EQ(w().browse->info_card.card->copied_key, "path");
    EXPECT_TRUE(find("info-copy-mark-size"));
    EXPECT_FALSE(find("info-copy-mark-path"));
}

TEST_F(InfoCardWindow, HeaderTextsByNameAndKind) {
    ASSERT_TRUE(start());
    const settings::CopyCatalog& c = w().catalog;
    const struct {
        const char* path;
        bool is_dir;
        const char* title;
        const char* kind;
    } cases[] = {
        {"/h/.bashrc", false, ".bashrc", "File"},
        {"/h/Makefile", false, "Makefile", "File"},
        {"/h/photo.JPG", false, "photo.JPG", "JPG"},
        {"/h/photo.jpg", false, "photo.jpg", "JPG"},
        {"/h/photos.2024", false, "photos.2024", "2024"},
        {"/h/photos.2024", true, "photos.2024", "Folder"},
        {"/h/archive.tar.gz", false, "archive.tar.gz", "GZ"},
        {"/h/notes.", false, "notes.", ""},
        {"/h/stra\xC3\x9F"
         "e.stra\xC3\x9F"
         "e",
         false, "straße.straße", "STRASSE"},
        {"/", true, "/", "Folder"},
        {"/h/bad\xFF.txt", false, "bad\xEF\xBF\xBD.txt", "TXT"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(ui::info_card::card_title(k.path), k.title) << k.path;
        EXPECT_EQ(ui::info_card::kind_text(c, k.path, k.is_dir), k.kind) << k.path;
    }
    const settings::SizeLabels units = settings::size_labels(c);
    EXPECT_EQ(ui::info_card::card_subtitle("PDF", 1536, units), "PDF · 1.5 KiB");
    EXPECT_EQ(ui::info_card::card_subtitle("Folder", std::nullopt, units), "Folder");
}

TEST_F(InfoCardWindow, WhereIsCutInTheMiddleOrShownAsTildeAndCopiedWhole) {
    ASSERT_TRUE(start());
    const std::string outside = "/srv/" + std::string(34, 'x') + "/f.txt";  // 45 characters
    ASSERT_EQ(outside.size(), 45u);
    place_card(outside, InfoFacts{});
    EXPECT_EQ(*field("path"), (InfoField{outside.substr(0, 21) + "…" + outside.substr(23), "path", outside}));

    place_card(home(), InfoFacts{});
    EXPECT_EQ(*field("path"), (InfoField{"~", "path", home().native()}));
    place_card(home() / "notes", InfoFacts{});
    EXPECT_EQ(field("path")->display, "~/notes");
}

TEST_F(InfoCardWindow, EveryRowInItsGroupWithTagsLastAndTheirDots) {
    ASSERT_TRUE(start());
    const stdfs::path path = item("c.txt");
    InfoFacts facts;
    facts.size = 1024;
    facts.permissions = "rw-r--r--";
    facts.owner = "alice";
    facts.group = "4321";
    facts.came_from = "somewhere";
    facts.link_target = "/elsewhere";
    facts.created = FileTime{1'700'000'000, 0};
    facts.modified = FileTime{1'700'000'100, 0};
    facts.opened = FileTime{1'700'000'200, 0};
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // Tags and the pixel size arrive before the facts do.
        places::set_cached_tags(win.places->tag_cache, path,
                                std::vector<places::ItemTag>{{"work", TagColor::none}, {"urgent", TagColor::red}});
        win.settings.tags = {{"work", TagColor::blue, 0}};
        (void)browse::thumbnails::store_thumbnails(
            win.browse->thumbnail_cache,
            {{path, browse::thumbnails::ThumbnailEntry{std::nullopt, nullptr, {{640, 480}}}}});
    });
    place_card(path, facts);
    std::vector<std::string_view> keys;
    for (const InfoField& f : fields()) keys.push_back(f.key);
    EXPECT_EQ(keys, (std::vector<std::string_view>{"size", "dimensions", "created", "modified", "opened", "path",
                                                   "points_to", "came_from", "permissions", "owner", "tags"}));
    EXPECT_EQ(*field("dimensions"), (InfoField{"640 × 480", "dimensions", "640 × 480"}));
    EXPECT_EQ(*field("tags"), (InfoField{"work, urgent", "tags", "work, urgent"}));
    EXPECT_EQ(*field("points_to"), (InfoField{"/elsewhere", "points_to", "/elsewhere"}));
    EXPECT_EQ(*field("owner"), (InfoField{"alice, group 4321", "owner", "alice, group 4321"}));
    EXPECT_EQ(field("created")->display, field("created")->copy);

    // The dots: the list's colour for "work", the tag's own for "urgent".
    ASSERT_TRUE(drawn());
    const auto fill = [&](std::size_t i) { return found(ElementId("info-tag-dot", i)).quads.at(0).background.solid; };
    EXPECT_EQ(fill(0), uikit::to_hsla(uikit::rgb8(0x007AFF)));
    EXPECT_EQ(fill(1), uikit::to_hsla(uikit::rgb8(0xFF3B30)));

    // A tag of no colour in no list: a hollow dot.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        places::set_cached_tags(win.places->tag_cache, path, std::vector<places::ItemTag>{{"plain", TagColor::none}});
    });
    const uikit::scene::Quad& hollow = found(ElementId("info-tag-dot", 0)).quads.at(0);
    EXPECT_EQ(hollow.background.solid.a, 0);
    EXPECT_GT(hollow.border_widths.top, 0);
    EXPECT_EQ(hollow.border_color, uikit::to_hsla(settings::theme_palette(w().theme).text_muted));
}

}  // namespace
}  // namespace quillon::app::testing
