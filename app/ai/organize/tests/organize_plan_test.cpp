// The organize plan record: the chosen counts and the moves the chosen items amount to.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ai/organize/plan.h"

namespace {

using namespace quillon::app::ai;
using namespace quillon::app::ai::organize;
using quillon::ai::PlanGroup;
using quillon::ai::PlanMove;

// Leaving out the new name means the item keeps its current one, as b.pdf does in the first test.
PlanMove plan_item(std::string name, std::optional<std::string> new_name = std::nullopt) {
    return PlanMove{std::move(name), std::move(new_name)};
}

// Nothing is put in unchosen, so each item starts out ticked. The fixed folder is the prefix of
// the source and target paths expected below.
OrganizePlan plan_of(std::vector<PlanGroup> folders, bool reorganize = false) {
    OrganizePlan plan;
    plan.folder = "/home/u/Downloads";
    plan.folders = std::move(folders);
    plan.reorganize = reorganize;
    return plan;
}

// Drops the source and target folder, so the tests that use it compare just the names and their
// order.
std::vector<std::string> final_names(const std::vector<PlannedMove>& moves) {
    std::vector<std::string> names;
    for (const PlannedMove& move : moves) names.push_back(move.name);
    return names;
}

TEST(PlannedMoves, BuildTheMovesOfTheChosenItemsInPlanOrder) {
    OrganizePlan plan = plan_of({
        {"Invoices", {plan_item("b.pdf"), plan_item("scan 1.pdf", "Invoice March.pdf"), plan_item("a.pdf")}},
        {"", {plan_item("IMG_1.jpg", "Beach.jpg")}},
        {"Empty", {}},
    });
    // The pair is the folder's index, then the item's index within it: {0, 2} unticks a.pdf, the
    // third item of Invoices.
    plan.unchosen.insert({0, 2});
    // A group with an empty name targets the plan's own folder, so IMG_1.jpg is renamed where it
    // lies. The group without items adds no move.
    const std::vector<PlannedMove> expected = {
        {"/home/u/Downloads/b.pdf", "/home/u/Downloads/Invoices", "b.pdf"},
        {"/home/u/Downloads/scan 1.pdf", "/home/u/Downloads/Invoices", "Invoice March.pdf"},
        {"/home/u/Downloads/IMG_1.jpg", "/home/u/Downloads", "Beach.jpg"},
    };
    EXPECT_EQ(planned_moves(plan), expected);
    // Unticked all round, nothing moves.
    for (std::uint64_t j = 0; j < 3; ++j) plan.unchosen.insert({0, j});
    plan.unchosen.insert({1, 0});
    EXPECT_TRUE(planned_moves(plan).empty());
}

TEST(PlannedMoves, AReorganizedItemKeepsOnlyItsLastNamePart) {
    const OrganizePlan plan = plan_of({{"Pictures", {plan_item("Photos/2023/a.jpg"), plan_item("x/b.jpg", "y/c.jpg")}}},
                                      /*reorganize=*/true);
    const std::vector<PlannedMove> moves = planned_moves(plan);
    ASSERT_EQ(moves.size(), 2u);
    // The source keeps the whole relative path, since that is where the file lies. The name is the
    // last part of the new name if there is one, otherwise of the current name: y/c.jpg gives
    // c.jpg.
    EXPECT_EQ(moves[0].source, "/home/u/Downloads/Photos/2023/a.jpg");
    EXPECT_EQ(moves[0].target_folder, "/home/u/Downloads/Pictures");
    EXPECT_EQ(moves[0].name, "a.jpg");
    EXPECT_EQ(moves[1].name, "c.jpg");
}

TEST(PlannedMoves, AReorganizeNumbersTheNamesThatMeetInOneFolder) {
    struct Case {
        std::vector<PlanGroup> folders;
        std::vector<std::string> names;
    };
    // Names are compared without regard to case, but each keeps its own spelling, so the third
    // report becomes "report 3.PDF". The number goes before the last dot, hence "archive.tar
    // 2.gz", except that a leading dot starts no extension, hence ".profile 2".
    const std::vector<Case> cases = {
        {{{"Docs", {plan_item("a/Report.pdf"), plan_item("b/Report.pdf"), plan_item("c/report.PDF")}}},
         {"Report.pdf", "Report 2.pdf", "report 3.PDF"}},
        {{{"Archives", {plan_item("a/archive.tar.gz"), plan_item("b/archive.tar.gz")}}},
         {"archive.tar.gz", "archive.tar 2.gz"}},
        {{{"Home", {plan_item("a/.profile"), plan_item("b/.profile")}}}, {".profile", ".profile 2"}},
        {{{"Notes", {plan_item("a/README"), plan_item("b/README")}}}, {"README", "README 2"}},
        // A number already taken by a name of the plan is passed over.
        {{{"Docs", {plan_item("a/Report 2.pdf"), plan_item("b/Report.pdf"), plan_item("c/Report.pdf")}}},
         {"Report 2.pdf", "Report.pdf", "Report 3.pdf"}},
        // Lower-casing beyond ASCII, and each target folder on its own.
        {{{"Docs", {plan_item("a/Über.txt"), plan_item("b/über.txt")}}, {"Other", {plan_item("c/Über.txt")}}},
         {"Über.txt", "über 2.txt", "Über.txt"}},
        // New names meet the way current names do.
        {{{"", {plan_item("a/x.txt", "Notes.txt"), plan_item("notes.txt")}}}, {"Notes.txt", "notes 2.txt"}},
    };
    for (const Case& c : cases) {
        const OrganizePlan plan = plan_of(c.folders, /*reorganize=*/true);
        EXPECT_EQ(final_names(planned_moves(plan)), c.names) << c.names.front();
    }
}

TEST(PlannedMoves, OnlyAReorganizeRenamesToKeepNamesApart) {
    OrganizePlan plan =
        plan_of({{"Docs", {plan_item("Report.pdf"), plan_item("Report.pdf"), plan_item("report.PDF")}}});
    EXPECT_EQ(final_names(planned_moves(plan)), (std::vector<std::string>{"Report.pdf", "Report.pdf", "report.PDF"}));
    // Tidy alone leaves the equal names as they are, just like a plain organize.
    plan.tidy = true;
    EXPECT_EQ(final_names(planned_moves(plan)), (std::vector<std::string>{"Report.pdf", "Report.pdf", "report.PDF"}));
    // An unticked item takes no name: the next one keeps its own.
    plan.reorganize = true;
    // With the first Report.pdf unticked, the second takes the bare name, and report.PDF is now
    // the second to claim it, so it gets 2 instead of 3.
    plan.unchosen.insert({0, 0});
    EXPECT_EQ(final_names(planned_moves(plan)), (std::vector<std::string>{"Report.pdf", "report 2.PDF"}));
}

TEST(ChosenInFolder, CountsTheTickedItemsAndNothingOutsideThePlan) {
    OrganizePlan plan = plan_of({{"A", {plan_item("1"), plan_item("2"), plan_item("3")}}, {"B", {}}});
    EXPECT_EQ(chosen_in_folder(plan, 0), 3u);
    plan.unchosen.insert({0, 1});
    plan.unchosen.insert({1, 0});  // a pair past a folder's items counts for nothing
    EXPECT_EQ(chosen_in_folder(plan, 0), 2u);
    // The stray pair {1, 0} must not be subtracted from B's zero items, as an unsigned count would
    // wrap round to a huge number.
    EXPECT_EQ(chosen_in_folder(plan, 1), 0u);
    EXPECT_EQ(chosen_in_folder(plan, 2), 0u);
    // The largest 64-bit index checks the range test itself: one that added 1 before comparing
    // would wrap to 0 and accept it.
    EXPECT_EQ(chosen_in_folder(plan, ~std::uint64_t{0}), 0u);
}

}  // namespace
