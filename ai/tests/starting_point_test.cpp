/*
 * Checks the groups that starting_point_groups proposes for the items of a folder, using nothing
 * but names, times and the folder's own name. Small builders make the items, a table pairs them
 * with the expected groups, and grouping_of reduces the real result to names so the two can be
 * compared. The order of groups and of their members is part of the comparison.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/tasks/organize.h"

namespace quillon::ai {
namespace {

// Both times lie in the middle of a year, so no time zone can move them into a neighbouring one.
constexpr std::int64_t kMid2023 = 1'685'577'600;  // 2023-06-01
constexpr std::int64_t kMid2024 = 1'717'200'000;  // 2024-06-01

// The default time is in 2024, so a file given without a time can reach another year's group only
// through its name.
OrganizeItem grouped_file(std::string name, std::int64_t modified = kMid2024) {
    return OrganizeItem{std::move(name), std::nullopt, 10, modified, false};
}
// Only the last flag marks a folder. The name may look like a file's, as "a.jpg" does in the case
// with nothing but sub-folders.
OrganizeItem grouped_folder(std::string name) {
    return OrganizeItem{std::move(name), std::nullopt, 0, kMid2024, true};
}

// The expected result, each group by name and its members' names.
using Grouping = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Order is kept as returned, so a wrong order of groups or members fails the test too.
Grouping grouping_of(const std::vector<PlanGroup>& groups) {
    Grouping out;
    for (const PlanGroup& group : groups) {
        // emplace_back returns the new element, and the two names refer into it. They hold until
        // the next group is added, which is the next turn of the loop.
        auto& [name, members] = out.emplace_back(group.folder, std::vector<std::string>{});
        for (const PlanMove& move : group.moves) {
            // A starting point only moves files, so no move may carry a new name. EXPECT is used
            // because an ASSERT cannot return from a function that has a result.
            EXPECT_FALSE(move.new_name) << move.name;
            members.push_back(move.name);
        }
    }
    return out;
}

// Makes IMG_0001.jpg to IMG_0010.jpg, padded to four digits. Those digits must not be read as
// years, since the expected groups follow the times given here.
std::vector<OrganizeItem> ten_photos(std::int64_t first_five, std::int64_t last_five) {
    std::vector<OrganizeItem> items;
    for (int i = 1; i <= 10; ++i) {
        const std::string number = (i < 10 ? "000" : "00") + std::to_string(i);
        items.push_back(grouped_file("IMG_" + number + ".jpg", i <= 5 ? first_five : last_five));
    }
    return items;
}

// Both ends are included, and the padding must match that of ten_photos or no name would compare
// equal.
std::vector<std::string> photo_names(int first, int last) {
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i) names.push_back((i < 10 ? "IMG_000" : "IMG_00") + std::to_string(i) + ".jpg");
    return names;
}

struct GroupingCase {
    std::string label;
    std::vector<OrganizeItem> items;
    // The folder being organised. A group that would repeat this name is dropped, as Receipts is
    // inside a folder called "Receipts".
    std::string folder_name;
    // Empty when nothing should be proposed, for example when each group would hold a single file
    // or when all files come from one year.
    Grouping expected;
};

TEST(StartingPointGroups, GroupsByKeywordTypeAndYear) {
    // In the Papers case "scan 2019.pdf" carries a 2024 time and still lands in 2019. "scan 1850
    // 2023.pdf" skips 1850 and takes 2023, and "scan 20230101.pdf" gets its year from its time.
    // Group names are compared without regard to case: a file called "images" removes Images,
    // while a folder called "audio" leaves Audio in place.
    const std::vector<GroupingCase> cases = {
        {"one group of every file splits by the year of its time",
         ten_photos(kMid2023, kMid2024),
         "Pictures",
         {{"2023", photo_names(1, 5)}, {"2024", photo_names(6, 10)}}},
        {"years are sorted earliest first",
         ten_photos(kMid2024, kMid2023),
         "Pictures",
         {{"2023", photo_names(6, 10)}, {"2024", photo_names(1, 5)}}},
        {"all from one year", ten_photos(kMid2024, kMid2024), "Pictures", {}},
        {"a year in the name wins over the time, an eight-digit run is no year",
         {grouped_file("scan 2019.pdf"), grouped_file("scan 2019 b.pdf"), grouped_file("scan 20230101.pdf", kMid2023),
          grouped_file("scan 1850 2023.pdf")},
         "Papers",
         {{"2019", {"scan 2019.pdf", "scan 2019 b.pdf"}}, {"2023", {"scan 20230101.pdf", "scan 1850 2023.pdf"}}}},
        {"keyword and type groups in first-seen order",
         {grouped_file("photo.jpg"), grouped_file("Invoice 2023-04.pdf"), grouped_file("invoice_march.pdf"),
          grouped_file("beach.png")},
         "Downloads",
         {{"Images", {"photo.jpg", "beach.png"}}, {"Invoices", {"Invoice 2023-04.pdf", "invoice_march.pdf"}}}},
        {"the larger group first",
         {grouped_file("a.pdf"), grouped_file("b.mp3"), grouped_file("c.mp3"), grouped_file("d.mp3"),
          grouped_file("e.pdf")},
         "Downloads",
         {{"Audio", {"b.mp3", "c.mp3", "d.mp3"}}, {"Documents", {"a.pdf", "e.pdf"}}}},
        {"a long keyword matches the start of a word, a short one only the whole word",
         {grouped_file("Invoices2024.pdf"), grouped_file("InvoiceQ1.pdf"), grouped_file("inventory.pdf"),
          grouped_file("invoicing.pdf")},
         "Downloads",
         {{"Invoices", {"Invoices2024.pdf", "InvoiceQ1.pdf"}}, {"Documents", {"inventory.pdf", "invoicing.pdf"}}}},
        {"bill is a whole word only",
         {grouped_file("Bill.pdf"), grouped_file("bill-2.pdf"), grouped_file("billing.pdf"), grouped_file("notes.txt")},
         "Downloads",
         {{"Invoices", {"Bill.pdf", "bill-2.pdf"}}, {"Documents", {"billing.pdf", "notes.txt"}}}},
        {"words of other scripts and accented keywords",
         {grouped_file("\u0641\u0627\u06A9\u062A\u0648\u0631 \u06F1.pdf"),
          grouped_file("\u0641\u0627\u06A9\u062A\u0648\u0631.png"), grouped_file("Re\u00E7u-mars.pdf"),
          grouped_file("re\u00E7u.txt"), grouped_file("w-2 form.pdf"), grouped_file("w-2.pdf")},
         "Downloads",
         {{"Invoices", {"\u0641\u0627\u06A9\u062A\u0648\u0631 \u06F1.pdf", "\u0641\u0627\u06A9\u062A\u0648\u0631.png"}},
          {"Receipts", {"Re\u00E7u-mars.pdf", "re\u00E7u.txt"}},
          {"Documents", {"w-2 form.pdf", "w-2.pdf"}}}},
        {"a lone leading dot gives no stem and no extension",
         {grouped_file(".screenshot"), grouped_file(".screenshot.png"), grouped_file("Screen 2.gif"),
          grouped_file("x.jpg"), grouped_file("y.jpg")},
         "Downloads",
         {{"Screenshots", {".screenshot.png", "Screen 2.gif"}}, {"Images", {"x.jpg", "y.jpg"}}}},
        {"the folder's own name removes its group",
         {grouped_file("receipt 1.pdf"), grouped_file("receipt 2.pdf"), grouped_file("Receipt-3.pdf"),
          grouped_file("receipts 4.pdf"), grouped_file("cat.jpg"), grouped_file("dog.jpg")},
         "Receipts",
         {{"Images", {"cat.jpg", "dog.jpg"}}}},
        {"a file named like a group removes the group, a folder does not",
         {grouped_file("a.jpg"), grouped_file("b.jpg"), grouped_file("images"), grouped_file("c.mp3"),
          grouped_file("d.mp3"), grouped_folder("audio")},
         "Downloads",
         {{"Audio", {"c.mp3", "d.mp3"}}}},
        {"groups of one file", {grouped_file("a.jpg"), grouped_file("b.mp3"), grouped_file("c.zip")}, "Downloads", {}},
        {"only sub-folders", {grouped_folder("a.jpg"), grouped_folder("b.jpg")}, "Downloads", {}},
        {"no items", {}, "Downloads", {}},
        {"a group with a folder beside it is no whole-folder group",
         {grouped_file("a.jpg", kMid2023), grouped_file("b.jpg", kMid2023), grouped_folder("Trips"),
          grouped_file("c.jpg", kMid2024), grouped_file("d.jpg", kMid2024)},
         "Downloads",
         {{"2023", {"a.jpg", "b.jpg"}}, {"2024", {"c.jpg", "d.jpg"}}}},
        {"an empty folder name removes every group",
         {grouped_file("a.jpg"), grouped_file("b.jpg"), grouped_file("c.mp3"), grouped_file("d.mp3")},
         "",
         {}},
        {"a folder name of only s letters removes every group",
         {grouped_file("a.jpg"), grouped_file("b.jpg"), grouped_file("c.mp3"), grouped_file("d.mp3")},
         "ss",
         {}},
        {"an empty folder name keeps year groups",
         ten_photos(kMid2023, kMid2024),
         "",
         {{"2023", photo_names(1, 5)}, {"2024", photo_names(6, 10)}}},
    };
    for (const GroupingCase& test : cases) {
        EXPECT_EQ(grouping_of(starting_point_groups(test.items, test.folder_name)), test.expected) << test.label;
    }
}

}  // namespace
}  // namespace quillon::ai
