// The knowledge page drawn whole, as the assistant's window draws it, in a test window
// with text one font size wide per character, over a hub in a temp settings folder whose
// status and settings the test sets: the header and its commands, the welcome card,
// "Indexing…", the status card and its numbers, the sibling's card; the commands against
// a local indexer, the fake knowledge service holding its answers and the test
// platform's folder chooser; and, in a main window opened as the program opens one, the
// "Add Current Folder" button.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ai/config.h"
#include "app/ai/hub/activity.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/knowledge_actions.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/knowledge/status.h"
#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/knowledge_world.h"
#include "app/ai/tests/look_scene.h"
#include "app/ai/tests/panel_world.h"
#include "app/ai/window/ai_window.h"
#include "app/scan/navigation.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/tests/test_support.h"
#include "app/ui/ai_window/knowledge_page/page.h"
#include "core/channel.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/service_decoders.h"
#include "lumenforge-core/lf-providers/strict_json.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::ui::ai_window::knowledge_page {

using ai::window::find_ai_window;
using ai::window::knowledge_page::KnowledgePage;
using ai::window::knowledge_page::KnowledgePageCx;
using ai::window::state::AiWindow;
using ai::window::state::AiWindowCx;
using ai::window::state::kKnowledgePage;
using ai::window::state::show_page;

namespace hub = ai::hub;
namespace knowledge = ai::knowledge;
namespace page_test {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
namespace kb = lumenforge::kb;
using ai::testing::HubWorld;
using ai::testing::KnowledgeWorld;
using ai::testing::same_colour;
using namespace std::chrono_literals;
using uikit::ElementId;
using uikit::Rgba;

// Runs the loop a while, so that work which should not happen has had its chance.
void idle_a_while(HubWorld& world, std::chrono::milliseconds span = 150ms) {
    // The deadline is in real time, not the test clock that `advance` moves. Each round drains the
    // loop and then sleeps 2 ms, so that work on other threads can post something for the next
    // round to pick up.
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        world.test.run_until_parked();
        std::this_thread::sleep_for(2ms);
    }
}

// The reading progress, `files_seen` and `files_total`, stays at its default; tests about progress
// set it on the returned record.
knowledge::KnowledgeRootStatus folder_record(stdfs::path path, std::uint64_t files, std::uint64_t passages) {
    knowledge::KnowledgeRootStatus record;
    record.path = std::move(path);
    record.files = files;
    record.passages = passages;
    return record;
}

// The phase is a raw number rather than an enum, so a test can also pass one the page has no badge
// for, such as 7. Model, error, wait and embedding counts stay at their defaults.
knowledge::KnowledgeStatus status_with(std::uint8_t phase, std::vector<knowledge::KnowledgeRootStatus> roots = {}) {
    knowledge::KnowledgeStatus status;
    status.phase = phase;
    status.roots = std::move(roots);
    return status;
}

// The page drawn by itself in a window of its own, for an AI window over `world`'s hub.
class PageScene {
public:
    explicit PageScene(HubWorld& world) : world_(world) {
        // The text system and the program's assets go in before the window opens, so that even the
        // first frame is measured with the fixed text and every laid-out line is recorded in
        // `text`.
        uikit::App& app = world_.app();
        app.set_text_system(text);
        startup::program_assets::install_program_assets(app);
        // The page's model needs only the hub's handle and the copy catalogue here, so no
        // assistant window is opened for it.
        ai = app.create<KnowledgePage>([&](KnowledgePageCx&) {
            KnowledgePage w;
            w.hub = *world_.hub;
            w.copy = HubWorld::catalog();
            return w;
        });
        using View = uikit::testing::BuiltView;
        // The view calls back into `draw` for each frame through the captured `this`, so the scene
        // must stay where it is while its window can still draw.
        auto opened =
            app.open_window<View>({.title = "page", .size = {900, 1400}}, [this](uikit::Window&, uikit::App& a) {
                return a.create<View>(
                    [this](uikit::Ctx<View>&) { return View{[this](uikit::Window& window) { return draw(window); }}; });
            });
        id = opened->id();
        window = app.window(id);
        world_.test.run_until_parked();
    }

    // Draws the page in a frame of its own after an empty one, so that every text drawn
    // reaches the text system again.
    void redraw() {
        // `line_batches` is cleared between the two frames, so `shows` afterwards sees only lines
        // of the last page draw. The flag is lowered again only once the empty frame has been
        // drawn; lowered earlier, that frame would hold the page.
        blank_ = true;
        window->request_frame();
        world_.test.run_until_parked();
        blank_ = false;
        text->line_batches.clear();
        window->request_frame();
        world_.test.run_until_parked();
    }
    // The status is replaced whole, and an empty optional takes it away. The redraw is part of the
    // call, so tests can check the page right after it.
    void show(std::optional<knowledge::KnowledgeStatus> status) {
        world_.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge_status = std::move(status); });
        redraw();
    }
    // Changes the hub's record of the settings alone: a change saved would set knowledge
    // up anew, and the indexer's own status would follow the test's.
    void set_settings(const std::function<void(store::AiSettings&)>& change) {
        // The reference from `ensure_ai_settings` is changed in place, so nothing is written to
        // the settings file and the hub's own change path is not taken.
        world_.in_hub([&](hub::AiHub& h, hub::HubCx&) { change(hub::ensure_ai_settings(h)); });
        redraw();
    }
    void point_at(const ElementId& element) {
        // The bounds are copied, because handling the input may draw a new frame and replace the
        // one the element was found in.
        const uikit::Bounds<float> b = found(element).bounds;
        world_.test.platform().input(
            id,
            uikit::MouseMoveEvent{{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, std::nullopt, {}});
        world_.test.run_until_parked();
    }
    void click(const ElementId& element) {
        // The pointer is moved to the middle of the element before it is pressed and released
        // there, all at one point, so the press lands on an element already under the pointer. The
        // place comes from the last frame drawn, so the element must be on the page or `found`
        // throws.
        const uikit::Bounds<float> b = found(element).bounds;
        const uikit::Point<float> p{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
        world_.test.platform().input(id, uikit::MouseMoveEvent{p, std::nullopt, {}});
        world_.test.platform().input(id, uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1});
        world_.test.platform().input(id, uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
        world_.test.run_until_parked();
    }

    const uikit::FoundElement& found(const ElementId& element) const {
        // The result points into the window's current frame. Read it, or copy what is needed,
        // before the next redraw, and look the element up again afterwards. A missing element
        // throws, which fails the test with the element's name.
        const uikit::FoundElement* f = window->frame().find(element);
        if (!f) throw std::runtime_error("no element " + element.name);
        return *f;
    }
    // The glyphs drawn inside `element`, in paint order.
    std::vector<uikit::scene::MonochromeSprite> sprites_in(const char* element) const {
        // A glyph counts by its origin alone: left and top edges are inside, right and bottom
        // edges are outside. In an element from x = 10 with width 20, a glyph at 10 counts and one
        // at 30 belongs to the neighbour.
        const uikit::Bounds<float> b = found(ElementId(element)).bounds;
        std::vector<uikit::scene::MonochromeSprite> out;
        for (const auto& s : window->frame().scene().monochrome_sprites())
            if (s.bounds.origin.x >= b.origin.x && s.bounds.origin.x < b.origin.x + b.size.width &&
                s.bounds.origin.y >= b.origin.y && s.bounds.origin.y < b.origin.y + b.size.height)
                out.push_back(s);
        // Callers take `front()` as the first glyph painted, so the sprites are put in paint order
        // here, and an empty result throws instead of reaching them.
        std::ranges::sort(out, {}, &uikit::scene::MonochromeSprite::order);
        if (out.empty()) throw std::runtime_error(std::string("nothing drawn in ") + element);
        return out;
    }
    // Unlike `found`, this does not throw, so it also serves to check that an element is absent.
    bool has(const char* element) const { return window->frame().find(ElementId(element)) != nullptr; }
    // Whether the last redraw laid out `line`.
    bool shows(const std::string& line) const {
        // A line must match whole, not in part: looking for "READY" does not find "READY (KEYWORDS
        // ONLY)", which lets tests tell the two badges apart.
        for (const std::vector<std::string>& batch : text->line_batches)
            if (std::ranges::find(batch, line) != batch.end()) return true;
        return false;
    }
    // The text of the tooltip that comes after resting on `element`.
    bool tooltip_says(const char* element, const std::string& expected) {
        // The pointer first rests in the corner for 500 ms of test time and the page is redrawn,
        // so a tooltip left from an earlier call is gone and the hover delay starts anew.
        world_.test.platform().input(id, uikit::MouseMoveEvent{{1, 1}, std::nullopt, {}});
        world_.test.advance(500ms);
        redraw();
        // From here on only lines laid out while the pointer rests on the element are collected,
        // so the text drawn by the redraw above cannot count as the tooltip's.
        text->line_batches.clear();
        point_at(ElementId(element));
        world_.test.advance(500ms);
        window->request_frame();
        world_.test.run_until_parked();
        // The answer is taken before the pointer leaves, because the `redraw` below clears the
        // recorded lines.
        const bool said = shows(expected);
        world_.test.platform().input(id, uikit::MouseMoveEvent{{1, 1}, std::nullopt, {}});
        world_.test.advance(500ms);
        redraw();
        return said;
    }

    // Shared with the app, which lays out text through it while the scene reads the recorded
    // lines.
    std::shared_ptr<uikit::testing::FixedTextSystem> text = std::make_shared<uikit::testing::FixedTextSystem>();
    std::optional<uikit::Handle<KnowledgePage>> ai;
    uikit::WindowId id;
    // Looked up once by `id` after the window has opened; `redraw` and the element lookups use it
    // directly.
    uikit::Window* window = nullptr;
    // Counts draws of the page, with the empty frames of `redraw` left out, so one `redraw` adds
    // one when nothing else asks for a frame.
    std::size_t frames = 0;

private:
    uikit::Element draw(uikit::Window& window_now) {
        // The empty frame returns before the count and without touching the page's model.
        if (blank_) return uikit::Element(uikit::Box());
        ++frames;
        return world_.app().update(*ai, [&](KnowledgePage& w, KnowledgePageCx& cx) {
            // The palette is made anew for each draw from the hub's `dark` flag, so the page
            // follows the hub's look and not a value kept by the scene.
            const settings::ExtendedPalette palette = settings::extended_palette(cx.app().read(w.hub).dark);
            return render_knowledge_page(w, window_now, palette, cx);
        });
    }
    HubWorld& world_;
    // True only while `redraw` runs its first, empty frame.
    bool blank_ = false;
};

store::AiSettings with_folders(std::vector<stdfs::path> folders) {
    store::AiSettings settings;
    settings.knowledge = std::move(folders);
    return settings;
}

// A provider that names `embed_model`, of a kind that runs on this computer.
store::ProviderConfig embedding_provider(std::string embed_model) {
    // `embed_model` is the field the tests care about: it supplies the hint's configured model and
    // takes "(KEYWORDS ONLY)" off the badge.
    store::ProviderConfig provider;
    provider.id = "local";
    provider.kind = lumenforge::providers::ProviderKind::Ollama;
    provider.model = "llama3";
    provider.embed_model = std::move(embed_model);
    return provider;
}

// ---- The page's steps.

TEST(KnowledgePage, GrowsFromTheWelcomeCardToIndexingToTheStatusCard) {
    // The environment and the temp home are declared before the world, so they are in place when
    // it is built and, as locals go in reverse order, are still there while it is torn down.
    app::testing::ScopedEnv env;
    app::testing::TempDir home;
    env.set("HOME", home.path().string());
    env.set("QUILLON_NO_SHARED_KB", "1");
    HubWorld world;
    PageScene page(world);
    page.redraw();

    // Nothing in Knowledge and no status: the title, its hint and the welcome card.
    EXPECT_TRUE(page.has("ai-kb-title"));
    EXPECT_TRUE(page.shows("Knowledge"));
    EXPECT_TRUE(page.has("ai-kb-info"));
    ASSERT_TRUE(page.has("ai-kb-empty"));
    EXPECT_TRUE(page.shows("Teach the assistant your folders"));
    EXPECT_EQ(page.found(ElementId("ai-kb-add-first")).accessible_name, "Add Folder\u2026");
    for (const char* absent : {"ai-kb-add", "ai-kb-add-current", "ai-kb-rebuild-all", "ai-kb-pause-all",
                               "ai-kb-indexing", "ai-kb-status", "ai-kb-roots", "ai-kb-empty-error"})
        EXPECT_FALSE(page.has(absent)) << absent;

    // A status with an error but still no folder: a red line under the card, no commands.
    knowledge::KnowledgeStatus failed = status_with(kb::kPhaseWaiting);
    // The settings still name no folder, so the welcome card has to stay: an error alone must not
    // bring up the status card or the commands.
    failed.error = "The index could not be opened: disk full";
    page.show(failed);
    ASSERT_TRUE(page.has("ai-kb-empty-error"));
    EXPECT_TRUE(page.shows("The index could not be opened: disk full"));
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    // The first glyph painted stands for the whole line's colour.
    EXPECT_TRUE(same_colour(page.sprites_in("ai-kb-empty-error").front().color, palette.danger));
    EXPECT_GT(page.found(ElementId("ai-kb-empty-error")).bounds.origin.y,
              page.found(ElementId("ai-kb-empty")).bounds.origin.y);
    EXPECT_FALSE(page.has("ai-kb-rebuild-all"));
    EXPECT_FALSE(page.has("ai-kb-pause-all"));

    // Folders without a status: "Add Folder…" in the header, "Indexing…" and the cards.
    page.set_settings([](store::AiSettings& s) { s.knowledge = {"/data/Notes", "/data/Work"}; });
    page.show(std::nullopt);
    EXPECT_EQ(page.found(ElementId("ai-kb-add")).accessible_name, "Add Folder\u2026");
    ASSERT_TRUE(page.has("ai-kb-indexing"));
    EXPECT_TRUE(page.shows("Indexing\u2026"));
    EXPECT_TRUE(page.has("ai-kb-root-0"));
    EXPECT_TRUE(page.has("ai-kb-root-1"));
    for (const char* absent :
         {"ai-kb-empty", "ai-kb-add-first", "ai-kb-rebuild-all", "ai-kb-pause-all", "ai-kb-status"})
        EXPECT_FALSE(page.has(absent)) << absent;

    // The first status brings its card and the two commands; the cards stay below it.
    page.show(status_with(kb::kPhaseReady, {folder_record("/data/Notes", 1, 2)}));
    EXPECT_TRUE(page.has("ai-kb-status"));
    EXPECT_FALSE(page.has("ai-kb-indexing"));
    EXPECT_EQ(page.found(ElementId("ai-kb-rebuild-all")).accessible_name,
              "Check every folder for new and changed files");
    EXPECT_TRUE(page.has("ai-kb-pause-all"));
    EXPECT_GT(page.found(ElementId("ai-kb-roots")).bounds.origin.y,
              page.found(ElementId("ai-kb-status")).bounds.origin.y);
    // The content column keeps to 760 px in a wider page.
    EXPECT_EQ(page.found(ElementId("ai-kb-page")).bounds.size.width, 760);
}

TEST(KnowledgePage, TheAddButtonIsFilledWithTheAccentAndFadesUnderThePointer) {
    HubWorld world(with_folders({"/data/Notes"}));
    PageScene page(world);
    page.redraw();
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    // This reference belongs to the frame drawn above, so everything read through it is read
    // before the pointer moves.
    const uikit::FoundElement& add = page.found(ElementId("ai-kb-add"));
    EXPECT_EQ(add.bounds.size.height, 30);
    ASSERT_FALSE(add.quads.empty());
    EXPECT_TRUE(same_colour(add.quads.front().background.solid, palette.accent_solid));
    EXPECT_FLOAT_EQ(add.quads.front().corner_radii.top_left, 8);
    // The alpha is copied out for comparison, since the redraw below replaces the frame that `add`
    // points into.
    const float before = add.quads.front().background.solid.a;
    page.point_at(ElementId("ai-kb-add"));
    page.redraw();
    // The button is looked up again in the new frame. Under the pointer the fill keeps nine tenths
    // of its alpha: 1.0 would become 0.9, with a small tolerance for rounding.
    EXPECT_NEAR(page.found(ElementId("ai-kb-add")).quads.front().background.solid.a, before * 0.9f, 1e-3);
}

// ---- The hint's text.

TEST(KnowledgePageHint, NamesTheStatusModelThenTheConfiguredOneThenKeywords) {
    const settings::CopyCatalog& copy = HubWorld::catalog();
    // The note ends with a space because the sentence about the search model is appended straight
    // after it.
    const std::string note =
        "Folders the assistant can search when you ask. Files are read on this computer; only short passages go to "
        "the knowledge search model you chose, and only if you picked one. ";
    const std::string keywords =
        "Searches by keywords. Pick a knowledge search model in a provider to search by meaning too.";
    // The model is optional so that the cases can tell "no model named" from "a model with an
    // empty name".
    const auto status_naming = [](std::optional<std::string> model) {
        knowledge::KnowledgeStatus status = status_with(kb::kPhaseReady);
        status.model = std::move(model);
        return status;
    };
    struct Case {
        std::optional<knowledge::KnowledgeStatus> status;
        std::optional<std::string> configured;
        std::string sentence;
    };
    // The status's model wins over the configured one, as the second row shows with both set. What
    // counts is whether a model is present, not whether it has text: the empty name in the third
    // row still gives the sentence about meaning, with nothing before the full stop.
    const std::vector<Case> cases = {
        {status_naming("nomic-embed-text"), std::nullopt, "Searches by meaning and keywords, using nomic-embed-text."},
        {status_naming("nomic-embed-text"), "bge-m3", "Searches by meaning and keywords, using nomic-embed-text."},
        {status_naming(""), std::nullopt, "Searches by meaning and keywords, using ."},
        {status_naming(std::nullopt), "bge-m3", "Searches by meaning and keywords, using bge-m3."},
        {std::nullopt, "bge-m3", "Searches by meaning and keywords, using bge-m3."},
        {status_naming(std::nullopt), std::nullopt, keywords},
        {std::nullopt, std::nullopt, keywords},
    };
    // The text is built from a bare snapshot, without a window or a hub; the test after this one
    // checks that the drawn page fills the snapshot from both sources.
    for (const Case& c : cases) {
        hub::KnowledgePageSnapshot snapshot;
        snapshot.status = c.status;
        snapshot.search_model = c.configured;
        EXPECT_EQ(knowledge_hint_text(copy, snapshot), note + c.sentence) << c.sentence;
    }
}

TEST(KnowledgePageHint, TheDrawnHintReadsTheProvidersAndTheStatus) {
    store::AiSettings start = with_folders({"/data/Notes"});
    start.providers = {embedding_provider("bge-m3")};
    HubWorld world(start);
    PageScene page(world);
    page.redraw();
    // Only the ending is compared, since the accessible name carries the whole hint, the note
    // about folders included.
    EXPECT_TRUE(page.found(ElementId("ai-kb-info")).accessible_name.ends_with("using bge-m3."));
    knowledge::KnowledgeStatus status = status_with(kb::kPhaseReady);
    status.model = "nomic-embed-text";
    page.show(status);
    EXPECT_TRUE(page.found(ElementId("ai-kb-info")).accessible_name.ends_with("using nomic-embed-text."));
}

// ---- The status card.

TEST(KnowledgeTotals, SumTheFoldersAndStopAtTheLargestCount) {
    // Two ordinary folders first. Files are 12,000 + 345 = 12,345 and passages 1,234,000 + 567 =
    // 1,234,567; reading stands at 3 + 2 = 5 of 10 + 2 = 12.
    knowledge::KnowledgeStatus status = status_with(kb::kPhaseReading);
    knowledge::KnowledgeRootStatus a = folder_record("/a", 12'000, 1'234'000);
    a.files_seen = 3;
    a.files_total = 10;
    knowledge::KnowledgeRootStatus b = folder_record("/b", 345, 567);
    b.files_seen = 2;
    b.files_total = 2;
    status.roots = {a, b};
    status.embedded = 5;
    // `to_embed` is what is left, not the total: with 5 done and 15 to go the total is 20, and the
    // fraction is 5 / 20 = 0.25.
    status.to_embed = 15;
    const KnowledgeTotals totals = knowledge_totals(status);
    EXPECT_EQ(totals, (KnowledgeTotals{.folders = 2,
                                       .files = 12'345,
                                       .passages = 1'234'567,
                                       .reading_done = 5,
                                       .reading_total = 12,
                                       .embedding_done = 5,
                                       .embedding_total = 20}));
    EXPECT_FLOAT_EQ(totals.embedding_fraction(), 0.25f);

    // An inconsistent report: sums stop at the top, fractions at the track's end.
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // Plain unsigned sums would wrap: `top` + `top` gives `top` - 1, and `top` + 9 embedded
    // passages gives 8. The totals must stay at `top` instead. With 8 files to read and far more
    // seen, the reading fraction must stop at 1.
    knowledge::KnowledgeRootStatus huge = folder_record("/h", top, top - 1);
    huge.files_seen = top;
    huge.files_total = 4;
    status.roots = {huge, huge};
    status.embedded = top;
    status.to_embed = 9;
    const KnowledgeTotals stopped = knowledge_totals(status);
    EXPECT_EQ(stopped.files, top);
    EXPECT_EQ(stopped.passages, top);
    EXPECT_EQ(stopped.embedding_total, top);
    EXPECT_FLOAT_EQ(stopped.reading_fraction(), 1.0f);
    // Both totals are zero here, so the fractions must come out as 0 without dividing, even where
    // 7 passages are reported as done.
    KnowledgeTotals nothing_to_do;
    nothing_to_do.embedding_done = 7;
    EXPECT_FLOAT_EQ(nothing_to_do.reading_fraction(), 0.0f);
    EXPECT_FLOAT_EQ(nothing_to_do.embedding_fraction(), 0.0f);
}

TEST(KnowledgeStatusCard, SummarisesTheFoldersAndBadgesTheState) {
    HubWorld world(with_folders({"/a", "/b"}));
    PageScene page(world);
    // The counts are chosen so that each sum needs thousands separators: 12,345 files and
    // 1,234,567 passages.
    knowledge::KnowledgeStatus status =
        status_with(kb::kPhaseReady, {folder_record("/a", 12'000, 1'234'000), folder_record("/b", 345, 567)});
    status.model = "nomic-embed-text";
    page.show(status);
    EXPECT_TRUE(page.shows("Folders 2 \u00B7 Files 12,345 \u00B7 Passages 1,234,567"));

    // Without an embedding model in the providers the index searches by keywords, while
    // the badge's tooltip names the status's model.
    EXPECT_TRUE(page.shows("READY (KEYWORDS ONLY)"));
    EXPECT_TRUE(page.tooltip_says("ai-kb-state", "Searches by meaning and keywords, using nomic-embed-text."));
    // The badge uses one colour twice: at full strength for its text and at 0.14 alpha for the
    // pill behind it.
    const Rgba blue = uikit::rgb8(0x1C5C7A);
    const uikit::scene::Quad& pill = page.found(ElementId("ai-kb-state")).quads.front();
    EXPECT_TRUE(same_colour(pill.background.solid, settings::with_alpha(blue, 0.14f)));
    EXPECT_TRUE(same_colour(page.sprites_in("ai-kb-state").front().color, blue));

    // A provider with an embedding model is all that changes here; from now on the ready badge
    // loses its "(KEYWORDS ONLY)". The status keeps naming a different model, which does not
    // affect the badge's word.
    page.set_settings([](store::AiSettings& s) { s.providers = {embedding_provider("bge-m3")}; });
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    struct Case {
        std::uint8_t phase;
        const char* word;  // none: no badge
        Rgba colour;
    };
    // Waiting and the unlisted number 7 have no badge, yet the summary line must still be drawn
    // for them. Their empty colours are never compared, because the loop moves on before the
    // colour check.
    for (const Case& c :
         {Case{kb::kPhaseReady, "READY", blue}, Case{kb::kPhaseReading, "READING FILES", palette.warning},
          Case{kb::kPhaseEmbedding, "LEARNING MEANING", palette.warning},
          Case{kb::kPhasePaused, "PAUSED", palette.text_muted}, Case{kb::kPhaseWaiting, nullptr, {}},
          Case{7, nullptr, {}}}) {
        status.phase = c.phase;
        page.show(status);
        EXPECT_TRUE(page.shows("Folders 2 \u00B7 Files 12,345 \u00B7 Passages 1,234,567")) << int(c.phase);
        if (!c.word) {
            EXPECT_FALSE(page.has("ai-kb-state")) << int(c.phase);
            continue;
        }
        ASSERT_TRUE(page.has("ai-kb-state")) << int(c.phase);
        EXPECT_TRUE(page.shows(c.word)) << c.word;
        EXPECT_TRUE(same_colour(page.sprites_in("ai-kb-state").front().color, c.colour)) << c.word;
    }
    // The provider still names bge-m3, yet the tooltip falls back to the keywords sentence: it
    // follows the status's model alone, unlike the hint in the header, which would turn to the
    // configured one.
    status.model.reset();
    status.phase = kb::kPhaseReady;
    page.show(status);
    EXPECT_TRUE(page.tooltip_says("ai-kb-state",
                                  "Searches by keywords. Pick a knowledge search model in a provider to search by "
                                  "meaning too."));
}

TEST(KnowledgeStatusCard, ShowsProgressOnlyWithSomethingToCount) {
    HubWorld world(with_folders({"/a", "/b"}));
    PageScene page(world);
    // Takes files seen and files in total for each of two folders; the card shows the sums of
    // both.
    const auto reading = [](std::uint64_t seen_a, std::uint64_t total_a, std::uint64_t seen_b, std::uint64_t total_b) {
        knowledge::KnowledgeRootStatus a = folder_record("/a", 0, 0);
        a.files_seen = seen_a;
        a.files_total = total_a;
        knowledge::KnowledgeRootStatus b = folder_record("/b", 0, 0);
        b.files_seen = seen_b;
        b.files_total = total_b;
        return status_with(kb::kPhaseReading, {a, b});
    };
    // The fraction is measured as drawn, the fill's width over the track's. The fill is found
    // under the track's name with "fill" as its second part. Both must be on the page, or `found`
    // throws.
    const auto bar = [&] {
        const float track = page.found(ElementId("ai-kb-progress")).bounds.size.width;
        const float fill = page.found(ElementId("ai-kb-progress", std::string("fill"))).bounds.size.width;
        return fill / track;
    };

    // A total of zero means that nothing has been counted yet, so the badge appears without a bar
    // and without a progress text.
    page.show(reading(0, 0, 0, 0));
    EXPECT_TRUE(page.shows("READING FILES"));
    EXPECT_FALSE(page.has("ai-kb-progress"));
    EXPECT_FALSE(page.has("ai-kb-progress-text"));

    // 1 + 2 = 3 files seen of 4 + 8 = 12, a quarter of the track.
    page.show(reading(1, 4, 2, 8));
    EXPECT_TRUE(page.shows("Reading files: 3 of 12"));
    EXPECT_FLOAT_EQ(bar(), 0.25f);
    // 1,500 + 9 = 1,509 seen of 1,000 + 0. The text gives the counts as reported, and only the bar
    // is held to its track.
    page.show(reading(1500, 1000, 9, 0));
    EXPECT_TRUE(page.shows("Reading files: 1,509 of 1,000"));
    EXPECT_FLOAT_EQ(bar(), 1.0f) << "never past the track";

    knowledge::KnowledgeStatus embedding = status_with(kb::kPhaseEmbedding);
    // With nothing embedded yet the total is 0 + 12, so the bar is drawn although it is empty: the
    // total decides whether it shows, not the progress.
    embedding.to_embed = 12;
    page.show(embedding);
    EXPECT_TRUE(page.shows("Learning meaning: 0 of 12 passages"));
    EXPECT_FLOAT_EQ(bar(), 0.0f);
    // The word follows the total: 0 + 1 makes one, hence "passage" in the singular.
    embedding.to_embed = 1;
    page.show(embedding);
    EXPECT_TRUE(page.shows("Learning meaning: 0 of 1 passage"));
    // The total is 1,200 + 3,600 = 4,800, not the 3,600 still to do, which makes the fill a
    // quarter.
    embedding.embedded = 1200;
    embedding.to_embed = 3600;
    page.show(embedding);
    EXPECT_TRUE(page.shows("Learning meaning: 1,200 of 4,800 passages"));
    EXPECT_FLOAT_EQ(bar(), 0.25f);
    // The same status without any counts must take away the bar that the last one drew.
    embedding.embedded = 0;
    embedding.to_embed = 0;
    page.show(embedding);
    EXPECT_FALSE(page.has("ai-kb-progress"));

    // Counts of the other kind never make a bar.
    knowledge::KnowledgeStatus ready = reading(1, 4, 0, 0);
    ready.phase = kb::kPhaseReady;
    ready.to_embed = 5;
    page.show(ready);
    EXPECT_FALSE(page.has("ai-kb-progress"));
    // The status is replaced whole, so the embedding counts are back at zero. While the phase is
    // embedding, the 1 of 4 files left over from reading must not be used in their place.
    embedding = reading(1, 4, 0, 0);
    embedding.phase = kb::kPhaseEmbedding;
    page.show(embedding);
    EXPECT_FALSE(page.has("ai-kb-progress"));
}

TEST(KnowledgeStatusCard, TheSlowDownLineInWholeSecondsThenTheError) {
    const settings::CopyCatalog& copy = HubWorld::catalog();
    const std::string line = "Learning meaning: the provider asked us to slow down, trying again in ";
    // Waits are rounded up to whole seconds: 1,500 ms gives 2s and 1 ms gives 1s, so "0s" appears
    // only when no time is left. Long waits stay in seconds too, 1,200 of them here rather than 20
    // minutes.
    EXPECT_EQ(slow_down_text(copy, 1'200'000ms), line + "1200s");
    EXPECT_EQ(slow_down_text(copy, 1'500ms), line + "2s");
    EXPECT_EQ(slow_down_text(copy, 1'000ms), line + "1s");
    EXPECT_EQ(slow_down_text(copy, 1ms), line + "1s");
    EXPECT_EQ(slow_down_text(copy, 0ms), line + "0s");

    HubWorld world(with_folders({"/a"}));
    PageScene page(world);
    knowledge::KnowledgeStatus status = status_with(kb::kPhaseEmbedding);
    // A wait and an error are set together because neither may hide the other; the checks below
    // also fix their order, the wait above the error.
    status.wait = 1'200'000ms;
    status.error = "The provider refused the key";
    page.show(status);
    EXPECT_TRUE(page.shows(line + "1200s"));
    EXPECT_TRUE(page.shows("The provider refused the key"));
    // Both references come from the same frame and are compared before anything is drawn again.
    const uikit::FoundElement& limited = page.found(ElementId("ai-kb-limited"));
    const uikit::FoundElement& error = page.found(ElementId("ai-kb-error"));
    EXPECT_LT(limited.bounds.origin.y, error.bounds.origin.y);
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    EXPECT_TRUE(same_colour(page.sprites_in("ai-kb-limited").front().color, palette.warning));
    EXPECT_TRUE(same_colour(page.sprites_in("ai-kb-error").front().color, palette.danger));

    // An unknown state still shows both lines, without a badge.
    status.phase = kb::kPhaseWaiting;
    page.show(status);
    EXPECT_FALSE(page.has("ai-kb-state"));
    EXPECT_TRUE(page.has("ai-kb-limited"));
    EXPECT_TRUE(page.has("ai-kb-error"));
}

TEST(KnowledgeStatusCard, ARootThatIsNoObjectStillCountsAsAFolder) {
    // Takes the way a service's answer takes into the app: the strict JSON reader, the service
    // decoder, then the app's own status.
    const auto read = [](std::string_view json) {
        const auto value = lumenforge::providers::read_strict_json(json);
        EXPECT_TRUE(value.has_value()) << json;
        return knowledge::status_from_service(kb::interpret_status(*value));
    };
    // The first two roots are a string and a number. Each is decoded to an empty record rather
    // than dropped, which keeps the number of folders at what the service reported.
    const knowledge::KnowledgeStatus status =
        read(R"({"state":"reading","roots":["/data/Notes", 7, {"path":"/data/Work","files":3,"passages":4}]})");
    ASSERT_EQ(status.roots.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(status.roots[i].path, stdfs::path()) << i;
        EXPECT_EQ(status.roots[i], knowledge::KnowledgeRootStatus{}) << i;
    }
    EXPECT_EQ(knowledge_totals(status).folders, 3u);

    HubWorld world(with_folders({"/data/Work"}));
    PageScene page(world);
    page.show(status);
    // Three folders are counted although the settings name only one, so the summary comes from the
    // status. The files and passages are those of the third root alone, as the empty records add
    // nothing.
    EXPECT_TRUE(page.shows("Folders 3 \u00B7 Files 3 \u00B7 Passages 4"));
    EXPECT_TRUE(page.shows("READING FILES"));
}

// ---- The commands.

TEST(KnowledgePageCommands, PauseShowsWhatAClickDoes) {
    HubWorld world(with_folders({"/data/Notes"}));
    PageScene page(world);
    // An indexer without a thread of its own: its pause flag is all there is to see.
    auto [sender, receiver] = quillon::make_channel<kb::WakeMessage>(8);
    // The index is shared between the indexer and the test, so the test can set and read `paused`
    // directly.
    const std::shared_ptr<kb::KnowledgeIndex> index = kb::make_knowledge_index({});
    const auto indexer = std::make_shared<kb::KnowledgeIndexer>(std::move(sender), index, std::nullopt);
    world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->local_index = indexer; });

    // The index's flag and the status's phase are set separately, because the page gets its status
    // from the hub and not from this index. They are made to agree before the button is pressed.
    index->paused = true;
    page.show(status_with(kb::kPhasePaused));
    EXPECT_EQ(page.found(ElementId("ai-kb-pause-all")).accessible_name, "Resume");
    page.click(ElementId("ai-kb-pause-all"));
    EXPECT_FALSE(index->paused.load()) << "resumed";

    // Everything but the paused phase offers "Pause", the unlisted number 9 included.
    for (const std::uint8_t phase :
         {kb::kPhaseWaiting, kb::kPhaseReading, kb::kPhaseEmbedding, kb::kPhaseReady, std::uint8_t{9}}) {
        // The click of the round before left the flag set, so it is cleared first; otherwise a
        // click that did nothing would pass.
        index->paused = false;
        page.show(status_with(phase));
        EXPECT_EQ(page.found(ElementId("ai-kb-pause-all")).accessible_name, "Pause") << int(phase);
        page.click(ElementId("ai-kb-pause-all"));
        EXPECT_TRUE(index->paused.load()) << int(phase);
    }
    // The hub lets go of the indexer before the test's own locals are destroyed.
    world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->local_index.reset(); });
}

TEST(KnowledgePageCommands, ClicksReturnAtOnceWhileTheServiceHoldsItsAnswers) {
    KnowledgeWorld world;
    // The folder and the client are both put straight into the hub, the folder in the record of
    // the settings alone, so the test's client stays the one in use.
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        hub::ensure_ai_settings(h).knowledge = {"/data/Notes"};
        h.knowledge->shared_knowledge = world.client();
    });
    PageScene page(world.hub);
    page.show(status_with(kb::kPhaseReady));

    // The holds are set before the clicks, so that no answer can slip through first and make a
    // waiting click look quick.
    world.service.hold("knowledge/rescan");
    world.service.hold("knowledge/pause");
    const auto clicked = std::chrono::steady_clock::now();
    page.click(ElementId("ai-kb-rebuild-all"));
    page.click(ElementId("ai-kb-pause-all"));
    // The limit is wide enough for a slow machine. The answers are not released until further
    // down, so a click that waited for one could not return in time because of it.
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, 5s) << "a click waited for the service";
    // The rescan must really have reached the service, so that the frames below are drawn while a
    // request is open.
    ASSERT_TRUE(world.service.wait_held("knowledge/rescan", 1));
    // Each `redraw` draws one empty frame, which is not counted, and one page, so three calls must
    // add exactly three.
    const std::size_t frames = page.frames;
    for (int i = 0; i < 3; ++i) page.redraw();
    EXPECT_EQ(page.frames, frames + 3) << "frames go on while the answers are held";
    world.service.stop_holding("knowledge/rescan");
    world.service.stop_holding("knowledge/pause");
    ASSERT_TRUE(world.settle([&] { return world.requests("knowledge/pause") == 1; }));
    // The phase shown at the click was ready, so the command has to ask for a pause and not for a
    // resume.
    EXPECT_EQ(world.last_params("knowledge/pause"), nlohmann::json({{"paused", true}}));
    // The released answers get time to come back while the client is still in the hub; only then
    // is it taken out, and the loop runs again for whatever that sets off.
    idle_a_while(world.hub);
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->shared_knowledge.reset(); });
    idle_a_while(world.hub);
}

TEST(KnowledgePageCommands, FoldersChosenTogetherAreAddedWithOneNotice) {
    app::testing::ScopedEnv env;
    app::testing::TempDir home;
    env.set("HOME", home.path().string());
    env.set("QUILLON_NO_SHARED_KB", "1");
    HubWorld world;
    PageScene page(world);
    page.redraw();
    uikit::TestPlatform& platform = world.test.platform();
    // Reads the file anew on each call, so the checks cover what was saved and not just the hub's
    // record.
    const auto saved = [&] { return store::read_ai_settings(world.dir.path() / "ai.toml").knowledge; };

    // A closed chooser adds and says nothing.
    platform.queue_path_answer(std::optional<std::vector<stdfs::path>>{});
    page.click(ElementId("ai-kb-add-first"));
    ASSERT_EQ(platform.path_prompts().size(), 1u);
    EXPECT_TRUE(platform.path_prompts().front().multiple);
    EXPECT_TRUE(saved().empty());
    EXPECT_TRUE(world.read().activities.entries.empty());
    page.redraw();
    EXPECT_TRUE(page.has("ai-kb-empty"));

    std::vector<stdfs::path> chosen;
    for (const char* name : {"Notes", "Work", "Photos"}) {
        // The folders are really created on disk, under the temp home, before they are chosen.
        chosen.push_back(home.path() / name);
        stdfs::create_directories(chosen.back());
    }
    platform.queue_path_answer(std::optional<std::vector<stdfs::path>>{chosen});
    page.click(ElementId("ai-kb-add-first"));
    // Compares the order as well: the folders are saved in the order in which the chooser returned
    // them.
    EXPECT_EQ(saved(), chosen);
    const std::vector<hub::ActivityEntry>& lines = world.read().activities.entries;
    // Only the start of the notice is matched and other lines are allowed, so the check is about
    // one notice for the group instead of one for each folder.
    EXPECT_EQ(std::ranges::count_if(
                  lines, [](const hub::ActivityEntry& line) { return line.text.starts_with("Added to Knowledge."); }),
              1)
        << "one notice for the three";
    page.redraw();
    for (const char* card : {"ai-kb-root-0", "ai-kb-root-1", "ai-kb-root-2"}) EXPECT_TRUE(page.has(card)) << card;
    EXPECT_TRUE(page.has("ai-kb-add"));
}

// ---- The sibling's card.

TEST(KnowledgePage, TheSiblingsCardByLinkAndOffer) {
    KnowledgeWorld world;
    // Set in the hub's record alone: a change saved would set knowledge up anew, without
    // the test's client.
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { hub::ensure_ai_settings(h).knowledge = {"/data/Notes"}; });
    PageScene page(world.hub);
    // `linked` has three states: empty for no service at all, false for a service whose sibling is
    // only on offer, true for one already linked. The state is set anew on each call, so the order
    // of the checks below does not matter.
    const auto shown = [&](std::optional<bool> linked, bool dismissed) {
        world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) {
            hub::ensure_ai_settings(h).tarnwel_offer_dismissed = dismissed;
            if (linked) {
                h.knowledge->shared_knowledge = world.client();
                // The client is told its sharing state directly, with one folder of the sibling's,
                // so the card does not depend on an answer from the service.
                h.knowledge->shared_knowledge->set_shared({.sibling_roots = {"/srv/shared"}, .linked = *linked});
            } else {
                h.knowledge->shared_knowledge.reset();
            }
        });
        page.redraw();
        return page.has("ai-kb-tarnwel-info");
    };
    // Putting the offer off hides the card only while the two are not linked; once they are, the
    // card shows whatever was dismissed. Without a service there is nothing to offer.
    EXPECT_TRUE(shown(false, false)) << "the offer";
    EXPECT_FALSE(shown(false, true)) << "the offer put off";
    EXPECT_TRUE(shown(true, true)) << "linked, the offer long put off";
    EXPECT_TRUE(shown(true, false));
    EXPECT_FALSE(shown(std::nullopt, false)) << "no service";
    idle_a_while(world.hub);
}

TEST(KnowledgePage, TheLeftOutListOnlyWithEntries) {
    store::AiSettings start = with_folders({"/data/Notes"});
    // The left-out folder lies inside a folder that is in Knowledge. Its entry alone brings the
    // toggle, which is drawn below the folder cards.
    start.knowledge_skip = {"/data/Notes/old"};
    HubWorld world(start);
    PageScene page(world);
    page.redraw();
    ASSERT_TRUE(page.has("ai-kb-excluded-toggle"));
    EXPECT_GT(page.found(ElementId("ai-kb-excluded-toggle")).bounds.origin.y,
              page.found(ElementId("ai-kb-roots")).bounds.origin.y);
    // The Knowledge folder stays in the settings, so it is the empty list that removes the toggle.
    page.set_settings([](store::AiSettings& s) { s.knowledge_skip.clear(); });
    EXPECT_FALSE(page.has("ai-kb-excluded-toggle"));
}

// ---- "Add Current Folder", against a main window.

class KnowledgePageCurrentFolder : public app::testing::PanelWorld {
protected:
    void SetUp() override {
        PanelWorld::SetUp();
        // The base class is set up first, since `env` and `work()` come from it; the variable is
        // then in place before a window is opened.
        env.set("QUILLON_NO_SHARED_KB", "1");
        stdfs::create_directories(work() / "sub");
    }
    void open_with_knowledge(std::vector<stdfs::path> folders) {
        store::AiSettings settings;
        settings.knowledge = std::move(folders);
        // The settings are written to the file before the main window opens, so that the program
        // starts up with these folders instead of being changed afterwards.
        ASSERT_TRUE(store::write_ai_settings(dir.path() / "config" / "ai.toml", settings));
        open_work();
        // The main window has to be there first, because its current folder decides whether the
        // button shows. The assistant's window is then opened and found again to turn it to the
        // Knowledge page.
        ai::window::open_ai_window(t.app());
        t.run_until_parked();
        ASSERT_TRUE(find_ai_window(t.app()));
        (void)find_ai_window(t.app())->update(
            t.app(), [](AiWindow& w, uikit::Window&, AiWindowCx& cx) { show_page(w, kKnowledgePage, cx); });
        t.run_until_parked();
    }
    const uikit::FoundElement* on_page(const char* id) {
        uikit::Window* ai_window = t.app().window(find_ai_window(t.app())->id());
        // A fresh frame is asked for on each lookup, so the answer reflects the latest folder and
        // settings. The result is null when the element is not drawn, and otherwise points into
        // that frame, so it is good only until the next one.
        ai_window->request_frame();
        t.run_until_parked();
        return ai_window->frame().find(ElementId(id));
    }
    void go_to(const stdfs::path& folder) {
        in_window([&](app::window::QuillonWindow& w, uikit::Window&, WindowCx&) { scan::navigate_to(w, folder); });
        // Navigation finishes later, so the helper waits until the tab reports the new folder; a
        // lookup made earlier could still see the old one.
        ASSERT_TRUE(settle([&] { return w().tab.folder == folder; }));
    }
};

TEST_F(KnowledgePageCurrentFolder, HiddenAtAKnowledgeFolderAndShownBelowIt) {
    // The stored path ends in a slash while the tab's folder does not. As plain paths the two
    // compare unequal, so the button is hidden here only if the slash is disregarded.
    open_with_knowledge({work().string() + "/"});
    EXPECT_NE(on_page("ai-kb-roots"), nullptr);
    EXPECT_EQ(on_page("ai-kb-add-current"), nullptr) << "the folder itself, written with a trailing /";

    go_to(work() / "sub");
    const uikit::FoundElement* add = on_page("ai-kb-add-current");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->accessible_name, "Add Current Folder");
    // The bounds are copied before the click, which may replace the frame that `add` points into.
    const uikit::Bounds<float> b = add->bounds;
    t.platform().system_click(find_ai_window(t.app())->id(),
                              {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    t.run_until_parked();
    const std::vector<hub::ActivityEntry>& lines = hub().activities.entries;
    // Only the exact folder hides the button. For a folder below one in Knowledge it is offered,
    // and the click answers with a notice that names the folder covering it.
    EXPECT_EQ(std::ranges::count_if(lines,
                                    [](const hub::ActivityEntry& line) {
                                        return line.text ==
                                               "Already in Knowledge, as part of \u201Cwork\u201D. Nothing to do.";
                                    }),
              1);
    // The list still has its one entry: the folder below was not added as a second one.
    EXPECT_EQ(store::read_ai_settings(dir.path() / "config" / "ai.toml").knowledge.size(), 1u);
}

TEST_F(KnowledgePageCurrentFolder, ShownOnAnEmptyPageAndHiddenAtTheFolderItself) {
    open_with_knowledge({});
    EXPECT_NE(on_page("ai-kb-empty"), nullptr);
    EXPECT_NE(on_page("ai-kb-add-current"), nullptr);
    // On an empty page the welcome card carries the command for adding a folder, so the header
    // does not show its own.
    EXPECT_EQ(on_page("ai-kb-add"), nullptr);
    in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        // This goes through the hub's own change of settings, unlike `set_settings` in the scene
        // above. The current folder is now in Knowledge itself, so the next frame must drop the
        // button.
        hub::change_ai_settings(h, cx, [&](store::AiSettings& s) { s.knowledge = {work()}; });
    });
    EXPECT_EQ(on_page("ai-kb-add-current"), nullptr);
}

}  // namespace
}  // namespace page_test
}  // namespace quillon::app::ui::ai_window::knowledge_page
