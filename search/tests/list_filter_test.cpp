#include "search/list_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "search/name_block.h"

namespace {

using namespace std::chrono_literals;
using quillon::make_channel;
using quillon::Receiver;
using quillon::Sender;
using quillon::search::EngineQuery;
using quillon::search::EngineResult;
using quillon::search::filter_rows_fuzzy;
using quillon::search::fuzzy_filter_items;
using Names = std::vector<std::string>;

// One folder filter worker on its own thread, as a tab runs it.
class RowFilter {
public:
    explicit RowFilter(Names names, quillon::search::RowFilterStepHook hook = {}) {
        auto [query_tx, query_rx] = make_channel<EngineQuery>(0);
        auto [result_tx, result_rx] = make_channel<EngineResult>(1);
        queries = std::move(query_tx);
        results = std::move(result_rx);
        worker = std::thread([names = std::move(names), rx = std::move(query_rx), gen = generation,
                              tx = std::move(result_tx), hook = std::move(hook)]() mutable {
            filter_rows_fuzzy(quillon::search::NameBlock(names), std::move(rx), gen, std::move(tx), std::move(hook));
        });
    }
    ~RowFilter() {
        queries = {};
        results = {};
        if (worker.joinable()) worker.join();
    }

    // Sends `text` as the newest query and waits for its answer.
    Names ask(std::string text) {
        const auto gen = generation->fetch_add(1) + 1;
        EXPECT_TRUE(queries.send({gen, std::move(text)}));
        auto result = results.receive_for(10s);
        if (!result) {
            ADD_FAILURE() << "no answer";
            return {};
        }
        EXPECT_EQ(result->generation, gen);
        return result->names;
    }

    std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    Sender<EngineQuery> queries;
    Receiver<EngineResult> results;
    std::thread worker;
};

const Names kFolder = {"report.pdf", "Report-old.pdf", "notes.txt"};

TEST(RowFilter, SmartCaseKeepsTheMatchingNames) {
    RowFilter filter(kFolder);
    EXPECT_EQ(filter.ask("report"), (Names{"report.pdf", "Report-old.pdf"}));
    EXPECT_EQ(filter.ask("Report"), (Names{"Report-old.pdf"}));
    EXPECT_EQ(filter.ask("zzz"), Names{});
}

TEST(RowFilter, NamesSharedWithAListingStayReadableWhenTheListingIsGone) {
    quillon::search::NameBlock block;
    {
        quillon::EntryNameArena arena;
        for (const std::string& name : kFolder) arena.add(name);
        const std::vector<quillon::EntryName> listing = arena.take();
        block.reserve(listing.size(), 0);
        for (const quillon::EntryName& name : listing) block.push_back(name);
    }
    ASSERT_EQ(block.size(), kFolder.size());
    for (std::size_t i = 0; i < kFolder.size(); ++i) EXPECT_EQ(block[i], kFolder[i]) << i;
}

TEST(RowFilter, EqualScoresGiveTheShorterNameThenViewOrder) {
    // The same match in each; "é" is one character, so "xé_ab" is as long as "xy_ab".
    RowFilter filter({"zz_ab_long", "xy_ab", "x\xC3\xA9_ab", "b_ab", "a_ab"});
    EXPECT_EQ(filter.ask("ab"), (Names{"b_ab", "a_ab", "xy_ab", "x\xC3\xA9_ab", "zz_ab_long"}));
}

TEST(RowFilter, EachSignKeepsItsNames) {
    RowFilter filter({"report.pdf", "Report-old.pdf", "notes.txt", "my report.txt"});
    struct Case {
        const char* query;
        Names names;
    };
    const Case cases[] = {
        {"!report", {"notes.txt"}},
        {"^rep", {"report.pdf", "Report-old.pdf"}},
        {"'ort", {"report.pdf", "Report-old.pdf", "my report.txt"}},
        {"'rpt", {}},
        {"txt$", {"notes.txt", "my report.txt"}},
        {"y\\ r", {"my report.txt"}},
        {"pdf !old", {"report.pdf"}},
    };
    for (const Case& c : cases) {
        Names got = filter.ask(c.query);
        std::sort(got.begin(), got.end());
        Names want = c.names;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.query;
    }
}

TEST(RowFilter, AnIllFormedNameIsFoundAndReturnedWithItsBytes) {
    const std::string bad = "caf\xE9-menu.txt";  // Latin-1 é
    RowFilter filter({"notes.txt", bad});
    EXPECT_EQ(filter.ask("menu"), Names{bad});
}

// Names that are not ASCII are matched through their own folded characters, wherever they
// sit among ASCII names; the answer gives each name's bytes back unchanged.
TEST(RowFilter, FoldedNamesAmongPlainOnesMatchAsThemselves) {
    const std::string precomposed = "Caf\xC3\xA9 menu.txt";
    const std::string decomposed = "cafe\xCC\x81-old.txt";
    const std::string summer = "\xC3\xA9t\xC3\xA9.jpg";
    const std::string greek = "\xCE\xBB\xCE\xB1.txt";
    RowFilter filter({"notes.txt", precomposed, "plain", summer, decomposed, greek, "ete-plain"});
    const auto found = [&](std::string query) {
        Names names = filter.ask(std::move(query));
        std::ranges::sort(names);
        return names;
    };
    EXPECT_EQ(found("cafe"), (Names{precomposed, decomposed}));
    EXPECT_EQ(found("ete"), (Names{"ete-plain", summer}));
    EXPECT_EQ(filter.ask("\xCE\xBB"), Names{greek});
    EXPECT_EQ(filter.ask("jpg"), Names{summer});
    EXPECT_EQ(filter.ask(""), (Names{"notes.txt", precomposed, "plain", summer, decomposed, greek, "ete-plain"}));
}

TEST(RowFilter, AnEmptyTextGivesEveryNameInViewOrder) {
    RowFilter filter({"b", "a", "c"});
    EXPECT_EQ(filter.ask(""), (Names{"b", "a", "c"}));
}

TEST(RowFilter, AQueryMadeStaleWhileMatchingIsAbandoned) {
    Names names;
    for (int i = 0; i < 4000; ++i) names.push_back("file-" + std::to_string(i) + ".txt");
    std::vector<std::size_t> steps;  // matched count at the start of each step
    RowFilter* self = nullptr;
    RowFilter filter(names, [&](std::size_t matched) {
        steps.push_back(matched);
        // Each step is 10 ms long, counted from before this call: sleeping through it
        // leaves every step one batch of names.
        std::this_thread::sleep_for(11ms);
        if (matched > 0 && self->generation->load() == 1) {
            self->generation->store(2);
            ASSERT_TRUE(self->queries.send({2, "file-3"}));
        }
    });
    self = &filter;
    filter.generation->store(1);
    ASSERT_TRUE(filter.queries.send({1, "file"}));
    const auto result = filter.results.receive_for(20s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->generation, 2u);
    EXPECT_FALSE(result->names.empty());
    // The first query stopped at its second step; the second started from the beginning.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], 0u);
    EXPECT_GT(steps[1], 0u);
    EXPECT_EQ(steps[2], 0u);
    EXPECT_FALSE(filter.results.receive_for(50ms));
}

// The window drops a tab's worker when it reads the folder again: a query still being
// matched then stops at its next step rather than going through every name.
TEST(RowFilter, AQueryWhoseAnswerNobodyTakesIsAbandoned) {
    Names names;
    for (int i = 0; i < 4000; ++i) names.push_back("file-" + std::to_string(i) + ".txt");
    std::vector<std::size_t> steps;
    RowFilter* self = nullptr;
    bool dropped = false;
    RowFilter filter(names, [&](std::size_t matched) {
        steps.push_back(matched);
        std::this_thread::sleep_for(11ms);
        if (matched > 0 && !std::exchange(dropped, true)) self->results = {};
    });
    self = &filter;
    filter.generation->store(1);
    ASSERT_TRUE(filter.queries.send({1, "file"}));
    filter.worker.join();
    // The first step matched a batch, the second found nobody waiting.
    EXPECT_EQ(steps.size(), 2u);
}

TEST(RowFilter, QueriesAlreadyStaleAreSkipped) {
    RowFilter filter(kFolder);
    filter.generation->store(3);
    ASSERT_TRUE(filter.queries.send({1, "report"}));
    ASSERT_TRUE(filter.queries.send({2, "notes"}));
    ASSERT_TRUE(filter.queries.send({3, "old"}));
    const auto result = filter.results.receive_for(10s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->generation, 3u);
    EXPECT_EQ(result->names, Names{"Report-old.pdf"});
}

TEST(RowFilter, TheWorkerEndsWhenEitherQueueCloses) {
    for (const bool close_queries : {true, false}) {
        RowFilter filter(kFolder);
        if (close_queries)
            filter.queries = {};
        else
            filter.results = {};
        const auto start = std::chrono::steady_clock::now();
        filter.worker.join();  // would hang if the worker kept waiting
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << close_queries;
    }
}

TEST(ItemFilter, BlankQueryGivesEveryIndexInOrder) {
    const std::vector<std::string_view> items = {"b", "a", "c"};
    EXPECT_EQ(fuzzy_filter_items("   ", items), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(fuzzy_filter_items("", items), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(fuzzy_filter_items("a", {}), std::vector<std::size_t>{});
}

TEST(ItemFilter, IgnoresCaseAndKeepsListOrderOnTies) {
    const std::vector<std::string_view> items = {"Open terminal", "Open editor", "Toggle theme"};
    EXPECT_EQ(fuzzy_filter_items("OPEN", items), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(fuzzy_filter_items("!theme", items), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(fuzzy_filter_items("  edit ", items), (std::vector<std::size_t>{1}));
    // "e" starts a word only in "Open editor"; the other two tie and keep list order.
    EXPECT_EQ(fuzzy_filter_items("e", items), (std::vector<std::size_t>{1, 0, 2}));
}

}  // namespace
