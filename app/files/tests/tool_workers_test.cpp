// The undo and redo jobs' worker over real files: what it sends is what moving the items
// back gave, and an outcome nobody waits for is dropped while the items still move.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/files/undo/tool_workers.h"
#include "fs/transfer_records.h"
#include "test_support.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using files::undo::PathPairs;
using files::undo::UndoOutcome;

files::undo::UndoJob job_for(PathPairs pairs, Sender<UndoOutcome> report) {
    return {std::move(pairs), std::make_shared<fs::JobProgress>(), std::make_shared<fs::JobControl>(),
            std::move(report)};
}

TEST(UndoJobWorker, SendsTheOutcomeOfMovingTheItemsBackAsItCame) {
    TempDir dir;
    write_file(dir.path() / "to/a.txt", "a");
    write_file(dir.path() / "to/b.txt", "moved b");
    write_file(dir.path() / "from/b.txt", "b made meanwhile");
    auto [report, outcomes] = make_channel<UndoOutcome>(1);
    files::undo::undo_job_worker(job_for(
        {{dir.path() / "from/a.txt", dir.path() / "to/a.txt"}, {dir.path() / "from/b.txt", dir.path() / "to/b.txt"}},
        std::move(report)));

    auto sent = outcomes.try_receive();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->done, 1u);
    EXPECT_EQ(sent->total, 2u);
    EXPECT_EQ(sent->names, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(read_file(dir.path() / "from/a.txt"), "a");
    EXPECT_EQ(read_file(dir.path() / "to/b.txt"), "moved b");
    // One message, and the channel ends with the worker.
    EXPECT_EQ(outcomes.try_receive().error(), ReceiveError::Closed);
}

TEST(UndoJobWorker, AnOutcomeWithNobodyWaitingIsDropped) {
    TempDir dir;
    write_file(dir.path() / "to/a.txt", "a");
    auto [report, outcomes] = make_channel<UndoOutcome>(1);
    outcomes.close();
    files::undo::undo_job_worker(job_for({{dir.path() / "from/a.txt", dir.path() / "to/a.txt"}}, std::move(report)));
    EXPECT_EQ(read_file(dir.path() / "from/a.txt"), "a");
    EXPECT_FALSE(stdfs::exists(dir.path() / "to/a.txt"));
}

}  // namespace
}  // namespace quillon::app::testing
