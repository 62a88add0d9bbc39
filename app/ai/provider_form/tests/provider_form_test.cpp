// The provider form in a main window opened as the program opens one, its hub over an
// ai.toml beside the settings file, a scripted model server on 127.0.0.1 as the provider
// and a key store in memory behind the process's line of key work: opening, reading,
// edits and their listings on the test clock, the drop-downs and their keys, the check,
// and saving with and without a key; one save into the desktop keyring's vault.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/config.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/model_switcher.h"
#include "app/ai/hub/providers.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/provider_form/form.h"
#include "app/desktop/tests/keyring_support.h"
#include "app/desktop/vault.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/settings_ops.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/tests/window_fixture.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/dialogs/dialog_focus.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/state.h"
#include "app/window/window_callbacks.h"
#include "app/window/window_settings.h"
#include "core/log.h"
#include "lumenforge-core/lf-providers/key_store.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "lumenforge-core/test-support/secret_service_session.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"

namespace quillon::app::ai::provider_form {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
using app::window::QuillonWindow;
using lumenforge::providers::CheckProblem;
using lumenforge::providers::KeyRead;
using lumenforge::providers::ProviderKind;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::RecordedRequest;
using ui::components::TextInput;
using FormWindowCx = uikit::Ctx<QuillonWindow>;

// A key store in memory: what was written, whether ai.toml named the provider at that
// moment, writes that fail on demand and writes held until released.
class FormKeyStore final : public lumenforge::providers::KeyStore {
public:
    // The path is kept and not the settings, because write() reads the file afresh at each call to
    // see what it holds at that moment.
    explicit FormKeyStore(stdfs::path ai_toml) : ai_toml_(std::move(ai_toml)) {}

    // Tells three outcomes apart: an error when reads are set to fail, a good answer holding no
    // key for an unknown account, and a good answer holding the key. Both branches of the
    // conditional are spelled as optional so that they share one type.
    KeyRead read(std::string_view account) override {
        std::lock_guard lock(mutex_);
        // A set failure wins over a stored key, so a test can put a key in with set() and still
        // have the form's read of it fail.
        if (read_failure_) return std::unexpected(*read_failure_);
        const auto it = keys_.find(account);
        return it == keys_.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
    }
    // Runs as the form's key task. Each call waits while writes are held, looks in ai.toml for the
    // account, notes the attempt, and then either fails or keeps the key. An attempt that fails is
    // therefore in writes() although key_of() does not find its key.
    std::expected<void, std::string> write(std::string_view account, std::string_view key) override {
        std::unique_lock lock(mutex_);
        // Waiting lets go of the mutex, so the test can still call writes() or hold_writes(false)
        // meanwhile. The predicate is tested first, so a write that is not held passes straight
        // through.
        released_.wait(lock, [&] { return !held_; });
        // The lookup comes before the key is kept, so the flag tells which of the two was saved
        // first. It is false for a new provider whose key is stored before its entry, and would be
        // true for a provider already in the file.
        bool saved_before = false;
        for (const store::ProviderConfig& provider : store::read_ai_settings(ai_toml_).providers)
            saved_before = saved_before || provider.id == account;
        // Noted ahead of the failure test on purpose: a refused write counts as an attempt, which
        // lets a test tell "refused" from "not tried".
        writes_.push_back({std::string(account), std::string(key), saved_before});
        if (failure_) return std::unexpected(*failure_);
        keys_.insert_or_assign(std::string(account), std::string(key));
        return {};
    }
    // Removing an account that has no key succeeds as well, since erasing a missing entry does
    // nothing.
    std::expected<void, std::string> remove(std::string_view account) override {
        std::lock_guard lock(mutex_);
        keys_.erase(std::string(account));
        return {};
    }

    struct Write {
        std::string account;
        std::string key;
        bool provider_saved_before = false;
    };
    // Hands out a copy made under the lock, so a test can go through it while a key task adds
    // further writes.
    std::vector<Write> writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    // Puts a key in place as if it had been stored earlier. It adds nothing to writes(), so a test
    // can start with a stored key and still expect that list to be empty.
    void set(std::string account, std::string key) {
        std::lock_guard lock(mutex_);
        keys_.insert_or_assign(std::move(account), std::move(key));
    }
    // Looks at the map directly and ignores a failure set by fail_reads(), so a test sees what is
    // kept even while the form's own reads fail.
    std::optional<std::string> key_of(const std::string& account) const {
        std::lock_guard lock(mutex_);
        const auto it = keys_.find(account);
        return it == keys_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // A text makes each later write fail with it; none lets writes succeed again, which is how a
    // test plays a keyring that has been unlocked between two saves.
    void fail_writes(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(text);
    }
    void fail_reads(std::string text) {
        std::lock_guard lock(mutex_);
        read_failure_ = std::move(text);
    }
    // The flag changes under the mutex so that a writer about to wait cannot miss the change.
    // Waking the writers comes after the inner block has released the lock, so they need not queue
    // for it at once. A test that holds writes has to release them, or the key task stays blocked.
    void hold_writes(bool held) {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        released_.notify_all();
    }

private:
    const stdfs::path ai_toml_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    // The transparent comparison lets read() look up a string_view without building a string
    // first.
    std::map<std::string, std::string, std::less<>> keys_;
    std::vector<Write> writes_;
    std::optional<std::string> failure_;
    std::optional<std::string> read_failure_;
    bool held_ = false;
};

// Builds the listing answer by joining strings: the names a and b give
// {"data":[{"id":"a"},{"id":"b"}]}, and no names give an empty array. Names go in unescaped, so
// scripted ones must hold no quotes or backslashes.
std::string names_json(const std::vector<std::string>& names) {
    std::string data;
    for (const std::string& name : names) data += std::string(data.empty() ? "" : ",") + R"({"id":")" + name + R"("})";
    return R"({"data":[)" + data + "]}";
}

// The provider: lists its models at ".../models", answers each listing with the next
// scripted list (the last one again once they are used up), optionally after a pause.
class ScriptedProvider {
public:
    ScriptedProvider() {
        // The responder runs on the server's threads while the test thread may be adding lists,
        // hence the lock. It captures this object, which therefore has to stay where it is; the
        // mutex member already rules out copying and moving it.
        server.set_responder([this](const RecordedRequest& request) {
            std::lock_guard lock(mutex_);
            if (!request.target.ends_with("/models")) return FakeAnswer::text(404, "{}");
            // Has to come before the index below, where size() - 1 would wrap round for an empty
            // script. It does not advance next_, so the first list scripted later is still the
            // first one served.
            if (lists_.empty()) return FakeAnswer::text(200, names_json({}));
            // With two lists scripted, requests in turn use the indexes 0, 1, 1, 1. A list added
            // after one request was answered from a single list gets index 1, so it serves the
            // very next request; the check tests use this to slow one answer down.
            const Listing& next = lists_[std::min(next_, lists_.size() - 1)];
            ++next_;
            FakeAnswer answer = FakeAnswer::text(200, names_json(next.names));
            // The pause travels with the answer instead of being slept here, so the mutex is free
            // while the answer is held back and another request can be answered meanwhile.
            answer.head_delay = next.delay;
            return answer;
        });
    }
    void list(std::vector<std::string> names, std::chrono::milliseconds delay = 0ms) {
        std::lock_guard lock(mutex_);
        lists_.push_back({std::move(names), delay});
    }
    std::string v1() const { return server.base_url() + "/v1"; }
    // Counts whole requests to the server, whatever their path. The connection check asks for the
    // models too, so a listing followed by a check counts as two.
    std::size_t listings() const { return server.request_count(); }
    bool answered_all() const { return server.in_flight() == 0; }
    // The key each request carried, empty for none.
    std::vector<std::string> keys_sent() const {
        // The authorization header is given whole, with its "Bearer " in front, and x-api-key is
        // used where that header is missing. An OpenAI request thus shows "Bearer sk-stored", an
        // Anthropic one the bare key.
        std::vector<std::string> keys;
        for (const RecordedRequest& request : server.requests())
            keys.push_back(request.header("authorization").value_or(request.header("x-api-key").value_or("")));
        return keys;
    }
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const RecordedRequest& request : server.requests()) out.push_back(request.target);
        return out;
    }

private:
    struct Listing {
        std::vector<std::string> names;
        std::chrono::milliseconds delay;
    };
    // Guards lists_ and next_, which the test thread and the server's threads share. Requests are
    // served in the order they take this lock, so a test with two lists has to make sure which
    // request arrives first.
    std::mutex mutex_;
    std::vector<Listing> lists_;
    std::size_t next_ = 0;

public:
    FakeHttpServer server;  // last: its threads end before what they read
};

// Builds the expected entry as well as the starting one. Tests compare whole entries with ==, so
// fields not set here must still have their defaults in what the form saved.
store::ProviderConfig saved_provider(std::string id, ProviderKind kind, std::optional<std::string> base_url,
                                     std::string model, std::optional<std::string> embed = std::nullopt) {
    store::ProviderConfig provider;
    provider.id = std::move(id);
    provider.kind = kind;
    provider.base_url = std::move(base_url);
    provider.model = std::move(model);
    provider.embed_model = std::move(embed);
    return provider;
}

// Drives the form as the window does and reads the outcome from three places: the form in the
// dialog slot, ai.toml on disk and the key store. Two clocks matter. Delays such as kListingDelay
// run on the test clock and pass only through t.advance(), while the server and the key tasks work
// in real time and are waited for with settle().
class ProviderFormTest : public app::testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The form's key work goes to the store in memory, in the process's order.
        t.app().set_global(hub::ProviderKeyQueue(t.app().background(), [this] { return key_store(); }));
    }

    virtual lumenforge::providers::KeyStore* key_store() { return &keys; }

    // Has to name the same file as the path given to `keys` below; otherwise provider_saved_before
    // would be worked out from another file than the one the form saves to.
    stdfs::path ai_toml() const { return dir.path() / "config" / "ai.toml"; }
    // Replaces the whole file with settings that hold just these providers. Tests call it before
    // open_window(), so the window starts with them.
    void save_settings(std::vector<store::ProviderConfig> providers) {
        store::AiSettings settings;
        settings.providers = std::move(providers);
        ASSERT_TRUE(store::write_ai_settings(ai_toml(), settings));
    }
    // Reads the disk again on each call, so a test sees what was really written and not what the
    // hub holds in memory. With no file yet it gives an empty list.
    std::vector<store::ProviderConfig> saved() const { return store::read_ai_settings(ai_toml()).providers; }

    // A main window with the assistant on.
    void open_window() {
        main = open(work());
        with([](QuillonWindow& w, uikit::Window&, FormWindowCx& cx) { window::set_ai_enabled(w, true, cx); });
    }

    template <typename F>
    void with(F&& fn) {
        // The function runs inside one update of the window, and the work it queued runs after
        // that update has returned. State that exists just between the two has to be read inside
        // the update, as the drop-down button's test does.
        main.update(t.app(), [&](QuillonWindow& w, uikit::Window& window, FormWindowCx& cx) { fn(w, window, cx); });
        t.run_until_parked();
    }

    // Opening also starts a listing of the form's own, which may still be under way on return.
    // Tests that look at the listing state call listing_done() or list_from() next.
    void open_form(std::optional<std::string> editing = std::nullopt) {
        with([&](QuillonWindow& w, uikit::Window&, FormWindowCx& cx) {
            open_provider_form(app::window::hosts::ai_host(w, cx).ref(), editing);
        });
    }
    const QuillonWindow& w() { return window(main); }
    // Null once the sheet has closed. The pointer goes straight into the window's state, and a
    // save takes the form out of the slot and puts it back, so it has to be fetched again after
    // each update and not be kept.
    const ProviderForm* form() { return ui::dialogs::open_ai_sheet<ProviderForm>(*w().modal); }
    // Throws where form() would be null, so a sheet that closed unexpectedly fails the one test
    // with a message, as googletest reports the exception, instead of crashing the whole run.
    const ProviderForm& shown() {
        const ProviderForm* open = form();
        if (!open) throw std::runtime_error("no provider form is open");
        return *open;
    }

    uikit::Handle<TextInput> input(FormInput which) {
        const ProviderForm& f = shown();
        switch (which) {
            case FormInput::model:
                return f.model_input;
            case FormInput::embed:
                return f.embed_input;
            case FormInput::address:
                return f.address_input;
            case FormInput::key:
                // The key breaks out to the return after the switch, so the function ends in a
                // return whatever value it is given.
                break;
        }
        return f.key_input;
    }
    std::string text(FormInput which) { return t.app().read(input(which)).text; }
    // The user's edit of one field: its whole text replaced.
    void type(FormInput which, const std::string& value) {
        // The change goes through the field's own update, so the window's listeners on the inputs
        // see it as they would a stroke. A listing it schedules does not start here, because the
        // test clock stands still.
        t.app().update(input(which), [&](TextInput& field, TextInput::Cx& icx) { field.set_text(value, icx); });
        t.run_until_parked();
    }

    void kind(ProviderKind to) {
        with([&](QuillonWindow& w, uikit::Window&, FormWindowCx& cx) {
            change_provider_kind(app::window::hosts::ai_host(w, cx).ref(), to);
        });
    }
    // Saves by way of the window's confirmation of its dialog, not by calling
    // save_provider_form(), so taking the sheet out of the slot and putting it back is tested too.
    // With a key to store, the save is still under way when this returns.
    void confirm() {
        with([](QuillonWindow& w, uikit::Window& window, FormWindowCx& cx) {
            app::window::dialogs::confirm_modal(w, window, cx);
        });
    }
    void test_connection() {
        with([](QuillonWindow& w, uikit::Window&, FormWindowCx& cx) {
            start_connection_check(app::window::hosts::ai_host(w, cx).ref());
        });
    }
    // Asks the form's key handler directly and passes on whether it took the key. The window's own
    // handling is left out here; a test that needs the order between the two sends the key through
    // the platform instead.
    bool key(const std::string& name) {
        bool taken = false;
        with([&](QuillonWindow& w, uikit::Window&, FormWindowCx& cx) {
            taken = form_list_key(app::window::hosts::ai_host(w, cx).ref(),
                                  uikit::KeyDownEvent{name, {}, std::nullopt, false});
        });
        return taken;
    }

    // Runs the main thread's work, the test clock standing still, until `done` holds or
    // ten seconds of real time went by.
    bool settle(const std::function<bool()>& done) {
        // Real time, as the awaited answers come from other threads. Work is run and `done` asked
        // before the deadline is looked at, so even a late turn gets its chance. The short sleep
        // leaves the processor to those threads. A false answer means the time ran out, so callers
        // assert on it.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            t.run_until_parked();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
    }
    // Runs the main thread's work for a while of real time: for results nothing waits on.
    void drain() {
        // Used to show that nothing happens: a result that should be dropped, or a request that
        // should not be sent, gets 150 ms to turn up before the test looks. The condition is met
        // long before settle()'s own limit, so its answer is not needed.
        const auto until = std::chrono::steady_clock::now() + 150ms;
        settle([&] { return std::chrono::steady_clock::now() > until; });
    }
    bool listing_done() {
        // Holds for each state but loading, so idle and failed end the wait as well. A test that
        // needs names has to look at the state afterwards or wait for ModelsLoaded itself.
        return settle([&] { return form() && !std::holds_alternative<ModelsLoading>(form()->models); });
    }
    bool check_done() {
        return settle([&] { return form() && !std::holds_alternative<CheckRunning>(form()->check); });
    }
    // The server's models listed for the open form: its address typed and the pause waited out.
    void list_from(ScriptedProvider& provider) {
        // Suits a kind that needs no key, since a new form of another kind would have nothing to
        // list with. If the model field is empty, the arriving names also open its drop-down. The
        // assertion leaves just this helper, so the calling test runs on after a failure here.
        type(FormInput::address, provider.v1());
        t.advance(kListingDelay);
        ASSERT_TRUE(listing_done());
    }

    // The directory belongs to the base fixture, which is built before this member, so its path is
    // already there for this initialiser.
    FormKeyStore keys{dir.path() / "config" / "ai.toml"};
    app::window::WindowRef main;
};

// ---- Opening.

TEST_F(ProviderFormTest, ANewFormIsAnEmptyOllamaFormWhoseFirstListingStaysQuiet) {
    open_window();
    open_form();
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(shown().kind, ProviderKind::Ollama);
    EXPECT_EQ(shown().editing_id, std::nullopt);
    for (FormInput field : {FormInput::model, FormInput::embed, FormInput::address, FormInput::key})
        EXPECT_EQ(text(field), "");
    EXPECT_TRUE(t.app().read(input(FormInput::key)).masked);
    // The sheet takes the keyboard in its model field; the key field is left out for a local kind.
    const std::vector<uikit::Handle<TextInput>> order = app::window::dialogs::dialog_inputs(*w().modal);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].id(), input(FormInput::model).id());
    // The quiet listing of the local server, which does not run here, ends idle and silent.
    EXPECT_EQ(shown().models_generation, 1u);
    ASSERT_TRUE(listing_done());
    EXPECT_EQ(shown().models, ModelListing(ModelsIdle{}));
    EXPECT_EQ(shown().check, ConnectionCheck(CheckIdle{}));
    EXPECT_EQ(shown().save_error, std::nullopt);
    EXPECT_FALSE(shown().saving);
}

TEST_F(ProviderFormTest, EditingFillsTheSavedFieldsButNeverTheKeyAndListsWithTheStoredKey) {
    ScriptedProvider provider;
    provider.list({"gpt-4o-mini", "gpt-4o", "text-embedding-3-small"});
    save_settings({saved_provider("work", ProviderKind::OpenAi, provider.v1(), "gpt-4o", "text-embedding-3-small"),
                   saved_provider("plain", ProviderKind::Mistral, std::nullopt, "mistral-large")});
    keys.set("work", "sk-stored");
    open_window();

    open_form("work");
    EXPECT_EQ(shown().kind, ProviderKind::OpenAi);
    EXPECT_EQ(shown().editing_id, "work");
    EXPECT_EQ(text(FormInput::model), "gpt-4o");
    EXPECT_EQ(text(FormInput::embed), "text-embedding-3-small");
    EXPECT_EQ(text(FormInput::address), provider.v1());
    EXPECT_EQ(text(FormInput::key), "");
    ASSERT_TRUE(listing_done());
    // The names come back sorted, not in the server's order: "gpt-4o" sorts before "gpt-4o-mini"
    // because it is the beginning of it.
    EXPECT_EQ(shown().models, ModelListing(ModelsLoaded{{"gpt-4o", "gpt-4o-mini", "text-embedding-3-small"}}));
    // One entry means one request, and it carries the stored key although the key field is empty:
    // the listing reads the store, and the field is left for a new key.
    EXPECT_EQ(provider.keys_sent(), std::vector<std::string>{"Bearer sk-stored"});
    EXPECT_EQ(shown().open_list, FormList::none) << "the model field is filled";
    EXPECT_EQ(app::window::dialogs::dialog_inputs(*w().modal).size(), 4u)
        << "an online kind's key field takes the keyboard";

    // No base address saved: the field is empty, the kind's default stands behind it.
    open_form("plain");
    EXPECT_EQ(shown().kind, ProviderKind::Mistral);
    EXPECT_EQ(text(FormInput::address), "");
    EXPECT_EQ(read_provider_form(shown(), t.app()).base_url,
              lumenforge::providers::default_base_url(ProviderKind::Mistral));
}

TEST_F(ProviderFormTest, AStoredKeyTheStoreCannotReadListsWithoutAKey) {
    ScriptedProvider provider;
    provider.list({"gpt-4o"});
    save_settings({saved_provider("locked", ProviderKind::OpenAi, provider.v1(), "gpt-4o")});
    keys.set("locked", "sk-locked-away");
    keys.fail_reads("the keyring is locked");
    open_window();
    open_form("locked");
    ASSERT_TRUE(listing_done());
    // The single empty entry says two things: the request was still made, and it had no key
    // header. A failed read of the store does not call the listing off.
    EXPECT_EQ(provider.keys_sent(), std::vector<std::string>{""});
    EXPECT_EQ(text(FormInput::key), "");
}

TEST_F(ProviderFormTest, AnIdThatIsNotSavedGivesAnEmptyOllamaFormThatSavesUnderIt) {
    save_settings({saved_provider("work", ProviderKind::OpenAi, std::nullopt, "gpt-4o")});
    open_window();
    open_form("gone");
    EXPECT_EQ(shown().kind, ProviderKind::Ollama);
    EXPECT_EQ(shown().editing_id, "gone");
    EXPECT_EQ(text(FormInput::model), "");
    type(FormInput::model, "llama3");
    confirm();
    // Closed without waiting, because a local kind has no key to store and the save ends within
    // the confirmation.
    EXPECT_EQ(form(), nullptr);
    const std::vector<store::ProviderConfig> providers = saved();
    ASSERT_EQ(providers.size(), 2u);
    EXPECT_EQ(providers[1], saved_provider("gone", ProviderKind::Ollama, std::nullopt, "llama3"));
}

TEST(ProviderKindFace, EveryKindHasItsNameAndAServedLogoSharedOnlyByTheOllamaKinds) {
    struct Case {
        ProviderKind kind;
        std::string_view label;
        std::string_view asset;
    };
    const std::vector<Case> cases = {
        {ProviderKind::Ollama, "Ollama", "ai/providers/ollama.svg"},
        {ProviderKind::OllamaCloud, "Ollama Cloud", "ai/providers/ollama.svg"},
        {ProviderKind::LmStudio, "LM Studio", "ai/providers/lmstudio.svg"},
        {ProviderKind::OpenAi, "OpenAI", "ai/providers/openai.svg"},
        {ProviderKind::Anthropic, "Anthropic", "ai/providers/anthropic.svg"},
        {ProviderKind::Gemini, "Google Gemini", "ai/providers/gemini.svg"},
        {ProviderKind::DeepSeek, "DeepSeek", "ai/providers/deepseek.svg"},
        {ProviderKind::Mistral, "Mistral AI", "ai/providers/mistral.svg"},
        {ProviderKind::Xai, "xAI Grok", "ai/providers/xai.svg"},
    };
    // A kind added to the library without a row above makes this fail, so its label and logo
    // cannot be forgotten.
    ASSERT_EQ(cases.size(), lumenforge::providers::kAllProviderKinds.size());
    startup::program_assets::ProgramAssets assets;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        EXPECT_EQ(hub::provider_kind_label(c.kind), c.label);
        EXPECT_EQ(provider_icon_asset(c.kind), c.asset);
        const auto drawing = assets.load(c.asset);
        ASSERT_TRUE(drawing.has_value());
        EXPECT_FALSE(drawing->empty());
    }
}

// ---- Ids and addresses.

TEST_F(ProviderFormTest, NewIdsTakeTheKindsNameThenTheFirstFreeNumber) {
    struct Case {
        std::vector<std::string> taken;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "open-ai"},
        {{"open-ai"}, "open-ai-2"},
        {{"open-ai", "open-ai-2"}, "open-ai-3"},
        {{"open-ai", "open-ai-3"}, "open-ai-2"},
        {{"open-ai-2"}, "open-ai"},
        {{"Open-AI"}, "open-ai"},  // compared exactly
    };
    // The search starts at the bare name and goes up, so it fills gaps: with "open-ai" and
    // "open-ai-3" taken it tries "open-ai", then "open-ai-2", and stops there. With just
    // "open-ai-2" taken the bare name is free and is used.
    for (const Case& c : cases) {
        store::AiSettings settings;
        for (const std::string& id : c.taken)
            settings.providers.push_back(saved_provider(id, ProviderKind::OpenAi, {}, "m"));
        EXPECT_EQ(new_provider_id(settings, ProviderKind::OpenAi), c.expected) << ::testing::PrintToString(c.taken);
    }

    // Through the form and the hub: two, one removed, then one more.
    open_window();
    // No key is typed, so each confirmation saves at once and the next add already sees the new
    // id.
    const auto add_open_ai = [&] {
        open_form();
        kind(ProviderKind::OpenAi);
        type(FormInput::model, "gpt-4o");
        confirm();
    };
    add_open_ai();
    add_open_ai();
    with([](QuillonWindow& w, uikit::Window&, FormWindowCx& cx) {
        cx.update(*w.assistant->hub,
                  [](hub::AiHub& hub, hub::HubCx& hcx) { hub::remove_provider(hub, hcx, "open-ai-2"); });
    });
    // The second add became "open-ai-2" and was removed just now, so this third one gets that id
    // again and not "open-ai-3".
    add_open_ai();
    std::vector<std::string> ids;
    for (const store::ProviderConfig& provider : saved()) ids.push_back(provider.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"open-ai", "open-ai-2"}));
}

TEST_F(ProviderFormTest, AnAddressEqualToTheKindsDefaultOrEmptySavesNoBaseAddress) {
    struct Case {
        std::string typed;
        std::optional<std::string> saved;
    };
    // Taken from the library and not written out, so the cases still mean "equal to the default"
    // if the default changes.
    const std::string fallback(lumenforge::providers::default_base_url(ProviderKind::OpenAi));
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {fallback, std::nullopt},
        {"  " + fallback + " ", std::nullopt},
        {"https://llm.example.org/v1 ", "https://llm.example.org/v1"},
    };
    // Each case edits an entry of its own that starts with another address. An edit that failed to
    // clear the old address would thus show up, which an entry starting without one would hide.
    std::vector<store::ProviderConfig> providers;
    for (std::size_t n = 0; n < cases.size(); ++n)
        providers.push_back(saved_provider("edited-" + std::to_string(n), ProviderKind::OpenAi,
                                           "https://old.example.org/v1", "gpt-4o"));
    save_settings(providers);
    open_window();
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(cases[n].typed);
        open_form("edited-" + std::to_string(n));
        type(FormInput::address, cases[n].typed);
        confirm();
        // The count stays the same because saving an edited provider replaces its entry; the index
        // n below relies on that.
        ASSERT_EQ(saved().size(), cases.size());
        EXPECT_EQ(saved()[n].base_url, cases[n].saved);
    }
}

// ---- Saving.

TEST_F(ProviderFormTest, AnEmptyModelKeepsTheSheetWithItsReasonAndStoresNothing) {
    open_window();
    open_form();
    kind(ProviderKind::OpenAi);
    type(FormInput::key, "sk-typed");
    type(FormInput::model, "   ");
    confirm();
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(shown().save_error, "Pick a model from the list, or type its name.");
    EXPECT_EQ(text(FormInput::key), "sk-typed");
    // Nothing else in this test writes ai.toml, so a missing file shows that the save ended before
    // it reached the settings. The key was not tried either, which means the model is examined
    // before the key is handed to the store.
    EXPECT_FALSE(stdfs::exists(ai_toml()));
    EXPECT_TRUE(keys.writes().empty());
}

TEST_F(ProviderFormTest, ATypedKeyIsStoredTrimmedBeforeTheProviderIsWritten) {
    open_window();
    open_form();
    kind(ProviderKind::OpenAi);
    type(FormInput::model, " gpt-4o ");
    type(FormInput::embed, " text-embedding-3-small ");
    type(FormInput::key, "  sk-new key  ");
    confirm();
    // The key is stored by a task and the form closes only when that has ended, so this has to be
    // waited for, unlike a save without a key.
    ASSERT_TRUE(settle([&] { return form() == nullptr; }));
    const std::vector<FormKeyStore::Write> writes = keys.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].account, "open-ai");
    // Trimming takes the blanks at both ends and leaves the one inside: "  sk-new key  " becomes
    // "sk-new key".
    EXPECT_EQ(writes[0].key, "sk-new key");
    // Proves the order: when the key was written, ai.toml did not name the provider yet. Saved the
    // other way round, a key that is refused would leave a provider without one.
    EXPECT_FALSE(writes[0].provider_saved_before);
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0],
              saved_provider("open-ai", ProviderKind::OpenAi, std::nullopt, "gpt-4o", "text-embedding-3-small"));
    // Closing the sheet has to give the keyboard back to the window, or the next key press would
    // have nowhere to go.
    with([](QuillonWindow& w, uikit::Window& window, FormWindowCx&) { EXPECT_TRUE(w.focus.is_focused(window)); });
}

TEST_F(ProviderFormTest, AKeyThatIsNotKeptIsReportedAddsNothingAndASecondSaveRetries) {
    open_window();
    open_form();
    kind(ProviderKind::OpenAi);
    type(FormInput::model, "gpt-4o");
    type(FormInput::key, "sk-never-shown");
    keys.fail_writes("the keyring is locked");
    log::ScopedLogCapture logs(log::Level::Debug);
    // Without holding the write it could fail before confirm() returns, and the saving state
    // looked at below would already be over.
    keys.hold_writes(true);
    confirm();
    EXPECT_TRUE(shown().saving);
    keys.hold_writes(false);
    ASSERT_TRUE(settle([&] { return form() && !form()->saving; }));
    EXPECT_EQ(shown().save_error,
              "The key could not be saved to this computer's secure storage: the keyring is locked. The provider "
              "was not added.");
    EXPECT_EQ(text(FormInput::model), "gpt-4o");
    EXPECT_EQ(text(FormInput::key), "sk-never-shown");
    EXPECT_TRUE(saved().empty());
    std::size_t warned = 0;
    for (const log::CapturedRecord& record : logs.records()) {
        // Each comparison adds 0 or 1, so the sum counts the matching warnings, and exactly one is
        // expected below. The key's text is looked for in each captured record from debug level
        // up, not just in that warning.
        warned += record.level == log::Level::Warn && record.target == "quillon::ai::provider_form" &&
                  record.message == "key for open-ai not saved: the keyring is locked";
        EXPECT_EQ(record.message.find("sk-never-shown"), std::string::npos) << record.message;
    }
    EXPECT_EQ(warned, 1u);

    // The second save types nothing again: it works from the fields the failed one put back, which
    // is why they have to survive a failure unchanged.
    keys.fail_writes(std::nullopt);
    confirm();
    ASSERT_TRUE(settle([&] { return form() == nullptr; }));
    EXPECT_EQ(keys.key_of("open-ai"), "sk-never-shown");
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].id, "open-ai");
}

TEST_F(ProviderFormTest, ASecondSaveWhileTheKeyIsStoredStartsNothing) {
    open_window();
    open_form();
    kind(ProviderKind::Anthropic);
    type(FormInput::model, "claude");
    type(FormInput::key, "sk-first");
    keys.hold_writes(true);
    confirm();
    // The second press also takes the form out of the slot. It has to be put back still marked as
    // saving, or the end of the first store would find no form to close.
    confirm();
    ASSERT_NE(form(), nullptr) << "the second press puts the form back";
    EXPECT_TRUE(shown().saving);
    keys.hold_writes(false);
    ASSERT_TRUE(settle([&] { return form() == nullptr; }));
    EXPECT_EQ(keys.writes().size(), 1u);
    EXPECT_EQ(saved().size(), 1u);
}

TEST_F(ProviderFormTest, AnEditWithAnEmptyKeyFieldLeavesTheStoredKeyAndTheProvidersPlace) {
    save_settings({saved_provider("first", ProviderKind::OpenAi, std::nullopt, "gpt-4o"),
                   saved_provider("second", ProviderKind::Gemini, std::nullopt, "gemini-pro")});
    keys.set("first", "sk-kept");
    open_window();
    open_form("first");
    type(FormInput::model, "gpt-4.1");
    confirm();
    EXPECT_EQ(form(), nullptr) << "closed at once: no key to store";
    EXPECT_TRUE(keys.writes().empty());
    EXPECT_EQ(keys.key_of("first"), "sk-kept");
    const std::vector<store::ProviderConfig> providers = saved();
    ASSERT_EQ(providers.size(), 2u);
    // Still at index 0: the edited entry keeps its place in the file instead of moving behind the
    // second one.
    EXPECT_EQ(providers[0], saved_provider("first", ProviderKind::OpenAi, std::nullopt, "gpt-4.1"));
}

// A key left in the hidden field after a switch to a local kind goes nowhere: not to the
// listing, not to the check, not to the store.
TEST_F(ProviderFormTest, AKeyTypedBeforeASwitchToALocalKindIsNeitherSentNorStored) {
    ScriptedProvider provider;
    provider.list({"llama3"});
    open_window();
    open_form();
    kind(ProviderKind::OpenAi);
    type(FormInput::key, "sk-leftover");
    kind(ProviderKind::Ollama);
    EXPECT_EQ(text(FormInput::key), "sk-leftover") << "kept for a switch back";
    type(FormInput::address, "http://192.0.2.7:11434/v1");
    EXPECT_EQ(read_provider_form(shown(), t.app()).api_key, std::nullopt)
        << "no key, so a remote plain address is checked as any other";

    // Types a new address before the clock has moved, so the pause begun for the remote address is
    // overtaken and that address is not contacted.
    list_from(provider);
    test_connection();
    ASSERT_TRUE(check_done());
    EXPECT_EQ(shown().check, ConnectionCheck(hub::CheckConnected{{"llama3"}, std::nullopt}));
    // One request from the listing and one from the check, so the loop below looks at both paths
    // for the leftover key.
    ASSERT_EQ(provider.listings(), 2u);
    for (const std::string& sent : provider.keys_sent()) EXPECT_EQ(sent, "");

    type(FormInput::model, "llama3");
    confirm();
    EXPECT_EQ(form(), nullptr) << "saved at once";
    EXPECT_TRUE(keys.writes().empty());
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0], saved_provider("ollama", ProviderKind::Ollama, provider.v1(), "llama3"));
}

// ---- Edits and their listings.

TEST_F(ProviderFormTest, AddressStrokesListOnceSixHundredMillisecondsAfterTheLast) {
    ScriptedProvider provider;
    provider.list({"llama3"});
    open_window();
    open_form();
    // The listing begun by opening the form has to end first, so that the names waited for below
    // can come from the typed address alone.
    ASSERT_TRUE(listing_done());
    const std::string address = provider.v1();
    // The last two characters are typed one at a time, with strokes at 0, 200 and 400 ms. The
    // shortened addresses still point at this server, so a listing started for one of them would
    // be counted.
    for (const std::string& stroke : {address.substr(0, address.size() - 2), address.substr(0, address.size() - 1)}) {
        type(FormInput::address, stroke);
        t.advance(200ms);
    }
    type(FormInput::address, address);
    t.advance(599ms);
    // At 999 ms the first two strokes' own pauses, due at 600 and 800 ms, have run out, yet
    // nothing was asked: each later stroke replaced the listing before it. The next millisecond
    // completes the last stroke's 600.
    EXPECT_EQ(provider.listings(), 0u);
    t.advance(1ms);
    ASSERT_TRUE(settle([&] { return std::holds_alternative<ModelsLoaded>(shown().models); }));
    // Two more seconds on the test clock give an overtaken listing the chance to start, before the
    // requests are counted.
    t.advance(2s);
    EXPECT_EQ(provider.targets(), std::vector<std::string>{"/v1/models"});
    EXPECT_EQ(shown().models, ModelListing(ModelsLoaded{{"llama3"}}));
}

TEST_F(ProviderFormTest, ANewFormSwitchedToAnOnlineKindListsOnlyOnceAKeyIsTyped) {
    ScriptedProvider provider;
    provider.list({"claude-b", "claude-a"});
    open_window();
    open_form();
    list_from(provider);
    ASSERT_EQ(provider.listings(), 1u);

    kind(ProviderKind::Anthropic);
    EXPECT_EQ(shown().models, ModelListing(ModelsIdle{}));
    // Both kinds of time have to pass: the test clock for a delayed listing to start, then real
    // time in drain() for its request to reach the server.
    t.advance(2s);
    drain();
    EXPECT_EQ(provider.listings(), 1u) << "nothing to list with";

    type(FormInput::key, "sk-ant");
    t.advance(599ms);
    EXPECT_EQ(provider.listings(), 1u);
    t.advance(1ms);
    ASSERT_TRUE(listing_done());
    EXPECT_EQ(shown().models, ModelListing(ModelsLoaded{{"claude-a", "claude-b"}}));
    // The key arrived at the same server, so the address typed under the former kind was kept when
    // the kind changed.
    EXPECT_EQ(provider.keys_sent().back(), "sk-ant");
}

TEST_F(ProviderFormTest, OnlyEditsOfTheModelAddressOrKeyUndoAFinishedCheck) {
    ScriptedProvider provider;
    provider.list({"llama3", "nomic-embed-text"});
    open_window();
    open_form();
    list_from(provider);
    struct Case {
        const char* name;
        std::function<void()> edit;
        bool resets;
    };
    // The order matters, as each case works on the form the one before left: the address keeps its
    // added slash while the key is edited. The key case runs on a local kind whose key field is
    // hidden, and the edit undoes the check all the same.
    const std::vector<Case> cases = {
        {"embedding model", [&] { type(FormInput::embed, "nomic-embed-text"); }, false},
        {"picked name",
         [&] {
             with([](QuillonWindow& w, uikit::Window&, FormWindowCx& cx) {
                 pick_listed_model(app::window::hosts::ai_host(w, cx).ref(), FormList::model, "llama3");
             });
         },
         false},
        {"model", [&] { type(FormInput::model, "llama"); }, true},
        {"address", [&] { type(FormInput::address, provider.v1() + "/"); }, true},
        {"key", [&] { type(FormInput::key, "k"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_connection();
        ASSERT_TRUE(check_done());
        // Makes sure there is an outcome to lose; otherwise an idle check after the edit would
        // prove nothing.
        ASSERT_FALSE(std::holds_alternative<CheckIdle>(shown().check));
        const std::uint64_t check_generation = shown().check_generation;
        const std::uint64_t models_generation = shown().models_generation;
        c.edit();
        EXPECT_EQ(std::holds_alternative<CheckIdle>(shown().check), c.resets);
        EXPECT_EQ(shown().check_generation, check_generation + (c.resets ? 1 : 0));
        if (!c.resets) {
            EXPECT_EQ(shown().models_generation, models_generation);
        }
        // Waits out a listing the edit may have scheduled, so that the next case reads a
        // generation that has come to rest.
        t.advance(kListingDelay);
        ASSERT_TRUE(listing_done());
    }
}

// ---- Drop-downs.

TEST_F(ProviderFormTest, TheDropDownsShowChatOrEmbeddingNamesAndTheWholeListForAListedName) {
    ScriptedProvider provider;
    provider.list({"gpt-4o", "GPT-4o", "gpt-4o", "text-embedding-3-small", "whisper-1", "dall-e-3", "tts-1",
                   "omni-moderation-latest", "nomic-embed-text", "gpt-4o-mini"});
    open_window();
    open_form();
    list_from(provider);
    // Ten scripted names become nine: the second "gpt-4o" goes, while "GPT-4o" stays because case
    // counts. It comes first, as capitals precede small letters in byte order.
    EXPECT_EQ(shown().models,
              ModelListing(ModelsLoaded{{"GPT-4o", "dall-e-3", "gpt-4o", "gpt-4o-mini", "nomic-embed-text",
                                         "omni-moderation-latest", "text-embedding-3-small", "tts-1", "whisper-1"}}));
    // Names arrived for an empty model field: its list opens on the first row.
    EXPECT_EQ(shown().open_list, FormList::model);
    EXPECT_EQ(shown().highlighted, 0u);

    const auto rows = [&](FormList list) { return filter_model_list(shown(), list, t.app()); };
    // The nine names are split, not shared out in full: three are offered as chat models and two
    // for embedding, while the moderation, speech and image names appear in neither list.
    EXPECT_EQ(rows(FormList::model), (std::vector<std::string>{"GPT-4o", "gpt-4o", "gpt-4o-mini"}));
    EXPECT_EQ(rows(FormList::embed), (std::vector<std::string>{"nomic-embed-text", "text-embedding-3-small"}));
    type(FormInput::model, "mini");
    EXPECT_EQ(rows(FormList::model), std::vector<std::string>{"gpt-4o-mini"});
    type(FormInput::model, "gpt-4o");
    EXPECT_EQ(rows(FormList::model).size(), 3u) << "a listed name shows the whole list";
    type(FormInput::embed, "nomic");
    // The state holds a single open list, so opening this one by typing also closes the model
    // field's.
    EXPECT_EQ(shown().open_list, FormList::embed);
    EXPECT_EQ(rows(FormList::embed), std::vector<std::string>{"nomic-embed-text"});
}

TEST_F(ProviderFormTest, TheDropDownButtonBeforeAnyNamesListsThemAndTheListOpensWhenTheyCome) {
    ScriptedProvider provider;
    provider.list({"alpha", "beta"});
    open_window();
    open_form();
    type(FormInput::address, provider.v1());
    ASSERT_FALSE(std::holds_alternative<ModelsLoaded>(shown().models)) << "the typing pause is not over";
    // Read in the same turn of the main thread as the press: the listing it starts cannot
    // have answered yet, as its answer lands on this thread.
    std::optional<FormList> after_press;
    // Calls update directly and not with(), which would run the queued work before the test could
    // look.
    main.update(t.app(), [&](QuillonWindow& w, uikit::Window&, FormWindowCx& cx) {
        toggle_form_list(app::window::hosts::ai_host(w, cx).ref(), FormList::model);
        if (const ProviderForm* open = ui::dialogs::open_ai_sheet<ProviderForm>(*w.modal))
            after_press = open->open_list;
    });
    EXPECT_EQ(after_press, FormList::none) << "no names to show yet";
    ASSERT_TRUE(settle([&] { return form() && std::holds_alternative<ModelsLoaded>(form()->models); }))
        << "the button started the listing without waiting out the pause";
    EXPECT_EQ(shown().models, ModelListing(ModelsLoaded{{"alpha", "beta"}}));
    EXPECT_EQ(shown().open_list, FormList::model);
}

TEST_F(ProviderFormTest, TheOpenListTakesOnlyItsFourKeysAndStaysWithinItsRows) {
    ScriptedProvider provider;
    provider.list({"alpha", "beta"});
    open_window();
    open_form();
    EXPECT_FALSE(key("down")) << "no list is open";
    list_from(provider);
    ASSERT_EQ(shown().open_list, FormList::model);

    EXPECT_TRUE(key("up"));
    EXPECT_EQ(shown().highlighted, 0u);
    EXPECT_TRUE(key("down"));
    EXPECT_TRUE(key("down"));
    // The highlight went 0, 1 and stayed at 1: with two rows the second Down has nowhere to go,
    // and it does not wrap to the top. The key still counts as taken, so it does not reach the
    // window.
    EXPECT_EQ(shown().highlighted, 1u) << "the last row stays";
    EXPECT_FALSE(key("tab"));
    EXPECT_FALSE(key("a"));
    EXPECT_TRUE(key("escape"));
    EXPECT_EQ(shown().open_list, FormList::none);

    // Enter picks the highlighted row without an edit: the generations stay.
    with([](QuillonWindow& w, uikit::Window&, FormWindowCx& cx) {
        toggle_form_list(app::window::hosts::ai_host(w, cx).ref(), FormList::model);
    });
    ASSERT_EQ(shown().open_list, FormList::model);
    EXPECT_TRUE(key("down"));
    const std::uint64_t check_generation = shown().check_generation;
    const std::uint64_t models_generation = shown().models_generation;
    EXPECT_TRUE(key("enter"));
    EXPECT_EQ(text(FormInput::model), "beta");
    EXPECT_EQ(shown().open_list, FormList::none);
    EXPECT_EQ(shown().check_generation, check_generation);
    EXPECT_EQ(shown().models_generation, models_generation);

    // Through the window's own key handling: the open list takes Down and Enter before
    // the dialog's Enter would save.
    with([](QuillonWindow& w, uikit::Window&, FormWindowCx& cx) {
        toggle_form_list(app::window::hosts::ai_host(w, cx).ref(), FormList::model);
    });
    ASSERT_EQ(shown().open_list, FormList::model);
    // The field holds "beta", a listed name, so both rows show. Up leads to the first row from
    // either of them, and Enter then picks "alpha".
    for (const char* name : {"up", "enter"}) {
        t.platform().input(main.id(), uikit::KeyDownEvent{name, {}, std::nullopt, false});
        t.run_until_parked();
    }
    ASSERT_NE(form(), nullptr) << "Enter picked a name instead of saving";
    EXPECT_EQ(text(FormInput::model), "alpha");
    EXPECT_EQ(shown().open_list, FormList::none);

    // Enter with no rows closes and leaves the field.
    type(FormInput::model, "zzz");
    ASSERT_EQ(shown().open_list, FormList::model);
    EXPECT_TRUE(key("down"));
    // The highlight is unsigned and no row matches "zzz", so a last row worked out as count minus
    // one would wrap round. It has to stay at 0.
    EXPECT_EQ(shown().highlighted, 0u);
    EXPECT_TRUE(key("enter"));
    EXPECT_EQ(shown().open_list, FormList::none);
    EXPECT_EQ(text(FormInput::model), "zzz");
}

TEST_F(ProviderFormTest, ADropDownOpeningPastTheSheetsLowerEdgeScrollsTheBodyToShowItWithItsField) {
    // The sheet stands in place from its first frame; the process's setting is put back after.
    struct PutBack {
        bool off;
        // The old value is read in the initialiser, before the setting is changed below. Restoring
        // it in a destructor covers each way out of the test, including a failed ASSERT, which
        // returns early, and an exception from bounds_of.
        ~PutBack() { app::settings::animations_off.store(off); }
    } put_back{app::settings::animations_off.load()};
    set_desktop_animations_off(true);
    ScriptedProvider provider;
    // Five ordinary names and five with "embed" in them give both drop-downs enough rows to reach
    // past the body's lower edge.
    provider.list({"gemma", "llama3", "mistral", "phi4", "qwen3", "all-minilm-embed", "bge-embed", "mxbai-embed-large",
                   "nomic-embed-text", "snowflake-embed"});
    open_window();
    // A window low enough that the sheet shows only part of the form.
    t.platform().resize(main.id(), {1000, 480}, 1);
    t.run_until_parked();
    open_form();
    list_from(provider);
    // With the list still open, the first click on its toggle would close it instead of opening
    // it.
    ASSERT_TRUE(key("escape")) << "the model list that opened with the names is closed";

    uikit::Window& ui = *t.app().window(main.id());
    // Positions come from the last frame drawn, so each scroll or opening has to be followed by a
    // new frame before bounds_of() is asked.
    const auto draw = [&] {
        ui.request_frame();
        t.run_until_parked();
    };
    const auto bounds_of = [&](std::string_view id) {
        const uikit::FoundElement* found = ui.frame().find(uikit::ElementId(id));
        if (!found) throw std::runtime_error("no element " + std::string(id));
        return found->bounds;
    };
    const auto bottom = [](uikit::Bounds<float> b) { return b.origin.y + b.size.height; };
    // Presses and releases at the element's middle, as a click needs both. The extra frame at the
    // end matters because the body scrolls only once the opened list has been laid out, so the
    // first frame after the click may still show the old position.
    const auto click = [&](std::string_view id) {
        const uikit::Bounds<float> b = bounds_of(id);
        const uikit::Point<float> at{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
        t.platform().input(main.id(), uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1});
        t.platform().input(main.id(), uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
        t.run_until_parked();
        draw();
    };
    uikit::ScrollHandle scroll = shown().body_scroll;
    struct Case {
        std::string_view field, toggle, list;
    };
    for (const Case& c : {Case{"ai-model-field", "ai-model-toggle", "ai-model-list"},
                          Case{"ai-embed-field", "ai-embed-toggle", "ai-embed-list"}}) {
        SCOPED_TRACE(c.list);
        draw();
        // Scrolled so that the field sits at the body's lower edge, as far as the body scrolls.
        const uikit::Bounds<float> body = bounds_of("ai-sheet-body");
        // Moves the body by the distance between the two lower edges. With the field's at 500, the
        // body's at 420 and an offset of 40, the new offset is 120, which lifts the field by 80
        // and puts the edges level.
        scroll.set_offset(bottom(bounds_of(c.field)) - bottom(body) + scroll.offset());
        draw();
        // These two check the starting position, with half a pixel allowed for rounding. Were the
        // field higher up, the list could fit without scrolling and the test would pass for the
        // wrong reason.
        ASSERT_LE(bottom(bounds_of(c.field)), bottom(body) + 0.5f);
        ASSERT_GT(bottom(bounds_of(c.field)), bottom(body) - 60) << "the field is near the lower edge";

        click(c.toggle);
        ASSERT_EQ(shown().open_list, c.list == "ai-model-list" ? FormList::model : FormList::embed);
        const uikit::Bounds<float> list = bounds_of(c.list);
        EXPECT_GT(list.size.height, 100);
        EXPECT_LE(bottom(list), bottom(body) + 0.5f) << "the whole list shows";
        // The second half of the rule: scrolling far enough for the list must not push its field
        // out at the top.
        EXPECT_GE(bounds_of(c.field).origin.y, body.origin.y - 0.5f) << "and its field";
        EXPECT_TRUE(key("escape"));
    }

    // Typing in a field opens its list in view too.
    type(FormInput::embed, "e");
    draw();
    ASSERT_EQ(shown().open_list, FormList::embed);
    EXPECT_LE(bottom(bounds_of("ai-embed-list")), bottom(bounds_of("ai-sheet-body")) + 0.5f);
}

// ---- The check.

TEST_F(ProviderFormTest, ACheckRunsOnceAndAnEditWhileItRunsDropsItsResult) {
    ScriptedProvider provider;
    provider.list({"llama3"});
    open_window();
    open_form();
    list_from(provider);

    // The first list was used up by the listing, so this slow one answers the check and leaves 300
    // ms in which to edit the form.
    provider.list({"llama3"}, 300ms);
    test_connection();
    const std::uint64_t running = shown().check_generation;
    EXPECT_TRUE(std::holds_alternative<CheckRunning>(shown().check));
    test_connection();
    EXPECT_EQ(shown().check_generation, running) << "a press while one runs does nothing";
    // Waits until the check's request has reached the server, so the edit below falls while it is
    // under way and not before it was sent.
    ASSERT_TRUE(settle([&] { return provider.listings() == 2u; }));

    type(FormInput::address, provider.v1() + "/");
    EXPECT_TRUE(std::holds_alternative<CheckIdle>(shown().check));
    // The old check ends (its request answered) with its result dropped.
    ASSERT_TRUE(settle([&] { return provider.answered_all(); }));
    drain();
    EXPECT_TRUE(std::holds_alternative<CheckIdle>(shown().check));
    // Still two, because the test clock has not moved since the edit and the listing it scheduled
    // is waiting out its pause.
    EXPECT_EQ(provider.listings(), 2u);
}

TEST_F(ProviderFormTest, ACheckWithNamesFillsAListStillLoadingAndTheListingReplacesThem) {
    ScriptedProvider provider;
    provider.list({"late"}, 500ms);
    provider.list({"early"});
    open_window();
    open_form();
    // The opening listing goes to the kind's default address and not to this server, so it uses up
    // none of the two scripted answers.
    ASSERT_TRUE(listing_done());
    type(FormInput::address, provider.v1());
    t.advance(kListingDelay);
    // Lists are served in order of arrival. Starting the check only after the listing's request
    // has come in makes sure that the listing gets the slow "late" and the check the quick
    // "early".
    ASSERT_TRUE(settle([&] { return provider.listings() == 1u; }));
    ASSERT_TRUE(std::holds_alternative<ModelsLoading>(shown().models));

    test_connection();
    ASSERT_TRUE(check_done());
    EXPECT_EQ(shown().check, ConnectionCheck(hub::CheckConnected{{"early"}, std::nullopt}));
    EXPECT_EQ(shown().models, ModelListing(ModelsLoaded{{"early"}}));
    // The check filled in its names without taking over the listing's generation, so the listing's
    // own answer still counts when it comes and replaces them.
    ASSERT_TRUE(settle([&] { return shown().models == ModelListing(ModelsLoaded{{"late"}}); }));
}

// ---- Into the desktop keyring.

class ProviderFormInVault : public ProviderFormTest {
protected:
    void SetUp() override {
        lumenforge::test_support::SecretServiceSession& session = lumenforge::test_support::SecretServiceSession::get();
        // Skipping returns before the base set-up, so neither the window fixture nor the key queue
        // is built where no keyring can be reached, and the test body does not run.
        if (!session.ready()) GTEST_SKIP() << "no Secret Service here: " << session.problem();
        if (!app::testing::has_secret_tool()) GTEST_SKIP() << "secret-tool (libsecret-tools) is not installed";
        // The keyring session is shared by the process, so entries from an earlier test are
        // cleared before this one starts.
        app::testing::clear_items();
        vault.emplace(std::make_unique<desktop::KeyringVault>());
        // Built on the vault, so the vault has to come first here and be declared first below; the
        // members are then destroyed in the reverse order. Both have to exist before the base
        // set-up, as key_store() dereferences this one when the queue asks for the store.
        vault_keys.emplace(*vault);
        ProviderFormTest::SetUp();
    }
    lumenforge::providers::KeyStore* key_store() override { return &*vault_keys; }

    std::optional<desktop::Vault> vault;
    std::optional<desktop::AiKeyStore> vault_keys;
};

TEST_F(ProviderFormInVault, ATypedKeyLandsInTheVaultUnderTheProvidersEntry) {
    open_window();
    open_form();
    kind(ProviderKind::DeepSeek);
    type(FormInput::model, "deepseek-chat");
    type(FormInput::key, " sk-deep ");
    confirm();
    ASSERT_TRUE(settle([&] { return form() == nullptr; }));
    ASSERT_EQ(saved().size(), 1u);
    // Read back through a vault of its own, from the keyring.
    desktop::Vault fresh(std::make_unique<desktop::KeyringVault>());
    desktop::AiKeyStore reread(fresh);
    // The account is the new provider's id, "deep-seek", and the key has lost its outer blanks on
    // the way. The expected value wraps twice: the read succeeded, and it found a key.
    EXPECT_EQ(reread.read("deep-seek"), KeyRead(std::optional<std::string>("sk-deep")));
}

}  // namespace
}  // namespace quillon::app::ai::provider_form
