/*
 * Checks two parts of the file jobs without a window: how undo steps are stacked and capped, and
 * the texts that job labels make from the copy catalogue. The functions are called directly on
 * values built here, so no job has to run.
 */
#include <gtest/gtest.h>

#include "app/files/jobs.h"
#include "app/files/undo/file_ops.h"
#include "app/settings/copy.h"

namespace quillon::app::files::testing {
namespace {

TEST(UndoHistoryTest, KeepsTheNewestAndFortyNineOlderSteps) {
    undo::UndoHistory history;
    // Starts with a redo step, because recording a new step must clear the redo history.
    history.redo_history.push_back({undo::UndoStep{undo::NewFolder{"/redo"}}, "redo"});
    for (int i = 1; i <= 51; ++i)
        undo::record_undo(history, undo::UndoStep{undo::NewFolder{"/f" + std::to_string(i)}},
                          "made " + std::to_string(i));
    ASSERT_TRUE(history.undo_top.has_value());
    EXPECT_EQ(std::get<undo::NewFolder>(history.undo_top->kind).path, "/f51");
    EXPECT_EQ(history.undo_top_label, "made 51");
    ASSERT_EQ(history.undo_history.size(), 49u);
    // Of 51 steps, 51 is in `undo_top` and 2 to 50 are the 49 behind it, so step 1 was dropped.
    EXPECT_EQ(history.undo_history.front().label, "made 2");
    EXPECT_EQ(history.undo_history.back().label, "made 50");
    EXPECT_TRUE(history.redo_history.empty());
}

// Every kind's label comes from the catalogue (a missing key would stop the program) and
// fills its values.
TEST(JobLabelTest, EveryKindHasItsTexts) {
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    // The loop ends at `edit_info`, so a kind placed after it in the enum isn't tried until this
    // bound moves.
    for (int k = 0; k <= static_cast<int>(JobKind::edit_info); ++k)
        for (std::size_t count : {1, 3})
            for (auto op : {TransferOp::copy, TransferOp::move, TransferOp::duplicate})
                EXPECT_FALSE(job_label(catalog, static_cast<JobKind>(k), {count, "a", "b", "c", "d", op}).empty());
    EXPECT_EQ(job_label(catalog, JobKind::transfer, {1, "notes.txt", "Docs", "", "", TransferOp::move}),
              "Moving notes.txt to Docs");
    EXPECT_EQ(job_label(catalog, JobKind::trash, {3, "", "", "", "", {}}), "Moving 3 items to Trash");
    EXPECT_EQ(job_label(catalog, JobKind::undo, {1, "", "", "", "Pasted 2 items", {}}), "Undoing: Pasted 2 items");
}

}  // namespace
}  // namespace quillon::app::files::testing
