// The knowledge set-up of the hub: the choice between the knowledge service and the
// local index, switching off, the local indexer's start, reconfiguration and progress,
// and the notices at a run's end. Tests set HOME and QUILLON_NO_SHARED_KB for the
// process: they run one after the other.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "app/ai/hub/activity.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/hub_knowledge.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/knowledge/folders.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/search.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/recording_key_store.h"
#include "app/tests/test_support.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/service_connection.h"
#include "lumenforge-core/lf-kb/store.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "lumenforge-core/test-support/fake_knowledge_service.h"

namespace quillon::app::ai::testing {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
namespace kb = lumenforge::kb;
using knowledge::KnowledgeHookup;
using knowledge::post_knowledge_outcome;
using lumenforge::providers::ProviderKind;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::FakeKnowledgeService;
using lumenforge::test_support::RecordedRequest;
using namespace std::chrono_literals;

// An environment variable set (or removed) for the object's life, then put back.
class ScopedEnv {
public:
    // A null optional removes the variable, while an empty string leaves it set but empty. The two
    // are different inputs for the code under test, and the first case of the choice test relies
    // on that.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into a string before anything is changed, because the pointer
        // from getenv may no longer hold after setenv or unsetenv. The name is kept only as a
        // pointer, so it has to outlive the object; string literals do.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A variable that did not exist before is removed again rather than set to an empty string, so
    // later tests in the same process find exactly the earlier state.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would put the old value back a second time, possibly after another object had set the
    // variable anew.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The threads of this process named "quillon-ai-index" (the system keeps 15 bytes of it).
// Threads of the pool and the provider runtime come and go meanwhile: the listing is read
// with readdir, which skips them, rather than stopping at the first one gone.
std::size_t index_threads() {
    // The full name has 16 characters, one more than the system keeps, so the text compared is
    // "quillon-ai-inde". Comparing with the whole name would never match and the count would stay
    // 0.
    const std::string name_kept = std::string("quillon-ai-index").substr(0, 15);
    std::size_t count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    while (const dirent* entry = ::readdir(tasks)) {
        // Passes over the "." and ".." entries; the other entries are named by thread number.
        if (entry->d_name[0] == '.') continue;
        // A thread may end between the listing and this open. The stream then fails, the name
        // stays empty, and the comparison below adds 0.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        count += name == name_kept;
    }
    ::closedir(tasks);
    return count;
}

// Makes the missing parent folders first, since opening a stream does not create them. The stream
// is a temporary, so the file is written and closed when the call returns. A file of the same path
// is replaced.
void write_file(const stdfs::path& path, const std::string& text) {
    stdfs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Holds every thread of the application's background pool until released, so that a
// test sees what the main thread did before any background job ran.
class PoolHold {
public:
    // Queues one blocking job per pool thread. A job that has started waits at the gate and keeps
    // its thread, so no thread can take two of them: with four threads, a count of four means that
    // all four are held. Jobs queued afterwards stay waiting until release().
    explicit PoolHold(uikit::App& app) {
        const std::size_t threads = app.background().thread_count();
        std::shared_future<void> gate = open_.get_future().share();
        for (std::size_t i = 0; i < threads; ++i) {
            // The jobs capture copies of the gate and of the shared counter, not this object.
            // release() does not wait for them, so a job may still be returning from its wait
            // after the hold has been destroyed.
            app.background()
                .spawn([gate, held = held_] {
                    // Counted before the wait, since the constructor is watching the counter while
                    // the gate is still shut.
                    ++*held;
                    gate.wait();
                })
                .detach();
        }
        // Jobs already running on the pool must end before their threads can take a hold, hence a
        // deadline in real time. When it passes, construction still completes and held_all()
        // answers false, which the tests assert on before going further.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (*held_ < threads && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
        held_all_ = *held_ >= threads;
    }
    // Leaving the scope opens the gate even when an assertion returns early; otherwise the pool's
    // threads would stay blocked at it.
    ~PoolHold() { release(); }
    // Whether every thread of the pool took its hold within 30 s.
    [[nodiscard]] bool held_all() const { return held_all_; }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;
    void release() {
        // A promise takes its value once and throws on a second try. The flag lets an explicit
        // release() be followed by the one in the destructor.
        if (!released_) open_.set_value();
        released_ = true;
    }

private:
    std::promise<void> open_;
    // Shared with the jobs, which may touch it after this object is gone.
    std::shared_ptr<std::atomic<std::size_t>> held_ = std::make_shared<std::atomic<std::size_t>>(0);
    bool released_ = false;
    bool held_all_ = false;
};

// Builds a provider that has both a chat model and an embedding model. Without a url the base
// address stays unset, which differs from an empty string.
store::ProviderConfig embedding_provider(std::string id, std::string embed_model, ProviderKind kind,
                                         std::optional<std::string> url = std::nullopt) {
    store::ProviderConfig provider;
    provider.id = std::move(id);
    provider.kind = kind;
    provider.base_url = std::move(url);
    provider.model = "chat";
    provider.embed_model = std::move(embed_model);
    return provider;
}

// An embeddings endpoint of the OpenAI form: one three-number vector per input text.
FakeAnswer embeddings_answer(const RecordedRequest& request) {
    // With exceptions turned off, a body that is not JSON parses to a discarded value. That is not
    // an object, so the count is 0 and the answer carries an empty list.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    nlohmann::json data = nlohmann::json::array();
    const std::size_t count = body.is_object() && body.contains("input") ? body["input"].size() : 0;
    // The index ties each vector to its input: two texts give entries 0 and 1. The vectors are all
    // the same, so the tests can tell that an embedding was made, but not rank passages by it.
    for (std::size_t i = 0; i < count; ++i) data.push_back({{"index", i}, {"embedding", {0.1, 0.2, 0.3}}});
    return FakeAnswer::text(200, nlohmann::json{{"data", data}}.dump());
}

// A hub whose knowledge folders hold a few text files, under a temp HOME; the
// knowledge service's fake, when a test makes one, listens where the hub looks.
class HookupWorld {
public:
    // Index threads are counted for the whole process, so one left over from an earlier test would
    // spoil the counts of this one. The constructor therefore waits for them to go before it makes
    // anything of its own. HOME has been redirected by then, as the members are initialised before
    // this body runs.
    explicit HookupWorld(std::vector<store::ProviderConfig> providers = {}, bool with_settings_file = true) {
        // An indexer dropped by an earlier test ends its thread by itself, soon.
        const auto give_up = std::chrono::steady_clock::now() + 15s;
        while (index_threads() > 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(index_threads(), 0u) << "an earlier indexer thread is still running";
        write_file(notes() / "plan.txt", "The garden plan: tomatoes along the south fence.");
        write_file(work() / "report.txt", "The quarterly report counts forty shipments.");
        store::AiSettings settings;
        // Only the notes folder is configured. The work folder exists on disk with one file, but
        // is not indexed until a test adds it to the settings.
        settings.knowledge = {notes()};
        settings.providers = std::move(providers);
        if (with_settings_file) {
            hub.emplace(settings);
        } else {
            hub.emplace();
            // For a hub without a settings file the path is cleared and the shared settings are
            // replaced by an object made without a path. Only then are the values filled in,
            // because filling them in first would write to the object that is about to be
            // replaced.
            hub->in_hub([&](hub::AiHub& h, hub::HubCx&) {
                h.settings_path.reset();
                h.ai_settings = hub::make_shared_ai_settings(std::nullopt);
                hub::ensure_ai_settings(h) = settings;
            });
        }
    }

    stdfs::path notes() const { return folders.path() / "notes"; }
    stdfs::path work() const { return folders.path() / "work"; }
    // Lies in the hub's settings folder, not under HOME or the knowledge folders. It needs a live
    // hub: after hub.reset() there is nothing to ask for the folder.
    stdfs::path index_file() const { return hub->dir.path() / "ai" / "kb" / "index.sqlite"; }

    // Has to run before the refresh that is meant to find the service, since the refresh makes its
    // choice there and then. The scripted status lets knowledge_status become filled, which tests
    // use as the sign that the service way is working; a test may answer the same method
    // differently afterwards.
    FakeKnowledgeService& start_service() {
        service.emplace(kb::knowledge_socket_path(home.path()));
        service->answer("knowledge/status", R"({"state":"ready","roots":[]})");
        return *service;
    }

    void refresh() {
        hub->in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::refresh_knowledge(h, cx); });
    }
    // Changes the settings in memory, then looks at the set-up again.
    void change(const std::function<void(store::AiSettings&)>& edit) {
        hub->in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            edit(hub::ensure_ai_settings(h));
            hub::refresh_knowledge(h, cx);
        });
    }
    void set_roots(std::vector<stdfs::path> roots) {
        change([&](store::AiSettings& s) { s.knowledge = roots; });
    }
    void switch_ai(bool on) {
        hub->in_hub([on](hub::AiHub& h, hub::HubCx& cx) { hub::mirror_ai_enabled(h, cx, on); });
    }

    // The set-up is a shared object that several hubs can hold, and this reads its present state.
    // The reference does not keep it alive, so it must not be used after the hub is gone.
    const KnowledgeHookup& hookup() { return *hub->read().knowledge; }
    // Returns an owning pointer, null while no local indexer runs. A test that keeps it also keeps
    // the indexer alive, which matters where the closing of the store is checked.
    std::shared_ptr<kb::KnowledgeIndexer> indexer() { return hookup().local_index; }

    // Runs the loop without moving the clock until `done` holds; false after 15 s.
    bool settle(const std::function<bool()>& done) {
        const auto give_up = std::chrono::steady_clock::now() + 15s;
        for (;;) {
            hub->test.run_until_parked();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(2ms);
        }
    }
    // For checks that something did not happen. settle() returns as soon as its condition holds,
    // so an unwanted second event could still be on its way; this gives it 150 ms of real time to
    // show itself.
    void idle() {
        const auto until = std::chrono::steady_clock::now() + 150ms;
        while (std::chrono::steady_clock::now() < until) {
            hub->test.run_until_parked();
            std::this_thread::sleep_for(2ms);
        }
    }
    // The indexer threads once the newest has named itself (it does so as it starts). A wait
    // in vain answers 0, which the caller's check of the count stops at.
    std::size_t running_index_threads() {
        (void)settle([] { return index_threads() > 0; });
        // One thread is enough to end the wait above. The pause lets a second, unwanted one appear
        // too, so that a check for exactly one can fail.
        idle();
        return index_threads();
    }
    // True only on the local way, since it asks for a running indexer. The phase alone is not
    // enough: the first folder must also have at least one file read. The test for an empty list
    // comes before front(), which needs an element.
    bool ready() {
        const std::optional<knowledge::KnowledgeStatus>& status = hub->read().knowledge_status;
        return indexer() && status && status->phase == kb::kPhaseReady && !status->roots.empty() &&
               status->roots.front().files > 0;
    }
    // The running indexer's embedder, read under its lock.
    std::optional<kb::Embedder> indexer_embedder() {
        // The pointer is held for the length of the read, so the indexer cannot go away while its
        // lock is taken, and the embedder is copied before the lock is released. An empty result
        // means either that no indexer runs or that it has no embedder.
        const std::shared_ptr<kb::KnowledgeIndexer> running = indexer();
        if (!running) return std::nullopt;
        std::lock_guard lock(running->index()->embedder.mutex);
        return running->index()->embedder.value;
    }
    std::vector<std::string> activity_texts() {
        std::vector<std::string> texts;
        for (const hub::ActivityEntry& entry : hub->read().activities.entries) texts.push_back(entry.text);
        return texts;
    }

    app::testing::TempDir home{"/tmp"};  // short enough for the service socket inside it
    app::testing::TempDir folders;
    // The order of these members matters. The folder is made before HOME names it, and HOME is set
    // before the hub exists. Destruction runs backwards: the hub goes while HOME is still
    // redirected, then the variable is put back, and the folders are removed last.
    ScopedEnv home_env{"HOME", home.path().string()};
    // Optional so that the constructor can choose how to make it, and so that a test can destroy
    // the hub while the rest of the world lives on.
    std::optional<HubWorld> hub;
    // After the hub: it goes first, so that requests it holds end before the pool stops.
    std::optional<FakeKnowledgeService> service;
};

// ---- The choice of the way.

TEST(KnowledgeHookupChoice, TheServiceIsUsedOnlyWhenItAnswersInTime) {
    // Each case pairs a starting state with the expected outcome: shared says whether a service
    // client is in use, feed whether that client also has a change feed. An empty script leaves
    // the fake's normal answers.
    struct Case {
        const char* what;
        bool service;
        std::optional<std::string> no_shared;
        std::function<void(FakeKnowledgeService&)> script;
        bool shared;
        bool feed;
    };
    const std::vector<Case> cases = {
        {"the variable set, empty", true, "", nullptr, false, false},
        {"no socket", false, std::nullopt, nullptr, false, false},
        {"a service that answers", true, std::nullopt, nullptr, true, true},
        {"the second connection refused", true, std::nullopt,
         [](FakeKnowledgeService& service) {
             // The first ping is answered and later ones get an error. The expected outcome is a
             // client without a change feed: losing the second connection does not send the hub to
             // the local index. The counter is shared because the handler may be copied.
             auto pings = std::make_shared<std::atomic<int>>(0);
             service.set_ping([pings](const std::string& line) {
                 if (++*pings == 1)
                     return lumenforge::test_support::service_result(line, lumenforge::test_support::kServicePong);
                 return lumenforge::test_support::service_error(line, "busy");
             });
         },
         true, false},
        {"a service that never answers the ping", true, std::nullopt,
         [](FakeKnowledgeService& service) { service.hold("ping"); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh world per case, so neither the set-up nor the request counts carry over.
        HookupWorld world;
        if (c.service) {
            FakeKnowledgeService& service = world.start_service();
            if (c.script) c.script(service);
        }
        ScopedEnv no_shared("QUILLON_NO_SHARED_KB", c.no_shared);
        const auto begun = std::chrono::steady_clock::now();
        world.refresh();
        // A silent service costs the ping limit, not the connection's receive limit.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
        const KnowledgeHookup& hookup = world.hookup();
        // Read straight after the refresh, before the loop runs. The choice is already made by
        // then: either a client is there, or the local index is being opened and is marked
        // pending, never both.
        EXPECT_EQ(hookup.knowledge_pending, !c.shared);
        ASSERT_EQ(hookup.shared_knowledge != nullptr, c.shared);
        if (c.shared) {
            EXPECT_EQ(hookup.shared_knowledge->change_feed() != nullptr, c.feed);
            ASSERT_TRUE(world.settle([&] { return world.service->count("knowledge/register") >= 1; }));
        } else {
            ASSERT_TRUE(world.settle([&] { return world.ready(); }));
        }
        if (world.service) {
            // Checked in both directions: a service that was passed over must not have received a
            // registration either.
            EXPECT_EQ(world.service->count("knowledge/register") > 0, c.shared);
            // Lets a held ping go before the world is torn down. In the cases that held nothing
            // there is nothing to let go.
            world.service->stop_holding("ping");
        }
    }
}

TEST(KnowledgeHookupService, EveryRefreshRegistersAndARefusedRegistrationFallsBack) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", std::nullopt);
    HookupWorld world;
    FakeKnowledgeService& service = world.start_service();
    world.refresh();
    ASSERT_TRUE(world.hookup().shared_knowledge);
    // Kept only to compare identities; the pointer is not followed after the client may have been
    // replaced.
    const knowledge::KnowledgeServiceClient* first = world.hookup().shared_knowledge.get();
    ASSERT_TRUE(world.settle([&] { return world.hub->read().knowledge_status.has_value(); }));
    // The first refresh made registration 1, so the two further ones must bring the count to 2 and
    // then 3. Each is awaited before the next, so a refresh that registers nothing is noticed.
    for (std::size_t registered = 2; registered <= 3; ++registered) {
        world.refresh();
        ASSERT_TRUE(world.settle([&] { return service.count("knowledge/register") == registered; }));
    }
    EXPECT_EQ(world.hookup().shared_knowledge.get(), first) << "the client is kept";
    // One client pings twice, once for each of its two connections. Three refreshes that kept the
    // client therefore still show two.
    EXPECT_EQ(service.count("ping"), 2u) << "no new connections";

    // An established session whose registration is refused connects anew.
    service.fail("knowledge/register", "no room");
    world.refresh();
    ASSERT_TRUE(world.settle([&] { return service.count("ping") >= 4; }));
    // The new client's registration is refused too: the local index takes over.
    ASSERT_TRUE(world.settle([&] { return world.ready(); }));
    EXPECT_FALSE(world.hookup().shared_knowledge);
    // The two pings of the first client and two of its replacement make four. A fifth would mean
    // another attempt after the second refusal instead of the fall back to the local index.
    EXPECT_EQ(service.count("ping"), 4u);
}

// The service holds a change poll until something changes, up to 25 s: quitting ends the
// poll, so the application's pool stops without waiting for the service.
TEST(KnowledgeHookupService, QuitEndsAChangePollTheServiceHolds) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", std::nullopt);
    HookupWorld world;
    FakeKnowledgeService& service = world.start_service();
    // The answer is scripted and then held, so the poll has a valid reply ready if the rescue
    // below has to let it go.
    service.answer("knowledge/changes", R"({"revision":3})");
    service.hold("knowledge/changes");
    world.refresh();
    ASSERT_TRUE(world.hookup().shared_knowledge && world.hookup().shared_knowledge->change_feed());
    // Quitting has to meet a poll that is really waiting at the service; without this the test
    // could pass before one was sent.
    ASSERT_TRUE(world.settle([&] { return service.held("knowledge/changes") == 1; }));

    // Both flags are written by one thread and read by the other, hence atomic.
    std::atomic<bool> ended{false};
    std::atomic<bool> rescued{false};
    // Lets the poll go after a while if quitting did not end it, so that the test ends.
    std::thread rescue([&] {
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        while (!ended && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
        // A quit that worked ends the loop through this flag and leaves the poll held. Only a
        // passed deadline goes on to release it and to record that help was needed.
        if (ended) return;
        rescued = true;
        service.stop_holding("knowledge/changes");
    });
    world.hub->app().run([](uikit::App& app) { app.quit(); });
    // Elsewhere the service is destroyed before the hub. Here the hub goes first, while the
    // service still holds the poll, so only the quit itself can end the wait.
    world.hub.reset();  // the application goes: its pool stops
    ended = true;
    // Joined before the flag is read, so its value is final, and before the locals that the thread
    // refers to go out of scope.
    rescue.join();
    EXPECT_FALSE(rescued) << "the application waited for the service's answer";
}

// Once the application is gone nothing holds the local index: its store is closed, not
// left to a thread that still runs.
TEST(KnowledgeHookupLocal, QuitClosesTheLocalStore) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", "1");
    HookupWorld world;
    world.refresh();
    ASSERT_TRUE(world.settle([&] { return world.ready(); }));
    // A weak pointer watches the index without keeping it open. The owning pointer from indexer()
    // is a temporary that ends with this statement; storing it would make the check below fail.
    const std::weak_ptr<kb::KnowledgeIndex> index = world.indexer()->index();
    world.hub->app().run([](uikit::App& app) { app.quit(); });
    world.hub.reset();
    // Checked at once, without settle(): the index and its thread have to be gone when the hub's
    // destruction returns, not some time later.
    EXPECT_TRUE(index.expired());
    EXPECT_EQ(index_threads(), 0u);
}

// ---- Switching off.

TEST(KnowledgeHookupOff, TheLastFolderRemovedUnregistersAndKeepsTheIndexFile) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", std::nullopt);
    HookupWorld world;
    FakeKnowledgeService& service = world.start_service();
    // The text is no database. This test asks only whether the file is still there afterwards, not
    // what it holds.
    write_file(world.index_file(), "kept");
    world.refresh();
    ASSERT_TRUE(world.settle([&] { return world.hub->read().knowledge_status.has_value(); }));
    world.hub->in_hub([&](hub::AiHub& h, hub::HubCx& cx) { hub::remove_knowledge_folder(h, cx, world.notes()); });
    ASSERT_TRUE(world.settle([&] { return service.count("knowledge/unregister") >= 1; }));
    // The wait above ends at the first unregistration; the pause lets a repeated one arrive before
    // the exact count is checked.
    world.idle();
    EXPECT_EQ(service.count("knowledge/unregister"), 1u);
    EXPECT_FALSE(world.hookup().shared_knowledge);
    EXPECT_FALSE(world.hookup().local_index);
    EXPECT_FALSE(world.hookup().knowledge_setup);
    EXPECT_FALSE(world.hub->read().knowledge_status);
    EXPECT_TRUE(stdfs::exists(world.index_file()));
    // The registration named the local index file to import.
    const nlohmann::json params = nlohmann::json::parse(service.params_of("knowledge/register").front());
    EXPECT_NE(params.dump().find("index.sqlite"), std::string::npos) << params.dump();
}

// The folders listed in the local index file, or none when it cannot be read.
std::optional<std::int64_t> stored_roots(const stdfs::path& index) {
    auto store = kb::open_knowledge_store_read_only(index);
    if (!store) return std::nullopt;
    auto count = store->prepare("SELECT COUNT(*) FROM roots");
    // Stepping can fail as well as report that there is no row. value_or(false) treats both alike,
    // so the column is read only when a row is there.
    if (!count || !count->step().value_or(false)) return std::nullopt;
    return count->column_int64(0);
}

// Knowledge left without folders empties the local index file in the background: a file
// that exists loses every folder, and where none exists nothing is made, neither the file
// nor its folders nor a settings folder that is gone by then.
TEST(KnowledgeHookupOff, TheLastFolderRemovedEmptiesOnlyAnIndexThatExists) {
    enum class Before : std::uint8_t { NoIndex, AnIndex, NoSettingsFolder };
    for (const Before before : {Before::NoIndex, Before::AnIndex, Before::NoSettingsFolder}) {
        // The enum is stored in one byte, which a stream would print as a character; as an int the
        // trace shows 0, 1 or 2.
        SCOPED_TRACE(static_cast<int>(before));
        ScopedEnv no_shared("QUILLON_NO_SHARED_KB", std::nullopt);
        HookupWorld world;
        world.start_service();
        if (before == Before::AnIndex) {
            stdfs::create_directories(world.index_file().parent_path());
            // The store lives only in this block, so it is closed before the hub looks at the
            // file.
            auto store = kb::open_knowledge_store(world.index_file());
            ASSERT_TRUE(store.has_value()) << store.error().message;
            ASSERT_TRUE(kb::sync_roots(*store, {world.notes()}).has_value());
        }
        world.refresh();
        ASSERT_TRUE(world.settle([&] { return world.hub->read().knowledge_status.has_value(); }));
        ASSERT_TRUE(world.hookup().shared_knowledge) << "the service is used, so no indexer made the file";
        const stdfs::path settings_folder = world.hub->dir.path();
        if (before == Before::AnIndex) {
            // Shows that the file lists one folder before the change, so that the 0 checked later
            // is the effect of the removal and not the starting state.
            EXPECT_EQ(stored_roots(world.index_file()), 1);
        }
        // The folder goes after the set-up has settled and before the folders are removed from the
        // settings, so the background job meets a path that no longer exists.
        if (before == Before::NoSettingsFolder) stdfs::remove_all(settings_folder);

        world.set_roots({});
        // Every job queued before these has ended once all the pool's threads hold one.
        {
            PoolHold ran(world.hub->app());
            ASSERT_TRUE(ran.held_all()) << "the background pool's threads were not all free within 30 s";
        }
        switch (before) {
            case Before::NoIndex:
                // Looks for the folder and not only the file, since opening a store could leave an
                // empty folder behind.
                EXPECT_FALSE(stdfs::exists(settings_folder / "ai" / "kb"));
                break;
            case Before::AnIndex:
                EXPECT_EQ(stored_roots(world.index_file()), 0);
                break;
            case Before::NoSettingsFolder:
                EXPECT_FALSE(stdfs::exists(settings_folder));
                break;
        }
    }
}

TEST(KnowledgeHookupOff, TheAssistantSwitchedOffUnregistersOnlyWhenNotLinked) {
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "linked" : "not linked");
        ScopedEnv no_shared("QUILLON_NO_SHARED_KB", std::nullopt);
        HookupWorld world;
        FakeKnowledgeService& service = world.start_service();
        // Replaces the status that start_service() scripted. Linked gives
        // {"state":"ready","links":[["quillon","tarnwel"]]}, not linked gives the same with an
        // empty list. The hub must have received it before the switch, which is why the test waits
        // for a status first.
        service.answer("knowledge/status", std::string(R"({"state":"ready","links":)") +
                                               (linked ? R"([["quillon","tarnwel"]])" : "[]") + "}");
        world.refresh();
        ASSERT_TRUE(world.settle([&] { return world.hub->read().knowledge_status.has_value(); }));
        world.switch_ai(false);
        // The client and the status go at once in both cases; only the unregistration depends on
        // the links.
        EXPECT_FALSE(world.hookup().shared_knowledge);
        EXPECT_FALSE(world.hub->read().knowledge_status);
        if (!linked) {
            ASSERT_TRUE(world.settle([&] { return service.count("knowledge/unregister") >= 1; }));
        }
        // When linked there is no event to wait for, so a pause has to show that no unregistration
        // comes.
        world.idle();
        EXPECT_EQ(service.count("knowledge/unregister"), linked ? 0u : 1u);
    }
}

// ---- The local way.

TEST(KnowledgeHookupLocal, WithoutAnEmbeddingProviderTheIndexHoldsKeywordsOnly) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", "1");
    // The provider does name an embedding model, but its kind is Anthropic, and the test expects
    // no embedder from it. Having a model name is not enough.
    HookupWorld world({embedding_provider("claude", "embed", ProviderKind::Anthropic)});
    world.refresh();
    EXPECT_TRUE(world.hookup().knowledge_pending);
    // The opening runs in the background: right after the refresh it is pending and the set-up is
    // not recorded yet.
    EXPECT_FALSE(world.hookup().knowledge_setup);
    ASSERT_TRUE(world.settle([&] { return world.ready(); }));
    EXPECT_FALSE(world.hookup().knowledge_pending);
    ASSERT_EQ(world.running_index_threads(), 1u);
    EXPECT_FALSE(world.indexer_embedder());
    const knowledge::KnowledgeStatus status = *world.hub->read().knowledge_status;
    EXPECT_GT(status.roots.front().passages, 0u);
    // Passages are stored and none has a vector: a keyword index is complete without embeddings
    // and still reaches the ready phase.
    EXPECT_EQ(status.roots.front().embedded, 0u);
    EXPECT_TRUE(stdfs::exists(world.index_file()));
}

TEST(KnowledgeHookupLocal, NewRootsAreHandedOverOffTheMainThreadAndTheNewestWins) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", "1");
    HookupWorld world;
    world.refresh();
    ASSERT_TRUE(world.settle([&] { return world.ready(); }));
    const std::shared_ptr<kb::KnowledgeIndexer> running = world.indexer();
    // The generation tells whether a new opening was started. New folders for a running indexer
    // must leave it unchanged.
    const std::uint64_t generation = world.hookup().setup_generation;
    {
        PoolHold hold(world.hub->app());
        ASSERT_TRUE(hold.held_all()) << "the background pool's threads were not all free within 30 s";
        // Two changes while no background job can run: first both folders, then only work. Their
        // jobs may later finish in either order.
        world.set_roots({world.notes(), world.work()});
        world.set_roots({world.work()});
        // The main thread went on: the walk of the new folders waits for the pool.
        EXPECT_EQ(running->roots(), std::vector<stdfs::path>{world.notes()});
        EXPECT_FALSE(world.hookup().knowledge_pending) << "no new task";
        EXPECT_EQ(world.hookup().setup_generation, generation);
    }
    ASSERT_TRUE(world.settle([&] { return running->roots() == std::vector<stdfs::path>{world.work()}; }));
    // The older job could still finish after the newer one. The pause gives it time, and the
    // second check shows that it did not bring the notes folder back.
    world.idle();
    EXPECT_EQ(running->roots(), std::vector<stdfs::path>{world.work()});
    EXPECT_EQ(world.indexer(), running);
    ASSERT_EQ(world.running_index_threads(), 1u);
}

TEST(KnowledgeHookupLocal, AnotherEmbedderReconfiguresTheRunningIndexerAndTheNewestWins) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", "1");
    // The tests here read the embedder's configuration and wait for no vector, so no server has to
    // listen at these addresses.
    HookupWorld world({embedding_provider("home", "nomic", ProviderKind::Ollama, "http://127.0.0.1:9")});
    world.refresh();
    ASSERT_TRUE(world.settle([&] { return world.indexer() != nullptr; }));
    const std::shared_ptr<kb::KnowledgeIndexer> running = world.indexer();
    ASSERT_TRUE(world.indexer_embedder());
    EXPECT_EQ(world.indexer_embedder()->model, "nomic");

    struct Step {
        const char* what;
        store::ProviderConfig provider;
    };
    // Each step builds on the one before. The first changes only the model, the second only the
    // address from port 9 to 10, the third the id, the kind, the model and the address.
    const std::vector<Step> steps = {
        {"another model", embedding_provider("home", "minilm", ProviderKind::Ollama, "http://127.0.0.1:9")},
        {"another address", embedding_provider("home", "minilm", ProviderKind::Ollama, "http://127.0.0.1:10")},
        {"another provider", embedding_provider("studio", "bge", ProviderKind::LmStudio, "http://127.0.0.1:11")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        world.change([&](store::AiSettings& s) { s.providers = {step.provider}; });
        // Model and address are both compared, because in the second step the model is "minilm"
        // before and after: the address alone shows that the change arrived.
        ASSERT_TRUE(world.settle([&] {
            const std::optional<kb::Embedder> embedder = world.indexer_embedder();
            return embedder && embedder->model == *step.provider.embed_model &&
                   embedder->spec.base_url == *step.provider.base_url;
        }));
        EXPECT_EQ(world.indexer(), running);
        ASSERT_EQ(world.running_index_threads(), 1u);
    }

    // Two changes in quick succession: whichever worker ends last, the newer stays.
    {
        // Both changes are queued before either can run, so their jobs compete when the hold ends.
        PoolHold hold(world.hub->app());
        ASSERT_TRUE(hold.held_all()) << "the background pool's threads were not all free within 30 s";
        world.change([&](store::AiSettings& s) {
            s.providers = {embedding_provider("home", "older", ProviderKind::Ollama, "http://127.0.0.1:9")};
        });
        world.change([&](store::AiSettings& s) {
            s.providers = {embedding_provider("home", "newer", ProviderKind::Ollama, "http://127.0.0.1:9")};
        });
    }
    ASSERT_TRUE(world.settle([&] { return world.indexer_embedder()->model == "newer"; }));
    world.idle();
    EXPECT_EQ(world.indexer_embedder()->model, "newer");
}

TEST(KnowledgeHookupLocal, ARefreshWhileOpeningWaitsForTheIndexAndTheNextAppliesTheNewest) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", "1");
    HookupWorld world;
    {
        PoolHold hold(world.hub->app());
        ASSERT_TRUE(hold.held_all()) << "the background pool's threads were not all free within 30 s";
        world.refresh();
        const std::uint64_t generation = world.hookup().setup_generation;
        // Folders and provider both change while the first opening waits for a pool thread. The
        // refresh inside change() must not start a second opening, so the generation stays as it
        // was.
        world.change([&](store::AiSettings& s) {
            s.knowledge = {world.work()};
            s.providers = {embedding_provider("home", "nomic", ProviderKind::Ollama, "http://127.0.0.1:9")};
        });
        EXPECT_EQ(world.hookup().setup_generation, generation) << "nothing started";
        EXPECT_FALSE(world.hookup().knowledge_setup);
    }
    // The test asks for no further refresh: once the opening has finished, the hub has to apply
    // the newer settings by itself. The embedder is tested first, which also proves that an
    // indexer exists before its folders are read.
    ASSERT_TRUE(world.settle([&] {
        const std::optional<kb::Embedder> embedder = world.indexer_embedder();
        return embedder && embedder->model == "nomic" &&
               world.indexer()->roots() == std::vector<stdfs::path>{world.work()};
    }));
    EXPECT_EQ(world.hookup().knowledge_setup->embed_model, "nomic");
    ASSERT_EQ(world.running_index_threads(), 1u);
}

// The switch comes while the opening job is still queued. When the job ends its result is no
// longer wanted, so neither an indexer nor a status may appear, and a thread it may have started
// has to end.
TEST(KnowledgeHookupLocal, SwitchedOffWhileOpeningTheNewIndexerIsDropped) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", "1");
    HookupWorld world;
    {
        PoolHold hold(world.hub->app());
        ASSERT_TRUE(hold.held_all()) << "the background pool's threads were not all free within 30 s";
        world.refresh();
        EXPECT_TRUE(world.hookup().knowledge_pending);
        world.switch_ai(false);
    }
    ASSERT_TRUE(world.settle([&] { return !world.hookup().knowledge_pending; }));
    world.idle();
    EXPECT_FALSE(world.indexer());
    EXPECT_FALSE(world.hub->read().knowledge_status);
    // Awaited rather than checked once, since a dropped indexer's thread ends in its own time.
    ASSERT_TRUE(world.settle([] { return index_threads() == 0; }));
}

TEST(KnowledgeHookupLocal, WithoutASettingsFileNothingOpensAndTheOpeningEnds) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", "1");
    // There are folders to index but no settings path, hence no place for an index file. The
    // opening still starts and has to clear its pending mark, because a refresh starts nothing
    // while one is pending.
    HookupWorld world({}, false);
    world.refresh();
    EXPECT_TRUE(world.hookup().knowledge_pending);
    ASSERT_TRUE(world.settle([&] { return !world.hookup().knowledge_pending; }));
    EXPECT_FALSE(world.indexer());
    EXPECT_EQ(index_threads(), 0u);
}

TEST(KnowledgeHookupLocal, ABurstOfSignalsGivesOneUpdatePerSignalTaken) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", "1");
    HookupWorld world;
    world.refresh();
    ASSERT_TRUE(world.settle([&] { return world.ready(); }));
    // Late signals from the first indexing run would add redraws of their own, so they are used up
    // before the count is taken.
    world.idle();
    const std::size_t redraws = world.hub->redraws();
    // The loop runs nothing meanwhile: fifty signals wait as one.
    for (int i = 0; i < 50; ++i) world.hookup().progress->signal();
    world.hub->test.run_until_parked();
    // Fifty signals bring one redraw and not fifty: those given while one is already waiting are
    // merged with it.
    EXPECT_EQ(world.hub->redraws(), redraws + 1);
}

// ---- Notices at a run's end.

TEST(KnowledgeHookupNotices, OnlyARunSeenUnderWayIsAnnouncedAtItsEnd) {
    // The statuses are posted in order, each as a phase with an optional error, and lines holds
    // the exact activity texts expected at the end.
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint8_t, std::optional<std::string>>> statuses;
        std::vector<std::string> lines;
    };
    // The first case posts ready twice and expects one line, so the end of a run is announced
    // once. A pause after reading is no end, and waiting followed by ready was never a run under
    // way.
    const std::vector<Case> cases = {
        {"reading, embedding, ready",
         {{kb::kPhaseReading, std::nullopt},
          {kb::kPhaseEmbedding, std::nullopt},
          {kb::kPhaseReady, std::nullopt},
          {kb::kPhaseReady, std::nullopt}},
         {"Knowledge is up to date"}},
        {"an error at the end",
         {{kb::kPhaseEmbedding, std::nullopt}, {kb::kPhaseReady, "the embedder is unreachable"}},
         {"Knowledge could not finish: the embedder is unreachable"}},
        {"reading, then paused", {{kb::kPhaseReading, std::nullopt}, {kb::kPhasePaused, std::nullopt}}, {}},
        {"never under way", {{kb::kPhaseWaiting, std::nullopt}, {kb::kPhaseReady, std::nullopt}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HookupWorld world;
        for (const auto& [phase, error] : c.statuses) {
            world.hub->in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
                knowledge::KnowledgeStatus status;
                status.phase = phase;
                status.error = error;
                // The host is bound to this one visit to the hub, so a new one is made for each
                // status. What was seen earlier must therefore be remembered outside it.
                hub::HubKnowledge host(h, cx);
                post_knowledge_outcome(h, host, status);
            });
        }
        EXPECT_EQ(world.activity_texts(), c.lines);
    }
    // A failed line shows 9 s, a finished one 4 s.
    HookupWorld world;
    // The test clock stands still unless it is moved, so the difference from the line's expiry can
    // be compared exactly.
    const uikit::TimePoint now = world.hub->test.now();
    world.hub->in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::HubKnowledge host(h, cx);
        knowledge::KnowledgeStatus status;
        status.phase = kb::kPhaseReading;
        post_knowledge_outcome(h, host, status);
        status.phase = kb::kPhaseReady;
        status.error = "no store";
        post_knowledge_outcome(h, host, status);
    });
    const hub::ActivityEntry& line = world.hub->read().activities.entries.back();
    EXPECT_EQ(line.state, hub::ActivityState::Failed);
    EXPECT_EQ(line.kind, hub::ActivityKind::Knowledge);
    EXPECT_EQ(line.expires - now, 9s);
}

// ---- The mends.

TEST(KnowledgeHookupMends, ANewKeyOfTheEmbeddingProviderReachesTheRunningIndexer) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", "1");
    FakeHttpServer server;
    server.set_responder(embeddings_answer);
    RecordingKeyStore& keys = recording_key_store();
    // The key is stored before the world exists, so the first embedding request already carries
    // it.
    keys.set("cloud-embed", "sk-first");
    const store::ProviderConfig provider =
        embedding_provider("cloud-embed", "text-embed", ProviderKind::OpenAi, server.base_url());
    HookupWorld world({provider});
    world.refresh();
    ASSERT_TRUE(
        world.settle([&] { return world.ready() && world.hub->read().knowledge_status->roots.front().embedded > 0; }));
    // At least one passage is embedded by now, so the server has had a request and back() has an
    // element.
    EXPECT_EQ(server.requests().back().header("authorization"), "Bearer sk-first");

    keys.set("cloud-embed", "sk-second");
    // The same provider is saved again with every field unchanged; only the stored key differs.
    // Comparing the settings alone would show no change, so the new key itself has to reach the
    // running indexer.
    world.hub->in_hub([&](hub::AiHub& h, hub::HubCx& cx) { hub::save_provider(h, cx, provider); });
    ASSERT_TRUE(world.settle([&] {
        const std::optional<kb::Embedder> embedder = world.indexer_embedder();
        return embedder && embedder->spec.api_key == "sk-second";
    }));
    // The passages already embedded need no new request. A new file makes the indexer call the
    // server again, and that call shows which key is really sent.
    write_file(world.notes() / "later.txt", "A later note about the orchard and its pears.");
    ASSERT_TRUE(world.settle([&] {
        for (const RecordedRequest& request : server.requests())
            if (request.header("authorization") == "Bearer sk-second") return true;
        return false;
    }));
    ASSERT_EQ(world.running_index_threads(), 1u);
}

TEST(KnowledgeHookupMends, ASecondWindowSharesTheFirstWindowsIndexer) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", "1");
    HookupWorld world;
    world.refresh();
    ASSERT_TRUE(world.settle([&] { return world.ready(); }));
    // The second hub is given the same settings object and the same set-up as the first, not
    // copies. This sharing is what lets both use one indexer.
    const std::shared_ptr<hub::SharedAiSettings> settings = world.hub->read().ai_settings;
    const std::shared_ptr<KnowledgeHookup> hookup = world.hub->read().knowledge;
    const hub::HubHandle second = world.hub->app().create<hub::AiHub>([&](hub::HubCx&) {
        return hub::make_ai_hub(hub::AiHubStart{
            .settings_path = world.hub->settings_file(),
            .copy = HubWorld::catalog(),
            .ai_settings = settings,
            .knowledge = hookup,
            .http_client = nullptr,
            .ai_enabled = true,
            .dark = false,
        });
    });
    world.hub->app().update(second, [](hub::AiHub& h, hub::HubCx& cx) { hub::refresh_knowledge(h, cx); });
    // The second hub shows the first one's status right after its own refresh, before the loop
    // runs and without a new indexing run.
    EXPECT_EQ(world.hub->app().read(second).knowledge_status, world.hub->read().knowledge_status);
    world.idle();
    ASSERT_EQ(world.running_index_threads(), 1u);

    // A new file reaches both hubs' statuses.
    write_file(world.notes() / "more.txt", "More notes about the garden and the shed.");
    // Two files are plan.txt from the world's constructor and more.txt written above. An empty
    // folder list cannot occur here, as the notes folder stays configured.
    const auto has_two_files = [](const hub::AiHub& h) {
        return h.knowledge_status && h.knowledge_status->phase == kb::kPhaseReady &&
               h.knowledge_status->roots.front().files == 2;
    };
    ASSERT_TRUE(
        world.settle([&] { return has_two_files(world.hub->read()) && has_two_files(world.hub->app().read(second)); }));
    ASSERT_EQ(world.running_index_threads(), 1u);
}

// ---- Pause and searches of the local way.

TEST(KnowledgeHookupLocalActions, APausedIndexReadsNothingUntilTheResumeWakesIt) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", "1");
    HookupWorld world;
    world.refresh();
    ASSERT_TRUE(world.settle([&] { return world.ready(); }));
    // Passes both ways to the call. In this test only the local index is set, and the client
    // pointer is null.
    const auto pause = [&](bool paused) {
        world.hub->in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            knowledge::pause_knowledge(cx.app().background(), h.knowledge->local_index, h.knowledge->shared_knowledge,
                                       paused);
        });
    };
    const auto files = [&] { return world.hub->read().knowledge_status->roots.front().files; };
    pause(true);
    // The flag is set when the call returns, so a file written after this point cannot be read
    // before the pause takes effect.
    EXPECT_TRUE(world.indexer()->index()->paused.load());
    write_file(world.notes() / "later.txt", "A later note about the orchard.");
    // Past the watch's two seconds: the paused index has not read the new file.
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until) world.idle();
    EXPECT_EQ(files(), 1u);
    pause(false);
    EXPECT_FALSE(world.indexer()->index()->paused.load());
    // No file is touched after the resume: the note written during the pause has to be found by
    // the resumed index itself.
    ASSERT_TRUE(world.settle([&] { return world.ready() && files() == 2; }));
}

TEST(KnowledgeHookupLocalActions, TheQuestionsSearchEmbedsTheToolsSearchDoesNotWithThreeKeywordHits) {
    ScopedEnv no_shared("QUILLON_NO_SHARED_KB", "1");
    FakeHttpServer server;
    server.set_responder(embeddings_answer);
    recording_key_store().set("cloud-embed", "sk-search");
    HookupWorld world({embedding_provider("cloud-embed", "text-embed", ProviderKind::OpenAi, server.base_url())});
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        write_file(world.notes() / name, std::string("The orchard note ") + name + " about apples.");
    world.refresh();
    // Four files are the three orchard notes and the world's own plan.txt. Waiting for the ready
    // phase as well keeps the indexer's own embedding requests out of the counts below.
    ASSERT_TRUE(world.settle([&] {
        const std::optional<knowledge::KnowledgeStatus>& status = world.hub->read().knowledge_status;
        return world.ready() && status->roots.front().files == 4 && status->roots.front().embedded > 0;
    }));
    const lumenforge::providers::ProviderSpec chat{"https://api.openai.com/v1", "m", "k", ProviderKind::OpenAi};
    const auto [question, tools] =
        world.hub->in_hub([&](hub::AiHub& h, hub::HubCx&) { return knowledge::knowledge_searches(h, chat); });
    ASSERT_TRUE(question && tools);
    // The tools' search runs first and must leave this number unchanged, so the same number serves
    // for the question's search, which must add exactly one.
    const std::size_t before = server.requests().size();
    // The word "orchard" stands in three files, so keywords alone give three hits within the limit
    // of six, enough for this search to do without an embedding.
    EXPECT_GE((*tools)("orchard", 6).size(), 3u);
    EXPECT_EQ(server.requests().size(), before) << "the tools' search asks no embedding";
    EXPECT_GE((*question)("orchard", 6).size(), 3u);
    EXPECT_EQ(server.requests().size(), before + 1) << "the question's search embeds the question";
}

}  // namespace
}  // namespace quillon::app::ai::testing
