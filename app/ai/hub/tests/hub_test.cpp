// The hub's chats, its provider and its privacy folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/chats/store.h"
#include "ai/config.h"
#include "app/ai/hub/hub.h"
#include "app/ai/tests/hub_world.h"
#include "app/tests/test_support.h"
#include "core/log.h"
#include "lumenforge-core/lf-providers/path_verdict.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace {

namespace stdfs = std::filesystem;
namespace store = quillon::ai;
using namespace quillon::app::ai;
using lumenforge::providers::ProviderKind;
using lumenforge::providers::StopSignal;
using quillon::app::ai::testing::chat_with_question;
using quillon::app::ai::testing::HubWorld;
using quillon::app::testing::read_file;
using quillon::app::testing::ScopedEnv;
using quillon::app::testing::write_file;

// A url of nullopt leaves the entry without an address of its own.
store::ProviderConfig provider_entry(std::string id, ProviderKind kind, std::optional<std::string> url,
                                     std::string model) {
    store::ProviderConfig provider;
    provider.id = std::move(id);
    provider.kind = kind;
    provider.base_url = std::move(url);
    provider.model = std::move(model);
    return provider;
}

// The default names the first entry, so "work" can answer only when a chat asks for it.
store::AiSettings home_and_work() {
    store::AiSettings settings;
    settings.providers = {provider_entry("home", ProviderKind::Ollama, std::nullopt, "llama"),
                          provider_entry("work", ProviderKind::OpenAi, std::nullopt, "gpt")};
    settings.default_provider = "home";
    return settings;
}

// Puts `chat` in the hub as the open chat; with an answer in flight it gets a stop control.
std::shared_ptr<StopSignal> open_chat(HubWorld& world, store::Chat chat) {
    // The streaming mark on the last message decides whether an answer counts as in flight. It has
    // to be read before the chat is moved into the hub.
    const bool answering = !chat.messages.empty() && chat.messages.back().streaming;
    auto control = answering ? StopSignal::create() : nullptr;
    world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        h.chat = std::move(chat);
        h.answer_control = control;
    });
    // The caller shares the control with the hub, so a test can still ask whether it was stopped
    // after the hub has let go of it.
    return control;
}

// Joining id and model in one string shows in a single comparison which entry was chosen and
// whether the chat's own model replaced the entry's.
std::optional<std::string> answering_provider(HubWorld& world) {
    return world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        const auto provider = hub::resolve_chat_provider(h);
        return provider ? std::optional(provider->id + ":" + provider->model) : std::nullopt;
    });
}

TEST(HubProvider, TheChatsProviderThenTheDefaultThenTheFirst) {
    HubWorld world(home_and_work());
    // The default is "home", so getting "work" proves that the chat's choice comes first.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.provider = "work"; });
    EXPECT_EQ(answering_provider(world), "work:gpt");

    // The chat's model replaces the provider's.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.model = "gpt-mini"; });
    EXPECT_EQ(answering_provider(world), "work:gpt-mini");
    // Without this reset, "gpt-mini" would also be put on the providers expected below.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.model.reset(); });

    // The settings are the hub's copy from now on: edits there count, ai.toml is not read again.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        // The chat goes on naming "work", which no longer exists, so the choice moves on to the
        // default.
        std::erase_if(hub::ensure_ai_settings(h).providers, [](auto& p) { return p.id == "work"; });
    });
    EXPECT_EQ(answering_provider(world), "home:llama");

    world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        auto& settings = hub::ensure_ai_settings(h);
        settings.providers.push_back(provider_entry("spare", ProviderKind::Mistral, std::nullopt, "m"));
        // "home" is still at the front here, so this removes the default's entry. The list ends as
        // spare, later, while the chat and the default both name entries that are gone.
        settings.providers.erase(settings.providers.begin());
        settings.providers.push_back(provider_entry("later", ProviderKind::Gemini, std::nullopt, "g"));
    });
    EXPECT_EQ(answering_provider(world), "spare:m") << "a default naming a removed provider gives the first";

    world.in_hub([](hub::AiHub& h, hub::HubCx&) { hub::ensure_ai_settings(h).providers.clear(); });
    // An empty list gives no provider at all, though the chat and the default still hold names.
    EXPECT_EQ(answering_provider(world), std::nullopt);
}

TEST(HubProvider, RemoteUnlessALocalKindAtALocalAddress) {
    struct Case {
        std::optional<store::ProviderConfig> provider;
        bool remote;
    };
    const std::vector<Case> cases = {
        {provider_entry("a", ProviderKind::Ollama, "http://127.0.0.1:11434", "m"), false},
        {provider_entry("a", ProviderKind::Ollama, std::nullopt, "m"), false},
        {provider_entry("a", ProviderKind::Ollama, "http://192.168.1.20:11434", "m"), true},
        {provider_entry("a", ProviderKind::OllamaCloud, std::nullopt, "m"), true},
        {provider_entry("a", ProviderKind::OpenAi, "http://localhost:8080/v1", "m"), true},
        {std::nullopt, true},
    };
    for (const Case& c : cases) {
        // A fresh world for each case keeps the provider of the case before from being picked.
        HubWorld world;
        world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
            if (c.provider) hub::ensure_ai_settings(h).providers.push_back(*c.provider);
        });
        EXPECT_EQ(world.in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::chat_provider_is_remote(h); }), c.remote)
            << (c.provider ? c.provider->base_url.value_or("(default)") : "no provider");
    }
}

TEST(HubSettings, ReadOnceAndSharedByTheHubsGivenTheSameRecord) {
    store::AiSettings settings;
    // A value that differs from the defaults, so that a second read of the overwritten file would
    // show as false.
    settings.privacy_mode = true;
    HubWorld world(settings);
    EXPECT_TRUE(world.in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::ensure_ai_settings(h).privacy_mode; }));
    // Changed on disk afterwards: the hub keeps what it read.
    ASSERT_TRUE(store::write_ai_settings(world.dir.path() / "ai.toml", store::AiSettings{}).has_value());
    EXPECT_TRUE(world.in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::ensure_ai_settings(h).privacy_mode; }));

    const auto shared = world.read().ai_settings;
    hub::AiHubStart start;
    start.settings_path = world.settings_file();
    start.ai_settings = shared;
    hub::AiHub second = hub::make_ai_hub(std::move(start));
    EXPECT_TRUE(hub::ensure_ai_settings(second).privacy_mode);
    // Comparing addresses proves that both hubs use one settings object; equal copies would not
    // pass.
    EXPECT_EQ(&hub::ensure_ai_settings(second), &*shared->settings);

    // Without a settings path there is no chats folder either, and the settings are plain
    // defaults.
    hub::AiHub without_path = hub::make_ai_hub(hub::AiHubStart{});
    EXPECT_EQ(without_path.chats_dir, std::nullopt);
    EXPECT_EQ(hub::ensure_ai_settings(without_path), store::AiSettings{});
}

TEST(HubChats, ClearAllRemovesOnlyJsonChatFiles) {
    HubWorld world;
    // Only the first two go. A path named ".json" has no extension by the filesystem library's
    // rules, and "a.JSON" differs in case.
    for (const char* name : {"a.json", "b.c.json", ".json", "notes.txt", "a.JSON"})
        write_file(world.chats() / name, "{}");
    const auto control = open_chat(world, chat_with_question("What is here?", true));
    const std::string open_id = world.read().chat.id;

    hub::on_clear_all_chats(world.app(), *world.hub);

    std::vector<std::string> left;
    for (const auto& entry : stdfs::directory_iterator(world.chats())) left.push_back(entry.path().filename());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::ranges::sort(left);
    // The chat that was open is missing here too: had the stop saved it after the files were
    // cleared, its own file would be in this list.
    EXPECT_EQ(left, (std::vector<std::string>{".json", "a.JSON", "notes.txt"}));
    EXPECT_TRUE(control->is_stopped());
    EXPECT_TRUE(world.read().chat.messages.empty());
    EXPECT_NE(world.read().chat.id, open_id);
    EXPECT_EQ(world.read().answer_control, nullptr);
}

TEST(HubChats, DeletingAnotherChatLeavesTheOpenOneAndItsAnswer) {
    HubWorld world;
    // This chat exists only on disk and the one opened below only in memory, so the first delete
    // has no reason to touch the open chat.
    store::Chat other = chat_with_question("Old question", false);
    ASSERT_TRUE(store::write_chat_file(world.chats(), other).has_value());
    const auto control = open_chat(world, chat_with_question("New question", true));
    // A full copy, so the comparison after the delete covers the messages and their streaming
    // marks, not just the id.
    const store::Chat open = world.read().chat;

    hub::on_delete_chat(world.app(), *world.hub, other.id);
    EXPECT_FALSE(stdfs::exists(world.chats() / (other.id + ".json")));
    EXPECT_EQ(world.read().chat, open);
    EXPECT_FALSE(control->is_stopped());

    // Deleting the open chat stops its answer and puts an empty chat with a new id in its place.
    hub::on_delete_chat(world.app(), *world.hub, open.id);
    EXPECT_TRUE(control->is_stopped());
    EXPECT_NE(world.read().chat.id, open.id);
    EXPECT_TRUE(world.read().chat.messages.empty());
    // The stop saves the chat before the delete: nothing of it is left on disk.
    EXPECT_FALSE(stdfs::exists(world.chats() / (open.id + ".json")));
}

TEST(HubChats, RenamingTrimsAndIgnoresABlankTitle) {
    HubWorld world;
    open_chat(world, chat_with_question("Trip plans for May", false));
    const std::string id = world.read().chat.id;
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { hub::save_open_chat(h); });
    // Taken after the save, so the comparison below counts only what the blank rename causes.
    const std::size_t before = world.redraws();

    // Trimmed, this title is empty, so the call does nothing: the title, the titled mark and the
    // redraw count all stay.
    hub::on_rename_chat(world.app(), *world.hub, id, "  \t ");
    EXPECT_EQ(world.read().chat.title, "Trip plans for May");
    EXPECT_FALSE(world.read().chat.titled);
    EXPECT_EQ(world.redraws(), before);

    // The spaces are cut before storing, and the titled mark is set along with the name. That mark
    // is what later keeps a generated title away.
    hub::on_rename_chat(world.app(), *world.hub, id, " Plan ");
    EXPECT_EQ(world.read().chat.title, "Plan");
    EXPECT_TRUE(world.read().chat.titled);
    const auto stored = store::load_chat(world.chats(), id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, "Plan");
    EXPECT_TRUE(stored->titled);
}

TEST(HubChats, AGeneratedTitleNeverReplacesAGivenOne) {
    HubWorld world;
    // Stored only, titled by the user.
    store::Chat stored = chat_with_question("Budget", false);
    stored.title = "Mine";
    // The mark protects the title, not its text. This chat is not open, so only its file can tell
    // that the user named it.
    stored.titled = true;
    ASSERT_TRUE(store::write_chat_file(world.chats(), stored).has_value());
    // Open, titled by the user.
    open_chat(world, chat_with_question("Taxes", false));
    world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.chat.title = "Also mine";
        h.chat.titled = true;
        // Saved as well, so the copy in memory and the one on disk both carry the mark when the
        // generated title arrives.
        hub::save_open_chat(h);
    });
    const std::string open_id = world.read().chat.id;

    hub::apply_generated_title(world.app(), *world.hub, stored.id, "Generated", world.chats());
    hub::apply_generated_title(world.app(), *world.hub, open_id, "Generated", world.chats());
    EXPECT_EQ(store::load_chat(world.chats(), stored.id)->title, "Mine");
    EXPECT_EQ(store::load_chat(world.chats(), open_id)->title, "Also mine");
    EXPECT_EQ(world.read().chat.title, "Also mine");

    // An untitled open chat takes it, in memory and on disk.
    open_chat(world, chat_with_question("Holidays", false));
    // Puts the untitled chat on disk first, so both copies exist before the title comes in.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { hub::save_open_chat(h); });
    const std::string fresh = world.read().chat.id;
    hub::apply_generated_title(world.app(), *world.hub, fresh, "Holiday plans", world.chats());
    EXPECT_EQ(world.read().chat.title, "Holiday plans");
    // Taking a generated title sets the same mark as a rename by the user, so from here on this
    // chat counts as titled.
    EXPECT_TRUE(world.read().chat.titled);
    EXPECT_EQ(store::load_chat(world.chats(), fresh)->title, "Holiday plans");
}

TEST(HubChats, KnowledgeSwitchFollowsTheDefaultUnlessItDiffers) {
    store::AiSettings settings;
    settings.knowledge_default = true;
    HubWorld world(settings);
    open_chat(world, chat_with_question("Find my notes", false));
    // The chat starts with its own "off" against a default of "on". An empty value would mean that
    // it follows the default.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.knowledge = false; });

    // Off turns to on, which equals the default, so the chat's own value is cleared instead of
    // being stored as true. The chat then keeps following the default if that changes.
    hub::toggle_chat_knowledge(world.app(), *world.hub);
    EXPECT_EQ(world.read().chat.knowledge, std::nullopt) << "on, where the default is on";
    // The empty value counts as on here, so the second switch gives off. That differs from the
    // default and has to be stored.
    hub::toggle_chat_knowledge(world.app(), *world.hub);
    EXPECT_EQ(world.read().chat.knowledge, false);
    EXPECT_EQ(store::load_chat(world.chats(), world.read().chat.id)->knowledge, false);
}

TEST(HubChats, AttachmentsAreKeptOnceAndRemovedOnlyInsideTheList) {
    HubWorld world;
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::attach_files(h, cx, {"/data/a.txt", "/data/b.txt"});
        // The doubled slash names the same file as the first entry, so it is not added again. The
        // third path is new and is kept as given, trailing slash included.
        hub::attach_files(h, cx, {"/data//a.txt", "/data/c.txt/"});
    });
    EXPECT_EQ(world.read().chat.attached, (std::vector<stdfs::path>{"/data/a.txt", "/data/b.txt", "/data/c.txt/"}));

    // Three files have the indexes 0 to 2, so 3 is one past the end and is ignored.
    hub::remove_attachment(world.app(), *world.hub, 3);
    EXPECT_EQ(world.read().chat.attached.size(), 3u);
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.attached.pop_back(); });
    hub::remove_attachment(world.app(), *world.hub, 3);
    // After the pop two files are left, so index 2 is now the first one outside the list. An index
    // from an older view of the list must not remove anything.
    hub::remove_attachment(world.app(), *world.hub, 2);
    EXPECT_EQ(world.read().chat.attached, (std::vector<stdfs::path>{"/data/a.txt", "/data/b.txt"}));
    hub::remove_attachment(world.app(), *world.hub, 0);
    EXPECT_EQ(world.read().chat.attached, (std::vector<stdfs::path>{"/data/b.txt"}));
}

TEST(HubChats, StoppingWithNothingInFlightClearsTheMarkAndSavesNothing) {
    HubWorld world;
    store::Chat chat = chat_with_question("Left over", true);
    open_chat(world, chat);
    // Leaves a chat that is marked as streaming with no control behind it, the state in which
    // there is nothing to stop.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.answer_control.reset(); });
    const std::size_t before = world.redraws();

    hub::on_stop_answer(world.app(), *world.hub);
    EXPECT_FALSE(world.read().chat.messages.back().streaming);
    // Exactly one redraw, for the mark that was cleared.
    EXPECT_EQ(world.redraws(), before + 1);
    EXPECT_FALSE(stdfs::exists(world.chats() / (chat.id + ".json")));

    // With one in flight the stop raises it and saves what arrived.
    // What the emoji filter still held goes into the answer.
    const auto control = open_chat(world, chat_with_question("Now", true));
    // Two backticks held back by the filter, as if the answer had broken off in the middle of a
    // code fence.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.answer_filter.ticks = "``"; });
    hub::on_stop_answer(world.app(), *world.hub);
    EXPECT_TRUE(control->is_stopped());
    // The hub lets go of its control after raising it, so a second stop would find nothing in
    // flight.
    EXPECT_EQ(world.read().answer_control, nullptr);
    EXPECT_EQ(world.read().answer_started, std::nullopt);
    EXPECT_TRUE(world.read().answer_filter.ticks.empty());
    const auto saved = store::load_chat(world.chats(), world.read().chat.id);
    ASSERT_TRUE(saved);
    // The held backticks are added to the "So far" that had already arrived. The filter has to be
    // emptied before the save, or the file would lack them.
    EXPECT_EQ(saved->messages.back().text, "So far``");
}

TEST(HubChats, AFailedSaveIsLoggedOnceAndTheChatStays) {
    HubWorld world;
    const store::Chat chat = chat_with_question("Will this be kept?", false);
    // A folder that has the name of the chat's file makes the write fail.
    stdfs::create_directories(world.chats() / (chat.id + ".json"));
    open_chat(world, chat);
    // Capturing starts after the chat is opened, so only the save made by the model change is
    // counted.
    quillon::log::ScopedLogCapture logs(quillon::log::Level::Warn);

    hub::set_chat_model(world.app(), *world.hub, "home", "llama");

    std::size_t warnings = 0;
    for (const auto& record : logs.records())
        if (record.target == "quillon::ai" && record.message.starts_with("chat not saved: ")) ++warnings;
    EXPECT_EQ(warnings, 1u);
    // The failed save does not undo the change in memory.
    EXPECT_EQ(world.read().chat.model, "llama");
    EXPECT_EQ(world.read().chat.messages, chat.messages);
}

TEST(HubChats, OpeningAStoredChatStopsTheAnswerAndAMissingOneChangesNothing) {
    HubWorld world;
    const store::Chat stored = chat_with_question("Stored", false);
    ASSERT_TRUE(store::write_chat_file(world.chats(), stored).has_value());
    const auto control = open_chat(world, chat_with_question("Open", true));

    // No chat is stored under this id. The lookup has to fail before anything is stopped, or a bad
    // id would cost the user the running answer.
    hub::on_open_chat(world.app(), *world.hub, "abc-0000-0000");
    EXPECT_FALSE(control->is_stopped());
    EXPECT_EQ(world.read().chat.messages.front().text, "Open");

    hub::on_open_chat(world.app(), *world.hub, stored.id);
    EXPECT_TRUE(control->is_stopped());
    EXPECT_EQ(world.read().chat.id, stored.id);
}

TEST(HubChats, ANewChatWithFilesStopsTheAnswerFirst) {
    HubWorld world;
    const auto control = open_chat(world, chat_with_question("Busy", true));
    const std::string old_id = world.read().chat.id;
    // Both paths name one file, the second with a trailing slash, so one attachment is expected,
    // in the form given first.
    hub::on_new_chat_with_files(world.app(), *world.hub, {"/data/a.txt", "/data/a.txt/"});
    // The stop works on the open chat, so it has to come before the new chat takes its place.
    // Otherwise the partial answer would not be saved under the old id.
    EXPECT_TRUE(control->is_stopped());
    EXPECT_NE(world.read().chat.id, old_id);
    EXPECT_TRUE(world.read().chat.messages.empty());
    EXPECT_EQ(world.read().chat.attached, std::vector<stdfs::path>{"/data/a.txt"});
    // The stopped chat was saved; the new one is not, having no question.
    EXPECT_TRUE(stdfs::exists(world.chats() / (old_id + ".json")));
    EXPECT_FALSE(stdfs::exists(world.chats() / (world.read().chat.id + ".json")));
}

TEST(HubChats, AnsweringASettingCardStoresItsState) {
    HubWorld world;
    store::Chat chat = chat_with_question("Use dark mode", false);
    store::ChatMessage answer;
    answer.who = store::ChatAuthor::Assistant;
    answer.text = "Done.";
    // The card sits on the message added last, which is where the call below is expected to find
    // it, since it names no message.
    answer.settings = store::SettingProposal{.changes = {}, .state = store::ProposalState::Pending};
    chat.messages.push_back(answer);
    open_chat(world, chat);
    hub::set_proposal_state(world.app(), *world.hub, store::ProposalState::Declined);
    EXPECT_EQ(world.read().chat.messages.back().settings->state, store::ProposalState::Declined);
    // Reading the file back shows that the choice was saved and would survive a restart.
    EXPECT_EQ(store::load_chat(world.chats(), chat.id)->messages.back().settings->state,
              store::ProposalState::Declined);
}

TEST(HubChats, QuestionsGoToAskingWithTheirFolderAndFiles) {
    HubWorld world;  // no provider: each question is refused with its notice
    hub::on_ask(world.app(), *world.hub, "What is this?", "/home/u", {"/home/u/a.txt"});
    hub::on_menu_ask(world.app(), *world.hub, "Summarize", "/home/u");
    {
        // This reference points into the hub's own chat, so it is kept inside the block and gone
        // before the retry changes the messages.
        const auto& messages = world.read().chat.messages;
        // Two messages for each question: the questions are at 0 and 2, the notices that refuse
        // them at 1 and 3.
        ASSERT_EQ(messages.size(), 4u);
        EXPECT_EQ(messages[0].files, (std::vector<stdfs::path>{"/home/u/a.txt"}));
        EXPECT_EQ(messages[2].text, "Summarize");
        EXPECT_TRUE(messages[2].files.empty());
        EXPECT_EQ(messages[3].who, store::ChatAuthor::Notice);
    }
    // The retry asks the last question again in its place; the card's choice needs a card.
    hub::on_retry(world.app(), *world.hub, "/home/u");
    const store::Chat retried = world.read().chat;
    // Still four: the last question and its notice are replaced. Asking anew at the end would give
    // six.
    ASSERT_EQ(retried.messages.size(), 4u);
    EXPECT_EQ(retried.messages[2].text, "Summarize");
    // No message holds a card for this choice, so the whole chat has to stay equal to the copy.
    hub::on_knowledge_ask_choice(world.app(), *world.hub, true, "/home/u");
    EXPECT_EQ(world.read().chat, retried);
}

TEST(HubPrivacy, OwnFoldersWithARelativeDataHomeUseTheHomeFolder) {
    HubWorld world;
    ScopedEnv env;
    env.set("HOME", "/home/u");
    // The XDG rules allow only absolute paths here, so this value is passed over in favour of
    // .local/share under the home folder.
    env.set("XDG_DATA_HOME", "relative/data");
    env.set("QUILLON_LOGS_DIR", "/var/log/q");
    // The order is settings folder, data folder, logs folder; the check on index 1 below relies on
    // it.
    EXPECT_EQ(hub::own_data_folders(world.read()),
              (std::vector<stdfs::path>{world.dir.path(), "/home/u/.local/share/Quillon", "/var/log/q"}));
    env.set("XDG_DATA_HOME", "/data");
    EXPECT_EQ(hub::own_data_folders(world.read())[1], stdfs::path("/data/Quillon"));
}

TEST(HubPrivacy, ThePolicyKeepsTheProgramsOwnFoldersAndTheRulesOfTheSettings) {
    store::AiSettings settings;
    settings.folder_rules = {
        store::FolderRule{.path = "/srv/private", .rule = lumenforge::providers::FolderAccess::LocalOnly}};
    HubWorld world(settings);
    ScopedEnv env;
    env.set("HOME", "/home/u");
    // With the variable gone, the data folder falls under the home set above, where the check on
    // the index looks for it.
    env.unset("XDG_DATA_HOME");
    const auto policy = world.in_hub([](hub::AiHub& h, hub::HubCx&) { return hub::hub_privacy_policy(h); });
    using lumenforge::providers::FolderAccess;
    using lumenforge::providers::path_verdict;
    // No rule in the settings covers this path or the next one. Both are closed because they lie
    // in the program's own folders.
    EXPECT_EQ(path_verdict(policy, world.dir.path() / "ai.toml").access, FolderAccess::Never);
    EXPECT_EQ(path_verdict(policy, "/home/u/.local/share/Quillon/index").access, FolderAccess::Never);
    // The rule names the folder, and the verdict shows that it reaches the files below it.
    EXPECT_EQ(path_verdict(policy, "/srv/private/notes.txt").access, FolderAccess::LocalOnly);
    // A neighbouring folder without a rule stays open, so the policy does not simply refuse
    // everything.
    EXPECT_EQ(path_verdict(policy, "/srv/public/notes.txt").access, FolderAccess::Allow);
}

}  // namespace
