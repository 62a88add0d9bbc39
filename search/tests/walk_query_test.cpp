/*
 * Runs queries and ranking against small indexes built in memory, without touching the file
 * system. index_of fills an index and the fixture sends text through query_walk_index, which
 * trims, matches, ranks and builds hits; some tests call rank_walk_matches directly to choose the
 * scores by hand. Queries pass generation 1, so a non-blank query on a filled index is answered
 * only while the fixture's counter holds 1.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "search/walk_index.h"

namespace {

using quillon::search::query_walk_index;
using quillon::search::rank_walk_matches;
using quillon::search::SearchHit;
using quillon::search::WalkIndex;
using quillon::search::WalkMatch;
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Items are numbered from 0 in the order of `paths`; the ranking tests use these numbers as match
// indexes.
WalkIndex index_of(const std::vector<std::string>& paths, std::string root = "/r") {
    WalkIndex index;
    index.root = root;
    for (const auto& path : paths) index.append(path, false);
    return index;
}

class Query : public ::testing::Test {
protected:
    std::vector<SearchHit> query(const WalkIndex& index, std::string_view text) {
        auto hits = query_walk_index(index, text, counter, 1);
        EXPECT_TRUE(hits) << text;
        return hits ? *hits : std::vector<SearchHit>{};
    }
    std::vector<std::string> labels(const WalkIndex& index, std::string_view text) {
        std::vector<std::string> out;
        for (const auto& hit : query(index, text)) out.push_back(hit.label);
        return out;
    }

    std::atomic<std::uint64_t> counter{1};
};

using Labels = std::vector<std::string>;

TEST_F(Query, TyposAllowedGrowWithTheQuery) {
    const auto index = index_of({"docs/report.pdf", "notes.txt"});
    EXPECT_EQ(labels(index, "rpeort"), Labels{"docs/report.pdf"});
    // The allowance is computed from the number of non-white-space characters, three here and six
    // above. "rpe" cannot match without a typo, since the only e in "report.pdf" comes before both
    // p's.
    EXPECT_EQ(labels(index, "rpe"), Labels{});
    EXPECT_EQ(labels(index, "  report  "), Labels{"docs/report.pdf"});
}

TEST_F(Query, BlankQueriesAndEmptyIndexesGiveNoHitsWithoutMatching) {
    const auto index = index_of({"a.txt"});
    bool matched = false;
    // The hook runs after matching even when the count is zero, so an unset flag shows that the
    // query returned before that point.
    const auto hook = [&](std::size_t) { matched = true; };
    for (const char* text : {"", "   ", "\xE2\x80\x83\t"}) {  // U+2003 is white space too
        const auto hits = query_walk_index(index, text, counter, 1, hook);
        ASSERT_TRUE(hits);
        EXPECT_TRUE(hits->empty());
    }
    const auto none = query_walk_index(index_of({}), "a", counter, 1, hook);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(matched);
}

TEST_F(Query, OneWordMatchesNamesASlashOrSpaceMatchesPaths) {
    const auto index = index_of({"report/notes.txt", "docs/summary.txt"});
    EXPECT_EQ(labels(index, "report"), Labels{});  // "report" is only in a folder part
    EXPECT_EQ(labels(index, "report/notes"), Labels{"report/notes.txt"});
    EXPECT_EQ(labels(index, "docs sum"), Labels{"docs/summary.txt"});
}

TEST_F(Query, EqualScoresOrderByLiteralNameThenPathLengthThenBytes) {
    // 5,000 names with the same score: "report" after "_" in each, spelled in two cases.
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; ++i) {
        // The folder length repeats every 7 steps and the number every 100, so whole paths repeat
        // every 700 and the comparison below must allow equal keys.
        const std::string folder(static_cast<std::size_t>(1 + i % 7), 'd');
        paths.push_back(folder + "/x" + std::to_string(i % 100) + (i % 2 ? "_Report" : "_report"));
    }
    const auto index = index_of(paths);
    const auto hits = query(index, "report");
    // The scores tie, so the cut by score at rank 2,401 removes nothing; the cap of 300 then keeps
    // the best by the full order.
    ASSERT_EQ(hits.size(), 300u);
    const auto literal = [](const SearchHit& h) { return h.label.find("report") != std::string::npos; };
    for (std::size_t i = 1; i < hits.size(); ++i) {
        const SearchHit& a = hits[i - 1];
        const SearchHit& b = hits[i];
        EXPECT_EQ(a.score, b.score);
        const auto key = [&](const SearchHit& h) { return std::tuple(!literal(h), h.label.size(), h.label); };
        EXPECT_LE(key(a), key(b)) << a.label << " before " << b.label;
    }
    // The first hits are the shortest literal ones.
    EXPECT_EQ(hits.front().label, "d/x0_report");
    // 2,500 of the names are literal, more than the 300 kept, so no "_Report" remains.
    EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), literal));
}

TEST_F(Query, RankingCutsBelowSixtyPercentOfTheBest) {
    const auto index = index_of({"a", "b", "c", "d"});
    // The best score is 100, so 59 goes (590 < 600) while 60 stays (600 is not below 600). "q" is
    // in no name, so the score alone decides the order.
    const auto ranked =
        rank_walk_matches(index, "q", {{0, 59, false}, {1, 100, false}, {2, 60, false}, {3, 61, false}});
    std::vector<std::uint32_t> order;
    for (const auto& m : ranked) order.push_back(m.index);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 3, 2}));
}

TEST_F(Query, LiteralNameMatchIsCaseSensitiveAndBeatsAShorterPath) {
    const auto index = index_of({"a/Report.pdf", "longer/folder/report.pdf"});
    const auto ranked = rank_walk_matches(index, "report", {{0, 80, false}, {1, 80, false}});
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].index, 1u);
    EXPECT_TRUE(ranked[0].name_has_query);
    EXPECT_FALSE(ranked[1].name_has_query);  // "Report" differs in case
    const auto upper = rank_walk_matches(index, "Report", {{1, 80, false}});
    EXPECT_FALSE(upper[0].name_has_query);
}

TEST_F(Query, HitsCarryPathsLabelsAndHighlightsOfTheName) {
    WalkIndex index = index_of({"docs/report.pdf", "r\xC3\xA9sum\xC3\xA9.txt", "x/notes.txt"}, "/home/u");
    index.append("caf\xEF\xBF\xBD/menu.txt", false);
    // Item 3 is the one just appended: the index text holds the replaced form and this map the
    // exact bytes, the same pair a walk stores for an ill-formed path.
    index.raw_paths.emplace(3, "caf\xE9/menu.txt");
    index.append("docs", true);

    const auto report = query(index, "report");
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].path, "/home/u/docs/report.pdf");
    EXPECT_EQ(report[0].label, "docs/report.pdf");
    EXPECT_EQ(report[0].name_start, 5u);
    EXPECT_EQ(report[0].ranges, (Ranges{{0, 6}}));
    EXPECT_GT(report[0].score, 0u);
    EXPECT_FALSE(report[0].is_dir);

    // Ranges cover whole characters: "é" is two bytes.
    const auto resume = query(index, "resume");
    ASSERT_EQ(resume.size(), 1u);
    // Six characters take 1+2+1+1+1+2 = 8 bytes, and touching ranges are merged into one.
    EXPECT_EQ(resume[0].ranges, (Ranges{{0, 8}}));
    const auto res = query(index, "r\xC3\xA9s");
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(res[0].ranges, (Ranges{{0, 4}}));

    // Found through the path only: no highlights in the name.
    const auto by_path = query(index, "x/notes");
    ASSERT_EQ(by_path.size(), 1u);
    EXPECT_TRUE(by_path[0].ranges.empty());
    // The space makes this a path match; highlights come from running the pattern on the name
    // alone, which finds nothing here.
    const auto docs_pdf = query(index, "docs pdf");
    ASSERT_EQ(docs_pdf.size(), 1u);
    EXPECT_TRUE(docs_pdf[0].ranges.empty());

    // An ill-formed path is shown replaced and opened by its exact bytes.
    const auto menu = query(index, "menu");
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].label, "caf\xEF\xBF\xBD/menu.txt");
    EXPECT_EQ(menu[0].path.native(), "/home/u/caf\xE9/menu.txt");

    const auto folder = query(index, "docs");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0].label, "docs");
    EXPECT_TRUE(folder[0].is_dir);
}

TEST_F(Query, ManyCandidatesAreMatchedOnSeveralThreadsAlike) {
    std::vector<std::string> paths;
    for (int i = 0; i < 9000; ++i) paths.push_back("f/" + std::to_string(i) + (i % 1000 == 7 ? "-report.txt" : ".dat"));
    // 9,000 items would ask for 5 threads at 2,000 each, capped at 4. The parts start at 0, 2,250,
    // 4,500 and 6,750, and each holds at least two of the nine reports.
    const auto index = index_of(paths);
    EXPECT_EQ(labels(index, "report"), (Labels{"f/7-report.txt", "f/1007-report.txt", "f/2007-report.txt",
                                               "f/3007-report.txt", "f/4007-report.txt", "f/5007-report.txt",
                                               "f/6007-report.txt", "f/7007-report.txt", "f/8007-report.txt"}));
}

TEST_F(Query, ANewerGenerationGivesNothing) {
    const auto index = index_of({"report.pdf"});
    counter.store(2);
    EXPECT_FALSE(query_walk_index(index, "report", counter, 1));
    // The counter must match again, or the query would return before matching and not reach the
    // hook. The hook then moves it, which the second check, made before ranking, notices.
    counter.store(1);
    EXPECT_FALSE(query_walk_index(index, "report", counter, 1, [&](std::size_t) { counter.store(3); }));
}

}  // namespace
