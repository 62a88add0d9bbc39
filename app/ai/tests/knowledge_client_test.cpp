// The knowledge records and the knowledge-service client against the fake service:
// the registration's contents and keys, status reads, the effective roots and the
// detached forget and unregister jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ai/config.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/knowledge/status.h"
#include "app/ai/tests/knowledge_world.h"
#include "app/ai/tests/recording_key_store.h"

namespace {

using namespace quillon::app::ai::knowledge;
using lumenforge::kb::ServiceState;
using lumenforge::providers::FolderAccess;
using lumenforge::providers::ProviderKind;
using quillon::app::ai::testing::KnowledgeWorld;
using quillon::app::ai::testing::recording_key_store;
namespace ai = quillon::ai;
namespace stdfs = std::filesystem;

// One ServiceStatus is filled once and only its state changes from case to case, so any difference
// in phase, shown state or busy flag comes from the state alone, while the rest must come through
// unchanged each time.
TEST(KnowledgeStatusFromService, EveryStateAndEveryRootCarryOver) {
    lumenforge::kb::ServiceStatus service;
    service.linked = true;
    service.sibling_folders = {"/t"};
    // The numbers after the path are files seen, files total, files, passages and embedded: 4, 9,
    // 3, 12, 5 must arrive as files_seen 4, files_total 9, files 3, passages 12, embedded 5.
    // Swapping two of them in the conversion breaks the comparison below.
    service.roots = {{"/home/u/docs", 4, 9, 3, 12, 5}, {"/home/u/notes", 0, 0, 7, 20, 20}, {"/srv/x", 1, 2, 0, 0, 0}};
    // This total agrees with the roots (5 + 20 + 0), but the 12 still to embed does not follow
    // from them: 12 + 20 passages less 25 would give 7. The conversion therefore has to copy the
    // service's totals, not work them out again.
    service.embedded = 25;
    service.to_embed = 12;
    service.model = "nomic";
    service.error = "the embedder is down";
    struct Case {
        ServiceState state;
        std::uint8_t phase;
        KnowledgeState shown;
        bool busy;
    };
    // Phase and shown state are listed separately because they differ in kind: Unknown travels as
    // the waiting phase yet shows as None. Of these five, just Reading and Embedding count as
    // busy; Paused does not.
    const Case cases[] = {
        {ServiceState::Unknown, lumenforge::kb::kPhaseWaiting, KnowledgeState::None, false},
        {ServiceState::Reading, lumenforge::kb::kPhaseReading, KnowledgeState::Reading, true},
        {ServiceState::Embedding, lumenforge::kb::kPhaseEmbedding, KnowledgeState::Embedding, true},
        {ServiceState::Paused, lumenforge::kb::kPhasePaused, KnowledgeState::Paused, false},
        {ServiceState::Ready, lumenforge::kb::kPhaseReady, KnowledgeState::Ready, false},
    };
    for (const Case& c : cases) {
        service.state = c.state;
        const KnowledgeStatus status = status_from_service(service);
        EXPECT_EQ(status.phase, c.phase);
        EXPECT_EQ(knowledge_state(status), c.shown);
        EXPECT_EQ(is_knowledge_busy(status), c.busy);
        // The expected status is built from a fresh object and compared whole, so a field the
        // conversion fills without being expected here fails the test as well as one it forgets.
        KnowledgeStatus wanted;
        wanted.roots = {
            {.path = "/home/u/docs",
             .errors = {},
             .files = 3,
             .passages = 12,
             .embedded = 5,
             .files_seen = 4,
             .files_total = 9},
            {.path = "/home/u/notes", .errors = {}, .files = 7, .passages = 20, .embedded = 20},
            {.path = "/srv/x", .errors = {}, .files_seen = 1, .files_total = 2},
        };
        wanted.model = "nomic";
        wanted.error = "the embedder is down";
        wanted.embedded = 25;
        wanted.to_embed = 12;
        wanted.phase = c.phase;
        EXPECT_EQ(status, wanted);  // no unreadable files, no wait
    }
    // The phase is a plain number, so a value outside the known ones can occur. 9 must be shown as
    // None and not be taken for a working state.
    KnowledgeStatus odd;
    odd.phase = 9;
    EXPECT_EQ(knowledge_state(odd), KnowledgeState::None);
}

// --- The registration ----------------------------------------------------------------

class KnowledgeRegister : public ::testing::Test {
protected:
    // The world has to stay declared before the client: members are initialised in declaration
    // order, and the client's initialiser calls into the world. Destruction runs the other way
    // round, so this pointer is dropped before the world goes.
    KnowledgeWorld world;
    std::shared_ptr<KnowledgeServiceClient> client = world.client();

    // Settings as ai.toml gives them back.
    ai::AiSettings through_file(const ai::AiSettings& settings) {
        // Writing and reading back means the request is built from what survives the file format,
        // not from the object in memory. create_directories accepts a folder that already exists,
        // so a test may call this once per case.
        const stdfs::path file = world.home.path() / "conf" / "ai.toml";
        stdfs::create_directories(file.parent_path());
        EXPECT_TRUE(ai::write_ai_settings(file, settings).has_value());
        return ai::read_ai_settings(file);
    }
    // Queueing gives the registration a number, and sending by that number waits for the answer.
    // By the time the parameters are read, the fake service has thus recorded this request.
    // Without an index argument no local index is offered.
    nlohmann::json registered(const ai::AiSettings& settings, const std::optional<stdfs::path>& index = std::nullopt) {
        const std::uint64_t number = client->queue_registration(knowledge_register_request(settings, index));
        EXPECT_TRUE(knowledge_service_register(*client, number));
        return world.last_params("knowledge/register");
    }
};

TEST_F(KnowledgeRegister, TheKeyIsAskedForOnlyForProvidersElsewhere) {
    auto& keys = recording_key_store();
    // The store is the process's: only the reads of this run of the test count.
    const std::size_t earlier_reads = keys.reads();
    // A key is stored for the Ollama provider on purpose: the null expected below then means that
    // the key was not looked up, not that there was none.
    ASSERT_TRUE(keys.write("reg-ollama", "sk-never-sent"));
    ASSERT_TRUE(keys.write("reg-openai", "sk-openai"));
    keys.fail_reads_of("reg-locked");
    struct Case {
        ai::ProviderConfig provider;
        nlohmann::json api_key;
        bool asked;
    };
    // Both null keys have different causes, which the last column tells apart: reg-ollama is never
    // looked up, while reg-locked is looked up, the read fails, and the registration still goes
    // out with a null key.
    const Case cases[] = {
        {{"reg-ollama", ProviderKind::Ollama, std::nullopt, "llama", "nomic"}, nullptr, false},
        {{"reg-openai", ProviderKind::OpenAi, "https://api.example/v1", "gpt", "small"}, "sk-openai", true},
        {{"reg-locked", ProviderKind::Mistral, std::nullopt, "large", "embed"}, nullptr, true},
    };
    for (const Case& c : cases) {
        ai::AiSettings settings;
        settings.knowledge = {"/home/u/docs"};
        settings.providers = {c.provider};
        const nlohmann::json params = registered(through_file(settings));
        // The size is asserted before the first element is used, since indexing a const json array
        // past its end is undefined.
        ASSERT_EQ(params["providers"].size(), 1u) << c.provider.id;
        EXPECT_EQ(params["providers"][0]["apiKey"], c.api_key) << c.provider.id;
        EXPECT_EQ(params["embedder"], c.provider.id);
        const std::vector<std::string> asked = keys.asked();
        // Skipping the earlier reads leaves those made since the test began. The three ids differ,
        // so the offset can stay the same in each round: reg-openai is counted once in round two,
        // and a second lookup would make it 2 and fail.
        EXPECT_EQ(std::count(asked.begin() + static_cast<std::ptrdiff_t>(earlier_reads), asked.end(), c.provider.id),
                  c.asked ? 1 : 0)
            << c.provider.id;
    }
}

TEST_F(KnowledgeRegister, RulesPrivacyAndSkipListComeFromTheSettings) {
    ai::AiSettings settings;
    settings.knowledge = {"/home/u/docs", "/home/u/notes"};
    // The tax folder lies outside both knowledge folders and its rule is still expected in the
    // request, so rules are passed on without being narrowed to the registered roots.
    settings.folder_rules = {{"/home/u/docs/private", FolderAccess::LocalOnly}, {"/home/u/tax", FolderAccess::Never}};
    settings.knowledge_skip = {"/home/u/docs/old"};
    settings.privacy_mode = true;
    // The embedding model is filled in so that leaving this provider out can only be due to its
    // kind, not to an empty model name.
    settings.providers = {{"reg-chat-only", ProviderKind::Anthropic, std::nullopt, "claude", "ignored"}};
    const nlohmann::json params = registered(through_file(settings));
    EXPECT_EQ(params["roots"], nlohmann::json::array({"/home/u/docs", "/home/u/notes"}));
    EXPECT_EQ(params["rules"], nlohmann::json::parse(R"([{"path":"/home/u/docs/private","access":"localOnly"},
                                                         {"path":"/home/u/tax","access":"never"}])"));
    EXPECT_EQ(params["privacyMode"], true);
    EXPECT_EQ(params["skip"], nlohmann::json::array({"/home/u/docs/old"}));
    // A provider that cannot embed is no embedding provider.
    EXPECT_EQ(params["providers"], nlohmann::json::array());
    EXPECT_EQ(params["embedder"], nullptr);
}

TEST_F(KnowledgeRegister, TheLocalIndexIsOfferedOnceItExists) {
    ai::AiSettings settings;
    settings.knowledge = {"/home/u/docs"};
    const stdfs::path index = world.hub.settings_file().parent_path() / "ai" / "kb" / "index.sqlite";
    // The path is given but no file is there yet, so the request carries null instead of a path
    // the service could not open.
    EXPECT_EQ(registered(settings, index)["importIndex"], nullptr);
    stdfs::create_directories(index.parent_path());
    std::ofstream(index) << "";
    // The temporary stream above is closed at the end of its statement, so an empty file exists by
    // now. That is enough for the offer: existence decides, not content.
    EXPECT_EQ(registered(settings, index)["importIndex"], index.native());
    // The file is still there, but the caller names no index, so none is offered. The client does
    // not look for one by itself.
    EXPECT_EQ(registered(settings, std::nullopt)["importIndex"], nullptr);
}

TEST_F(KnowledgeRegister, TheRootsAreTheClientsBeforeTheRequestGoesOut) {
    ai::AiSettings before;
    before.knowledge = {"/old"};
    (void)registered(before);
    ASSERT_EQ(client->registered_roots(), (std::vector<stdfs::path>{"/old"}));
    // The hold is set before the sender starts; otherwise the answer could arrive first and the
    // roots would be checked after the request instead of during it.
    world.service.hold("knowledge/register");
    const std::uint64_t number = client->queue_registration(KnowledgeWorld::registration({"/new/a", "/new/b"}));
    bool answered = false;
    // Registering waits for the answer, so it needs its own thread while the answer is held. The
    // flag it writes is read only after the join, which keeps the two threads from touching it at
    // once.
    std::thread sender([&] { answered = knowledge_service_register(*client, number); });
    ASSERT_TRUE(world.service.wait_held("knowledge/register", 1));
    EXPECT_EQ(client->registered_roots(), (std::vector<stdfs::path>{"/new/a", "/new/b"}));
    // The hold has to end before the join, or the join would wait for a sender that is itself
    // waiting for the held answer.
    world.service.stop_holding("knowledge/register");
    sender.join();
    EXPECT_TRUE(answered);

    world.service.fail("knowledge/register", "refused");
    EXPECT_FALSE(knowledge_service_register(*client, client->queue_registration(KnowledgeWorld::registration({}))));
}

// --- Status reads and what they leave in the client ---------------------------------

TEST(KnowledgeStatusRead, AReadKeepsWhatTheSiblingSharesAndAFailedOneLeavesIt) {
    KnowledgeWorld world;
    auto client = world.client();
    // The pair names the sibling first here and second in the effective roots test, and both count
    // as linked: the order within a link does not matter.
    world.service.answer("knowledge/status",
                         R"({"links":[["tarnwel","quillon"]],"registrations":{"tarnwel":["/t/a","/t/b"]},)"
                         R"("state":"embedding","roots":[{"path":"/home/u/docs","files":2}],"toEmbed":3})");
    ServiceStatusRead read = knowledge_service_status_read(*client);
    ASSERT_TRUE(read.status.has_value());
    EXPECT_FALSE(read.connection_lost);
    EXPECT_EQ(knowledge_state(*read.status), KnowledgeState::Embedding);
    EXPECT_EQ(read.status->to_embed, 3u);
    ASSERT_EQ(read.status->roots.size(), 1u);
    EXPECT_EQ(read.status->roots[0].files, 2u);
    const SharedKnowledge shared{{"/t/a", "/t/b"}, true};
    EXPECT_EQ(knowledge_status_snapshot(*client), shared);

    // An answer with an error: no status, the connection stays and so does the snapshot.
    world.service.fail("knowledge/status", "busy");
    // The service did answer, only with an error, so the caller may go on using this connection.
    // That is why a missing status and a lost connection are reported separately.
    read = knowledge_service_status_read(*client);
    EXPECT_FALSE(read.status.has_value());
    EXPECT_FALSE(read.connection_lost);
    EXPECT_TRUE(client->request_open());
    EXPECT_EQ(knowledge_status_snapshot(*client), shared);

    // A dropped connection: no status, and the read says the connection is gone.
    world.service.close_connections();
    read = knowledge_service_status_read(*client);
    EXPECT_FALSE(read.status.has_value());
    EXPECT_TRUE(read.connection_lost);
    EXPECT_EQ(knowledge_status_snapshot(*client), shared);

    // A good answer is set up so that the next read can fail for one reason only: the client does
    // not reconnect by itself after its connection was closed.
    world.service.answer("knowledge/status", R"({"state":"ready"})");
    EXPECT_TRUE(knowledge_service_status_read(*client).connection_lost) << "a closed connection stays closed";
}

TEST(KnowledgeEffectiveRoots, SiblingFoldersJoinOnlyWhileLinked) {
    for (const bool linked : {true, false}) {
        KnowledgeWorld world;
        auto client = world.client();
        ASSERT_TRUE(knowledge_service_register(
            *client, client->queue_registration(KnowledgeWorld::registration({"/home/u/docs"}))));
        // The sibling reports its folders in both rounds; only the link differs. Its first folder
        // is the registered one with a trailing slash, so the linked result must be docs and
        // notes, with docs listed once.
        world.service.answer("knowledge/status",
                             std::string(R"({"links":)") + (linked ? R"([["quillon","tarnwel"]])" : "[]") +
                                 R"(,"registrations":{"tarnwel":["/home/u/docs/","/home/u/notes"]}})");
        ASSERT_TRUE(knowledge_service_status_read(*client).status);
        const std::vector<stdfs::path> wanted = linked ? std::vector<stdfs::path>{"/home/u/docs", "/home/u/notes"}
                                                       : std::vector<stdfs::path>{"/home/u/docs"};
        EXPECT_EQ(effective_knowledge_roots(*client), wanted) << linked;
    }
}

// --- Detached jobs --------------------------------------------------------------------

TEST(KnowledgeDetachedJobs, ForgetAndUnregisterReturnWhileTheServiceHoldsTheirAnswers) {
    KnowledgeWorld world;
    auto client = world.client();
    auto& background = world.hub.app().background();

    world.service.hold("knowledge/forget");
    forget_knowledge_folders(background, client, {"/x", "/y", "/z"});
    // Back already, with the first folder's answer held.
    ASSERT_TRUE(world.service.wait_held("knowledge/forget", 1));
    // Three folders were passed, yet one request is out while its answer is held: the job sends
    // them one after another, each waiting for the answer before. This also keeps the order
    // checked below.
    EXPECT_EQ(world.requests("knowledge/forget"), 1u);
    world.service.stop_holding("knowledge/forget");
    ASSERT_TRUE(world.service.wait_for("knowledge/forget", 3));
    std::vector<std::string> forgotten;
    for (const std::string& params : world.service.params_of("knowledge/forget"))
        forgotten.push_back(nlohmann::json::parse(params)["path"]);
    EXPECT_EQ(forgotten, (std::vector<std::string>{"/x", "/y", "/z"}));

    world.service.hold("knowledge/unregister");
    knowledge_service_unregister(background, client);
    ASSERT_TRUE(world.service.wait_held("knowledge/unregister", 1));
    // Unregistering names the application and no folders, unlike forgetting, which sends one path
    // per request.
    EXPECT_EQ(world.last_params("knowledge/unregister"), nlohmann::json::parse(R"({"app":"quillon"})"));
    world.service.stop_holding("knowledge/unregister");
}

}  // namespace
