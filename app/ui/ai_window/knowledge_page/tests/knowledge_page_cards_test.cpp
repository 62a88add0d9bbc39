// The knowledge page's chips, folder cards and button actions: chips and cards drawn in a
// test window with text one font size wide per character, over a hub in a temp settings
// folder whose knowledge status the test sets; the actions against a real local index over
// a temp tree, the fake knowledge service under a temp home and the test platform's
// folder chooser.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ai/config.h"
#include "app/ai/hub/activity.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/status.h"
#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/knowledge_world.h"
#include "app/ai/tests/look_scene.h"
#include "app/ai/window/ai_window.h"
#include "app/ai/window/knowledge_page/page_actions.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/tests/test_support.h"
#include "app/ui/ai_panel/mark.h"
#include "app/ui/ai_window/knowledge_page/chips.h"
#include "app/ui/ai_window/knowledge_page/root_card.h"
#include "core/channel.h"
#include "core/log.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/service_decoders.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ui::ai_window::knowledge_page {

using ai::window::knowledge_page::include_left_out;
using ai::window::knowledge_page::KnowledgePage;
using ai::window::knowledge_page::KnowledgePageCx;
using ai::window::knowledge_page::open_in_sibling;
using ai::window::knowledge_page::page_click;
using ai::window::knowledge_page::pick_knowledge_folders;
using ai::window::knowledge_page::put_off_sharing_offer;
using ai::window::knowledge_page::rescan_knowledge;
using ai::window::knowledge_page::share_knowledge;
using ai::window::knowledge_page::show_all_left_out;
using ai::window::knowledge_page::stop_sharing_knowledge;
using ai::window::knowledge_page::toggle_knowledge_pause;
using ai::window::knowledge_page::toggle_left_out_list;
using ai::window::knowledge_page::toggle_unread_list;
using ai_panel::knowledge_card;

namespace hub = ai::hub;
namespace knowledge = ai::knowledge;
namespace cards_test {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
namespace kb = lumenforge::kb;
using ai::testing::HubWorld;
using ai::testing::KnowledgeWorld;
using ai::testing::LookScene;
using ai::testing::same_colour;
using namespace std::chrono_literals;
using uikit::ElementId;
using uikit::Rgba;

// Adds the dash itself, so names are passed without it: `at("ai-kb-remove", 0)` is
// "ai-kb-remove-0", the form the cards use for their ids.
ElementId at(const char* name, std::size_t index) {
    return ElementId(name + std::string("-") + std::to_string(index));
}

// Runs the loop without moving the clock until `done` holds; false after 15 s.
bool settle_until(HubWorld& world, const std::function<bool()>& done) {
    // The deadline is on the real clock, because the indexer and the fake service work on threads
    // that the test's own clock does not drive.
    const auto give_up = std::chrono::steady_clock::now() + 15s;
    for (;;) {
        // The loop runs before the condition is looked at, and the condition before the deadline,
        // so `done` is tested at least once and a result arriving at the last moment still counts.
        world.test.run_until_parked();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > give_up) return false;
        // Gives the other threads time to post their results to the loop.
        std::this_thread::sleep_for(2ms);
    }
}

// Runs the loop a while, so that work which should not happen has had its chance.
void idle_for(HubWorld& world, std::chrono::milliseconds span = 150ms) {
    // This has no condition to meet. Callers check afterwards that nothing changed, so a shorter
    // span would make those checks weaker, not faster to fail.
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        world.test.run_until_parked();
        std::this_thread::sleep_for(2ms);
    }
}

// ---- The chip and the progress text.

TEST(KnowledgeChip, HugsItsTextWithRoundEndsAndNeverShrinks) {
    const Rgba ink = uikit::rgb8(0x336699);
    const Rgba fill = uikit::rgba8(0x33669920);
    LookScene s([&](uikit::Window&) {
        uikit::Box row;
        // A row far too narrow for the long chip.
        row.flex_row().items_start().w(uikit::px(60));
        // The empty text shows the chip's bare frame, 8 + 8 = 16 px wide. The long one has 29
        // characters, so 16 + 290 = 306 px in a row of 60 px, which a shrinking chip could not
        // keep.
        for (const auto& [name, text] : {std::pair{"empty", ""}, std::pair{"long", "Reading files: 1,500 of 9,999"}}) {
            uikit::Box chip = knowledge_card(text, ink, fill);
            chip.id(ElementId(name));
            row.child(std::move(chip));
        }
        return uikit::Element(std::move(row));
    });
    // 0.625 rem is 10 px: ten per character, 8 px of padding each side, 14 px lines.
    EXPECT_EQ(s.bounds("empty").size.width, 16);
    EXPECT_EQ(s.bounds("empty").size.height, 16);
    EXPECT_EQ(s.bounds("long").size.width, 16 + 10 * 29) << "the whole text, past the row's end";
    const uikit::scene::Quad& quad = s.quad("long");
    EXPECT_TRUE(same_colour(quad.background.solid, fill));
    EXPECT_EQ(quad.border_widths, (uikit::Edges<float>{}));
    // Half of the 16 px height is 8, so a radius of 8 or more makes the ends round.
    EXPECT_GE(quad.corner_radii.top_left, 8) << "fully round";
    EXPECT_TRUE(same_colour(s.sprites_in("long").front().color, ink));
}

TEST(ProgressCountText, GroupsTheCountsAndWaitsForATotal) {
    const std::string pattern = "Reading files: {done} of {total}";
    const std::string fallback = "Preparing to read files\u2026";
    struct Case {
        std::string pattern;
        std::uint64_t done;
        std::uint64_t total;
        std::string line;
    };
    // A total of 0 gives the fallback even when 5 files are done. A count beyond the total is
    // printed as it stands, a placeholder is filled wherever it occurs, and a pattern without
    // placeholders comes back unchanged.
    const std::vector<Case> cases = {
        {pattern, 5, 0, fallback},
        {pattern, 0, 12, "Reading files: 0 of 12"},
        {pattern, 1500, 1234567, "Reading files: 1,500 of 1,234,567"},
        {pattern, 20, 7, "Reading files: 20 of 7"},
        {"{done}/{done} {total}", 999, 1000, "999/999 1,000"},
        {"Reading", 3, 4, "Reading"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progress_count_text(c.pattern, fallback, c.done, c.total), c.line) << c.done << "/" << c.total;
}

// ---- The folder cards.

knowledge::KnowledgeRootStatus record_of(stdfs::path path, std::uint64_t files, std::uint64_t passages,
                                         std::uint64_t embedded = 0) {
    // The counters of the running pass and the list of errors keep their defaults; tests that need
    // them set them afterwards.
    knowledge::KnowledgeRootStatus record;
    record.path = std::move(path);
    record.files = files;
    record.passages = passages;
    record.embedded = embedded;
    return record;
}

// Takes the phase as its raw number, so that a test can pair any phase with any records, including
// pairs that a real pass might not produce.
knowledge::KnowledgeStatus status_of(std::uint8_t phase, std::vector<knowledge::KnowledgeRootStatus> roots) {
    knowledge::KnowledgeStatus status;
    status.phase = phase;
    status.roots = std::move(roots);
    return status;
}

// The unread files "f0.txt" … with the reason "locked n".
std::vector<std::pair<std::string, std::string>> unread(const stdfs::path& root, std::size_t count) {
    // The paths are full ones under `root`, while the cards show the last component, so the tests
    // look for "f5.txt" and not for the path.
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t i = 0; i < count; ++i)
        files.emplace_back((root / ("f" + std::to_string(i) + ".txt")).string(), "locked " + std::to_string(i));
    return files;
}

TEST(KnowledgeSummary, CountsFilesAndPassagesAndHowMuchIsLearned) {
    const settings::CopyCatalog& copy = HubWorld::catalog();
    struct Case {
        std::uint64_t files, passages, embedded;
        bool embedder;
        std::string line;
    };
    // Percentages are rounded down: 2 × 100 ÷ 3 gives 66. Seven embedded of five passages gives
    // 140, as the value is not capped. With no passages the share is left out, which also avoids
    // dividing by zero, and without an embedding model it is left out whatever `embedded` says.
    const std::vector<Case> cases = {
        {1, 3, 0, false, "1 file \u00B7 3 passages"},
        {1234, 56789, 0, false, "1,234 files \u00B7 56,789 passages"},
        {10, 200, 150, true, "10 files \u00B7 200 passages \u00B7 75% learned"},
        {1, 3, 2, true, "1 file \u00B7 3 passages \u00B7 66% learned"},
        {1, 5, 7, true, "1 file \u00B7 5 passages \u00B7 140% learned"},
        {4, 0, 0, true, "4 files \u00B7 0 passages"},
        {10, 200, 150, false, "10 files \u00B7 200 passages"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(root_summary_line(copy, record_of("/r", c.files, c.passages, c.embedded), c.embedder), c.line)
            << c.files << " " << c.passages << " " << c.embedded;
    // The percentage is worked out in 64 bits: no overflow on a huge index.
    EXPECT_EQ(root_summary_line(copy, record_of("/r", 1, 4'000'000'000'000'000, 3'000'000'000'000'000), true),
              "1 file \u00B7 4,000,000,000,000,000 passages \u00B7 75% learned");
}

TEST(KnowledgeRootRecord, IsTheFirstWhosePathMatchesByComponents) {
    // The first record shares its beginning with the folder as text but has another last
    // component. The second has a doubled and a trailing slash, which a plain comparison of paths
    // would tell apart from the folder because of the trailing one. The third is spelled exactly
    // alike.
    const knowledge::KnowledgeStatus status = status_of(
        kb::kPhaseReady,
        {record_of("/home/u/Notesx", 1, 1), record_of("/home/u//Notes/", 2, 2), record_of("/home/u/Notes", 3, 3)});
    const knowledge::KnowledgeRootStatus* found = root_record(status, "/home/u/Notes");
    ASSERT_NE(found, nullptr);
    // Two files means the second record: the earlier match wins over the later one with the
    // identical spelling.
    EXPECT_EQ(found->files, 2u);
    EXPECT_EQ(root_record(status, "/home/u/Work"), nullptr);
}

// The hub's knowledge folders drawn as the page draws them, one card each in the order of
// the settings, in a window of their own; `extra` adds the page's own buttons.
class CardScene {
public:
    explicit CardScene(HubWorld& world) : world_(world) {
        uikit::App& app = world_.app();
        // The text system and the assets go in before the window opens, because opening it already
        // draws a frame that lays out text and icons.
        app.set_text_system(text);
        startup::program_assets::install_program_assets(app);
        // The page is made by hand with just the hub and the texts; its other fields keep their
        // defaults, so the lists start closed.
        ai = app.create<KnowledgePage>([&](KnowledgePageCx&) {
            KnowledgePage w;
            w.hub = *world_.hub;
            w.copy = HubWorld::catalog();
            return w;
        });
        // Counts the page's notifications, not drawn frames. The subscription is kept inside the
        // observer, so it lasts as long as `watch` does.
        watch = app.create<Redraws>([&](uikit::Ctx<Redraws>& cx) {
            Redraws r;
            r.seen = cx.observe(
                *ai, [](Redraws& self, uikit::Handle<KnowledgePage>, uikit::Ctx<Redraws>&) { ++self.count; });
            return r;
        });
        using View = uikit::testing::BuiltView;
        auto opened =
            app.open_window<View>({.title = "cards", .size = {720, 520}}, [this](uikit::Window&, uikit::App& a) {
                // The view's callback keeps `this`, so a scene must stay at its address while its
                // window is open; tests build it in place and do not move it.
                return a.create<View>(
                    [this](uikit::Ctx<View>&) { return View{[this](uikit::Window& window) { return draw(window); }}; });
            });
        id = opened->id();
        // The pointer is looked up by id once the window exists, and the scene does not own it.
        window = app.window(id);
        world_.test.run_until_parked();
    }

    // Draws the cards in a frame of their own: an empty frame first lets the window forget
    // the texts it laid out before, so that the text system is told of every text drawn.
    void redraw() {
        blank_ = true;
        window->request_frame();
        world_.test.run_until_parked();
        blank_ = false;
        // Cleared between the two frames: the texts of earlier frames are gone, and those of the
        // frame about to be drawn are kept for `shows`.
        text->line_batches.clear();
        window->request_frame();
        world_.test.run_until_parked();
    }
    void click(const ElementId& element) {
        // The position is the element's centre in the window's current frame, so something not yet
        // drawn cannot be clicked. `found` throws in that case.
        const uikit::Bounds<float> b = found(element).bounds;
        const uikit::Point<float> p{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
        // The move comes first so that the pointer is over the element when the button goes down.
        // A test that wants to see the effect on the cards calls `redraw` afterwards.
        world_.test.platform().input(id, uikit::MouseMoveEvent{p, std::nullopt, {}});
        world_.test.platform().input(id, uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1});
        world_.test.platform().input(id, uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
        world_.test.run_until_parked();
    }
    // Sets the hub's status and draws it.
    void show(std::optional<knowledge::KnowledgeStatus> status) {
        // Replaces the whole status. `std::nullopt` stands for a hub without one, which the cards
        // treat differently from a status that lacks their folder.
        world_.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge_status = std::move(status); });
        redraw();
    }

    const uikit::FoundElement& found(const ElementId& element) const {
        // The result refers to the current frame, so a value needed for comparison after another
        // draw is copied out first, as the tests do with a colour's alpha. Throwing makes a
        // missing element end the test with its name.
        const uikit::FoundElement* f = window->frame().find(element);
        if (!f) throw std::runtime_error("no element " + element.name);
        return *f;
    }
    bool has(const ElementId& element) const { return window->frame().find(element) != nullptr; }
    // Whether a frame since the last redraw laid out `line`.
    bool shows(const std::string& line) const {
        // Compares whole lines, not parts of them: a drawn "Notesx" does not count as "Notes".
        for (const std::vector<std::string>& batch : text->line_batches)
            if (std::ranges::find(batch, line) != batch.end()) return true;
        return false;
    }
    // Differences between two readings are what the tests compare, since the setup may already
    // have caused some notifications.
    std::size_t redraws() const { return world_.app().read(*watch).count; }
    const KnowledgePage& read() const { return world_.app().read(*ai); }
    template <typename F>
    void in_window(F&& fn) {
        // Runs a page action directly, for those that have no button in this scene, then lets the
        // loop finish what the action started.
        world_.app().update(*ai, [&](KnowledgePage& w, KnowledgePageCx& cx) { fn(w, cx); });
        world_.test.run_until_parked();
    }

    // Shared with the app: the app lays out text through it, and the scene reads back the recorded
    // lines.
    std::shared_ptr<uikit::testing::FixedTextSystem> text = std::make_shared<uikit::testing::FixedTextSystem>();
    std::optional<uikit::Handle<KnowledgePage>> ai;
    uikit::WindowId id;
    uikit::Window* window = nullptr;
    // Handed to the cards at each draw and not reset by `show`, so a test sets it before the draw
    // it is meant for.
    bool has_embedder = false;
    // Dark by default, which is why the colour checks below compare with `extended_palette(true)`.
    bool dark = true;
    // Counts frames with content; the blank ones return before the counter, so one `redraw` adds
    // one.
    std::size_t frames = 0;
    // Called after the cards, so its elements come below them in the column.
    std::function<void(uikit::Box&, KnowledgePage&, KnowledgePageCx&)> extra;

private:
    struct Redraws {
        std::size_t count = 0;
        uikit::Subscription seen;
    };

    uikit::Element draw(uikit::Window& window_now) {
        // The empty box makes the window forget its text layouts; see `redraw`.
        if (blank_) return uikit::Element(uikit::Box());
        ++frames;
        // Drawing inside an update of the page gives the cards the page and the context that their
        // click handlers are bound to.
        return world_.app().update(*ai, [&](KnowledgePage& w, KnowledgePageCx& cx) {
            // The folders are read from the hub's settings at every draw, so a removal shows in
            // the next frame without the scene being told.
            const store::AiSettings ai_settings =
                cx.update(w.hub, [](hub::AiHub& h, hub::HubCx&) { return hub::read_ai_settings_copy(h); });
            const std::optional<knowledge::KnowledgeStatus> status = cx.app().read(w.hub).knowledge_status;
            const settings::ExtendedPalette palette = settings::extended_palette(dark);
            uikit::Box column;
            column.flex_col().w(uikit::frac(1));
            // The position in the settings becomes part of the ids. When folder 0 is removed, the
            // former folder 1 is drawn with the ids ending in 0.
            for (std::size_t i = 0; i < ai_settings.knowledge.size(); ++i)
                column.child(render_knowledge_root_card(w, i, ai_settings.knowledge[i], status, has_embedder, palette,
                                                        window_now, cx));
            if (extra) extra(column, w, cx);
            return uikit::Element(std::move(column));
        });
    }
    HubWorld& world_;
    std::optional<uikit::Handle<Redraws>> watch;
    bool blank_ = false;
};

// A hub whose knowledge folders are `roots`, under a temp home with the local index.
// A home folder of the test's own, with the knowledge of sibling programs kept out.
struct PrivateHome {
    // The body runs once both members exist, so `home` already has its path. Tests declare this
    // object before the hub, so that the hub is set up under the private HOME.
    PrivateHome() {
        env.set("HOME", home.path().string());
        env.set("QUILLON_NO_SHARED_KB", "1");
    }
    app::testing::ScopedEnv env;
    app::testing::TempDir home;
};

struct CardWorld {
    // The scene keeps a reference to the hub and uses it in its constructor, so `hub` has to stay
    // declared before `scene`. Members are built in that order and destroyed in the reverse one.
    explicit CardWorld(std::vector<stdfs::path> roots) : hub(settings_of(std::move(roots))), scene(hub) {}
    // Static because the constructor calls it to build `hub`, before any member exists.
    static store::AiSettings settings_of(std::vector<stdfs::path> roots) {
        store::AiSettings settings;
        settings.knowledge = std::move(roots);
        return settings;
    }
    HubWorld hub;
    CardScene scene;
};

TEST(KnowledgeRootCard, WithoutAStatusShowsTheFolderAndRemoveOnly) {
    app::testing::ScopedEnv env;
    // Set to the parent of "Projects" so that the card's place can be written with "~".
    env.set("HOME", "/home/u");
    CardWorld w({"/home/u/Projects/Notes"});
    w.scene.show(std::nullopt);
    EXPECT_TRUE(w.scene.shows("Notes"));
    EXPECT_TRUE(w.scene.shows("~/Projects"));
    EXPECT_TRUE(w.scene.has(at("ai-kb-remove", 0)));
    EXPECT_EQ(w.scene.found(at("ai-kb-remove", 0)).accessible_name, "Remove");
    for (const char* part : {"ai-kb-summary", "ai-kb-reading", "ai-kb-failed-toggle"})
        EXPECT_FALSE(w.scene.has(at(part, 0))) << part;
    const uikit::Bounds<float> card = w.scene.found(at("ai-kb-root", 0)).bounds;
    // The name (18 px), 1 px and the place (16 px) between 8 px above and below.
    EXPECT_EQ(card.size.height, 8 + 35 + 8) << "the header alone: no bar, no list";

    // A status that has no record of the folder: zero counts and nothing learned.
    w.scene.has_embedder = true;
    // The foreign record has 9 of 9 passages learned, so a card that took over another folder's
    // counts would show them. Its own zero passages also suppress the learned part, although an
    // embedding model is set.
    w.scene.show(status_of(kb::kPhaseReady, {record_of("/elsewhere", 5, 9, 9)}));
    EXPECT_TRUE(w.scene.has(at("ai-kb-summary", 0)));
    EXPECT_TRUE(w.scene.shows("0 files \u00B7 0 passages"));
}

TEST(KnowledgeRootCard, ReadsWithAChipAndABarOnlyWhileFilesAreLeft) {
    const stdfs::path root = "/data/Notes";
    CardWorld w({root});
    auto reading = [&](std::uint8_t phase, std::uint64_t seen, std::uint64_t total) {
        // Spelled with a doubled and a trailing slash, unlike the folder in the settings, so the
        // card has to find its record by components here too.
        knowledge::KnowledgeRootStatus record = record_of("/data//Notes/", 3, 9);
        record.files_seen = seen;
        record.files_total = total;
        return status_of(phase, {record});
    };
    w.scene.show(reading(kb::kPhaseReading, 10, 40));
    ASSERT_TRUE(w.scene.has(at("ai-kb-reading", 0)));
    EXPECT_TRUE(w.scene.shows("Reading files: 10 of 40"));
    EXPECT_FALSE(w.scene.has(at("ai-kb-summary", 0)));
    const float track = w.scene.found(ElementId("ai-kb-progress-0")).bounds.size.width;
    // The fill is found under the track's name together with the key "fill"; 10 of 40 files make
    // it a quarter of the track.
    const float fill = w.scene.found(ElementId("ai-kb-progress-0", std::string("fill"))).bounds.size.width;
    EXPECT_GT(track, 0);
    EXPECT_FLOAT_EQ(fill, track / 4);
    const settings::ExtendedPalette palette = settings::extended_palette(true);
    const Rgba amber = palette.slot(16);
    const uikit::scene::Quad& chip = w.scene.found(at("ai-kb-reading", 0)).quads.front();
    // The fill's alpha is a share of the amber's own alpha, not 0.14 outright.
    EXPECT_TRUE(same_colour(chip.background.solid, settings::with_alpha(amber, amber.a * 0.14f)));

    struct Case {
        std::uint8_t phase;
        std::uint64_t seen, total;
    };
    // In the reading phase the look ends when nothing is left: at 40 of 40, at 0 of 0 and at 50 of
    // 40. The last would look like a huge remainder if the unsigned numbers were simply
    // subtracted. In the other phases 10 of 40 does not bring it back.
    for (const Case& c :
         {Case{kb::kPhaseReading, 40, 40}, Case{kb::kPhaseReading, 0, 0}, Case{kb::kPhaseReading, 50, 40},
          Case{kb::kPhaseEmbedding, 10, 40}, Case{kb::kPhasePaused, 10, 40}, Case{kb::kPhaseReady, 10, 40}}) {
        w.scene.show(reading(c.phase, c.seen, c.total));
        EXPECT_TRUE(w.scene.has(at("ai-kb-summary", 0))) << int(c.phase) << " " << c.seen << "/" << c.total;
        EXPECT_TRUE(w.scene.shows("3 files \u00B7 9 passages"));
        EXPECT_FALSE(w.scene.has(at("ai-kb-reading", 0)));
        EXPECT_FALSE(w.scene.has(ElementId("ai-kb-progress-0")));
    }
}

TEST(KnowledgeRootCard, TheUnreadChipOpensAListOfSixAndCountsTheRest) {
    const stdfs::path root = "/data/Notes";
    CardWorld w({root, "/data/Six", "/data/Many"});
    knowledge::KnowledgeRootStatus seven = record_of(root, 1, 1);
    // Seven, six and fifty unread files lie around the limit of six: one is left to count, none,
    // and 44.
    seven.errors = unread(root, 7);
    seven.errors[0].first = "/data/Notes/..";  // a path without a last name shows whole
    knowledge::KnowledgeRootStatus six = record_of("/data/Six", 1, 1);
    six.errors = unread("/data/Six", 6);
    knowledge::KnowledgeRootStatus many = record_of("/data/Many", 1, 1);
    many.errors = unread("/data/Many", 50);
    w.scene.show(status_of(kb::kPhaseReady, {seven, six, many}));

    EXPECT_TRUE(w.scene.shows("7 could not be read"));
    EXPECT_TRUE(w.scene.shows("6 could not be read"));
    EXPECT_TRUE(w.scene.shows("50 could not be read"));
    EXPECT_FALSE(w.scene.has(at("ai-kb-unread", 0)));
    const settings::ExtendedPalette palette = settings::extended_palette(true);
    const Rgba red = palette.slot(17);
    // Copied as a number before the lists open, because the open chip is checked against twice
    // this value.
    const float closed = w.scene.found(at("ai-kb-failed", 0)).quads.front().background.solid.a;
    EXPECT_NEAR(closed, red.a * 0.12f, 1e-4);

    // Three clicks on three different cards must notify the page three times, one for each toggle.
    const std::size_t before = w.scene.redraws();
    for (std::size_t i = 0; i < 3; ++i) w.scene.click(at("ai-kb-failed-toggle", i));
    EXPECT_EQ(w.scene.redraws(), before + 3);
    w.scene.redraw();
    ASSERT_TRUE(w.scene.has(at("ai-kb-unread", 0)));
    EXPECT_NEAR(w.scene.found(at("ai-kb-failed", 0)).quads.front().background.solid.a, 2 * closed, 1e-4);
    EXPECT_TRUE(w.scene.shows("/data/Notes/.."));
    EXPECT_TRUE(w.scene.shows("locked 0"));
    EXPECT_TRUE(w.scene.shows("f5.txt"));
    EXPECT_TRUE(w.scene.shows("locked 5"));
    // The names run from f0 to f6, so the six shown rows end at f5.
    EXPECT_FALSE(w.scene.shows("f6.txt")) << "the seventh is only counted";
    EXPECT_TRUE(w.scene.has(at("ai-kb-unread-more", 0)));
    EXPECT_TRUE(w.scene.shows("and 1 more"));
    EXPECT_TRUE(w.scene.has(at("ai-kb-unread", 1)));
    // A list that fits exactly must not end with a line saying that 0 more follow.
    EXPECT_FALSE(w.scene.has(at("ai-kb-unread-more", 1))) << "exactly six: no line after them";
    EXPECT_TRUE(w.scene.shows("and 44 more"));

    // The set compares folders as paths; a second click closes the list.
    w.scene.in_window([](KnowledgePage& win, KnowledgePageCx& cx) { toggle_unread_list(win, "/data//Six/", cx); });
    // The first card's list is closed by its button, the second was closed by an action given
    // another spelling of its path; both ways must remove the entry.
    w.scene.click(at("ai-kb-failed-toggle", 0));
    w.scene.redraw();
    EXPECT_FALSE(w.scene.has(at("ai-kb-unread", 0)));
    EXPECT_FALSE(w.scene.has(at("ai-kb-unread", 1)));
    EXPECT_TRUE(w.scene.has(at("ai-kb-unread", 2)));
    // Closing takes a folder out of the page's list, so only the one still open is left.
    EXPECT_EQ(w.scene.read().failed_lists_shown, (std::vector<stdfs::path>{"/data/Many"}));
}

TEST(KnowledgeRootCard, TheServicesStatusHasNoUnreadChip) {
    CardWorld w({"/data/Notes"});
    kb::ServiceStatus service;
    service.state = kb::ServiceState::Ready;
    // Only the path and two counts are filled in. The status made from it goes through the same
    // card code as a local one, and with no errors in it there is no chip.
    service.roots.push_back({.path = "/data/Notes", .files = 4, .passages = 8});
    w.scene.show(knowledge::status_from_service(service));
    EXPECT_TRUE(w.scene.shows("4 files \u00B7 8 passages"));
    EXPECT_FALSE(w.scene.has(at("ai-kb-failed-toggle", 0)));
}

TEST(KnowledgeRootCard, LaterCardsHaveALineAboveAndNamesComeFromThePath) {
    app::testing::ScopedEnv env;
    env.set("HOME", "/home/u");
    // 5 + 70 + 26 = 101 characters, too long for the place line. The card keeps the first 21 and
    // the last 42 around an ellipsis, 64 in all, so the folder nearest to "Deep" stays readable.
    const std::string parent = "/srv/" + std::string(70, 'a') + "/tail-of-the-parent-folder";
    CardWorld w({"/", parent + "/Deep"});
    w.scene.show(std::nullopt);
    // A card with neither fill nor border may paint no quad, which is read as a border of width 0.
    const auto top_border = [&](std::size_t index) {
        const auto& quads = w.scene.found(at("ai-kb-root", index)).quads;
        return quads.empty() ? 0.0f : quads.front().border_widths.top;
    };
    EXPECT_EQ(top_border(0), 0);
    EXPECT_EQ(top_border(1), 1);
    const Rgba border = settings::extended_palette(true).slot(6);
    EXPECT_TRUE(same_colour(w.scene.found(at("ai-kb-root", 1)).quads.front().border_color,
                            settings::with_alpha(border, border.a * 0.5f)));
    // The root has no last component to use as a name, so the path itself is shown.
    EXPECT_TRUE(w.scene.shows("/"));
    EXPECT_TRUE(w.scene.shows("Deep"));
    EXPECT_TRUE(w.scene.shows(parent.substr(0, 21) + "\u2026" + parent.substr(parent.size() - 42)));
}

// ---- The actions.

TEST(KnowledgeRootCard, RemoveTakesTheFolderOutOfTheSettingsAndItsCardGoes) {
    // Declared before the world, as the hub must not see the real home folder when it is set up or
    // when the settings change.
    const PrivateHome own;
    CardWorld w({"/data/Notes", "/data/Work"});
    w.scene.show(std::nullopt);
    ASSERT_TRUE(w.scene.has(at("ai-kb-root", 1)));
    w.scene.click(at("ai-kb-remove", 0));
    // Read from the file rather than from the hub, so this checks that the click saved the
    // settings and did not just change them in memory.
    EXPECT_EQ(store::read_ai_settings(w.hub.dir.path() / "ai.toml").knowledge,
              (std::vector<stdfs::path>{"/data/Work"}));
    w.scene.redraw();
    // The remaining card moves up to index 0, so the id that disappears is the one ending in 1,
    // although folder 0 was removed.
    EXPECT_FALSE(w.scene.has(at("ai-kb-root", 1)));
    EXPECT_TRUE(w.scene.shows("Work"));
    EXPECT_FALSE(w.scene.shows("Notes"));
}

// The page's own buttons, drawn with the paused state of the frame's status.
void page_buttons(CardScene& scene) {
    scene.extra = [](uikit::Box& column, KnowledgePage& w, KnowledgePageCx& cx) {
        const std::optional<knowledge::KnowledgeStatus>& status = cx.app().read(w.hub).knowledge_status;
        // Taken while drawing and captured by value below, so a click acts on the state the user
        // saw and not on the one at the time of the click. No status counts as running.
        const bool paused = status && knowledge::knowledge_state(*status) == knowledge::KnowledgeState::Paused;
        column.child(uikit::Box()
                         .id("ai-kb-pause-all")
                         .size(uikit::px(28))
                         .on_click(page_click(cx, [paused](KnowledgePage& w, KnowledgePageCx& wcx) {
                             toggle_knowledge_pause(w, paused, wcx);
                         })));
        column.child(
            uikit::Box()
                .id("ai-kb-rebuild-all")
                .size(uikit::px(28))
                .on_click(page_click(cx, [](KnowledgePage& w, KnowledgePageCx& wcx) { rescan_knowledge(w, wcx); })));
    };
}

TEST(KnowledgePageActions, PauseAndResumeActOnTheStateTheButtonShowed) {
    CardWorld w({"/data/Notes"});
    page_buttons(w.scene);
    // An indexer without a thread of its own: its pause flag is all there is to see.
    auto [sender, receiver] = quillon::make_channel<kb::WakeMessage>(8);
    const std::shared_ptr<kb::KnowledgeIndex> index = kb::make_knowledge_index({});
    // The index is shared between the indexer and the test, which can therefore set and read the
    // pause flag directly.
    const auto indexer = std::make_shared<kb::KnowledgeIndexer>(std::move(sender), index, std::nullopt);
    w.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->local_index = indexer; });

    // Drawn paused; resumed elsewhere before the click: "Resume" keeps it running.
    index->paused = true;
    // The status is the hub's picture for drawing, the flag on the index is the real state. The
    // test sets them apart to stand for a change made elsewhere after the frame was drawn.
    w.scene.show(status_of(kb::kPhasePaused, {}));
    index->paused = false;
    // The button was drawn as paused, so it asks for running, which is already so. A handler that
    // just flipped the flag would pause the index here.
    w.scene.click(ElementId("ai-kb-pause-all"));
    EXPECT_FALSE(index->paused.load());
    w.scene.click(ElementId("ai-kb-pause-all"));
    EXPECT_FALSE(index->paused.load()) << "the same frame's button again";

    // Drawn running; paused elsewhere before the click: "Pause" keeps it paused.
    w.scene.show(status_of(kb::kPhaseReady, {}));
    // The reverse case: the button was drawn as running and asks for a pause that is already in
    // force.
    index->paused = true;
    w.scene.click(ElementId("ai-kb-pause-all"));
    EXPECT_TRUE(index->paused.load());
    // `w` was declared first and is destroyed last, so the hub gives up its share of the indexer
    // before the channel and the index of this test go.
    w.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->local_index.reset(); });
}

TEST(KnowledgePageActions, ARescanWakesTheLocalIndexerAndSendsNothingToTheService) {
    KnowledgeWorld world;
    app::testing::ScopedEnv env;
    app::testing::TempDir folders;
    env.set("QUILLON_NO_SHARED_KB", "1");
    env.set("HOME", world.home.path().string());
    // The file is there before the folder enters the settings, so the first pass has something to
    // read.
    app::testing::write_file(folders.path() / "Notes" / "plan.txt", "A plan for the week.");
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        hub::change_ai_settings(h, cx, [&](store::AiSettings& s) { s.knowledge = {folders.path() / "Notes"}; });
    });
    // None while the hub has no status yet; compared with a phase that is simply unequal, so the
    // waits below need no separate test.
    const auto phase = [&] {
        const std::optional<knowledge::KnowledgeStatus>& status = world.hub.read().knowledge_status;
        return status ? std::optional<std::uint8_t>(status->phase) : std::nullopt;
    };
    // The first pass has to be over before the phase is changed by hand, or its own end could set
    // the status to ready and look like the rescan.
    ASSERT_TRUE(settle_until(world.hub, [&] { return phase() == kb::kPhaseReady; }));
    CardScene scene(world.hub);
    page_buttons(scene);
    scene.redraw();

    // Marked as waiting: only a new pass makes it ready again, and without a wake none
    // comes for a quarter of an hour.
    const std::shared_ptr<kb::KnowledgeIndexer> indexer = world.hub.read().knowledge->local_index;
    ASSERT_TRUE(indexer);
    // Written on the index, not on the hub, so the wait that follows also shows that the hub has
    // taken the change over.
    indexer->index()->update_status([](kb::IndexerStatus& s) { s.phase = kb::kPhaseWaiting; });
    ASSERT_TRUE(settle_until(world.hub, [&] { return phase() == kb::kPhaseWaiting; }));
    idle_for(world.hub);
    // Still waiting after a while: the phase does not return to ready by itself, so the ready
    // phase after the click comes from the click.
    ASSERT_EQ(phase(), kb::kPhaseWaiting);

    // A service client beside it changes nothing: the local index comes first.
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->shared_knowledge = world.client(); });
    scene.click(ElementId("ai-kb-rebuild-all"));
    ASSERT_TRUE(settle_until(world.hub, [&] { return phase() == kb::kPhaseReady; }));
    idle_for(world.hub);
    // Checked after idling, so that a request sent late would have been counted.
    EXPECT_EQ(world.requests("knowledge/rescan"), 0u);
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->shared_knowledge.reset(); });
}

TEST(KnowledgePageActions, ARescanOfTheServiceNeverHoldsUpTheWindow) {
    KnowledgeWorld world;
    CardScene scene(world.hub);
    page_buttons(scene);
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->shared_knowledge = world.client(); });
    scene.redraw();

    // The service takes the request but holds back its answer. A click that waited for the answer
    // would run past the limit of 5 seconds.
    world.service.hold("knowledge/rescan");
    const auto clicked = std::chrono::steady_clock::now();
    scene.click(ElementId("ai-kb-rebuild-all"));
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, 5s) << "the click waited for the service";
    // Shows that the request did reach the service; otherwise the quick return could simply mean
    // that nothing was sent.
    ASSERT_TRUE(world.service.wait_held("knowledge/rescan", 1));
    EXPECT_EQ(world.last_params("knowledge/rescan"), nlohmann::json::object());
    const std::size_t frames = scene.frames;
    for (int i = 0; i < 3; ++i) scene.redraw();
    // The counter skips blank frames, so three redraws add exactly three.
    EXPECT_EQ(scene.frames, frames + 3) << "frames go on while the answer is held";
    world.service.stop_holding("knowledge/rescan");
    idle_for(world.hub);

    // With the service gone the request fails and nothing is told.
    world.service.stop();
    scene.click(ElementId("ai-kb-rebuild-all"));
    // A longer wait than usual, so that the failure of the request has time to show up as a notice
    // if it were going to.
    idle_for(world.hub, 300ms);
    EXPECT_TRUE(world.hub.read().activities.entries.empty());
    // The client is taken out of the hub and the loop run once more, so work still under way can
    // end before the scene and the world go.
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->shared_knowledge.reset(); });
    idle_for(world.hub);
}

TEST(KnowledgePageActions, TheChoosersFoldersAreAddedWithTheirNotice) {
    const PrivateHome own;
    CardWorld w({"/data/Notes"});
    uikit::TestPlatform& platform = w.hub.test.platform();

    // Closed without a choice: nothing added, nothing said.
    platform.queue_path_answer(std::optional<std::vector<stdfs::path>>{});
    // The answer is queued before the action asks for it. An empty optional means closed without a
    // choice, which differs from the error of a missing chooser in the next test.
    w.scene.in_window([](KnowledgePage& win, KnowledgePageCx& cx) { pick_knowledge_folders(win, cx); });
    ASSERT_EQ(platform.path_prompts().size(), 1u);
    const uikit::PathPromptOptions& asked = platform.path_prompts().front();
    EXPECT_FALSE(asked.files);
    EXPECT_TRUE(asked.dirs);
    EXPECT_TRUE(asked.multiple);
    EXPECT_TRUE(w.hub.read().activities.entries.empty());
    EXPECT_EQ(store::read_ai_settings(w.hub.dir.path() / "ai.toml").knowledge,
              (std::vector<stdfs::path>{"/data/Notes"}));

    // A folder that is a knowledge folder already: the notice says so.
    platform.queue_path_answer(std::optional<std::vector<stdfs::path>>{{"/data/Notes/"}});
    // The trailing slash makes the text differ from the saved "/data/Notes", yet it has to count
    // as the same folder.
    w.scene.in_window([](KnowledgePage& win, KnowledgePageCx& cx) { pick_knowledge_folders(win, cx); });
    // Exactly one, because the cancelled choice before it left no notice.
    ASSERT_EQ(w.hub.read().activities.entries.size(), 1u);
    EXPECT_EQ(w.hub.read().activities.entries.front().text, "Already in Knowledge. Nothing to do.");

    // A new one joins the folders.
    const stdfs::path fresh = own.home.path() / "Fresh";
    stdfs::create_directories(fresh);
    platform.queue_path_answer(std::optional<std::vector<stdfs::path>>{{fresh}});
    w.scene.in_window([](KnowledgePage& win, KnowledgePageCx& cx) { pick_knowledge_folders(win, cx); });
    EXPECT_EQ(store::read_ai_settings(w.hub.dir.path() / "ai.toml").knowledge,
              (std::vector<stdfs::path>{"/data/Notes", fresh}));
    const std::vector<hub::ActivityEntry>& lines = w.hub.read().activities.entries;
    // Looks for the notice among the lines without fixing its place, as the earlier notice is in
    // the list and reading the folder may add others.
    EXPECT_TRUE(std::ranges::any_of(
        lines, [](const hub::ActivityEntry& line) { return line.text == "Added to Knowledge. Reading starts now."; }));
}

TEST(KnowledgePageActions, WithoutAFileChooserThePageSaysWhatIsMissingAndTheOtherWay) {
    const PrivateHome own;
    CardWorld w({"/data/Notes"});
    uikit::TestPlatform& platform = w.hub.test.platform();
    // Created before the action, since it has to be in place when the warning is written.
    log::ScopedLogCapture logs(log::Level::Warn);
    const std::string missing = "no file chooser is available (xdg-desktop-portal, zenity or kdialog)";
    platform.queue_path_answer(std::unexpected(missing));
    w.scene.in_window([](KnowledgePage& win, KnowledgePageCx& cx) { pick_knowledge_folders(win, cx); });

    const std::vector<hub::ActivityEntry>& lines = w.hub.read().activities.entries;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().state, hub::ActivityState::Failed);
    // The expected text is the catalogue's own with the platform's error filled in, so a changed
    // wording does not break the test but a lost error message does.
    EXPECT_EQ(
        lines.front().text,
        settings::fill_placeholder(std::string(settings::copy_str(HubWorld::catalog(), "ai", "knowledge_no_chooser")),
                                   "{error}", missing));
    EXPECT_TRUE(logs.contains("knowledge folders not chosen: " + missing));
    EXPECT_EQ(store::read_ai_settings(w.hub.dir.path() / "ai.toml").knowledge,
              (std::vector<stdfs::path>{"/data/Notes"}));
}

TEST(KnowledgePageActions, TheLeftOutListsButtonsAndTheOfferButtons) {
    const PrivateHome own;
    store::AiSettings start = CardWorld::settings_of({"/data/Notes"});
    start.knowledge_skip = {"/data/Notes/old", "/data/Notes/tmp"};
    // Built from full settings rather than through `CardWorld`, whose constructor takes folders
    // only and could not set the skip list.
    HubWorld hub(start);
    CardScene scene(hub);
    // Reads the file anew at each call, so the checks see what was saved and not the hub's copy.
    const auto saved = [&] { return store::read_ai_settings(hub.dir.path() / "ai.toml"); };

    // "Open in Tarnwel" changes nothing, however often.
    const store::AiSettings kept = saved();
    const std::size_t before = scene.redraws();
    for (int i = 0; i < 5; ++i) scene.in_window([](KnowledgePage& w, KnowledgePageCx& cx) { open_in_sibling(w, cx); });
    idle_for(hub);
    EXPECT_EQ(saved(), kept);
    // Not even a notification: the action must leave the page alone, beyond saving nothing.
    EXPECT_EQ(scene.redraws(), before);
    EXPECT_TRUE(hub.read().activities.entries.empty());
    EXPECT_FALSE(scene.read().excluded_open);

    scene.in_window([](KnowledgePage& w, KnowledgePageCx& cx) { toggle_left_out_list(w, cx); });
    EXPECT_TRUE(scene.read().excluded_open);
    scene.in_window([](KnowledgePage& w, KnowledgePageCx& cx) { toggle_left_out_list(w, cx); });
    EXPECT_FALSE(scene.read().excluded_open);
    scene.in_window([](KnowledgePage& w, KnowledgePageCx& cx) { show_all_left_out(w, cx); });
    EXPECT_TRUE(scene.read().excluded_show_all);
    // Two toggles and one "show all" make three, counted from `before`. This is checked ahead of
    // the actions that change the settings, which may notify the page in their own way.
    EXPECT_EQ(scene.redraws(), before + 3);

    scene.in_window([](KnowledgePage& w, KnowledgePageCx& cx) { include_left_out(w, "/data/Notes/old", cx); });
    // Only the named entry goes; the other one keeps its place in the list.
    EXPECT_EQ(saved().knowledge_skip, (std::vector<stdfs::path>{"/data/Notes/tmp"}));

    scene.in_window([](KnowledgePage& w, KnowledgePageCx& cx) { put_off_sharing_offer(w, cx); });
    EXPECT_TRUE(saved().tarnwel_offer_dismissed);
}

TEST(KnowledgePageActions, ShareAndStopSharingAskTheService) {
    KnowledgeWorld world;
    world.service.answer("knowledge/link", "{}");
    CardScene scene(world.hub);
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->shared_knowledge = world.client(); });
    // Stopping first: sharing changes the settings, after which the hub sets knowledge up
    // anew without this client.
    scene.in_window([](KnowledgePage& w, KnowledgePageCx& cx) { stop_sharing_knowledge(w, cx); });
    // The request may still be under way when the action returns, so the test waits for its
    // arrival. Waiting here also fixes the order of the two parameters read below.
    ASSERT_TRUE(world.service.wait_for("knowledge/link", 1));
    scene.in_window([](KnowledgePage& w, KnowledgePageCx& cx) { share_knowledge(w, cx); });
    ASSERT_TRUE(world.service.wait_for("knowledge/link", 2));
    const std::vector<std::string> params = world.service.params_of("knowledge/link");
    // The default is the opposite of the expected value, so a request without "linked" fails the
    // check instead of passing by accident. The same holds for the next line with the values
    // exchanged.
    EXPECT_EQ(nlohmann::json::parse(params[0]).value("linked", true), false);
    EXPECT_EQ(nlohmann::json::parse(params[1]).value("linked", false), true);
    idle_for(world.hub);
    // Lets go of any client the hub still holds, then runs the loop so that open work ends while
    // the world exists.
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->shared_knowledge.reset(); });
    idle_for(world.hub);
}

}  // namespace
}  // namespace cards_test
}  // namespace quillon::app::ui::ai_window::knowledge_page
