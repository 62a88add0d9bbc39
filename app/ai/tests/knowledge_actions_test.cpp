// The hub's knowledge actions: items removed from Knowledge against the hub's own
// local index over a temp tree (its rows counted through a read-only connection) and
// against the fake knowledge service under a temp home; folders added from the menu and
// the knowledge page with their notices; left-out items taken back; sharing switched
// on and off; and the reads the views draw from.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "app/ai/hub/activity.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/hub_knowledge.h"
#include "app/ai/hub/knowledge_actions.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/knowledge/folders.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/knowledge_world.h"
#include "app/tests/test_support.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/store.h"

namespace quillon::app::ai::testing {
namespace actions_test {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
namespace kb = lumenforge::kb;
using Rows = std::set<std::string>;
using Paths = std::vector<stdfs::path>;
using lumenforge::providers::ProviderKind;
using namespace std::chrono_literals;

// Runs the hub's loop without moving the clock until `done` holds; false after 15 s.
bool settle_on(HubWorld& world, const std::function<bool()>& done) {
    // The limit is counted on the real clock because the test clock stands still here and would
    // not reach it. `done` is asked before the limit is checked, so a condition that comes true on
    // the last pass still counts as met. The 2 ms sleep gives work on other threads time to finish
    // and hand its result back to the loop.
    const auto give_up = std::chrono::steady_clock::now() + 15s;
    for (;;) {
        world.test.run_until_parked();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(2ms);
    }
}

// Runs the loop a while, so that work which should not happen has had its chance.
void idle_on(HubWorld& world) {
    // This is real time too: threads outside the loop get 150 ms to do something, while timers
    // that wait for the test clock stay where they are.
    const auto until = std::chrono::steady_clock::now() + 150ms;
    while (std::chrono::steady_clock::now() < until) {
        world.test.run_until_parked();
        std::this_thread::sleep_for(2ms);
    }
}

// A hub whose own local index has read the knowledge folders ~/Notes and ~/Work of a
// temp tree and is then paused, so that rows change only by the deletes under test.
class LocalIndexWorld {
public:
    // The steps depend on their order: environment and files first, then the hub, then the wait
    // for the index, then the pause. A constructor cannot use gtest's ASSERT macros, so a failed
    // wait is kept in `ready` and the constructor returns early. A test has to check `ready`
    // before it uses the world.
    LocalIndexWorld() {
        // Both variables are set before `hub.emplace`, so whatever reads them while the hub starts
        // already sees the values of the test.
        env.set("QUILLON_NO_SHARED_KB", "1");
        env.set("HOME", home.path().string());
        // The names are picked for near misses. `old` is the beginning of `older`, so a delete by
        // bare text prefix would take `older/c.txt` too. `50%_off` read as a LIKE pattern also
        // matches `50xx_off`: `%` takes `xx`, `_` takes the underscore, and `off` follows.
        for (const char* file :
             {"plan.txt", "old/a.txt", "old/deep/b.txt", "older/c.txt", "50%_off/d.txt", "50xx_off/e.txt", "keep.txt"})
            app::testing::write_file(notes() / file, std::string("A note about ") + file);
        app::testing::write_file(work() / "report.txt", "The quarterly report.");
        store::AiSettings settings;
        // `HubWorld` writes these settings to ai.toml before it makes the hub, so unlike in
        // `ServiceWorld` the file exists from the start. Tests that look for a new save delete it
        // first.
        settings.knowledge = {notes(), work()};
        hub.emplace(settings);
        hub->in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::refresh_knowledge(h, cx); });
        // Eight rows are the seven files under Notes and the one under Work. Until the index file
        // can be opened `rows` gives an empty set, so the wait simply asks again.
        if (!settle_on(*hub, [&] { return rows().size() == 8; })) {
            ready = ::testing::AssertionFailure() << "the index read " << rows().size();
            return;
        }
        // Having all rows is not enough, since the status reaches the hub separately. Waiting for
        // the ready phase as well keeps the pause below from falling into a first reading that is
        // still going on.
        if (!settle_on(*hub, [&] {
                const std::optional<knowledge::KnowledgeStatus>& status = hub->read().knowledge_status;
                return status && status->phase == kb::kPhaseReady;
            })) {
            ready = ::testing::AssertionFailure() << "the index never said it was ready";
            return;
        }
        hub->in_hub([](hub::AiHub& h, hub::HubCx&) { h.knowledge->local_index->set_paused(true); });
        ready = ::testing::AssertionSuccess();
    }

    stdfs::path notes() const { return folders.path() / "Notes"; }
    stdfs::path work() const { return folders.path() / "Work"; }
    // The index keeps whole paths as text, so a test names a row by the full path:
    // `row("old/a.txt")` is the temp Notes folder followed by `/old/a.txt`.
    std::string row(const std::string& below_notes) const { return (notes() / below_notes).string(); }
    stdfs::path ai_toml() const { return hub->dir.path() / "ai.toml"; }
    stdfs::path index_file() const { return hub->dir.path() / "ai" / "kb" / "index.sqlite"; }

    // The paths of the index's rows, read through a connection of their own.
    Rows rows() const {
        // An index that cannot be opened or queried gives an empty set, the same as an index
        // without rows. A test that expects no rows therefore needs a second sign that the file
        // was read, such as a `count` of 0.
        Rows found;
        auto opened = kb::open_knowledge_store_read_only(index_file());
        if (!opened) return found;
        auto select = opened->prepare("SELECT path FROM files");
        if (!select) return found;
        while (select->step().value_or(false)) found.emplace(select->column_text(0));
        return found;
    }

    // The answer of a query of one number.
    std::int64_t count(std::string_view sql) const {
        // A failure answers -1, which no row count can be, so a wait for 0 does not end because
        // the file could not be opened or the query could not run.
        auto opened = kb::open_knowledge_store_read_only(index_file());
        if (!opened) return -1;
        auto select = opened->prepare(sql);
        if (!select || !select->step().value_or(false)) return -1;
        return select->column_int64(0);
    }

    // The settings have changed when this returns, so tests read them straight away. Rows are
    // deleted later, while the loop runs, and have to be waited for with `settle_on`.
    void drop(Paths paths) {
        hub->in_hub([&](hub::AiHub& h, hub::HubCx& cx) { hub::drop_folder_from_index(h, cx, std::move(paths)); });
    }
    // The lambda returns by value, so the caller gets a copy from this moment. After another
    // action it must be asked for again.
    store::AiSettings settings() {
        return hub->in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::ensure_ai_settings(h); });
    }
    Paths excluded() {
        // The local index must exist, so this is not for use after the last folder has been
        // removed. The shared pointer keeps the indexer alive during the read, and the list is
        // copied while its mutex is held, because the indexer's own work may use it at the same
        // time.
        const std::shared_ptr<kb::KnowledgeIndexer> indexer = hub->read().knowledge->local_index;
        std::lock_guard lock(indexer->index()->excluded_folders.mutex);
        return indexer->index()->excluded_folders.value;
    }

    // Members are destroyed in reverse order, so the hub goes before the environment and the temp
    // trees. Declared after `hub`, the folders would vanish while its indexer could still be
    // reading them.
    app::testing::TempDir home;
    app::testing::TempDir folders;
    app::testing::ScopedEnv env;
    std::optional<HubWorld> hub;
    // Whether the index read the folders; a test stops at once when it did not.
    ::testing::AssertionResult ready = ::testing::AssertionFailure() << "not made yet";
};

// A hub using a client of the fake service, with `roots` as its knowledge folders in
// memory and no ai.toml written yet.
class ServiceWorld : public KnowledgeWorld {
public:
    // The roots and the dismissed offer are set through `ensure_ai_settings` in memory and not
    // saved. If ai.toml exists later, the action under test wrote it; if it is missing, that
    // action saved nothing.
    explicit ServiceWorld(Paths roots = {}) {
        service_client = client();
        hub.in_hub([&](hub::AiHub& h, hub::HubCx&) {
            hub::ensure_ai_settings(h).knowledge = std::move(roots);
            // The offer starts as dismissed so that a test can see sharing clear it, and see that
            // other actions leave it alone.
            hub::ensure_ai_settings(h).tarnwel_offer_dismissed = true;
            h.knowledge->shared_knowledge = service_client;
        });
    }
    // The record is set on the client itself, so it holds at once, without a message from the fake
    // service or a turn of the loop.
    void sibling_shares(Paths folders, bool linked) { service_client->set_shared({std::move(folders), linked}); }
    store::AiSettings settings() {
        return hub.in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::ensure_ai_settings(h); });
    }
    stdfs::path ai_toml() const { return hub.dir.path() / "ai.toml"; }

    std::shared_ptr<knowledge::KnowledgeServiceClient> service_client;
};

// ---- Removing from Knowledge, local index.

TEST(KnowledgeActionsRemove, AKnowledgeFolderIsDroppedAndItsRowsAreLeftToTheSetUp) {
    // Both spellings of the folder must give the same result. Joining a path with an empty one, as
    // in `notes() / ""`, adds the trailing separator.
    for (const bool trailing : {false, true}) {
        SCOPED_TRACE(trailing ? "~/Notes/" : "~/Notes");
        LocalIndexWorld world;
        ASSERT_TRUE(world.ready);
        const Rows before = world.rows();
        world.drop({trailing ? world.notes() / "" : world.notes()});
        // The row check below expects no change, so a delete started by `drop` first gets time to
        // show itself. With the indexer paused, rows that went missing would have been deleted by
        // the drop.
        idle_on(*world.hub);
        EXPECT_EQ(world.settings().knowledge, Paths{world.work()});
        EXPECT_TRUE(world.settings().knowledge_skip.empty());
        EXPECT_EQ(store::read_ai_settings(world.ai_toml()).knowledge, Paths{world.work()});
        EXPECT_EQ(world.rows(), before) << "no row deleted here";
    }
    // The knowledge page's card removes a folder given with a trailing separator too.
    ServiceWorld card({"/home/u/Notes", "/home/u/Work"});
    card.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::remove_knowledge_folder(h, cx, "/home/u/Work/"); });
    EXPECT_EQ(store::read_ai_settings(card.ai_toml()).knowledge, Paths{"/home/u/Notes"});
}

// With the last knowledge folder removed nothing is left to index, and nothing of any
// folder is left in the index file: files, passages, vectors and full-text rows go,
// whether an indexer still holds the file or none runs (the assistant switched off
// first, as after a restart without folders).
TEST(KnowledgeActionsRemove, TheLastKnowledgeFolderRemovedLeavesNoTextInTheIndex) {
    // The two cases differ in who can empty the file. With the assistant on, an indexer holds it
    // open; with the assistant switched off beforehand, the hub has to clear it without one. The
    // result must be the same.
    for (const bool assistant_off : {false, true}) {
        SCOPED_TRACE(assistant_off ? "the assistant switched off first" : "the indexer running");
        LocalIndexWorld world;
        ASSERT_TRUE(world.ready);
        // The full-text table has to hold something first, or finding it empty at the end would
        // show nothing.
        ASSERT_GT(world.count("SELECT count(*) FROM chunks_fts"), 0);
        if (assistant_off) {
            world.hub->in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::mirror_ai_enabled(h, cx, false); });
            idle_on(*world.hub);
            EXPECT_EQ(world.rows().size(), 8u) << "folders still wanted keep their rows";
        }
        // Both folders go in one call, so the list changes from two entries to none without a
        // state in which one folder is still wanted.
        world.drop({world.notes(), world.work()});
        EXPECT_TRUE(world.settings().knowledge.empty());
        // The wait is on `roots` alone and the other tables are read right after it without
        // waiting. The emptying must therefore have reached files, passages, vectors and full text
        // by the time `roots` reads 0.
        ASSERT_TRUE(settle_on(*world.hub, [&] { return world.count("SELECT count(*) FROM roots") == 0; }));
        EXPECT_TRUE(world.rows().empty());
        for (const char* sql :
             {"SELECT count(*) FROM chunks", "SELECT count(*) FROM vectors", "SELECT count(*) FROM chunks_fts"})
            EXPECT_EQ(world.count(sql), 0) << sql;
        EXPECT_FALSE(world.hub->read().knowledge->local_index);
        EXPECT_TRUE(stdfs::exists(world.index_file())) << "the file itself stays";
    }
}

// One world goes through four drops in a row: a folder, a single file, the folder again, and a
// folder from outside. `expected` is carried along, going from 8 rows to 6, then to 5, and staying
// there for the last two.
TEST(KnowledgeActionsRemove, ALeftOutItemJoinsTheSkipListAndItsRowsGoAtOnce) {
    LocalIndexWorld world;
    ASSERT_TRUE(world.ready);
    const Rows before = world.rows();
    const stdfs::path old = world.notes() / "old";
    world.drop({old});
    EXPECT_EQ(world.settings().knowledge, (Paths{world.notes(), world.work()}));
    EXPECT_EQ(world.settings().knowledge_skip, Paths{old});
    EXPECT_EQ(store::read_ai_settings(world.ai_toml()).knowledge_skip, Paths{old});
    // This is checked without waiting, so the new list has to reach the running indexer within the
    // call itself. Otherwise the indexer could read the folder again after its rows were deleted.
    EXPECT_EQ(world.excluded(), Paths{old});
    Rows expected = before;
    expected.erase(world.row("old/a.txt"));
    expected.erase(world.row("old/deep/b.txt"));
    // Comparing whole sets catches both mistakes, a row left behind and a row too many deleted.
    ASSERT_TRUE(settle_on(*world.hub, [&] { return world.rows() == expected; }));
    EXPECT_TRUE(expected.contains(world.row("older/c.txt")));
    // Their passages and full-text rows went with them.
    EXPECT_EQ(world.count("SELECT count(*) FROM chunks WHERE file_id NOT IN (SELECT id FROM files)"), 0);
    // Equal counts show that no full-text row outlived its passage. The check after it keeps 0 ==
    // 0 from passing as a success.
    EXPECT_EQ(world.count("SELECT count(*) FROM chunks_fts"), world.count("SELECT count(*) FROM chunks"));
    EXPECT_GT(world.count("SELECT count(*) FROM chunks"), 0);

    // A file inside a knowledge folder: its one row goes.
    world.drop({world.notes() / "plan.txt"});
    EXPECT_EQ(world.settings().knowledge_skip, (Paths{old, world.notes() / "plan.txt"}));
    expected.erase(world.row("plan.txt"));
    ASSERT_TRUE(settle_on(*world.hub, [&] { return world.rows() == expected; }));

    // The same item again: the list stays, ai.toml is written again, no row goes.
    stdfs::remove(world.ai_toml());
    world.drop({old});
    idle_on(*world.hub);
    EXPECT_EQ(world.settings().knowledge_skip, (Paths{old, world.notes() / "plan.txt"}));
    EXPECT_TRUE(stdfs::exists(world.ai_toml()));
    EXPECT_EQ(world.rows(), expected);

    // A folder in no knowledge folder changes neither list; the non-empty skip list is
    // still written.
    stdfs::remove(world.ai_toml());
    // The home folder is a temp tree apart from Notes and Work, so this path lies under neither of
    // them.
    world.drop({world.home.path() / "Music"});
    idle_on(*world.hub);
    EXPECT_EQ(world.settings().knowledge, (Paths{world.notes(), world.work()}));
    EXPECT_EQ(world.settings().knowledge_skip, (Paths{old, world.notes() / "plan.txt"}));
    EXPECT_TRUE(stdfs::exists(world.ai_toml()));
    EXPECT_EQ(world.rows(), expected);
}

TEST(KnowledgeActionsRemove, ANameWithLikeWildcardsDeletesOnlyItsOwnRows) {
    LocalIndexWorld world;
    ASSERT_TRUE(world.ready);
    // Of the eight rows only `50%_off/d.txt` may go. Used as an unescaped LIKE pattern, the folder
    // name would take `50xx_off/e.txt` with it.
    Rows expected = world.rows();
    expected.erase(world.row("50%_off/d.txt"));
    // Written with a trailing separator: the same rows.
    world.drop({world.notes() / "50%_off" / ""});
    ASSERT_TRUE(settle_on(*world.hub, [&] { return world.rows() == expected; }));
    // `settle_on` stops at the first moment the rows match. Idling and comparing once more would
    // reveal a further delete that came after it.
    idle_on(*world.hub);
    EXPECT_EQ(world.rows(), expected);
    EXPECT_TRUE(expected.contains(world.row("50xx_off/e.txt")));
}

TEST(KnowledgeActionsRemove, AListAlreadyTakenDoesNothing) {
    LocalIndexWorld world;
    ASSERT_TRUE(world.ready);
    // The file written when the world was made is deleted, so that any save would show.
    stdfs::remove(world.ai_toml());
    world.hub->in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        // The skip list is filled because a non-empty one is written even when the dropped path
        // changes nothing. Finding no file then shows that an empty optional ends the call before
        // the save.
        hub::ensure_ai_settings(h).knowledge_skip = {world.notes() / "old"};
        hub::drop_folder_from_index(h, cx, std::nullopt);
    });
    EXPECT_FALSE(stdfs::exists(world.ai_toml()));
}

TEST(KnowledgeActionsRemove, WithoutASettingsFileOnlyTheMemoryChanges) {
    HubWorld world;
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        // Taking away the path and replacing the shared settings with ones made without a file
        // leaves nowhere to save to. The folder must still be empty at the end.
        h.settings_path.reset();
        h.ai_settings = hub::make_shared_ai_settings(std::nullopt);
        hub::ensure_ai_settings(h).knowledge = {"/home/u/Notes", "/home/u/Work"};
        // One call sorts its paths by what they are: `/home/u/Work` is a knowledge folder itself
        // and leaves that list, while `/home/u/Notes/old` lies inside one and joins the skip list.
        hub::drop_folder_from_index(h, cx, Paths{"/home/u/Work", "/home/u/Notes/old"});
    });
    const store::AiSettings settings =
        world.in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::ensure_ai_settings(h); });
    EXPECT_EQ(settings.knowledge, Paths{"/home/u/Notes"});
    EXPECT_EQ(settings.knowledge_skip, Paths{"/home/u/Notes/old"});
    EXPECT_TRUE(stdfs::is_empty(world.dir.path()));
}

// ---- Removing from Knowledge, through the service.

TEST(KnowledgeActionsRemove, TheServiceIsAskedToForgetEachNewlyLeftOutPath) {
    ServiceWorld world({"/home/u/Notes", "/home/u/Work"});
    world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        // An empty set is cached for Notes beforehand, so that its removal can be seen. The hub's
        // map would otherwise be empty whether or not the drop cleared it.
        h.folder_entries["/home/u/Notes"] = std::make_shared<const std::set<std::string>>();
        // Three paths are given but `old` comes twice, so two requests are expected, in the order
        // given. By its second turn the path is already on the skip list and no longer new.
        hub::drop_folder_from_index(h, cx, Paths{"/home/u/Notes/old", "/home/u/Notes/plan.txt", "/home/u/Notes/old"});
    });
    ASSERT_TRUE(world.settle([&] { return world.requests("knowledge/forget") == 2; }));
    const std::vector<std::string> forgotten = world.service.params_of("knowledge/forget");
    EXPECT_EQ(nlohmann::json::parse(forgotten[0]), (nlohmann::json{{"path", "/home/u/Notes/old"}}));
    EXPECT_EQ(nlohmann::json::parse(forgotten[1]), (nlohmann::json{{"path", "/home/u/Notes/plan.txt"}}));
    EXPECT_EQ(world.settings().knowledge_skip, (Paths{"/home/u/Notes/old", "/home/u/Notes/plan.txt"}));
    EXPECT_TRUE(world.hub.read().folder_entries.empty()) << "the marks are asked for again";
    EXPECT_FALSE(world.hub.read().knowledge->local_index);
    EXPECT_FALSE(stdfs::exists(world.hub.dir.path() / "ai" / "kb")) << "nothing deleted locally";

    // Again: nothing new, nothing forgotten.
    world.hub.in_hub(
        [](hub::AiHub& h, hub::HubCx& cx) { hub::drop_folder_from_index(h, cx, Paths{"/home/u/Notes/old"}); });
    // The count is already 2 before this call, so waiting for 2 would end at once. Idling gives an
    // unwanted third request the time to arrive.
    world.idle();
    EXPECT_EQ(world.requests("knowledge/forget"), 2u);
}

// ---- Taking a left-out item back.

TEST(KnowledgeActionsInclude, IncludeAgainHandsTheListOverAndAsksForTheMarksAgain) {
    LocalIndexWorld world;
    ASSERT_TRUE(world.ready);
    const stdfs::path old = world.notes() / "old";
    world.drop({old, world.notes() / "plan.txt"});
    // The made-up entry `stale` marks this cached set. If it is gone at the end, the set was read
    // anew and not kept.
    const auto stale = std::make_shared<const std::set<std::string>>(std::set<std::string>{"stale"});
    world.hub->in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        h.folder_entries[world.notes()] = stale;
        // Comparing shared pointers compares addresses, so this holds for the very same set and
        // not for an equal copy.
        EXPECT_EQ(hub::folder_knowledge_marks(h, cx, world.notes()).entries, stale) << "the cached set, shared";
        // The item is given with a trailing separator although the skip list holds it without one,
        // and it must still be found. The two checks that follow run before the loop does, so they
        // see the state between clearing the cache and the new answer.
        hub::include_skipped_folder(h, cx, old / "");
        EXPECT_FALSE(hub::folder_knowledge_marks(h, cx, world.notes()).entries);
        EXPECT_TRUE(h.folder_entry_requests.contains(world.notes())) << "asked for again";
    });
    EXPECT_EQ(world.settings().knowledge_skip, Paths{world.notes() / "plan.txt"});
    EXPECT_EQ(store::read_ai_settings(world.ai_toml()).knowledge_skip, Paths{world.notes() / "plan.txt"});
    EXPECT_EQ(world.excluded(), Paths{world.notes() / "plan.txt"});
    ASSERT_TRUE(settle_on(*world.hub, [&] { return world.hub->read().folder_entries.contains(world.notes()); }));
    EXPECT_FALSE(world.hub->read().folder_entries.at(world.notes())->contains("stale"));
}

TEST(KnowledgeActionsInclude, ThroughTheServiceTheSetUpIsRegisteredAgain) {
    ServiceWorld world({"/home/u/Notes"});
    world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::ensure_ai_settings(h).knowledge_skip = {"/home/u/Notes/old", "/home/u/Notes/x"};
        hub::include_skipped_folder(h, cx, "/home/u/Notes/old");
    });
    EXPECT_EQ(world.settings().knowledge_skip, Paths{"/home/u/Notes/x"});
    ASSERT_TRUE(world.settle([&] { return world.requests("knowledge/register") >= 1; }));
    // Searching the dumped text of the whole message finds the path wherever in it the path might
    // stand, so the check does not depend on the message's layout.
    const std::string registered = world.last_params("knowledge/register").dump();
    EXPECT_EQ(registered.find("/home/u/Notes/old"), std::string::npos) << registered;
}

// ---- Adding.

TEST(KnowledgeActionsAdd, TheMenuAddsWhenOneItemIsInNoKnowledge) {
    ServiceWorld world({"/home/u/Docs"});
    // `/home/u/Docs/old` is already covered by Docs, `/srv/new` by nothing. One uncovered item is
    // enough for the adding notice, yet the list gains `/srv/new` alone, without a second entry
    // for what Docs holds.
    const std::string notice = world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        return hub::add_selection_to_knowledge(h, cx, Paths{"/home/u/Docs/old", "/srv/new"},
                                               Paths{"/home/u/Docs/old/a.txt", "/srv/new"});
    });
    EXPECT_EQ(notice, "Added to Knowledge. Reading starts now.");
    EXPECT_EQ(world.settings().knowledge, (Paths{"/home/u/Docs", "/srv/new"}));
    EXPECT_EQ(store::read_ai_settings(world.ai_toml()).knowledge, world.settings().knowledge);
    EXPECT_TRUE(world.hub.read().activities.entries.empty()) << "the menu shows the notice itself";
}

TEST(KnowledgeActionsAdd, TheMenuAddsNothingWhenEveryItemIsCovered) {
    struct Case {
        const char* what;
        Paths paths;
        std::string notice;
    };
    // The first list passed to the call is the same in all three cases, so the wording follows the
    // first path of the second list: inside a local folder, inside a shared one, or a knowledge
    // folder itself, here with a trailing separator.
    const std::vector<Case> cases = {
        {"local first",
         {"/home/u/Notes/a.txt", "/home/u/Shared/b.txt"},
         "Already in Knowledge, as part of “Notes”. Nothing to do."},
        {"shared first",
         {"/home/u/Shared/b.txt", "/home/u/Notes/a.txt"},
         "Already in Knowledge from Tarnwel (“Shared”). Nothing to do."},
        {"a root first", {"/home/u/Notes/", "/home/u/Shared/b.txt"}, "Already in Knowledge. Nothing to do."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceWorld world({"/home/u/Notes"});
        world.sibling_shares({"/home/u/Shared"}, true);
        const std::string notice = world.hub.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            return hub::add_selection_to_knowledge(h, cx, Paths{"/home/u/Notes", "/home/u/Shared"}, c.paths);
        });
        EXPECT_EQ(notice, c.notice);
        EXPECT_EQ(world.settings().knowledge, Paths{"/home/u/Notes"});
        // Nothing was added, so nothing may be saved either.
        EXPECT_FALSE(stdfs::exists(world.ai_toml()));
    }
}

TEST(KnowledgeActionsAdd, AFolderHoldingTwoKnowledgeFoldersTakesThemIn) {
    ServiceWorld world({"/home/u/Docs/A", "/home/u/Docs/B"});
    const std::string notice = world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        return hub::add_selection_to_knowledge(h, cx, Paths{"/home/u/Docs"}, Paths{"/home/u/Docs"});
    });
    EXPECT_EQ(notice,
              "Added to Knowledge. It includes 2 folders added before, which keep their rules. Reading starts now.");
    // The parent takes the place of A and B. Keeping them beside it would list the same files
    // under two folders.
    EXPECT_EQ(world.settings().knowledge, Paths{"/home/u/Docs"});
}

TEST(KnowledgeActionsAdd, ThePageAddsAnActivityLineThatGoesAfterFourSeconds) {
    ServiceWorld world({"/home/u/Notes"});
    // The lines are filtered by the test clock's present time, so advancing that clock is what
    // makes a line expire here.
    const auto live = [&] {
        std::vector<std::string> texts;
        for (const hub::ActivityEntry& entry : hub::live_activity(world.hub.read().activities, world.hub.test.now()))
            texts.push_back(entry.text);
        return texts;
    };
    world.hub.in_hub(
        [](hub::AiHub& h, hub::HubCx& cx) { hub::add_current_folder_to_knowledge(h, cx, "/home/u/Notes/"); });
    EXPECT_EQ(live(), std::vector<std::string>{"Already in Knowledge. Nothing to do."});
    EXPECT_EQ(world.settings().knowledge, Paths{"/home/u/Notes"});
    // 3.9 s is just short of the four seconds and the line is still live; another 0.2 s makes 4.1
    // s and it is gone.
    world.hub.test.advance(3900ms);
    EXPECT_EQ(live().size(), 1u);
    world.hub.test.advance(200ms);
    EXPECT_TRUE(live().empty());

    // Chosen folders: one line for the whole choice; an empty choice shows nothing.
    world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        // `/home/u/Notes/x` lies inside Notes, so of the two chosen folders `/srv/a` alone joins
        // the list. The empty choice after it must not add a second line.
        hub::add_chosen_folders_to_knowledge(h, cx, Paths{"/srv/a", "/home/u/Notes/x"});
        hub::add_chosen_folders_to_knowledge(h, cx, Paths{});
    });
    EXPECT_EQ(live(), std::vector<std::string>{"Added to Knowledge. Reading starts now."});
    EXPECT_EQ(world.settings().knowledge, (Paths{"/home/u/Notes", "/srv/a"}));
}

// ---- Sharing with the sibling application.

TEST(KnowledgeActionsSharing, ShareClearsTheDismissedOfferStopLeavesTheSettings) {
    {
        // Each block makes its own world, so the request counts start at zero and the offer starts
        // as dismissed.
        ServiceWorld world({"/home/u/Notes"});
        world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::stop_shared_knowledge(h, cx); });
        ASSERT_TRUE(world.settle([&] { return world.requests("knowledge/link") == 1; }));
        EXPECT_EQ(world.last_params("knowledge/link")["linked"], false);
        EXPECT_FALSE(stdfs::exists(world.ai_toml()));
    }
    {
        ServiceWorld world({"/home/u/Notes"});
        world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::start_shared_knowledge(h, cx); });
        EXPECT_FALSE(store::read_ai_settings(world.ai_toml()).tarnwel_offer_dismissed);
        ASSERT_TRUE(world.settle([&] { return world.requests("knowledge/link") == 1; }));
        EXPECT_EQ(world.last_params("knowledge/link")["linked"], true);
    }
    // Without a client of the service neither does anything.
    ServiceWorld world({"/home/u/Notes"});
    world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        // Only the hub loses its client here. The world keeps its own pointer and the fake service
        // keeps running, so a request would still be counted.
        h.knowledge->shared_knowledge.reset();
        hub::start_shared_knowledge(h, cx);
        hub::stop_shared_knowledge(h, cx);
    });
    world.idle();
    EXPECT_EQ(world.requests("knowledge/link"), 0u);
    EXPECT_FALSE(stdfs::exists(world.ai_toml()));
    EXPECT_TRUE(world.settings().tarnwel_offer_dismissed);
}

// ---- Reads.

TEST(KnowledgeActionsReads, TheMembershipQuestionsOfTheMenu) {
    ServiceWorld world({"/home/u/Notes"});
    world.sibling_shares({"/home/u/Shared"}, true);
    struct Case {
        Paths paths;
        bool in_knowledge;
        bool in_shared;
    };
    // All paths have to be in the same kind of knowledge, so one local and one shared path
    // together answer false to both questions. An empty list answers true to both, as no path
    // fails. `/home/u/Notesy` begins with the text of `/home/u/Notes` but does not lie under it.
    const std::vector<Case> cases = {
        {{}, true, true},
        {{"/home/u/Notes/", "/home/u/Notes/a/b.txt"}, true, false},
        {{"/home/u/Notes/a", "/home/u/Shared/b"}, false, false},
        {{"/home/u/Shared", "/home/u/Shared/b"}, false, true},
        {{"/home/u/Notesy"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.paths));
        world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) {
            EXPECT_EQ(hub::all_in_knowledge(h, c.paths), c.in_knowledge);
            EXPECT_EQ(hub::all_in_shared_knowledge(h, c.paths), c.in_shared);
        });
    }
    // Shared folders count only while sharing is on.
    world.sibling_shares({"/home/u/Shared"}, false);
    EXPECT_FALSE(world.hub.in_hub(
        [](hub::AiHub& h, hub::HubCx&) { return hub::all_in_shared_knowledge(h, {"/home/u/Shared"}); }));
}

TEST(KnowledgeActionsReads, TheChipFollowsTheChatsSwitchAndTheDefault) {
    struct Case {
        std::optional<bool> chat;
        bool by_default;
        bool on;
    };
    // The chat's own switch wins where it is set: true over a default of false gives on, false
    // over true gives off. Without one the default decides. Both inputs are set again for each
    // case, so the cases can share a world.
    const std::vector<Case> cases = {
        {std::nullopt, false, false}, {std::nullopt, true, true}, {true, false, true}, {false, true, false}};
    ServiceWorld world({"/home/u/Notes"});
    for (const Case& c : cases) {
        const hub::KnowledgeChipState chip = world.hub.in_hub([&](hub::AiHub& h, hub::HubCx&) {
            h.chat.knowledge = c.chat;
            hub::ensure_ai_settings(h).knowledge_default = c.by_default;
            return hub::knowledge_chip_state(h);
        });
        EXPECT_EQ(chip, (hub::KnowledgeChipState{.available = true, .on = c.on, .on_by_default = c.by_default}));
    }
    // Available while a way is in use or the index is being opened.
    world.hub.in_hub([](hub::AiHub& h, hub::HubCx&) {
        // This world has no local index, so without the client no way to the knowledge is left and
        // the chip is unavailable. The pending flag alone brings it back.
        h.knowledge->shared_knowledge.reset();
        EXPECT_FALSE(hub::knowledge_chip_state(h).available);
        h.knowledge->knowledge_pending = true;
        EXPECT_TRUE(hub::knowledge_chip_state(h).available);
        h.knowledge->knowledge_pending = false;
    });
}

// `kind` and `embed_model` are what the search model tests vary; the chat model is the same filler
// for all.
store::ProviderConfig embedding_provider(std::string id, ProviderKind kind, std::optional<std::string> embed_model) {
    store::ProviderConfig provider;
    provider.id = std::move(id);
    provider.kind = kind;
    provider.model = "chat";
    provider.embed_model = std::move(embed_model);
    return provider;
}

TEST(KnowledgeActionsReads, ThePageSnapshotNamesTheLocalSearchModel) {
    ServiceWorld world({"/home/u/Notes"});
    world.sibling_shares({"/home/u/Shared"}, true);
    const hub::KnowledgePageSnapshot snapshot = world.hub.in_hub([](hub::AiHub& h, hub::HubCx&) {
        store::AiSettings& settings = hub::ensure_ai_settings(h);
        settings.knowledge_skip = {"/home/u/Notes/old"};
        // The order shows that the choice is not simply the first entry. The Anthropic provider is
        // passed over although it names an embedding model, and the local LM Studio one wins over
        // the OpenAI one listed before it.
        settings.providers = {embedding_provider("claude", ProviderKind::Anthropic, "claude-embed"),
                              embedding_provider("openai", ProviderKind::OpenAi, "text-embedding-3-small"),
                              embedding_provider("studio", ProviderKind::LmStudio, "nomic-embed-text")};
        return hub::knowledge_page_snapshot(h);
    });
    EXPECT_EQ(snapshot.search_model, "nomic-embed-text");
    EXPECT_EQ(snapshot.shared, (knowledge::SharedKnowledge{{"/home/u/Shared"}, true}));
    EXPECT_EQ(snapshot.folders, Paths{"/home/u/Notes"});
    EXPECT_EQ(snapshot.left_out, Paths{"/home/u/Notes/old"});
    EXPECT_TRUE(snapshot.offer_dismissed);

    // Without a local one the online one is named; with none that can embed, none; and
    // without the service there is no shared record.
    const hub::KnowledgePageSnapshot online = world.hub.in_hub([](hub::AiHub& h, hub::HubCx&) {
        // Removing from the back takes the local provider first, leaving OpenAI to be named. The
        // next removal leaves Anthropic alone, and then no model is named.
        hub::ensure_ai_settings(h).providers.pop_back();
        return hub::knowledge_page_snapshot(h);
    });
    EXPECT_EQ(online.search_model, "text-embedding-3-small");
    const hub::KnowledgePageSnapshot keywords = world.hub.in_hub([](hub::AiHub& h, hub::HubCx&) {
        hub::ensure_ai_settings(h).providers.pop_back();
        h.knowledge->shared_knowledge.reset();
        return hub::knowledge_page_snapshot(h);
    });
    EXPECT_FALSE(keywords.search_model);
    EXPECT_FALSE(keywords.shared);
}

TEST(KnowledgeActionsReads, TheMarksCarryTheSiblingsFoldersOnlyWhileSharing) {
    ServiceWorld world({"/home/u/Notes"});
    world.sibling_shares({"/home/u/Shared"}, true);
    const auto shared = [&] {
        return world.hub.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
            // The folder asked about has nothing to do with the shared one. The shared folders
            // come with the marks of any folder, so that a view can compare its own entries with
            // them.
            return hub::folder_knowledge_marks(h, cx, "/elsewhere").shared_folders;
        });
    };
    EXPECT_EQ(shared(), Paths{"/home/u/Shared"});
    world.sibling_shares({"/home/u/Shared"}, false);
    EXPECT_TRUE(shared().empty());
}

}  // namespace
}  // namespace actions_test
}  // namespace quillon::app::ai::testing
