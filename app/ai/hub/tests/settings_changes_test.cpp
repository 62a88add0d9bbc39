// The assistant's settings changes through the hub against a real ai.toml (written,
// refused and unreadable), and the reads its views draw from.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/config.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/tests/hub_world.h"
#include "core/log.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace {

namespace stdfs = std::filesystem;
namespace store = quillon::ai;
using namespace quillon::app::ai;
using lumenforge::providers::FolderAccess;
using lumenforge::providers::ProviderKind;
using quillon::app::ai::testing::HubWorld;
using quillon::log::CapturedRecord;
using quillon::log::Level;
using quillon::log::ScopedLogCapture;

// The defaults describe an Ollama provider with no address, which the hub counts as local; tests
// override only what they examine.
store::ProviderConfig configured(std::string id, std::string model = "llama", ProviderKind kind = ProviderKind::Ollama,
                                 std::optional<std::string> url = std::nullopt) {
    store::ProviderConfig provider;
    provider.id = std::move(id);
    provider.kind = kind;
    provider.base_url = std::move(url);
    provider.model = std::move(model);
    return provider;
}

std::vector<std::string> provider_ids(const store::AiSettings& settings) {
    std::vector<std::string> ids;
    for (const store::ProviderConfig& provider : settings.providers) ids.push_back(provider.id);
    return ids;
}

// The file lies in the world's own temporary folder, so each HubWorld starts with its own
// settings.
stdfs::path ai_toml(const HubWorld& world) {
    return world.dir.path() / "ai.toml";
}

// What ai.toml holds now.
store::AiSettings on_disk(const HubWorld& world) {
    return store::read_ai_settings(ai_toml(world));
}

// The settings as the hub holds them.
store::AiSettings in_memory(HubWorld& world) {
    // Returns a copy, so the result can be compared with the file after the hub call has ended.
    return world.in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::read_ai_settings_copy(h); });
}

// Loads the settings, then puts a folder where ai.toml is: every write from now on fails.
void make_writes_fail(HubWorld& world) {
    // The load must come first. If the folder were there before the first read, the hub would
    // treat the file as unreadable and warn with another reason, as
    // AFileUnreadableAtStartIsLeftAndPrivacyModeActsAtOnce shows.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { (void)hub::ensure_ai_settings(h); });
    std::error_code ignored;
    // There may be no file yet, when the world began without settings; that is no error here, and
    // the folder is created either way.
    stdfs::remove(ai_toml(world), ignored);
    stdfs::create_directory(ai_toml(world));
}

// The warnings of failed ai.toml writes.
std::vector<std::string> save_warnings(const ScopedLogCapture& logs) {
    // Selects by target and by the start of the message, so a test can count one warning for each
    // failed write even with other records in the capture.
    std::vector<std::string> out;
    for (const CapturedRecord& record : logs.records())
        if (record.target == "quillon::ai" && record.message.starts_with("ai.toml save "))
            out.push_back(record.message);
    return out;
}

// A running count, so tests compare the value before and after a change rather than an absolute
// number.
std::uint64_t knowledge_refreshes(HubWorld& world) {
    return world.read().knowledge->refreshes;
}

// No default is named here; a test that needs one sets it itself.
store::AiSettings three_providers() {
    store::AiSettings settings;
    settings.providers = {configured("a"), configured("b"), configured("c")};
    return settings;
}

// Saving is keyed by the provider id. An unknown id goes to the end of the list, and a known one
// replaces its entry in place, so the order the user sees doesn't change on an edit.
TEST(HubSettingsChanges, SavingAProviderAppendsOrReplacesItWhereItStands) {
    HubWorld world;
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::save_provider(h, cx, configured("home")); });
    // The first provider of an empty list is the default one too, in the file as well.
    store::AiSettings saved = on_disk(world);
    EXPECT_EQ(provider_ids(saved), std::vector<std::string>{"home"});
    EXPECT_EQ(saved.default_provider, "home");

    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::save_provider(h, cx, configured("work", "gpt", ProviderKind::OpenAi));
        // "home" is saved again after "work" was added. It must stay first and take the model
        // "qwen"; removing and appending it would give work, home.
        hub::save_provider(h, cx, configured("home", "qwen"));
    });
    saved = on_disk(world);
    EXPECT_EQ(provider_ids(saved), (std::vector<std::string>{"home", "work"}));
    EXPECT_EQ(saved.providers.front().model, "qwen");
    // The second provider does not take over the default, as one was already named.
    EXPECT_EQ(saved.default_provider, "home");
    // The file and the hub's copy are compared whole, which also covers the fields this test does
    // not look at.
    EXPECT_EQ(in_memory(world), saved);
}

// The default moves only if it named the removed provider, and then to the first one left. With a,
// b, c and default a, removing a leaves b, c and makes b the default; removing the last provider
// leaves no default.
TEST(HubSettingsChanges, RemovingAProviderMovesOnlyADefaultThatNamedIt) {
    struct Case {
        const char* what;
        std::optional<std::string> default_before;
        std::vector<std::string> providers;
        std::string removed;
        std::vector<std::string> left;
        std::optional<std::string> default_after;
    };
    // The fourth row keeps a default that matches no provider: removing a does not repair "gone"
    // to b, since only a default equal to the removed id is touched.
    const std::vector<Case> cases = {
        {"the default goes", "a", {"a", "b", "c"}, "a", {"b", "c"}, "b"},
        {"the last one goes", "a", {"a"}, "a", {}, std::nullopt},
        {"another one goes", "c", {"a", "b", "c"}, "b", {"a", "c"}, "c"},
        {"a default naming none of them stays", "gone", {"a", "b"}, "a", {"b"}, "gone"},
        {"an id in no entry changes nothing", "a", {"a", "b"}, "z", {"a", "b"}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store::AiSettings start;
        for (const std::string& id : c.providers) start.providers.push_back(configured(id));
        start.default_provider = c.default_before;
        // Each row gets a new world that starts from its own settings, so no row depends on what
        // an earlier one left.
        HubWorld world(start);
        world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) { hub::remove_provider(h, cx, c.removed); });
        const store::AiSettings saved = on_disk(world);
        EXPECT_EQ(provider_ids(saved), c.left);
        EXPECT_EQ(saved.default_provider, c.default_after);
        EXPECT_EQ(in_memory(world), saved);
    }
}

// A failed write costs only persistence: the choice still applies for as long as the hub lives.
TEST(HubSettingsChanges, MakeDefaultStoresTheIdAndKeepsItForTheRunWhenTheFileCannotBeWritten) {
    HubWorld world(three_providers());
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::set_default_provider(h, cx, "b"); });
    EXPECT_EQ(on_disk(world).default_provider, "b");

    make_writes_fail(world);
    // Captured after the first, successful change, so the counts below cover the two failing ones.
    ScopedLogCapture logs(Level::Warn);
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::set_default_provider(h, cx, "c"); });
    EXPECT_EQ(save_warnings(logs).size(), 1u);
    // A second failure warns again; the hub does not fall silent after the first.
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::set_default_provider(h, cx, "a"); });
    const std::vector<std::string> warned = save_warnings(logs);
    ASSERT_EQ(warned.size(), 2u);
    // The path is turned into UTF-8 in the same lossy way as in the message, so the comparison
    // also holds for a temporary folder whose name is not valid UTF-8.
    EXPECT_TRUE(warned[0].starts_with("ai.toml save " + quillon::lossy_utf8(ai_toml(world).native()) + ": "))
        << warned[0];
    // The latest choice wins in memory although neither "c" nor "a" reached the file.
    EXPECT_EQ(in_memory(world).default_provider, "a");
    EXPECT_TRUE(stdfs::is_directory(ai_toml(world)));
}

// Two kinds of switch are compared. The set functions take the wanted value, while the toggle
// functions take the value the switch was drawn with and store its opposite, without looking at
// what is stored now.
TEST(HubSettingsChanges, TheSettingsPageStoresTheValueSentAndTheAssistantWindowTheOppositeOfTheValueShown) {
    HubWorld world;
    // The settings page's switches: the value sent, however often it comes.
    for (int click = 0; click < 2; ++click)
        world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
            // Sent twice by the loop; both must end up true, where a function that flipped the
            // stored value would be back at false.
            hub::set_privacy_mode(h, cx, true);
            hub::set_knowledge_default(h, cx, true);
        });
    EXPECT_TRUE(on_disk(world).privacy_mode);
    EXPECT_TRUE(on_disk(world).knowledge_default);

    // The assistant window's switches: two clicks on a switch drawn one way store the same
    // value, whatever was stored in between.
    struct Switch {
        const char* name;
        std::function<void(hub::AiHub&, hub::HubCx&, bool)> click;
        // A pointer to the member lets one loop read and set the field that belongs to each
        // switch.
        bool store::AiSettings::*field;
    };
    const std::vector<Switch> switches = {
        {"privacy", hub::toggle_privacy_mode, &store::AiSettings::privacy_mode},
        {"mcp", hub::toggle_mcp, &store::AiSettings::mcp},
        {"humanize", hub::toggle_humanize, &store::AiSettings::humanize},
        {"knowledge default", hub::toggle_knowledge_default, &store::AiSettings::knowledge_default},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.name);
        for (const bool shown : {true, false}) {
            // Changes the hub's copy directly and saves nothing, which puts the stored value in
            // step with what the switch shows.
            world.in_hub([&](hub::AiHub& h, hub::HubCx&) { hub::ensure_ai_settings(h).*s.field = shown; });
            world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) { s.click(h, cx, shown); });
            EXPECT_EQ(in_memory(world).*s.field, !shown);
            // The second click still passes the old drawn value. For shown = true the first click
            // stores false and this one stores false again; flipping the stored value would bring
            // back true.
            world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) { s.click(h, cx, shown); });
            EXPECT_EQ(in_memory(world).*s.field, !shown);
            EXPECT_EQ(on_disk(world).*s.field, !shown);
        }
    }
}

// An unreadable file may still hold the user's settings, so the hub never writes over it. The
// change must nevertheless take effect, as privacy mode governs what may be sent.
TEST(HubSettingsChanges, AFileUnreadableAtStartIsLeftAndPrivacyModeActsAtOnce) {
    HubWorld world;
    // The folder is put there before anything has asked the hub for its settings, so the first
    // load is the one that fails.
    stdfs::create_directory(ai_toml(world));
    ScopedLogCapture logs(Level::Warn);
    // All three reads happen in the same hub call as the change, so the new value can't depend on
    // a later reload or on the event loop.
    const bool acting = world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::set_privacy_mode(h, cx, true);
        return hub::privacy_mode_on(h) && hub::hub_privacy_policy(h).privacy_mode &&
               hub::privacy_inputs(h).policy.privacy_mode;
    });
    EXPECT_TRUE(acting);
    EXPECT_EQ(save_warnings(logs),
              std::vector<std::string>{"ai.toml save " + quillon::lossy_utf8(ai_toml(world).native()) +
                                       ": the AI settings file could not be read at start, so it is left as it is"});
    EXPECT_TRUE(stdfs::is_directory(ai_toml(world)));
    // The folder is empty too, so the refused save left no partial file inside it.
    EXPECT_TRUE(stdfs::is_empty(ai_toml(world)));
}

// Acknowledging does two things, storing the notice as seen and ending the clean-up whose token is
// passed. The second must not depend on the first having reached the file.
TEST(HubSettingsChanges, TheCleanupAcknowledgementEndsTheTaskAlsoWhenTheWriteFails) {
    HubWorld world;
    make_writes_fail(world);
    const auto token = lumenforge::providers::StopSignal::create();
    world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        hub::begin_task(h, cx, hub::FolderTaskKind::Cleanup, world.dir.path(), 3, hub::TaskStage::Checking);
        // The token ties the slot to this clean-up; record_cleanup_ack below ends the task because
        // it is given the same one.
        hub::hold_task_token(h, token);
        EXPECT_FALSE(hub::cleanup_inputs(h).acknowledged);
    });
    ScopedLogCapture logs(Level::Warn);
    world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) { hub::record_cleanup_ack(h, cx, token); });
    EXPECT_EQ(save_warnings(logs).size(), 1u);
    EXPECT_FALSE(world.read().task);
    // Stopping the token tells work still running for the clean-up that it is no longer wanted.
    EXPECT_TRUE(token->is_stopped());
    world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        const hub::CleanupInputs inputs = hub::cleanup_inputs(h);
        // The acknowledgement is read from memory here, since the write failed.
        EXPECT_TRUE(inputs.acknowledged);
        EXPECT_EQ(inputs.own_folders, hub::own_data_folders(h));
    });
}

// The notice acknowledged on the sheet of a clean-up that another task has since replaced
// is kept, and the task running now goes on.
TEST(HubSettingsChanges, TheCleanupAcknowledgementLeavesATaskThatIsNotItsOwn) {
    HubWorld world;
    const auto acknowledged = lumenforge::providers::StopSignal::create();
    const auto running = lumenforge::providers::StopSignal::create();
    // The start calls come in this order so that the organize task replaces the clean-up and its
    // token takes the slot.
    hub::on_cleanup_started(world.app(), *world.hub, world.dir.path(), acknowledged);
    hub::on_organize_started(world.app(), *world.hub, hub::FolderTaskKind::Organize, world.dir.path(), running);
    // Passes the replaced clean-up's token. It no longer matches the slot, so only the
    // acknowledgement is stored.
    world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) { hub::record_cleanup_ack(h, cx, acknowledged); });
    ASSERT_TRUE(world.read().task);
    EXPECT_EQ(world.read().task->kind, hub::FolderTaskKind::Organize);
    EXPECT_EQ(world.read().task_cancel, running);
    EXPECT_FALSE(running->is_stopped());
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { EXPECT_TRUE(hub::cleanup_inputs(h).acknowledged); });
}

// Spellings of one folder count as equal: a doubled or trailing slash makes no difference.
// Removing "/data/photos/" therefore takes both "/data/photos" and "/data//photos/", while
// "/data/photos/raw" is a folder of its own and stays.
TEST(HubSettingsChanges, RulesAndKnowledgeFoldersGoByTheirComponents) {
    store::AiSettings start;
    start.folder_rules = {{"/data/photos", FolderAccess::LocalOnly},
                          {"/data/photos/raw", FolderAccess::Never},
                          {"/data//photos/", FolderAccess::Never},
                          {"/data/docs", FolderAccess::Allow}};
    // "/notes" and "/notes/" are the same folder, so one removal takes both entries and leaves
    // "/work".
    start.knowledge = {"/notes", "/notes/", "/work"};
    HubWorld world(start);
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        remove_folder_rule(h, cx, "/data/photos/");
        hub::remove_knowledge_folder(h, cx, "/notes");
        // Matches no entry and must leave the list alone.
        hub::remove_knowledge_folder(h, cx, "/elsewhere");
    });
    const store::AiSettings saved = on_disk(world);
    EXPECT_EQ(saved.folder_rules, (std::vector<store::FolderRule>{{"/data/photos/raw", FolderAccess::Never},
                                                                  {"/data/docs", FolderAccess::Allow}}));
    EXPECT_EQ(saved.knowledge, std::vector<stdfs::path>{"/work"});
}

// Every change: one look at the knowledge set-up and a redraw, whether the write went
// through or not.
TEST(HubSettingsChanges, EveryChangeRefreshesTheKnowledgeOnceAndRedraws) {
    // The arguments need not change anything: "/r" and "/k" are in no list. Such calls still go
    // the whole way, which the count of one failed write for each row confirms. Add a row here
    // when a new settings change is added.
    const std::vector<std::pair<const char*, std::function<void(hub::AiHub&, hub::HubCx&)>>> changes = {
        {"save_provider", [](hub::AiHub& h, hub::HubCx& cx) { hub::save_provider(h, cx, configured("x")); }},
        {"remove_provider", [](hub::AiHub& h, hub::HubCx& cx) { hub::remove_provider(h, cx, "x"); }},
        {"set_default_provider", [](hub::AiHub& h, hub::HubCx& cx) { hub::set_default_provider(h, cx, "x"); }},
        {"remove_folder_rule", [](hub::AiHub& h, hub::HubCx& cx) { remove_folder_rule(h, cx, "/r"); }},
        {"set_privacy_mode", [](hub::AiHub& h, hub::HubCx& cx) { hub::set_privacy_mode(h, cx, true); }},
        {"set_knowledge_default", [](hub::AiHub& h, hub::HubCx& cx) { hub::set_knowledge_default(h, cx, true); }},
        {"toggle_privacy_mode", [](hub::AiHub& h, hub::HubCx& cx) { hub::toggle_privacy_mode(h, cx, true); }},
        {"toggle_mcp", [](hub::AiHub& h, hub::HubCx& cx) { hub::toggle_mcp(h, cx, false); }},
        {"toggle_humanize", [](hub::AiHub& h, hub::HubCx& cx) { hub::toggle_humanize(h, cx, true); }},
        {"toggle_knowledge_default",
         [](hub::AiHub& h, hub::HubCx& cx) { hub::toggle_knowledge_default(h, cx, false); }},
        {"dismiss_tarnwel_offer", [](hub::AiHub& h, hub::HubCx& cx) { hub::dismiss_tarnwel_offer(h, cx); }},
        {"record_cleanup_ack", [](hub::AiHub& h, hub::HubCx& cx) { hub::record_cleanup_ack(h, cx, nullptr); }},
        {"remove_knowledge_folder", [](hub::AiHub& h, hub::HubCx& cx) { hub::remove_knowledge_folder(h, cx, "/k"); }},
    };
    for (const bool writable : {true, false}) {
        // One world serves the whole table, so the rows run on each other's results;
        // remove_provider, for example, removes the "x" saved just before.
        HubWorld world;
        if (!writable) make_writes_fail(world);
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(std::string(name) + (writable ? "" : ", the write failing"));
            // Both counts are taken anew for each row, so one change can't hide behind the effects
            // of the row before it.
            const std::size_t redraws = world.redraws();
            const std::uint64_t refreshes = knowledge_refreshes(world);
            ScopedLogCapture logs(Level::Debug);
            world.in_hub(change);
            // Lets queued work finish before counting, so a second refresh that was merely put off
            // would show up too.
            world.test.run_until_parked();
            // Exactly one refresh is required, whereas the redraws below need only have grown, as
            // several may follow from one change.
            EXPECT_EQ(knowledge_refreshes(world), refreshes + 1);
            EXPECT_EQ(save_warnings(logs).size(), writable ? 0u : 1u);
            EXPECT_GT(world.redraws(), redraws);
        }
    }
}

// A hub may be started without a settings path. Changes then have nowhere to go and nothing has
// failed, so unlike a refused write they give no warning.
TEST(HubSettingsChanges, WithoutASettingsFileChangesStayInMemoryAndNothingIsLogged) {
    quillon::uikit::TestApp test;
    // The hub is made by hand because no settings path may be set in its start values.
    const hub::HubHandle hub = test.app().create<hub::AiHub>([](hub::HubCx&) {
        hub::AiHubStart start;
        start.copy = HubWorld::catalog();
        return hub::make_ai_hub(std::move(start));
    });
    ScopedLogCapture logs(Level::Warn);
    test.app().update(hub, [](hub::AiHub& h, hub::HubCx& cx) {
        hub::save_provider(h, cx, configured("home"));
        hub::set_privacy_mode(h, cx, true);
        hub::record_cleanup_ack(h, cx, nullptr);
        EXPECT_FALSE(h.ai_settings->path);
        const store::AiSettings& settings = hub::ensure_ai_settings(h);
        // The first provider becomes the default here as well, so that rule does not depend on
        // saving.
        EXPECT_EQ(settings.default_provider, "home");
        EXPECT_TRUE(settings.privacy_mode);
        EXPECT_TRUE(hub::cleanup_inputs(h).acknowledged);
    });
    EXPECT_TRUE(logs.records().empty());
}

TEST(HubSettingsReads, TheRuntimeIsMadeOnFirstUseAndNeverWhileTheAssistantIsOff) {
    HubWorld world;
    world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        // While the assistant is off the call gives null and keeps nothing, so no runtime lingers
        // from a time when it was not wanted.
        h.ai_enabled = false;
        EXPECT_EQ(hub::hub_provider_runtime(h), nullptr);
        EXPECT_EQ(h.provider_runtime, nullptr);
        h.ai_enabled = true;
        const auto made = hub::hub_provider_runtime(h);
        ASSERT_NE(made, nullptr);
        // Later calls return the same object, so its users share one runtime.
        EXPECT_EQ(hub::hub_provider_runtime(h), made);
        EXPECT_EQ(h.provider_runtime, made);
    });
}

// Local means an address on this machine. A machine elsewhere on the user's own network counts as
// remote, even for a kind that normally runs locally.
TEST(HubSettingsReads, APrivacyReadCountsEveryProviderButALocalOneAsRemote) {
    struct Case {
        ProviderKind kind;
        std::optional<std::string> url;
        bool remote;
    };
    const std::vector<Case> cases = {
        {ProviderKind::Ollama, std::nullopt, false},
        {ProviderKind::Ollama, "http://127.0.0.1:11434", false},
        {ProviderKind::Ollama, "http://gpu-box.lan:11434", true},
        {ProviderKind::Ollama, "http://192.168.1.20:11434", true},
        {ProviderKind::LmStudio, "http://localhost:1234/v1", false},
        {ProviderKind::OpenAi, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.value_or("default address"));
        store::AiSettings settings;
        settings.providers = {configured("p", "m", c.kind, c.url)};
        HubWorld world(settings);
        EXPECT_EQ(world.in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::privacy_inputs(h).provider_is_remote; }),
                  c.remote);
    }
    // No provider at all: nothing local can answer.
    HubWorld none;
    // With no provider the answer is true, the stricter one for a privacy decision.
    EXPECT_TRUE(none.in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::privacy_inputs(h).provider_is_remote; }));
}

// The chat names no provider, so the default "b" is used, and the chat's own model replaces the
// "llama" configured for it.
TEST(HubSettingsReads, TheProvidersPageAndTheComposerSeeTheChatsProviderWithItsModel) {
    store::AiSettings settings = three_providers();
    settings.default_provider = "b";
    HubWorld world(settings);
    world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        h.chat.model = "qwen";
        const hub::ProvidersPageState page = hub::providers_page_state(h);
        // The page gets the stored settings unchanged; the chat's model appears only in its
        // separate choice.
        EXPECT_EQ(page.settings, settings);
        EXPECT_EQ(page.in_chat, (hub::ChatProviderChoice{"b", "qwen"}));
        const std::optional<store::ProviderConfig> composer = hub::chat_provider_config(h);
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->id, "b");
        EXPECT_EQ(composer->model, "qwen");
    });
    HubWorld empty;
    empty.in_hub([](hub::AiHub& h, hub::HubCx&) {
        // Without providers both reads come back empty rather than inventing a choice.
        EXPECT_FALSE(hub::providers_page_state(h).in_chat);
        EXPECT_FALSE(hub::chat_provider_config(h));
    });
}

}  // namespace
