// The model's picks turned into finds over real temporary trees.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/tasks/cleanup_review.h"
#include "ai/tests/test_support.h"

namespace quillon::ai {
namespace {

namespace stdfs = std::filesystem;

TEST(CollectAiFinds, MeasuresEachPickOnDisk) {
    testing::TempDir dir;
    const stdfs::path root = dir.path();
    testing::write_file(root / "old export.csv", "12345");
    testing::write_file(root / "unpacked/a.txt", "abc");
    testing::write_file(root / "unpacked/deep/b.txt", "defg");
    // The target is relative to the folder that holds the link, so it leads to root/unpacked
    // wherever the temporary folder lies.
    ASSERT_EQ(::symlink("unpacked", (root / "link to unpacked").c_str()), 0);
    testing::write_file(root / "holder/Quillon/settings.toml", "x");

    const std::vector<AiPick> picks = {
        {"old export.csv", root / "old export.csv", "an old export"},
        {"unpacked", root / "unpacked", "extracted archive"},
        {"link to unpacked", root / "link to unpacked", "a link"},
        {"holder", root / "holder", "holds the program's data"},
        {"gone.txt", root / "gone.txt", "vanished since"},
    };
    // The second argument lists paths that must survive. The holder folder contains one of them,
    // so that pick is dropped whole; the other picks keep their order.
    const std::vector<CleanupFind> finds = collect_ai_finds(picks, {root / "holder/Quillon"}, nullptr);
    // Folders are measured with all they hold: 3 and 4 bytes make 7, and a.txt, deep and b.txt
    // make 3 items. A link is measured by what it leads to but keeps its own path. A pick that has
    // vanished stays in the list without a size.
    const std::vector<CleanupFind> expected = {
        {5, std::nullopt, root / "old export.csv", cleanup::Ai{"an old export"}, false},
        {7, 3, root / "unpacked", cleanup::Ai{"extracted archive"}, true},
        {7, 3, root / "link to unpacked", cleanup::Ai{"a link"}, true},
        {std::nullopt, std::nullopt, root / "gone.txt", cleanup::Ai{"vanished since"}, false},
    };
    EXPECT_EQ(finds, expected);

    auto cancel = lumenforge::providers::StopSignal::create();
    // The signal is raised before the call, so the result is empty although the picks are the same
    // as above.
    cancel->raise();
    EXPECT_TRUE(collect_ai_finds(picks, {}, cancel).empty());
}

TEST(CollectAiFinds, ANameThatIsNotUtf8KeepsItsOwnPath) {
    testing::TempDir dir;
    const stdfs::path root = dir.path();
    // A lone E9 byte is not valid UTF-8, so this name cannot be put into the model's text as it
    // is.
    const stdfs::path latin = root / std::string("caf\xE9.txt");
    testing::write_file(latin, "latin-1 name");
    // An entry whose name is exactly the text the model saw, kept out of its listing.
    testing::write_file(root / "caf\uFFFD.txt", "x");

    // The item carries both forms: the readable name the model answers with, and the path with its
    // true bytes. The pick is found by the first and must lead to the second.
    ReviewItem item;
    item.name = "caf\uFFFD.txt";
    item.path = latin;
    item.size = 12;
    item.modified = 1;
    const auto picks = read_review_answer(R"({"remove":[{"name":"caf\ufffd.txt","reason":"old copy"}]})", {item}, {});
    ASSERT_TRUE(picks.has_value());
    const std::vector<CleanupFind> finds = collect_ai_finds(*picks, {}, nullptr);
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].path, latin);
    // The text "latin-1 name" is 12 bytes long and the look-alike file only one, so the size also
    // tells which of them was measured.
    EXPECT_EQ(finds[0].size, 12u);
}

}  // namespace
}  // namespace quillon::ai
