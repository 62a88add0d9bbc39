// The settings page's AI section in a main window on the test platform, over the window's
// hub with ai.toml beside the settings file and provider keys in a store in memory, on
// the process's key line, that notes every removal: its rows in order, the buttons and
// switches against ai.toml and settings.toml, the search and the reveal request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ai/config.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/providers.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/provider_form/form.h"
#include "app/settings/settings_page_record.h"
#include "app/ui/settings_view/ai_section.h"
#include "app/window/hosts/assistant.h"
#include "app/window/modal.h"
#include "app/window/settings_page.h"
#include "app/window/state.h"
#include "lumenforge-core/lf-providers/key_store.h"
#include "settings_page_fixture.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using lumenforge::providers::ProviderKind;
using uikit::ElementId;

// Keys in memory; every removal is noted, from whichever thread runs it.
class NotedRemovalKeys final : public lumenforge::providers::KeyStore {
public:
    // An account without a key gives an empty optional and not an error. The map's transparent
    // comparison lets find take the string_view without building a string.
    lumenforge::providers::KeyRead read(std::string_view account) override {
        std::lock_guard lock(mutex_);
        const auto it = keys_.find(account);
        return it == keys_.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
    }
    // Replaces a key the account already has, and reports success in every case.
    std::expected<void, std::string> write(std::string_view account, std::string_view key) override {
        std::lock_guard lock(mutex_);
        keys_.insert_or_assign(std::string(account), std::string(key));
        return {};
    }
    // The account is noted before the erase and whether or not it had a key. A test can therefore
    // see that a removal was asked for without writing a key first.
    std::expected<void, std::string> remove(std::string_view account) override {
        std::lock_guard lock(mutex_);
        removed_.emplace_back(account);
        keys_.erase(std::string(account));
        return {};
    }
    // Returns a copy made under the lock, so a test can compare it while key jobs may still be
    // running.
    std::vector<std::string> removed() const {
        std::lock_guard lock(mutex_);
        return removed_;
    }

private:
    // Mutable so that the const removed() can lock it too.
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> keys_;
    std::vector<std::string> removed_;
};

::quillon::ai::ProviderConfig provider_entry(std::string id, ProviderKind kind, std::string model) {
    ::quillon::ai::ProviderConfig p;
    // Only these three fields are set; the address and everything else keep the config's defaults
    // until a test changes them.
    p.id = std::move(id);
    p.kind = kind;
    p.model = std::move(model);
    return p;
}

// These labels and the notes further down have to match the page's English text exactly, because
// rows without a key are found by that text.
constexpr std::string_view kUseAi = "Use AI";
constexpr std::string_view kProviders = "Providers";
constexpr std::string_view kKnowledge = "Use Knowledge in new chats";
constexpr std::string_view kPrivacy = "Privacy mode";

// Fixture for the section's tests: it starts the page over a chosen ai.toml, finds rows by text or
// key, and waits for key jobs. Tests call open_over first, since the lookups and the hub need a
// started window.
class AiSection : public SettingsPage {
protected:
    void SetUp() override {
        SettingsPage::SetUp();
        // The assistant's tour, offered when it is switched on, is seen.
        write_file(state_file(), "tour = \"done\"\nai_tour = \"seen\"\n");
        // Jobs on this queue get the store in memory, so the removals the tests cause are noted
        // there. It is set before open_over starts the window.
        t.app().set_global(ai::hub::ProviderKeyQueue(t.app().background(), [this] { return &keys; }));
    }

    stdfs::path ai_toml() const { return dir.path() / "config" / "ai.toml"; }
    // A failed ASSERT_TRUE leaves this helper only; open_over carries on after it with the failure
    // already recorded.
    void write_ai(const ::quillon::ai::AiSettings& settings) {
        ASSERT_TRUE(::quillon::ai::write_ai_settings(ai_toml(), settings));
    }
    ::quillon::ai::AiSettings saved_ai() const { return ::quillon::ai::read_ai_settings(ai_toml()); }
    ::quillon::ai::AiSettings hub_ai() {
        // Reads the copy the hub holds in memory, where saved_ai reads the file. Checking both
        // shows that a change reached the two of them.
        return t.app().update(*w().assistant->hub,
                              [](ai::hub::AiHub& h, ai::hub::HubCx&) { return ai::hub::read_ai_settings_copy(h); });
    }

    // The page open over the settings of `ai`, tall enough to show the whole section.
    [[nodiscard]] ::testing::AssertionResult open_over(const ::quillon::ai::AiSettings& ai) {
        // The file is written before the window starts, so the settings are on disk by the time
        // the hub is there to use them.
        write_ai(ai);
        if (::testing::AssertionResult done(start_tall()); !done) return done;
        ctrl_comma();
        if (!w().settings_open) return ::testing::AssertionFailure() << "the settings did not open";
        draw();
        return ::testing::AssertionSuccess();
    }

    // What a row is searched by: its label, a space and its note. The frame of a row is
    // found by that text, or by the key of a row that can read like another: a provider's
    // by its id, a folder rule's by its place in the list.
    static std::string row_text(std::string_view label, std::string_view note) {
        // For example, "Providers" and the note "No providers yet." give "Providers No providers
        // yet.". A row without a note, such as Use AI, is looked up by its bare label instead.
        return std::string(label) + " " + std::string(note);
    }
    static std::string provider_row(const std::string& id) { return "ai-provider-" + id; }
    // The position counts from zero and is not tied to a rule: once rule 0 is removed, the rule
    // that had "ai-rule-1" is found under "ai-rule-0".
    static std::string rule_row(std::size_t position) { return "ai-rule-" + std::to_string(position); }
    // Null when the last drawn frame has no such row, so tests can also use it to show that a row
    // is gone.
    const FoundElement* row_frame(const std::string& key) { return find(ElementId("settings-row-frame", key)); }
    // The search text of the row the section builds now under `key`; empty for none.
    std::string text_of(const std::string& key) {
        // Builds the section's rows afresh from the window's state and does not look at the drawn
        // frame, so the search does not affect it. A row with a key is matched by that key alone,
        // and one without by its search text. If two rows matched, the later one would win.
        std::string text;
        act([&](QuillonWindow& win, Window& window, auto& cx) {
            for (const ui::settings_view::SettingsRowEntry& row :
                 ui::settings_view::render_ai_settings(win, palette(), window, cx))
                if ((row.key.empty() ? row.search_text : row.key) == key) text = row.search_text;
        });
        return text;
    }
    // The rows, each given by its text or key, follow one another in the card in this
    // order with nothing between them.
    void expect_rows_in_order(const std::vector<std::string>& keys) {
        // The first row only has to exist; each later one must start where the one before it ends.
        // A row at y 100 that is 40 high asks for the next at 140, give or take 0.5. An extra row
        // between two listed ones therefore fails the check as well.
        const FoundElement* before = nullptr;
        for (const std::string& key : keys) {
            const FoundElement* frame = row_frame(key);
            // Stops at the first missing row, since the frame is read right below.
            ASSERT_NE(frame, nullptr) << "no row " << key;
            if (before) {
                EXPECT_NEAR(frame->bounds.origin.y, before->bounds.origin.y + before->bounds.size.height, 0.5)
                    << key << " right below the row before it";
            }
            before = frame;
        }
    }
    // Compares the vertical extent alone, which is enough for rows stacked in a card. With a row
    // from 100 to 150, a button from 110 to 140 is inside and one from 145 to 175 is not.
    bool inside(const ElementId& button, const std::string& row) {
        const Bounds<float> b = found(button).bounds;
        const Bounds<float> r = found(ElementId("settings-row-frame", row)).bounds;
        return b.origin.y >= r.origin.y && b.origin.y + b.size.height <= r.origin.y + r.size.height;
    }

    // Waits, up to a limit, until every key job queued so far has run.
    [[nodiscard]] ::testing::AssertionResult drain_keys() {
        // The flag is shared with the job, because the job may still be waiting when this function
        // gives up and returns.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // This job goes in behind those already queued, so once it has run, the earlier ones have
        // had their turn.
        ai::hub::provider_key_queue(t.app()).push([done](lumenforge::providers::KeyStore*) { done->store(true); });
        // Each turn runs the test app's pending work and then sleeps briefly, which gives other
        // threads time to run. The limit of 10 seconds turns a stuck queue into a failure instead
        // of a hang.
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !done->load() && std::chrono::steady_clock::now() < deadline;) {
            t.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The flag decides and not the clock, so a job that finishes right at the limit still
        // counts as a success.
        if (done->load()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the key line did not run";
    }

    std::string note_none() { return "No providers yet. Add one to start asking."; }
    std::string note_providers() {
        return "The default provider answers new chats. Keys stay in this computer's secure storage.";
    }
    std::string knowledge_row() {
        return row_text(kKnowledge,
                        "New chats look questions up in your indexed folders first. You can still switch Knowledge "
                        "on or off inside any chat.");
    }
    std::string privacy_row() {
        return row_text(kPrivacy,
                        "Only providers on this computer get file contents. Online providers are not used, and app "
                        "icons are not downloaded.");
    }

    NotedRemovalKeys keys;
};

// ---- Rows.

TEST_F(AiSection, WithoutProvidersTheProvidersRowSaysSoAndOffersOnlyAddProvider) {
    ASSERT_TRUE(open_over({}));
    ASSERT_NE(find("settings-ai"), nullptr);
    EXPECT_NE(find("ai-settings-mark"), nullptr) << "the assistant's mark leads the title";
    // With no provider rows in between, the Providers row has to follow Use AI directly.
    expect_rows_in_order({std::string(kUseAi), row_text(kProviders, note_none()), knowledge_row(), privacy_row()});
    EXPECT_NE(find("ai-add-provider"), nullptr);
    // First on the page: above the Appearance section.
    EXPECT_LT(found("settings-ai").bounds.origin.y, found(ElementId("settings-section", "Appearance")).bounds.origin.y);
}

// Nine kinds of provider are listed at once, with the default in the middle, so that neither the
// first nor the last place can pass for the default by accident.
TEST_F(AiSection, ProviderRowsComeInListOrderWithTheirPlaceAndTheDefaultMarked) {
    ::quillon::ai::AiSettings ai;
    ai.providers = {provider_entry("p0", ProviderKind::Ollama, "llama3"),
                    provider_entry("p1", ProviderKind::OllamaCloud, "gpt-oss:120b"),
                    provider_entry("p2", ProviderKind::LmStudio, "qwen3"),
                    provider_entry("p3", ProviderKind::OpenAi, "gpt-5"),
                    provider_entry("p4", ProviderKind::Anthropic, "claude-sonnet-4"),
                    provider_entry("p5", ProviderKind::Gemini, "gemini-2.5-pro"),
                    provider_entry("p6", ProviderKind::DeepSeek, "deepseek-chat"),
                    provider_entry("p7", ProviderKind::Mistral, "mistral-large"),
                    provider_entry("p8", ProviderKind::Xai, "grok-4")};
    ai.default_provider = "p3";
    ASSERT_TRUE(open_over(ai));

    const std::vector<std::string> expected = {"Ollama llama3 · on this computer",
                                               "Ollama Cloud gpt-oss:120b · online",
                                               "LM Studio qwen3 · on this computer",
                                               "OpenAI gpt-5 · online · default",
                                               "Anthropic claude-sonnet-4 · online",
                                               "Google Gemini gemini-2.5-pro · online",
                                               "DeepSeek deepseek-chat · online",
                                               "Mistral AI mistral-large · online",
                                               "xAI Grok grok-4 · online"};
    // The provider rows belong between Use AI and the Providers row that carries the add button.
    std::vector<std::string> order = {std::string(kUseAi)};
    for (std::size_t i = 0; i < expected.size(); ++i) order.push_back(provider_row("p" + std::to_string(i)));
    order.push_back(row_text(kProviders, note_providers()));
    expect_rows_in_order(order);

    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string id = "p" + std::to_string(i);
        SCOPED_TRACE(id);
        EXPECT_EQ(text_of(provider_row(id)), expected[i]);
        // Compares two truth values: for p3 both are false, as it has no button and is the
        // default; for the other ids both are true.
        EXPECT_EQ(find(ElementId("ai-default-" + id)) != nullptr, id != "p3") << "all but the default can become it";
        ASSERT_NE(find(ElementId("ai-edit-" + id)), nullptr);
        ASSERT_NE(find(ElementId("ai-remove-" + id)), nullptr);
        EXPECT_TRUE(inside(ElementId("ai-remove-" + id), provider_row(id)));
        EXPECT_EQ(found(ElementId("ai-edit-" + id)).accessible_name, "Edit");
    }
    EXPECT_EQ(found("ai-default-p0").accessible_name, "Make Default");
    EXPECT_EQ(found("ai-remove-p0").accessible_name, "Remove");
}

// Covers two ways to have no usable default: none stored, and one stored whose id is not in the
// list.
TEST_F(AiSection, WithoutAStoredDefaultOfTheListTheFirstProviderIsMarkedAsTheOneInUse) {
    ::quillon::ai::AiSettings ai;
    ai.providers = {provider_entry("a", ProviderKind::Ollama, "llama3"),
                    provider_entry("b", ProviderKind::OpenAi, "gpt-5")};
    ASSERT_TRUE(open_over(ai));
    // Run once for each of the two states, which must look the same on the page.
    const auto expect_first_in_use = [&] {
        EXPECT_EQ(text_of(provider_row("a")), "Ollama llama3 · on this computer · default");
        EXPECT_EQ(text_of(provider_row("b")), "OpenAI gpt-5 · online");
        EXPECT_EQ(find("ai-default-a"), nullptr) << "the provider in use has no Make Default";
        EXPECT_NE(find("ai-default-b"), nullptr);
    };
    {
        SCOPED_TRACE("no default stored");
        expect_first_in_use();
    }
    // A default naming a provider that is no longer in the list counts as none.
    t.app().update(*w().assistant->hub,
                   [](ai::hub::AiHub& h, ai::hub::HubCx& cx) { ai::hub::set_default_provider(h, cx, "gone"); });
    draw();
    // The unknown id has to stay stored as it is. This shows that the fallback to the first
    // provider happens when the rows are built and is not written back.
    ASSERT_EQ(hub_ai().default_provider, "gone");
    {
        SCOPED_TRACE("a removed provider stored");
        expect_first_in_use();
    }
}

// ---- Buttons.

TEST_F(AiSection, MakeDefaultWritesTheDefaultAndTheNextFrameMovesTheButton) {
    ::quillon::ai::AiSettings ai;
    ai.providers = {provider_entry("a", ProviderKind::Ollama, "llama3"),
                    provider_entry("b", ProviderKind::OpenAi, "gpt-5")};
    ai.default_provider = "a";
    ASSERT_TRUE(open_over(ai));
    click("ai-default-b");
    // Read before the next draw, so the write must be done by the time the click returns.
    EXPECT_EQ(saved_ai().default_provider, "b");
    draw();
    EXPECT_EQ(find("ai-default-b"), nullptr);
    EXPECT_NE(find("ai-default-a"), nullptr);
    EXPECT_EQ(text_of(provider_row("b")), "OpenAI gpt-5 · online · default");
}

// Other focus stops may lie between the buttons here; the switch test below checks the unbroken
// sequence of stops.
TEST_F(AiSection, TabReachesEveryButtonInOrderWithItsRingAndSpaceOrEnterPressesIt) {
    ::quillon::ai::AiSettings ai;
    ai.providers = {provider_entry("a", ProviderKind::Ollama, "llama3"),
                    provider_entry("b", ProviderKind::OpenAi, "gpt-5")};
    ai.default_provider = "a";
    ai.folder_rules = {{work() / "secret", ::quillon::ai::FolderAccess::Never}};
    ASSERT_TRUE(open_over(ai));
    // Provider a is the default, so there is no "ai-default-a" to expect. The last button exists
    // because of the one folder rule above.
    const std::vector<std::string> buttons = {"ai-edit-a",   "ai-remove-a",     "ai-default-b",    "ai-edit-b",
                                              "ai-remove-b", "ai-add-provider", "ai-rule-remove-0"};
    for (const std::string& id : buttons) {
        EXPECT_EQ(found(ElementId(id)).role, uikit::Role::Button) << id;
        EXPECT_TRUE(found(ElementId(id)).focus.has_value()) << id << " is a focus stop";
    }
    // An empty name stands for no focus, so the comparisons below need no separate check.
    const auto focused = [&] { return window().focused_element().value_or(ElementId("")).name; };
    // The limit of 60 presses lets the focus go round from wherever it is, and makes an
    // unreachable button fail instead of looping for ever. The draw afterwards brings the focus
    // ring into the frame that is read next.
    const auto tab_to = [&](const std::string& id) {
        for (int i = 0; i < 60 && focused() != id; ++i) press_key("tab");
        draw();
        return focused() == id;
    };

    // Tab walks the section's buttons in the order they are drawn, none left out.
    std::vector<std::string> reached;
    // Stops that are not in the list are passed over, and a press that leaves the focus where it
    // was adds nothing. The loop ends once as many buttons were reached as are expected, so a
    // wrong order shows up in the comparison below.
    for (int i = 0; i < 60 && reached.size() < buttons.size(); ++i) {
        press_key("tab");
        const std::string id = focused();
        if (std::ranges::find(buttons, id) != buttons.end() && (reached.empty() || reached.back() != id))
            reached.push_back(id);
    }
    EXPECT_EQ(reached, buttons);

    // The focused button shows a 2 px border in the accent; the others keep theirs.
    ASSERT_TRUE(tab_to("ai-edit-b"));
    const uikit::scene::Quad& ring = found("ai-edit-b").quads.front();
    EXPECT_EQ(ring.border_color, uikit::to_hsla(palette().accent));
    EXPECT_FLOAT_EQ(ring.border_widths.top, 2);
    // The neighbour is checked as well, so a ring drawn on every button would fail.
    EXPECT_EQ(found("ai-remove-b").quads.front().border_color, uikit::to_hsla(palette().border));
    EXPECT_FLOAT_EQ(found("ai-remove-b").quads.front().border_widths.top, 1);

    // Enter and Space press the focused button as a click does.
    press_key("enter");
    const ai::provider_form::ProviderForm* form = ai::provider_form::provider_form_in(*w().modal);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->editing_id, "b");
    // Taking the modal out closes the form without saving, and the page can be walked with Tab
    // again.
    act([](QuillonWindow& win, Window&, auto&) { (void)win.modal->take(); });
    draw();
    // The button is still there because the form was dropped and a is still the default.
    ASSERT_TRUE(tab_to("ai-default-b"));
    press_key("space");
    EXPECT_EQ(saved_ai().default_provider, "b");
}

// Takes exactly one Tab from each stop to the next, so a stray stop between two of the listed ones
// fails. Each switch is then turned on and off by keys alone.
TEST_F(AiSection, TabStopsAtEachSwitchInPageOrderWithItsRingAndSpaceOrEnterTogglesItAsAClickDoes) {
    ::quillon::ai::AiSettings ai;
    ai.providers = {provider_entry("a", ProviderKind::Ollama, "llama3")};
    ai.default_provider = "a";
    ai.folder_rules = {{work() / "secret", ::quillon::ai::FolderAccess::Never}};
    ASSERT_TRUE(open_over(ai));
    const auto focused = [&] { return window().focused_element().value_or(ElementId("")).name; };
    const auto tab_to = [&](const std::string& id) {
        for (int i = 0; i < 60 && focused() != id; ++i) press_key("tab");
        draw();
        return focused() == id;
    };

    // The switches are stops between the buttons, each in its place on the page.
    const std::vector<std::string> stops = {
        "ai-enabled",           "ai-edit-a",       "ai-remove-a",     "ai-add-provider",
        "ai-knowledge-default", "ai-privacy-mode", "ai-rule-remove-0"};
    // Getting to the first stop may take several presses, as the focus can start elsewhere on the
    // page.
    ASSERT_TRUE(tab_to(stops.front()));
    for (std::size_t i = 1; i < stops.size(); ++i) {
        press_key("tab");
        EXPECT_EQ(focused(), stops[i]) << "after " << stops[i - 1];
    }

    // Each entry pairs a switch with a function that reads its stored value again at every call.
    // Use AI is read from settings.toml, the other two from ai.toml.
    const struct {
        const char* id;
        std::function<bool()> saved;
    } switches[] = {
        {"ai-enabled", [&] { return saved().ai_enabled; }},
        {"ai-knowledge-default", [&] { return saved_ai().knowledge_default; }},
        {"ai-privacy-mode", [&] { return saved_ai().privacy_mode; }},
    };
    for (const auto& c : switches) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(tab_to(c.id));
        // Ringed: a 2 px border in the accent over its off look; another stop keeps its own.
        const uikit::scene::Quad& ring = found(ElementId(c.id)).quads.front();
        // A switch's ring uses accent_solid, where the ring of a button uses accent.
        EXPECT_EQ(ring.border_color, uikit::to_hsla(palette().accent_solid));
        EXPECT_FLOAT_EQ(ring.border_widths.top, 2);
        EXPECT_FALSE(switched_on(ElementId(c.id)));
        EXPECT_FLOAT_EQ(found("ai-rule-remove-0").quads.front().border_widths.top, 1);

        // Space turns it on and Enter off again, stored as a click stores it; it keeps the keyboard.
        press_key("space");
        // The stored value is there at once, but the switch's look is read from the drawn frame
        // and so needs the draw that follows.
        EXPECT_TRUE(c.saved());
        draw();
        EXPECT_TRUE(switched_on(ElementId(c.id)));
        // The redraw must not lose the focus, or the Enter below would go elsewhere.
        EXPECT_EQ(focused(), c.id);
        EXPECT_FLOAT_EQ(found(ElementId(c.id)).quads.front().border_widths.top, 2);
        press_key("enter");
        EXPECT_FALSE(c.saved());
        draw();
        EXPECT_FALSE(switched_on(ElementId(c.id)));
        EXPECT_EQ(focused(), c.id);
    }
    // A click gives it the keyboard without the ring.
    click("ai-privacy-mode");
    EXPECT_TRUE(saved_ai().privacy_mode);
    draw();
    EXPECT_EQ(focused(), "ai-privacy-mode");
    // Focus and ring are separate things: the switch was just seen to hold the focus, yet its
    // border keeps the plain width of 1.
    EXPECT_FLOAT_EQ(found("ai-privacy-mode").quads.front().border_widths.top, 1);
}

TEST_F(AiSection, TheOtherOutlinedButtonsAndSwitchesOfThePageAreFocusStopsToo) {
    ASSERT_TRUE(open_over({}));
    // A missing id is added as a failure without stopping, so one run names everything that is
    // absent from the page.
    for (const ElementId& id : {ElementId("open-keyboard"), ElementId("role-app", 0), ElementId("about-licenses"),
                                ElementId("striped-rows"), ElementId("folders-first"), ElementId("reopen-tabs"),
                                ElementId("default-file-manager"), ElementId("auto-update"), ElementId("debug-mode")})
        if (const FoundElement* button = find(id)) {
            EXPECT_TRUE(button->focus.has_value()) << id.name;
        } else {
            ADD_FAILURE() << "no " << id.name << " on the page";
        }
}

// One local and one online provider are removed in turn, to tell apart the case that must leave
// the key store alone and the one that must not.
TEST_F(AiSection, RemoveTakesTheProviderOutAndDeletesTheKeyOfAnOnlineOneOnly) {
    (void)keys.write("gpt", "sk-one");
    ::quillon::ai::AiSettings ai;
    ai.providers = {provider_entry("llama", ProviderKind::Ollama, "llama3"),
                    provider_entry("gpt", ProviderKind::OpenAi, "gpt-5")};
    ai.default_provider = "gpt";
    ASSERT_TRUE(open_over(ai));

    click("ai-remove-llama");
    // Without this wait, a removal still in the queue would be missed and the check for an empty
    // list below would prove nothing.
    ASSERT_TRUE(drain_keys());
    ASSERT_EQ(saved_ai().providers.size(), 1u);
    EXPECT_EQ(saved_ai().providers.front().id, "gpt");
    EXPECT_TRUE(keys.removed().empty()) << "a provider on this computer has no key";

    // Removing the first provider moves the rows below it up, so the next click needs a fresh
    // frame to find its button.
    draw();
    click("ai-remove-gpt");
    ASSERT_TRUE(drain_keys());
    EXPECT_TRUE(saved_ai().providers.empty());
    EXPECT_EQ(keys.removed(), (std::vector<std::string>{"gpt"}));
    draw();
    // With the last provider gone, the Providers row is back right under Use AI with its note for
    // an empty list.
    expect_rows_in_order({std::string(kUseAi), row_text(kProviders, note_none())});
}

// Guards the use of ids as row keys: rows told apart by their text alone would collide here, and a
// button could act on the wrong provider.
TEST_F(AiSection, TwoProvidersThatReadAlikeHaveRowsOfTheirOwnAndAreEditedAndRemovedAlone) {
    // One kind at two addresses with one model, neither the default: their rows read alike.
    ::quillon::ai::AiSettings ai;
    ai.providers = {provider_entry("llama", ProviderKind::Ollama, "llama3"),
                    provider_entry("open-ai", ProviderKind::OpenAi, "gpt-4o"),
                    provider_entry("open-ai-2", ProviderKind::OpenAi, "gpt-4o")};
    ai.providers[1].base_url = "http://127.0.0.1:1234/v1";
    ai.providers[2].base_url = "http://127.0.0.1:5678/v1";
    ai.default_provider = "llama";
    ASSERT_TRUE(open_over(ai));
    // Establishes the premise first. If the two texts differed, the rest would not show that the
    // keys keep the rows apart.
    ASSERT_EQ(text_of(provider_row("open-ai")), text_of(provider_row("open-ai-2")));

    expect_rows_in_order({provider_row("llama"), provider_row("open-ai"), provider_row("open-ai-2")});
    // Equal global ids would mean that the two frames count as one element, even though they are
    // drawn at different places.
    EXPECT_NE(found(ElementId("settings-row-frame", provider_row("open-ai"))).global_id,
              found(ElementId("settings-row-frame", provider_row("open-ai-2"))).global_id);
    for (const std::string id : {"open-ai", "open-ai-2"}) {
        const std::string other = id == "open-ai" ? "open-ai-2" : "open-ai";
        for (const std::string button : {"ai-default-", "ai-edit-", "ai-remove-"}) {
            // Each button has to be in its own row and outside the other one, so buttons gathered
            // in a single row would fail.
            EXPECT_TRUE(inside(ElementId(button + id), provider_row(id))) << button << id;
            EXPECT_FALSE(inside(ElementId(button + id), provider_row(other))) << button << id;
        }
    }

    click("ai-edit-open-ai-2");
    const ai::provider_form::ProviderForm* form = ai::provider_form::provider_form_in(*w().modal);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->editing_id, "open-ai-2");
    act([](QuillonWindow& win, Window&, auto&) { (void)win.modal->take(); });

    // By keys: Tab to the second one's Remove, then Enter.
    const auto focused = [&] { return window().focused_element().value_or(ElementId("")).name; };
    for (int i = 0; i < 60 && focused() != "ai-remove-open-ai-2"; ++i) press_key("tab");
    ASSERT_EQ(focused(), "ai-remove-open-ai-2");
    press_key("enter");
    ASSERT_TRUE(drain_keys());
    // The list held llama, open-ai and open-ai-2. With the last one removed, open-ai stays at
    // index 1, and its address below confirms that the right twin was kept.
    ASSERT_EQ(saved_ai().providers.size(), 2u);
    EXPECT_EQ(saved_ai().providers[1].id, "open-ai");
    EXPECT_EQ(saved_ai().providers[1].base_url, "http://127.0.0.1:1234/v1");
    // No key was written in this test; the store notes the request all the same, and it must name
    // the second provider alone.
    EXPECT_EQ(keys.removed(), (std::vector<std::string>{"open-ai-2"}));

    draw();
    expect_rows_in_order({provider_row("llama"), provider_row("open-ai"), row_text(kProviders, note_providers())});
    EXPECT_EQ(row_frame(provider_row("open-ai-2")), nullptr);
    // The remaining twin's button must still open its own provider after its neighbour has gone.
    click("ai-edit-open-ai");
    form = ai::provider_form::provider_form_in(*w().modal);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->editing_id, "open-ai");
}

// Opens the form in both ways in one run, so an id left over from editing would show up when a new
// provider is added.
TEST_F(AiSection, EditOpensTheFormForItsProviderAndAddProviderForANewOne) {
    ::quillon::ai::AiSettings ai;
    ai.providers = {provider_entry("a", ProviderKind::Ollama, "llama3"),
                    provider_entry("b", ProviderKind::OpenAi, "gpt-5")};
    ai.default_provider = "a";
    ASSERT_TRUE(open_over(ai));

    click("ai-edit-b");
    const ai::provider_form::ProviderForm* form = ai::provider_form::provider_form_in(*w().modal);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->editing_id, "b");
    EXPECT_EQ(form->kind, ProviderKind::OpenAi);

    act([](QuillonWindow& win, Window&, auto&) { (void)win.modal->take(); });
    click("ai-add-provider");
    form = ai::provider_form::provider_form_in(*w().modal);
    ASSERT_NE(form, nullptr);
    // No id is what marks the form as one for a new provider.
    EXPECT_FALSE(form->editing_id);
}

TEST_F(AiSection, FolderRulesShowTheirAccessAndRemoveDropsEveryRuleOfThePath) {
    const stdfs::path secret = work() / "secret";
    const stdfs::path shared = work() / "shared";
    const stdfs::path local = work() / "local";
    ::quillon::ai::AiSettings ai;
    // The last rule names the first one's folder again with a trailing slash and another access.
    // The list shows the two as separate rows, yet removal must treat them as one path.
    ai.folder_rules = {{secret, ::quillon::ai::FolderAccess::Never},
                       {shared, ::quillon::ai::FolderAccess::Allow},
                       {local, ::quillon::ai::FolderAccess::LocalOnly},
                       {stdfs::path(secret.string() + "/"), ::quillon::ai::FolderAccess::Allow}};
    ASSERT_TRUE(open_over(ai));

    const std::vector<std::string> rules = {
        row_text(secret.string(), "AI never reads it"), row_text(shared.string(), "AI may read it"),
        row_text(local.string(), "Only providers on this computer"), row_text(secret.string() + "/", "AI may read it")};
    // The rules come right below the Privacy mode row, in the order of the file.
    expect_rows_in_order({privacy_row(), rule_row(0), rule_row(1), rule_row(2), rule_row(3)});
    for (std::size_t n = 0; n < rules.size(); ++n) {
        EXPECT_EQ(text_of(rule_row(n)), rules[n]);
        EXPECT_TRUE(inside(ElementId("ai-rule-remove-" + std::to_string(n)), rule_row(n))) << n;
    }
    EXPECT_EQ(find("ai-rule-remove-4"), nullptr);

    click("ai-rule-remove-0");
    const std::vector<::quillon::ai::FolderRule> left = saved_ai().folder_rules;
    // One click takes out positions 0 and 3, which leaves two of the four rules.
    ASSERT_EQ(left.size(), 2u) << "both rules of the path went";
    EXPECT_EQ(left[0].path, shared);
    EXPECT_EQ(left[1].path, local);

    draw();
    expect_rows_in_order({privacy_row(), rule_row(0), rule_row(1)});
    // The rule that was second now has the key and the button of position 0, so its text has to be
    // compared with the old entry 1.
    EXPECT_EQ(text_of(rule_row(0)), rules[1]);
    EXPECT_EQ(text_of(rule_row(1)), rules[2]);
    EXPECT_TRUE(inside("ai-rule-remove-0", rule_row(0)));
    EXPECT_TRUE(inside("ai-rule-remove-1", rule_row(1)));
    EXPECT_EQ(find("ai-rule-remove-2"), nullptr);
}

// ---- Switches.

TEST_F(AiSection, TheAssistantsSwitchesGoToAiTomlThroughTheHubAndLeaveSettingsTomlAlone) {
    // Gives settings.toml some content before the page opens, so that there is a file whose inode
    // can be watched.
    write_file(settings_file(), "striped_rows = true\n");
    reload_settings();
    ASSERT_TRUE(open_over({}));
    // The unchanged inode is what the test takes as the sign that the file was not saved again.
    // The check for a value other than 0 makes sure there was one to compare with.
    const ino_t before = inode();
    ASSERT_NE(before, 0u);

    click("ai-privacy-mode");
    EXPECT_TRUE(hub_ai().privacy_mode);
    EXPECT_TRUE(saved_ai().privacy_mode);
    draw();
    EXPECT_TRUE(switched_on("ai-privacy-mode"));
    // Only the clicked switch may change, so the other one is checked for staying off.
    EXPECT_FALSE(switched_on("ai-knowledge-default"));

    click("ai-knowledge-default");
    EXPECT_TRUE(saved_ai().knowledge_default);
    // The second write must carry the first change along, which a write from an old copy of the
    // settings would undo.
    EXPECT_TRUE(saved_ai().privacy_mode);
    draw();
    EXPECT_TRUE(switched_on("ai-knowledge-default"));
    EXPECT_EQ(inode(), before) << "settings.toml was not written";

    // The assistant's window turns the same setting off through the hub: the page follows.
    t.app().update(*w().assistant->hub,
                   [](ai::hub::AiHub& h, ai::hub::HubCx& cx) { ai::hub::toggle_privacy_mode(h, cx, true); });
    // The toggle was given true, the value held before it, so both the page and the file must read
    // false from here on.
    draw();
    EXPECT_FALSE(switched_on("ai-privacy-mode"));
    EXPECT_FALSE(saved_ai().privacy_mode);
}

// This switch belongs to settings.toml, unlike the two above, so its stored value is read through
// saved().
TEST_F(AiSection, UseAiWritesTheSwitchToSettingsToml) {
    ASSERT_TRUE(open_over({}));
    ASSERT_FALSE(switched_on("ai-enabled"));
    click("ai-enabled");
    EXPECT_TRUE(saved().ai_enabled);
    draw();
    EXPECT_TRUE(switched_on("ai-enabled"));
    click("ai-enabled");
    EXPECT_FALSE(saved().ai_enabled);
}

// ---- Search and reveal.

TEST_F(AiSection, TheQueryKeepsTheRowsItNamesAndTheTitleKeepsThemAll) {
    ::quillon::ai::AiSettings ai;
    ai.providers = {provider_entry("a", ProviderKind::Ollama, "llama3")};
    ai.default_provider = "a";
    ai.folder_rules = {{work() / "local", ::quillon::ai::FolderAccess::LocalOnly}};
    ASSERT_TRUE(open_over(ai));
    // Holds all six rows in page order, so the same list serves for the filtered and the full
    // section.
    const std::vector<std::string> all = {
        std::string(kUseAi), provider_row("a"), row_text(kProviders, note_providers()),
        knowledge_row(),     privacy_row(),     rule_row(0)};
    EXPECT_EQ(text_of(provider_row("a")), "Ollama llama3 · on this computer · default");
    EXPECT_EQ(text_of(rule_row(0)), row_text((work() / "local").string(), "Only providers on this computer"));

    query("privacy");
    // Compares presence with the one expected row: Privacy mode must be there, and each of the
    // other five must be gone.
    for (const std::string& row : all) EXPECT_EQ(row_frame(row) != nullptr, row == privacy_row()) << row;

    // The provider row's text does not contain "ai", so it can stay only because the query matches
    // the section's title.
    query("ai");
    expect_rows_in_order(all);

    query("theme");
    EXPECT_EQ(find("settings-ai"), nullptr) << "no row kept, no section";
}

TEST_F(AiSection, ShowingTheAssistantsSettingsBringsTheSectionTitleToTheTop) {
    ASSERT_TRUE(start());
    // A height of 600 leaves the page taller than its view; open_over is not used here because it
    // makes the window tall enough to need no scrolling.
    t.platform().resize(id(), {1280, 600}, 1);
    t.run_until_parked();
    ctrl_comma();
    ASSERT_TRUE(w().settings_open);
    draw();
    const uikit::ScrollHandle& scroll = w().settings_page->scroll;
    const ElementId title("settings-section", "AI");
    // The distance from the top of the scroll area down to the title; 0 means that the title is
    // right at the top.
    auto title_in_view = [&] { return found(title).bounds.origin.y - scroll.top(); };

    w().settings_page->scroll.set_offset(scroll.max_offset());
    draw();
    // Makes sure the page really was scrolled away, as the title could otherwise be at the top
    // without any reveal.
    ASSERT_GT(scroll.offset(), 0);
    act([](QuillonWindow& win, Window& window, auto& cx) { app::window::show_settings_page(win, window, cx); });
    draw();
    // The request is back at 0 after one draw, which shows that it was used up and will not scroll
    // the page again.
    EXPECT_EQ(w().settings_page->reveal_ai_request, 0);
    EXPECT_NEAR(title_in_view(), 0, 0.5);

    // Closed with a query and scrolled down: it opens on its list with the query gone first.
    w().settings_page->scroll.set_offset(scroll.max_offset());
    // Sets up the hardest start: the page closed and its shortcuts editor left open, so that
    // showing it has to undo both.
    act([](QuillonWindow& win, Window& window, auto& cx) {
        app::window::toggle_settings(win, window, cx);
        win.settings_page->shortcuts_editor_open = true;
    });
    ASSERT_FALSE(w().settings_open);
    // No row of the AI section holds this word, so the section would be filtered out and have no
    // title to scroll to unless the query is cleared first.
    query("debug");
    act([](QuillonWindow& win, Window& window, auto& cx) { app::window::show_settings_page(win, window, cx); });
    draw();
    EXPECT_TRUE(w().settings_open);
    EXPECT_FALSE(w().settings_page->shortcuts_editor_open);
    EXPECT_EQ(query_text(), "");
    EXPECT_EQ(w().settings_page->reveal_ai_request, 0);
    EXPECT_NEAR(title_in_view(), 0, 0.5);

    // Scrolled away, it stays there: the request is over.
    w().settings_page->scroll.set_offset(scroll.max_offset());
    // A request still pending would pull the page back to the title in this draw.
    draw();
    EXPECT_EQ(scroll.offset(), scroll.max_offset());
}

}  // namespace
}  // namespace quillon::app::testing
