// The knowledge marks of the file list: the local fetch over a real index.sqlite, the
// service's answers through the fake knowledge service, and the hub's cache of marks
// with its single fetch per folder, its refetch after a status and its relevance rule.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/ai/hub/hub.h"
#include "app/ai/hub/hub_knowledge.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/marks.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/knowledge_world.h"
#include "app/tests/test_support.h"
#include "core/channel.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/store.h"

namespace quillon::app::ai::testing {
namespace {

namespace stdfs = std::filesystem;
namespace kb = lumenforge::kb;
using Names = std::set<std::string>;
using namespace std::chrono_literals;

// A local index over index.sqlite in a temp folder, its rows written through the store,
// and an indexer handle without a thread that only keeps the roots.
class MarksIndex {
public:
    // The order matters here: the store has to sit in the index before the trace is set on its
    // connection, and the indexer is handed an index that is already open. A store that fails to
    // open is reported with its message.
    MarksIndex() {
        auto opened = kb::open_knowledge_store(dir.path() / "index.sqlite");
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message);
        index->store.value.emplace(std::move(*opened));
        ::sqlite3_trace_v2(index->store.value->native_handle(), SQLITE_TRACE_PROFILE, &MarksIndex::count_fetch,
                           fetches.get());
        // Nothing takes messages from this receiver. It is kept as a member so that the indexer's
        // sender has a receiving end for as long as the fixture lives.
        auto [sender, receiver] = quillon::make_channel<kb::WakeMessage>(8);
        wakes.emplace(std::move(receiver));
        indexer = std::make_shared<kb::KnowledgeIndexer>(std::move(sender), index, std::nullopt);
        // The row with id 1 is the root that every row written by `add` refers to. It goes in
        // without a trailing slash, while the tests also pass the root as "/home/u/Docs/".
        EXPECT_TRUE(index->store.value->execute("INSERT INTO roots(id, path, added) VALUES (1, '/home/u/Docs', 0)"));
    }

    // A row of `path`, read or (with `error`) failed; the test thread holds the store.
    void add(const std::string& path, bool failed = false) {
        // Fetches read the same store from another thread under this mutex. The statement is
        // declared after the lock, so it is destroyed first and never touches the store unlocked.
        std::lock_guard lock(index->store.mutex);
        auto insert = index->store.value->prepare(
            "INSERT INTO files(root_id, path, size, mtime, error, indexed_at) VALUES (1, ?1, 1, 0, ?2, 0)");
        ASSERT_TRUE(insert.has_value());
        ASSERT_TRUE(insert->bind_text(1, path));
        // A NULL error marks a file that was read. A row with an error text stays in the table but
        // must give no mark.
        ASSERT_TRUE(failed ? insert->bind_text(2, "unreadable") : insert->bind_null(2));
        ASSERT_TRUE(insert->step().has_value());
    }

    void set_roots(const std::vector<stdfs::path>& roots) { indexer->start(roots); }

    // How many fetches ran their query to the end.
    std::size_t fetched() const { return fetches->load(); }

    // Declared first and so destroyed last: the folder outlives the members below that hold the
    // database in it.
    app::testing::TempDir dir;
    std::shared_ptr<kb::KnowledgeIndex> index = kb::make_knowledge_index({});
    std::shared_ptr<kb::KnowledgeIndexer> indexer;
    std::optional<quillon::Receiver<kb::WakeMessage>> wakes;
    std::shared_ptr<std::atomic<std::size_t>> fetches = std::make_shared<std::atomic<std::size_t>>(0);

private:
    // SQLite calls this when a statement has finished, on the thread that ran it, which is why the
    // counter is atomic. Matching the start of the SQL text counts the marks query and leaves out
    // the inserts of `add`. A change to the start of that query has to be made here too, or the
    // count stays at zero and the tests that wait on it fail.
    static int count_fetch(unsigned, void* context, void* statement, void*) {
        const char* sql = ::sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql != nullptr && std::string_view(sql).starts_with("SELECT path FROM files"))
            ++*static_cast<std::atomic<std::size_t>*>(context);
        return 0;
    }
};

// Runs the hub's loop until `done` holds; false after ten seconds.
bool settle_hub(HubWorld& world, const std::function<bool()>& done) {
    // The limit is in real time, not on the test platform's clock, because the fetch works on
    // another thread that the hub's loop does not drive.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        world.test.run_until_parked();
        // Checked before the time limit, so a condition met in the last round still counts as
        // success.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(1ms);
    }
}

// Tells apart a folder without an entry (nullopt) from one that was fetched and has no marks (an
// empty set). The names are copied, so the result does not change when the hub later replaces the
// set.
std::optional<Names> marks_of(HubWorld& world, const stdfs::path& folder) {
    const hub::AiHub& hub = world.read();
    auto found = hub.folder_entries.find(folder);
    if (found == hub.folder_entries.end()) return std::nullopt;
    return *found->second;
}

// Returns with the fetch at most started; the answer reaches `folder_entries` when the hub's loop
// runs, so a test settles the hub before it reads the marks. The host is built for the one call
// inside the hub's update.
void request_marks(HubWorld& world, const stdfs::path& folder) {
    world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        hub::HubKnowledge host(h, cx);
        knowledge::request_folder_entries(h, host, folder);
    });
}

// Does by hand what a new knowledge status brings about: folders that already have a set, or whose
// first fetch is still under way, are fetched again if they are still relevant.
void refresh_marks(HubWorld& world) {
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::HubKnowledge host(h, cx);
        knowledge::refresh_folder_entries(h, host);
    });
}

// The two sibling folders guard the edges of the path match. In byte order '-' comes before '/'
// and '0' right after it, so a comparison by bare prefix, or a range with a wrong end, would let
// files of Docs-old or Docs0 into Docs.
TEST(KnowledgeMarksLocal, AFolderGetsItsIndexedFilesAndSubfoldersAndTheRootsInIt) {
    MarksIndex local;
    local.add("/home/u/Docs/a.txt");
    local.add("/home/u/Docs/sub/b.md");
    local.add("/home/u/Docs/sub/deeper/c.md");
    local.add("/home/u/Docs/broken.pdf", /*failed=*/true);
    local.add("/home/u/Docs-old/c.txt");
    local.add("/home/u/Docs0/d.txt");
    const std::vector<stdfs::path> roots = {"/home/u/Docs/"};

    struct Case {
        const char* folder;
        Names expected;
    } const cases[] = {
        {"/home/u/Docs", {"a.txt", "sub"}},
        {"/home/u/Docs/", {"a.txt", "sub"}},
        {"/home/u/Docs/sub", {"b.md", "deeper"}},
        {"/home/u/Docs/sub/deeper", {"c.md"}},
        {"/home/u/Docs/a.txt", {}},
    };
    // A mark is the first component below the asked folder. For /home/u/Docs both sub/b.md and
    // sub/deeper/c.md give "sub", which the set holds once; broken.pdf failed and is left out. A
    // file asked for as if it were a folder has nothing below it and gives an empty set.
    for (const Case& c : cases)
        EXPECT_EQ(knowledge::local_knowledge_marks(*local.index, c.folder, roots), c.expected) << c.folder;

    // The parent of a root shows the root even with nothing indexed in it; with the
    // store closed the roots alone are left.
    EXPECT_EQ(knowledge::local_knowledge_marks(*local.index, "/home/u", roots), (Names{"Docs", "Docs-old", "Docs0"}));
    {
        // The lock ends with the block, because the calls that follow work on the same index and
        // must not find its mutex held by their own thread.
        std::lock_guard lock(local.index->store.mutex);
        local.index->store.value.reset();
    }
    // Docs-old and Docs0 came from file rows and are gone with the store, while Docs comes from
    // the list of roots. Inside Docs there is no root to show, so the next call gives nothing.
    EXPECT_EQ(knowledge::local_knowledge_marks(*local.index, "/home/u", roots), (Names{"Docs"}));
    EXPECT_EQ(knowledge::local_knowledge_marks(*local.index, "/home/u/Docs", roots), Names{});
}

// A folder is relevant if it is a root, lies below one or is the direct parent of one. So /home/u
// and /srv count, but /home and / do not, since no root is an immediate child of theirs. Docs-old
// shares leading characters with Docs but is a different component.
TEST(KnowledgeMarksLocal, RelevanceComparesComponentsAndAParentOfARootIsRelevant) {
    const std::vector<stdfs::path> roots = {"/home/u/Docs/", "/srv/shared"};
    struct Case {
        const char* folder;
        bool relevant;
    } const cases[] = {
        {"/home/u/Docs", true}, {"/home/u/Docs/sub", true}, {"/home/u", true},           {"/home/u/", true},
        {"/srv", true},         {"/home", false},           {"/home/u/Docs-old", false}, {"/home/u/Music", false},
        {"/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(knowledge::knowledge_marks_relevant(c.folder, roots), c.relevant) << c.folder;
    // A trailing slash on either side must not change the name; taken literally, the last
    // component of "/home/u/Docs/" would be empty. Docs/sub gives nothing for /home/u, being two
    // levels down.
    EXPECT_EQ(knowledge::root_name_in("/home/u/Docs/", "/home/u"), std::optional<std::string>("Docs"));
    EXPECT_EQ(knowledge::root_name_in("/home/u/Docs", "/home/u/"), std::optional<std::string>("Docs"));
    EXPECT_EQ(knowledge::root_name_in("/home/u/Docs/sub", "/home/u"), std::nullopt);
}

// A hub whose knowledge is a local index with the root /home/u/Docs/.
class LocalMarksWorld {
public:
    // The file and the roots are in place before the hub gets the indexer, so its first fetch
    // already finds both. The hub shares the indexer instead of owning one, which lets a test
    // change the roots behind it.
    LocalMarksWorld() {
        local.add("/home/u/Docs/a.txt");
        local.set_roots({"/home/u/Docs/"});
        hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->local_index = local.indexer; });
    }
    // Declared before the hub so that the hub is destroyed first, while the index it fetches from
    // still exists.
    MarksIndex local;
    HubWorld hub;
};

TEST(KnowledgeMarksHub, OnlyRelevantFoldersAreFetchedAndEachOnceAtATime) {
    LocalMarksWorld world;
    request_marks(world.hub, "/home/u");
    request_marks(world.hub, "/home/u");
    request_marks(world.hub, "/home/u/Docs");
    // Three requests leave two entries: the second one for /home/u finds a fetch of that folder
    // under way and adds none.
    EXPECT_EQ(world.hub.read().folder_entry_requests.size(), 2u);
    ASSERT_TRUE(settle_hub(world.hub, [&] { return world.hub.read().folder_entries.size() == 2; }));
    EXPECT_EQ(marks_of(world.hub, "/home/u"), (Names{"Docs"}));
    EXPECT_EQ(marks_of(world.hub, "/home/u/Docs"), (Names{"a.txt"}));
    EXPECT_TRUE(world.hub.read().folder_entry_requests.empty());
    // The queries are counted as well as the entries, since a doubled fetch would end in the same
    // two sets and go unnoticed.
    EXPECT_EQ(world.local.fetched(), 2u);

    // Outside every root and holding none: no fetch and no entry.
    request_marks(world.hub, "/home/u/Music");
    EXPECT_TRUE(world.hub.read().folder_entry_requests.empty());
    EXPECT_FALSE(marks_of(world.hub, "/home/u/Music").has_value());
    EXPECT_EQ(world.local.fetched(), 2u);
}

TEST(KnowledgeMarksHub, ABurstOfStatusesKeepsOneFetchInFlightAndEndsWithTheNewestSet) {
    LocalMarksWorld world;
    request_marks(world.hub, "/home/u/Docs");
    ASSERT_TRUE(settle_hub(world.hub, [&] { return marks_of(world.hub, "/home/u/Docs").has_value(); }));
    // Holds on to the set itself, not a copy of its names, so that the end of the test can tell a
    // replaced set from one changed in place under a reader.
    const std::shared_ptr<const Names> first = world.hub.read().folder_entries.at("/home/u/Docs");

    // The refetch runs its query before the next file is stored; its answer reaches
    // the hub only after the burst of statuses that the new file brought.
    {
        // With the mutex held here, the fetch can start but not run its query, so the loop parks
        // with the request still open.
        std::lock_guard held(world.local.index->store.mutex);
        refresh_marks(world.hub);
        world.hub.test.run_until_parked();  // the fetch waits for the store
    }
    // Waits on the query count without running the hub's loop. `settle_hub` would deliver the
    // answer, and the statuses below have to arrive while it is still outstanding.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (world.local.fetched() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(world.local.fetched(), 2u);
    // Stored after the second query has ended, so the answer now on its way holds a.txt alone and
    // is already out of date.
    world.local.add("/home/u/Docs/new.txt");
    // While a fetch is in flight a status starts no other; it leaves a note that the folder must
    // be fetched again. Five statuses therefore lead to one more fetch, not five.
    for (int i = 0; i < 5; ++i) refresh_marks(world.hub);
    EXPECT_EQ(world.hub.read().folder_entry_requests.size(), 1u);

    ASSERT_TRUE(settle_hub(world.hub, [&] {
        return world.hub.read().folder_entry_requests.empty() &&
               marks_of(world.hub, "/home/u/Docs") == Names{"a.txt", "new.txt"};
    }));
    // One fetch for the first request, one that missed new.txt and one for the whole burst.
    EXPECT_EQ(world.local.fetched(), 3u);
    // The set a reader held is left as it was.
    EXPECT_EQ(*first, (Names{"a.txt"}));
}

// Differs from the burst above in that the folder has no entry yet when the status comes. A
// refresh that went through the cached sets alone would pass it over, and the outdated first
// answer would stay.
TEST(KnowledgeMarksHub, AStatusDuringAFoldersFirstFetchFetchesItOnceMore) {
    LocalMarksWorld world;
    // The first fetch runs its query before the next file is stored; its answer reaches
    // the hub only after the status that the new file brought.
    {
        std::lock_guard held(world.local.index->store.mutex);
        request_marks(world.hub, "/home/u/Docs");
        world.hub.test.run_until_parked();  // the fetch waits for the store
    }
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (world.local.fetched() < 1 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(world.local.fetched(), 1u);
    world.local.add("/home/u/Docs/new.txt");
    refresh_marks(world.hub);

    // Both conditions are needed: the names show that the second answer arrived, and the empty
    // request list that no further fetch is pending.
    ASSERT_TRUE(settle_hub(world.hub, [&] {
        return world.hub.read().folder_entry_requests.empty() &&
               marks_of(world.hub, "/home/u/Docs") == Names{"a.txt", "new.txt"};
    })) << "the first answer stood";
    EXPECT_EQ(world.local.fetched(), 2u);
}

TEST(KnowledgeMarksHub, KnowledgeSwitchedOffKeepsTheSetsAndAFolderNoLongerRelevantIsNotFetched) {
    LocalMarksWorld world;
    request_marks(world.hub, "/home/u/Docs");
    ASSERT_TRUE(settle_hub(world.hub, [&] { return marks_of(world.hub, "/home/u/Docs").has_value(); }));

    // Without a local index or a service there is nothing to ask. The refresh and the new request
    // must then leave no open request, and the set fetched earlier stays readable.
    world.hub.in_hub([](hub::AiHub& h, hub::HubCx&) { h.knowledge->local_index.reset(); });
    refresh_marks(world.hub);
    request_marks(world.hub, "/home/u/Docs/sub");
    EXPECT_TRUE(world.hub.read().folder_entry_requests.empty());
    EXPECT_EQ(marks_of(world.hub, "/home/u/Docs"), (Names{"a.txt"}));

    // Back on with other roots: the cached folder is outside them and keeps its set.
    world.local.set_roots({"/srv/shared"});
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->local_index = world.local.indexer; });
    refresh_marks(world.hub);
    EXPECT_TRUE(world.hub.read().folder_entry_requests.empty());
    // Gives a fetch started by mistake the chance to run; the count of one is the fetch from the
    // start of the test.
    world.hub.test.run_until_parked();
    EXPECT_EQ(world.local.fetched(), 1u);
    EXPECT_EQ(marks_of(world.hub, "/home/u/Docs"), (Names{"a.txt"}));
}

// An environment variable set for the object's life, then put back.
class MarksEnv {
public:
    MarksEnv(const char* name, const std::string& value) : name_(name) {
        // Copied at once, because the pointer from `getenv` may no longer be valid after `setenv`.
        // The name is kept as a pointer and has to outlive the object, as a string literal does.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~MarksEnv() {
        // A variable that was not set before is removed again, since an empty value is not the
        // same as none.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    MarksEnv(const MarksEnv&) = delete;
    MarksEnv& operator=(const MarksEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(KnowledgeMarksHub, TheMarksFollowTheLocalIndexerAsItStoresFiles) {
    app::testing::TempDir home;
    app::testing::TempDir folders;
    // Both variables are set before the hub is built and, being declared earlier, are put back
    // after it is destroyed. The temp folders outlive them all.
    MarksEnv no_service("QUILLON_NO_SHARED_KB", "1");
    MarksEnv home_env("HOME", home.path().string());
    const stdfs::path notes = folders.path() / "notes";
    stdfs::create_directories(notes / "garden");
    std::ofstream(notes / "plan.txt") << "The garden plan: tomatoes along the south fence.";
    ::quillon::ai::AiSettings settings;
    settings.knowledge = {notes};
    HubWorld world(settings);
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::refresh_knowledge(h, cx); });
    const auto ready = [&] {
        const hub::AiHub& hub = world.read();
        // The order of the checks guards the reads: the status is tested before it is dereferenced
        // and the roots before `front`. The ready phase alone is not enough; a root with a counted
        // file shows that plan.txt has been stored.
        return hub.knowledge->local_index && hub.knowledge_status && hub.knowledge_status->phase == kb::kPhaseReady &&
               !hub.knowledge_status->roots.empty() && hub.knowledge_status->roots.front().files > 0;
    };
    ASSERT_TRUE(settle_hub(world, ready));

    request_marks(world, notes);
    request_marks(world, folders.path());
    ASSERT_TRUE(settle_hub(world, [&] { return world.read().folder_entries.size() == 2; }));
    EXPECT_EQ(marks_of(world, notes), (Names{"plan.txt"}));
    EXPECT_EQ(marks_of(world, folders.path()), (Names{"notes"}));

    // A file written later is indexed; the statuses that follow bring its mark.
    std::ofstream(notes / "garden" / "beds.md") << "Raised beds along the west wall.";
    // No marks are requested again here, so the new set can come only from the refetch after a
    // status. The folder garden existed all along and gets its mark once a file in it is indexed.
    ASSERT_TRUE(settle_hub(world, [&] { return marks_of(world, notes) == Names{"garden", "plan.txt"}; }));
}

TEST(KnowledgeMarksService, TheAnsweredNamesOrPathsGiveTheMarksAndAnythingElseOnlyTheRoots) {
    KnowledgeWorld world;
    world.service.answer("knowledge/register", "null");
    std::shared_ptr<knowledge::KnowledgeServiceClient> client = world.client();
    // The registered root is what puts "Docs" into every expected set below, even when the answer
    // is unusable. The client is registered before the hub gets it.
    const std::uint64_t generation = client->queue_registration(KnowledgeWorld::registration({"/home/u/Docs/"}));
    ASSERT_TRUE(knowledge::knowledge_service_register(*client, generation));
    world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.knowledge->shared_knowledge = client; });

    // Bare names are taken as they are, and full paths are cut to the first component below
    // /home/u, so /home/u/Pictures/x/y.png gives "Pictures". The folder itself, a path outside it
    // and the relative a/b give nothing. An object or a list of numbers leaves the root alone.
    struct Case {
        const char* answer;
        Names expected;
    } const cases[] = {
        {R"(["notes.txt","Music"])", {"Docs", "Music", "notes.txt"}},
        {R"(["/home/u/Docs/a.txt","/home/u/Pictures/x/y.png","/home/u/","/elsewhere/z.txt","a/b"])",
         {"Docs", "Pictures"}},
        {R"({"names":["notes.txt"]})", {"Docs"}},
        {R"([1,2])", {"Docs"}},
    };
    std::size_t asked = 0;
    for (const Case& c : cases) {
        world.service.answer("knowledge/indexedIn", c.answer);
        request_marks(world.hub, "/home/u");
        // Waits for the request to end, not for an entry, because from the second case on the
        // entry of the case before is already there. A cached folder is asked for again on each
        // request.
        ASSERT_TRUE(world.settle([&] { return world.hub.read().folder_entry_requests.empty(); }));
        ++asked;
        EXPECT_EQ(marks_of(world.hub, "/home/u"), c.expected) << c.answer;
        EXPECT_EQ(world.requests("knowledge/indexedIn"), asked);
    }
    EXPECT_EQ(world.last_params("knowledge/indexedIn")["folder"], "/home/u");

    // Asked twice while the service has not answered: one request.
    world.service.hold("knowledge/indexedIn");
    request_marks(world.hub, "/home/u/Docs");
    request_marks(world.hub, "/home/u/Docs");
    ASSERT_TRUE(world.settle([&] { return world.service.held("knowledge/indexedIn") == 1; }));
    // Leaves time for a second request to reach the service before they are counted; without it a
    // late one would be missed.
    world.idle();
    EXPECT_EQ(world.requests("knowledge/indexedIn"), asked + 1);
    world.service.stop_holding("knowledge/indexedIn");
    ASSERT_TRUE(world.settle([&] { return marks_of(world.hub, "/home/u/Docs").has_value(); }));
}

}  // namespace
}  // namespace quillon::app::ai::testing
