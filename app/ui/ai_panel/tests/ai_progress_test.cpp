// The folder task's status line and the assistant's progress bar, drawn on the test
// platform; and the assistant's texts that count, rendered with 1 and with 2 through the
// functions its views draw them with.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/chat_state.h"
#include "app/ai/tests/look_scene.h"
#include "app/ai/window/state/ai_window.h"
#include "app/ai/window/state/chats.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/ai_progress.h"
#include "app/ui/ai_panel/chat_body.h"
#include "app/ui/ai_window/knowledge_page/root_card.h"
#include "app/ui/cleanup_sheet/cleanup_sheet_view.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/ui/provider_form/provider_form_view.h"

namespace {

namespace uikit = quillon::uikit;
namespace app = quillon::app;
namespace settings = quillon::app::settings;
namespace knowledge = quillon::app::ai::knowledge;
namespace aiw = quillon::app::ai::window::state;
using namespace quillon::app::ai;
using quillon::app::ai::cleanup::CleanupSheet;
using quillon::app::ai::provider_form::ModelListing;
using quillon::app::ai::provider_form::ModelsLoaded;
using namespace quillon::app::ui::ai_panel;
using quillon::app::ui::cleanup_sheet::cleanup_size_text;
using quillon::app::ui::cleanup_sheet::cleanup_summary_text;
using quillon::app::ui::provider_form::model_status_text;
using namespace std::chrono_literals;
using quillon::app::ai::testing::LookScene;

// Calls the text function directly with hand-made records, so no window is needed. The expected
// lines are the shipped English texts, and a change of wording in the catalog has to be repeated
// here.
TEST(TaskProgressText, EachStageHasItsLineAndOnlyCountingStagesGetNumbers) {
    ChatView view;
    view.catalog = quillon::app::settings::load_copy_catalog();
    struct Case {
        hub::TaskStage stage;
        std::uint64_t planned;
        std::uint64_t total;
        std::optional<std::string> detail;
        std::string line;
    };
    // Stages without numbers in their line are still given 3 of 12, which shows that the counts
    // are ignored there. The million shows that digits are not grouped, and 0 of 1 that the noun
    // follows the total, not the planned count. The reason "x {total}" has to come out unchanged:
    // a failure text is not searched for placeholders.
    const std::vector<Case> cases = {
        {hub::TaskStage::Reading, 3, 12, std::nullopt, "Reading the folder…"},
        {hub::TaskStage::Asking, 3, 12, std::nullopt, "Asking the model…"},
        {hub::TaskStage::Planning, 3, 12, std::nullopt, "Planned 3 of 12 items"},
        {hub::TaskStage::Planning, 1'000'000, 1'000'000, std::nullopt, "Planned 1000000 of 1000000 items"},
        {hub::TaskStage::Planning, 0, 1, std::nullopt, "Planned 0 of 1 item"},
        {hub::TaskStage::Checking, 3, 12, std::nullopt, "Checking the plan…"},
        // The picture being read is the one after those already read, never past the total.
        {hub::TaskStage::Pictures, 0, 4, std::nullopt, "Reading picture 1 of 4…"},
        {hub::TaskStage::Pictures, 3, 4, std::nullopt, "Reading picture 4 of 4…"},
        {hub::TaskStage::Pictures, 4, 4, std::nullopt, "Reading picture 4 of 4…"},
        {hub::TaskStage::Scanning, 3, 12, std::nullopt, "Scanning for things to remove…"},
        {hub::TaskStage::Ready, 12, 12, std::nullopt, "Plan ready, review it"},
        {hub::TaskStage::Failed, 3, 12, std::nullopt, "The plan could not be made"},
        {hub::TaskStage::Failed, 3, 12, "x {total}", "x {total}"},
        // A stale reason outside the failed stage is not shown.
        {hub::TaskStage::Planning, 3, 12, "old", "Planned 3 of 12 items"},
    };
    for (const Case& c : cases) {
        hub::TaskActivity task;
        task.folder = "/f";
        task.detail = c.detail;
        task.planned = c.planned;
        task.total = c.total;
        task.stage = c.stage;
        // All cases share one loop, so the stage's number and the planned count are printed to
        // tell which one failed.
        EXPECT_EQ(task_progress_text(view, task), c.line) << static_cast<int>(c.stage) << " " << c.planned;
    }
}

// A 300 px wide holder with the bar inside.
uikit::Element holder(uikit::Element bar) {
    // The fixed width turns fractions into round pixel numbers: the tests below expect a quarter
    // of the bar to be 75 px.
    return uikit::Element(uikit::Box().w(uikit::px(300)).child(std::move(bar)));
}

// Checks the drawn sizes and not the argument: 0.25 of 300 px is 75, 1.5 is held at the full 300,
// and −0.2 at 0.
TEST(AiProgressBar, ADeterminateBarFillsItsClampedFraction) {
    const auto palette = quillon::app::settings::extended_palette(true);
    struct Case {
        float fraction;
        float width;
    };
    for (const Case c : {Case{0.25f, 75}, Case{1.5f, 300}, Case{-0.2f, 0}, Case{1.0f, 300}}) {
        // Each fraction gets a scene of its own, so nothing drawn for the previous case can be
        // measured by mistake.
        LookScene s([&](uikit::Window& w) {
            return holder(ai_progress_bar(w, "ai-task-progress", ProgressMode::Determinate, palette, c.fraction));
        });
        const uikit::Bounds<float> track = s.found("ai-task-progress").bounds;
        EXPECT_EQ(track.size, (uikit::Size<float>{300, 6}));
        // The fill is found by an id made of the bar's own id and "fill"; the bar has to keep that
        // scheme for this lookup to work.
        const uikit::Bounds<float> fill = s.found(uikit::ElementId("ai-task-progress", std::string("fill"))).bounds;
        EXPECT_FLOAT_EQ(fill.size.width, c.width) << c.fraction;
        EXPECT_FLOAT_EQ(fill.size.height, 6);
        // The fill has to start at the track's left edge; the right width alone would not show
        // that.
        EXPECT_FLOAT_EQ(fill.origin.x, track.origin.x);
    }
}

// Covers the same bar with animations on and then off. The id of the moving segment is again the
// bar's id with a suffix, here "sweep".
TEST(AiProgressBar, AnIndeterminateSegmentSweepsAcrossUnlessAnimationsAreOff) {
    const auto palette = quillon::app::settings::extended_palette(false);
    const uikit::ElementId sweep("ai-kb-progress", std::string("sweep"));
    {
        // The scene sits in its own block, so it is gone before the animation flag changes below.
        LookScene s([&](uikit::Window& w) {
            return holder(ai_progress_bar(w, "ai-kb-progress", ProgressMode::Indeterminate, palette, 0));
        });
        const float left = s.found("ai-kb-progress").bounds.origin.x;
        // The segment is 30 % of the 300 px track, though the fraction passed in is 0.
        EXPECT_FLOAT_EQ(s.found(sweep).bounds.size.width, 90);
        EXPECT_NEAR(s.found(sweep).bounds.origin.x - left, -90, 0.01);  // enters from −30 %
        // Taken as the middle of a sweep: the segment should then stand at 0.35 of the track, 105
        // px from its left edge.
        s.after(600ms);
        EXPECT_NEAR(s.found(sweep).bounds.origin.x - left, 0.35f * 300, 0.01);  // 1.3 × 0.5 − 0.3
        EXPECT_TRUE(s.window->is_dirty());                                      // it keeps asking for frames
    }
    // This flag is shared by the whole process. It has to be set before the next scene is drawn,
    // since the bar decides while drawing whether there is a segment.
    quillon::app::settings::animations_off.store(true);
    {
        LookScene s([&](uikit::Window& w) {
            return holder(ai_progress_bar(w, "ai-kb-progress", ProgressMode::Indeterminate, palette, 0));
        });
        // The track stays without animation; only the segment goes, and with it the request for
        // further frames.
        EXPECT_TRUE(s.has("ai-kb-progress"));
        EXPECT_FALSE(s.has(sweep));
        EXPECT_FALSE(s.window->is_dirty());
    }
    // Put back for the tests that run later in the same process. The checks above are EXPECTs,
    // which do not leave the test when they fail, so a failed one still gets here.
    quillon::app::settings::animations_off.store(false);
}

// ---- Texts that count.

const settings::CopyCatalog& catalog() {
    // Loaded once on first use and then shared; a test that needs a catalog of its own copies this
    // one.
    static const settings::CopyCatalog shipped = settings::load_copy_catalog();
    return shipped;
}

// Makes `n` different paths as plain values; no file is created for them.
std::vector<std::filesystem::path> paths_of(std::uint64_t n) {
    std::vector<std::filesystem::path> paths;
    for (std::uint64_t i = 0; i < n; ++i) paths.push_back("/w/item-" + std::to_string(i) + ".txt");
    return paths;
}

// Takes both counts so that a test can vary one and hold the other still.
knowledge::KnowledgeRootStatus root_of(std::uint64_t files, std::uint64_t passages) {
    knowledge::KnowledgeRootStatus root;
    root.path = "/r";
    root.files = files;
    root.passages = passages;
    return root;
}

// Only the number of items varies. The size is zero and nothing is marked for removal, so the
// summary should give the same figures before and after.
CleanupSheet cleanup_of(std::uint64_t items) {
    CleanupSheet sheet;
    sheet.folder = "/w";
    sheet.folder_items = items;
    sheet.folder_size = 0;
    const settings::SizeLabels units = settings::size_labels(catalog());
    // The unit labels are copied into strings that the sheet owns.
    sheet.size_units = {std::string(units.bytes), std::string(units.kib), std::string(units.mib),
                        std::string(units.gib), std::string(units.tib)};
    return sheet;
}

// One text to check: how to render it for a given count, and what it should read for 1 and for 2.
// The key only names the row in failure messages; it is not looked up.
struct CountedRow {
    const char* key;
    std::function<std::string(std::uint64_t)> render;
    std::string one;
    std::string two;
};

TEST(CountedTexts, EachReadsInTheSingularForOneAndInThePluralForTwo) {
    // Rendered by the view's own function and pasted into the expected summaries, so the test
    // checks the counted nouns and not how a size of zero is written.
    const std::string zero = cleanup_size_text(catalog(), cleanup_of(0).size_units, 0);
    const std::vector<CountedRow> rows = {
        {"ai.status_ok",
         [](std::uint64_t n) {
             ModelsLoaded loaded;
             // The status counts the names in the listing, so the list is filled with `n` of them.
             for (std::uint64_t i = 0; i < n; ++i) loaded.names.push_back("model-" + std::to_string(i));
             return model_status_text(ModelListing(loaded), catalog());
         },
         "Connected · 1 model", "Connected · 2 models"},
        {"ai.kb_card_embedding",
         [](std::uint64_t n) {
             knowledge::KnowledgeStatus status;
             status.phase = static_cast<std::uint8_t>(knowledge::KnowledgeState::Embedding);
             // Only the amount still to be embedded is set. The done count keeps its default,
             // which is why both expected lines begin at 0, and the noun has to follow the total.
             status.to_embed = n;
             return knowledge_figures(catalog(), status).line;
         },
         "Learning meaning: 0 of 1 passage", "Learning meaning: 0 of 2 passages"},
        {"ai.knowledge_files_chip",
         [](std::uint64_t n) {
             // The passages stay at 5 while the files vary, so "1 file · 5 passages" proves that
             // each noun is chosen by its own count.
             return quillon::app::ui::ai_window::knowledge_page::root_summary_line(catalog(), root_of(n, 5), false);
         },
         "1 file · 5 passages", "2 files · 5 passages"},
        {"ai.knowledge_passages_chip",
         [](std::uint64_t n) {
             // The same line the other way round: 5 files, and the passages vary.
             return quillon::app::ui::ai_window::knowledge_page::root_summary_line(catalog(), root_of(5, n), false);
         },
         "5 files · 1 passage", "5 files · 2 passages"},
        {"ai.task_planning",
         [](std::uint64_t n) {
             ChatView view;
             view.catalog = catalog();
             hub::TaskActivity task;
             task.folder = "/w";
             task.stage = hub::TaskStage::Planning;
             // The planned count stays 0, so a noun chosen by it instead of by the total would
             // fail for 1.
             task.total = n;
             return task_progress_text(view, task);
         },
         "Planned 0 of 1 item", "Planned 0 of 2 items"},
        {"ai.clean_summary", [](std::uint64_t n) { return cleanup_summary_text(cleanup_of(n), catalog()); },
         "Now 1 item, " + zero + ". After: 1 item, " + zero + ". Frees " + zero + ".",
         "Now 2 items, " + zero + ". After: 2 items, " + zero + ". Frees " + zero + "."},
        {"ai.intent_trash_title",
         [](std::uint64_t n) {
             // Only the title is compared. The paths go into the first list and the second stays
             // empty, so the count comes from the first alone.
             return app::ui::dialogs::intent_trash_frame(app::ui::dialogs::IntentTrash{paths_of(n), {}}, catalog(),
                                                         false)
                 .title;
         },
         "Move 1 item to the Trash?", "Move 2 items to the Trash?"},
        {"ai.clear_all_confirm",
         [](std::uint64_t n) {
             aiw::AiWindow w;
             w.copy = catalog();
             // The question counts the saved chats. More than the noun changes here: one chat
             // reads "the 1 chat", two read "all 2 chats".
             for (std::uint64_t i = 0; i < n; ++i) w.saved_chats.push_back({"c" + std::to_string(i), "Chat", 0});
             return aiw::clear_all_question(w);
         },
         "Delete the 1 chat?", "Delete all 2 chats?"},
    };
    for (const CountedRow& row : rows) {
        // Adds the row's key to any failure inside this pass, as the two checks below look alike
        // for all rows.
        SCOPED_TRACE(row.key);
        EXPECT_EQ(row.render(1), row.one);
        EXPECT_EQ(row.render(2), row.two);
    }
}

}  // namespace
