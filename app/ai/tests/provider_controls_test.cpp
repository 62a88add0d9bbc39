// What the settings page's AI buttons do, run as the main window's listeners run them over
// its hub, ai.toml and a key store that records removals: Remove with the default and the
// provider's key, Make Default, Edit, Add Provider… and a folder rule's Remove.
#include "app/ai/provider_form/controls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/provider_form/form.h"
#include "app/ai/tests/providers_world.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/state.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using lumenforge::providers::ProviderKind;

// Runs the settings page's provider and folder-rule actions through the window's AI host and
// checks what they leave behind. A test first puts its settings into ai.toml and opens the window,
// so that the hub starts from them; only then does it run an action inside a window update.
// Results are read back from the file, the hub, the key store in memory or the form in the
// window's modal. Key removals run on a queue of their own, so the removal helper drains it before
// a test looks at the store.
class ProviderControls : public ProvidersWorld {
protected:
    // Writes the file before opening the window: the hub works from the settings it has read, so a
    // later write to the file alone would not reach it.
    void start(std::vector<::quillon::ai::ProviderConfig> providers, std::optional<std::string> default_id) {
        ::quillon::ai::AiSettings settings;
        settings.providers = std::move(providers);
        settings.default_provider = std::move(default_id);
        write_ai(settings);
        open_work();
    }
    // The result tells only whether the key queue ran dry in time, not whether a provider was
    // taken: removing an id that is already gone succeeds too.
    [[nodiscard]] ::testing::AssertionResult remove(const std::string& id) {
        in_window([&](window::QuillonWindow& win, uikit::Window&, WindowCx& cx) {
            ai::provider_form::remove_provider_action(window::hosts::ai_host(win, cx).ref(), id);
        });
        // The drain's own job is queued behind any key job of the action, so once it has run, the
        // list of removals is complete.
        return drain_keys();
    }
    // Reads ai.toml afresh on each call and keeps the order and any repeated ids of the file.
    std::vector<std::string> saved_ids() {
        std::vector<std::string> ids;
        for (const ::quillon::ai::ProviderConfig& p : saved_ai().providers) ids.push_back(p.id);
        return ids;
    }
    std::string field(const uikit::Handle<ui::components::TextInput>& input) { return t.app().read(input).text; }
};

TEST_F(ProviderControls, RemoveMovesTheDefaultOnlyWhenItWasTheRemovedOne) {
    const std::vector<::quillon::ai::ProviderConfig> three = {provider("a", ProviderKind::Ollama, "llama3"),
                                                              provider("b", ProviderKind::LmStudio, "qwen3"),
                                                              provider("c", ProviderKind::Ollama, "gemma3")};
    start(three, "a");
    ASSERT_TRUE(remove("a"));
    EXPECT_EQ(saved_ids(), (std::vector<std::string>{"b", "c"}));
    // The default passes to the first provider left: a, b, c without a starts with b.
    EXPECT_EQ(saved_ai().default_provider, "b");

    // The hub holds the settings it read: the three go back through it.
    in_hub([&](ai::hub::AiHub& h, ai::hub::HubCx& cx) {
        ai::hub::change_ai_settings(h, cx, [&](::quillon::ai::AiSettings& s) {
            s.providers = three;
            s.default_provider = "a";
        });
    });
    // c is not the default, so a has to stay the default although the list changes.
    ASSERT_TRUE(remove("c"));
    EXPECT_EQ(saved_ids(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(saved_ai().default_provider, "a");

    ASSERT_TRUE(remove("b"));
    ASSERT_TRUE(remove("a"));
    EXPECT_TRUE(saved_ai().providers.empty());
    EXPECT_FALSE(saved_ai().default_provider) << "no providers, no default";
    // The store notes a removal even for an account without a key, so an empty list means that
    // none was requested.
    EXPECT_TRUE(keys.removed().empty()) << "local providers keep no key";
}

// A key is planted under the local provider's id as well, so that a wrong deletion would show in
// the store and not just in the list of removals.
TEST_F(ProviderControls, RemoveDeletesTheKeyOfAnOnlineProviderOnly) {
    (void)keys.write("gpt", "sk-one");
    (void)keys.write("llama", "never-stored-here");
    start({provider("gpt", ProviderKind::OpenAi, "gpt-5"), provider("llama", ProviderKind::Ollama, "llama3"),
           provider("studio", ProviderKind::LmStudio, "qwen3")},
          "gpt");
    ASSERT_TRUE(remove("llama"));
    ASSERT_TRUE(remove("studio"));
    EXPECT_TRUE(keys.removed().empty());
    EXPECT_TRUE(keys.holds("llama"));
    ASSERT_TRUE(remove("gpt"));
    EXPECT_EQ(keys.removed(), (std::vector<std::string>{"gpt"}));
    EXPECT_FALSE(keys.holds("gpt"));
    EXPECT_TRUE(saved_ai().providers.empty());
}

// The id x stands for a local and an online provider at once; one removal takes both entries and
// leaves y, which becomes the default.
TEST_F(ProviderControls, OneClickTakesEveryProviderOfTheIdAndAGoneOneStillWritesAiToml) {
    start({provider("x", ProviderKind::Ollama, "llama3"), provider("y", ProviderKind::Ollama, "gemma3"),
           provider("x", ProviderKind::Anthropic, "claude-sonnet-4")},
          "x");
    ASSERT_TRUE(remove("x"));
    EXPECT_EQ(saved_ids(), (std::vector<std::string>{"y"}));
    EXPECT_EQ(saved_ai().default_provider, "y");
    // Comparing the whole list also checks that two entries under one id lead to a single key
    // removal.
    EXPECT_EQ(keys.removed(), (std::vector<std::string>{"x"})) << "one of them kept a key";

    // A second click on the same button: nothing left to take, the file is written again.
    stdfs::remove(ai_toml());
    // With the file deleted beforehand, its existence afterwards proves a new write, and its
    // content can only come from the settings the hub holds.
    ASSERT_TRUE(remove("x"));
    ASSERT_TRUE(stdfs::exists(ai_toml()));
    EXPECT_EQ(saved_ids(), (std::vector<std::string>{"y"}));
    EXPECT_EQ(keys.removed().size(), 1u) << "no key to delete for a provider already gone";
}

TEST_F(ProviderControls, MakeDefaultStoresTheId) {
    start({provider("a", ProviderKind::Ollama, "llama3"), provider("b", ProviderKind::OpenAi, "gpt-5")}, "a");
    in_window([](window::QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        ai::provider_form::make_default_action(window::hosts::ai_host(win, cx).ref(), "b");
    });
    // The file and the hub's copy are checked separately, since a change could reach one without
    // the other.
    EXPECT_EQ(saved_ai().default_provider, "b");
    EXPECT_EQ(hub_ai().default_provider, "b");
}

TEST_F(ProviderControls, EditFillsTheFormFromTheIdAndAddOpensAnEmptyOne) {
    // b is neither the first provider nor the default, so the form can match only if it was looked
    // up by id.
    start({provider("a", ProviderKind::Ollama, "llama3"),
           provider("b", ProviderKind::OpenAi, "gpt-5", "https://api.example.test/v1")},
          "a");
    in_window([](window::QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        ai::provider_form::edit_provider_action(window::hosts::ai_host(win, cx).ref(), "b");
    });
    const ai::provider_form::ProviderForm* form = ai::provider_form::provider_form_in(*w().modal);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->editing_id, "b");
    EXPECT_EQ(form->kind, ProviderKind::OpenAi);
    EXPECT_EQ(field(form->model_input), "gpt-5");
    EXPECT_EQ(field(form->address_input), "https://api.example.test/v1");

    in_window([](window::QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        ai::provider_form::add_provider_action(window::hosts::ai_host(win, cx).ref());
    });
    // The form is looked up again because the pointer from before belongs to what the modal held
    // until Add ran.
    form = ai::provider_form::provider_form_in(*w().modal);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->editing_id);
    // The edit form just showed gpt-5 and an address, so empty inputs show that nothing was
    // carried over.
    EXPECT_EQ(field(form->model_input), "");
    EXPECT_EQ(field(form->address_input), "");
}

// The same folder is listed twice, once with a trailing slash. As std::filesystem paths the two
// spellings compare unequal, yet one removal must take both, whatever access each rule gives.
TEST_F(ProviderControls, RuleRemoveDropsEveryRuleOfThePath) {
    ::quillon::ai::AiSettings settings;
    settings.folder_rules = {
        {work() / "private", ::quillon::ai::FolderAccess::Never},
        {work() / "shared", ::quillon::ai::FolderAccess::Allow},
        {stdfs::path((work() / "private").string() + "/"), ::quillon::ai::FolderAccess::LocalOnly}};
    write_ai(settings);
    open_work();
    in_window([&](window::QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        ai::provider_form::remove_folder_rule_action(window::hosts::ai_host(win, cx).ref(), work() / "private");
    });
    const std::vector<::quillon::ai::FolderRule> left = saved_ai().folder_rules;
    // Stops the test here on a wrong count, as front() on an empty vector is undefined.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().path, work() / "shared");
}

}  // namespace
}  // namespace quillon::app::testing
