// The model switcher's rows: one group per configured provider from the settings and the
// hub's model lists, the configured model first when the provider did not list it, the
// loading or failure line, the filter keeping the listing's order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ai/config.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/model_lists.h"
#include "app/ai/hub/model_switcher.h"
#include "app/ai/tests/hub_world.h"

namespace {

namespace store = quillon::ai;
using namespace quillon::app::ai;
using lumenforge::providers::ProviderKind;
using quillon::app::ai::testing::HubWorld;

// Leaves the base URL and the embedding model unset, so a case's rows can depend on nothing but
// the id, the kind and the configured model.
store::ProviderConfig switcher_provider(std::string id, ProviderKind kind, std::string model) {
    return store::ProviderConfig{.id = std::move(id),
                                 .kind = kind,
                                 .base_url = std::nullopt,
                                 .model = std::move(model),
                                 .embed_model = std::nullopt};
}

// With the defaults this is a finished listing without an error. A test may set both an error and
// the loading flag, as the case for which of the two is shown does.
hub::ModelListEntry listed(std::vector<std::string> models, std::optional<std::string> error = std::nullopt,
                           bool loading = false) {
    hub::ModelListEntry entry;
    entry.models = std::move(models);
    entry.error = std::move(error);
    entry.loading = loading;
    return entry;
}

// Filled by position in the table below, so a new or moved field shifts every case. The keys of
// `lists` are provider ids, and `groups` is the expected result, compared whole: header, place,
// rows and status line.
struct SwitcherCase {
    const char* what;
    std::vector<store::ProviderConfig> providers;
    hub::ModelLists lists;
    std::string query;
    std::vector<hub::ModelSwitcherGroup> groups;
};

// Each call builds its own hub from the case's settings, so no listing or provider carries over
// from the case before. The lists are put straight into the hub and no provider has to answer. The
// groups come back by value, which lets them outlive the hub.
std::vector<hub::ModelSwitcherGroup> switcher_rows_of(const SwitcherCase& c) {
    store::AiSettings settings;
    settings.providers = c.providers;
    HubWorld world(settings);
    const hub::CopyLookup text = hub::ai_copy_text(HubWorld::catalog());
    return world.in_hub([&](hub::AiHub& hub, hub::HubCx&) {
        // Replaces the whole map instead of adding to it, so a provider missing from the case
        // counts as never listed.
        hub.model_lists = c.lists;
        return hub::model_switcher_list(hub, c.query, text);
    });
}

TEST(ModelSwitcherRows, EachProviderGivesAGroupOfItsModelsWithItsStatus) {
    // A row names its provider by the settings id, "local", and not by the header shown above it,
    // such as "Ollama".
    const auto local = [](std::string model) { return hub::ModelRow{.provider = "local", .model = std::move(model)}; };
    // Two cases turn on small details. The query "lama" also matches "lumen-alpha-mini-air", which
    // has l, a, m, a in that order but apart; ranking by closeness would put the exact "lama"
    // first, yet the expected rows keep the listing's order and drop only "phi". In the Ollama
    // Cloud case the list is stored under "Cloud" while the provider's id is "cloud", so the
    // lookup must respect case and "other" must not appear.
    const std::vector<SwitcherCase> cases = {
        {"no providers", {}, {}, "", {}},
        {"a provider never listed offers its own model",
         {switcher_provider("local", ProviderKind::Ollama, "llama3")},
         {},
         "",
         {{"Ollama", "on this computer", {local("llama3")}, std::nullopt}}},
        {"a failed listing shows its error, the configured model still a row",
         {switcher_provider("local", ProviderKind::LmStudio, "qwen")},
         {{"local", listed({"mistral"}, "connection refused")}},
         "",
         {{"LM Studio",
           "on this computer",
           {local("qwen"), local("mistral")},
           "Models not listed: connection refused"}}},
        {"loading wins over a stored error",
         {switcher_provider("local", ProviderKind::Ollama, "a")},
         {{"local", listed({"a"}, "timed out", true)}},
         "",
         {{"Ollama", "on this computer", {local("a")}, "Loading models…"}}},
        {"a listed configured model keeps its place once",
         {switcher_provider("local", ProviderKind::Ollama, "b")},
         {{"local", listed({"a", "b", "c"})}},
         "",
         {{"Ollama", "on this computer", {local("a"), local("b"), local("c")}, std::nullopt}}},
        {"an empty configured model is a row of its own",
         {switcher_provider("local", ProviderKind::Ollama, "")},
         {{"local", listed({"a"})}},
         "",
         {{"Ollama", "on this computer", {local(""), local("a")}, std::nullopt}}},
        {"a query of spaces shows every row",
         {switcher_provider("local", ProviderKind::Ollama, "a")},
         {{"local", listed({"a", "b"})}},
         "   ",
         {{"Ollama", "on this computer", {local("a"), local("b")}, std::nullopt}}},
        {"the matches keep the listing's order, not the filter's",
         {switcher_provider("local", ProviderKind::Ollama, "lumen-alpha-mini-air")},
         {{"local", listed({"lumen-alpha-mini-air", "phi", "lama"})}},
         "lama",
         {{"Ollama", "on this computer", {local("lumen-alpha-mini-air"), local("lama")}, std::nullopt}}},
        {"no match keeps the header and the status",
         {switcher_provider("local", ProviderKind::Ollama, "a")},
         {{"local", listed({"a"}, "refused")}},
         "zzz",
         {{"Ollama", "on this computer", {}, "Models not listed: refused"}}},
        {"Ollama Cloud is online; another provider's list is not this one's",
         {switcher_provider("cloud", ProviderKind::OllamaCloud, "gpt-oss")},
         {{"Cloud", listed({"other"})}},
         "",
         {{"Ollama Cloud", "online", {{"cloud", "gpt-oss"}}, std::nullopt}}},
        {"two providers of one kind give two groups in settings order",
         {switcher_provider("work", ProviderKind::OpenAi, "gpt-5"),
          switcher_provider("home", ProviderKind::OpenAi, "o3")},
         {{"home", listed({"o3", "o4"})}},
         "",
         {{"OpenAI", "online", {{"work", "gpt-5"}}, std::nullopt},
          {"OpenAI", "online", {{"home", "o3"}, {"home", "o4"}}, std::nullopt}}},
    };
    // An expectation that fails does not end the loop, so one run reports every wrong case, each
    // by its description.
    for (const SwitcherCase& c : cases) EXPECT_EQ(switcher_rows_of(c), c.groups) << c.what;
}

// Covers the two read functions that take the hub's context: they must agree with each other and
// must not mark anything as changed.
TEST(ModelSwitcherRows, TheHubsReadsRunTheSameRowsAndChangeNothing) {
    store::AiSettings settings;
    settings.providers = {switcher_provider("local", ProviderKind::Ollama, "a"),
                          switcher_provider("cloud", ProviderKind::Anthropic, "claude")};
    HubWorld world(settings);
    const hub::CopyLookup text = hub::ai_copy_text(HubWorld::catalog());
    std::vector<hub::ModelSwitcherGroup> rows;
    std::vector<hub::ModelRow> choices;
    // The count is taken inside the update, right after both reads, and serves as the base for the
    // comparison once the loop has run.
    const std::size_t redraws = world.in_hub([&](hub::AiHub& hub, hub::HubCx& cx) {
        // The listing is deliberately out of alphabetical order, and its second entry is the
        // configured model. The other provider is still loading and has listed nothing.
        hub.model_lists = {{"local", listed({"b", "a"})}, {"cloud", listed({}, std::nullopt, true)}};
        hub::read_switcher_rows(hub, cx, "", text, rows);
        hub::read_switcher_choices(hub, cx, "", choices);
        return world.redraws();
    });
    // Lets queued work finish before the second count, so a redraw that was only scheduled by a
    // read is caught too.
    world.test.run_until_parked();
    EXPECT_EQ(world.redraws(), redraws) << "reading the rows redraws nothing";
    // Has to stop the test on failure, since the next line indexes the second group.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].status, "Loading models…");
    // The flat choices must match the grouped rows one for one. The literal list below also
    // catches a mistake that both reads share.
    EXPECT_EQ(choices, hub::flatten_switcher_rows(rows));
    // "local" keeps its listed order b, a, with the configured "a" not added again; "cloud" listed
    // nothing, so its configured "claude" is its one row.
    EXPECT_EQ(choices, (std::vector<hub::ModelRow>{{"local", "b"}, {"local", "a"}, {"cloud", "claude"}}));
}

}  // namespace
