/*
 * Checks the settings side of the provider code: adding or replacing a provider, dropping folder
 * rules, choosing a provider for embeddings and turning a stored provider into the spec used for
 * requests. The tests share no state; each builds its own settings or list, mostly through one
 * helper, and compares whole values, so a field changed by mistake fails too. Expected results are
 * often built with the same helper, which works because it gives equal values for equal arguments.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/config.h"

namespace quillon::ai {
namespace {

// Leaves the address unset, so resolving falls back to the default of the kind. The model name is
// derived from the kind, so ProviderKind::Gemini gives "model-of-gemini", which the spec test
// below spells out.
ProviderConfig provider(std::string id, ProviderKind kind, std::optional<std::string> embed_model = std::nullopt) {
    return {std::move(id), kind, std::nullopt,
            "model-of-" + std::string(lumenforge::providers::provider_kind_name(kind)), std::move(embed_model)};
}

TEST(UpsertProvider, TheFirstProviderBecomesTheDefaultReplacingAnyOther) {
    AiSettings settings;
    // Names no provider in the list, which is still empty. The first insert has to overwrite a
    // default that is already set, not just fill a missing one.
    settings.default_provider = "gone";
    upsert_provider(settings, provider("local", ProviderKind::Ollama));
    EXPECT_EQ(settings.default_provider, "local");
    EXPECT_EQ(settings.providers, std::vector{provider("local", ProviderKind::Ollama)});
}

TEST(UpsertProvider, TheSameIdIsReplacedWhereItStandsAndANewIdIsAppended) {
    AiSettings settings;
    // The provider to be replaced sits in the middle, so replacing it in place can be told from
    // erasing it and appending the new one.
    settings.providers = {provider("a", ProviderKind::Ollama), provider("b", ProviderKind::OpenAi),
                          provider("c", ProviderKind::Xai)};
    settings.default_provider = "c";

    ProviderConfig changed = provider("b", ProviderKind::Anthropic);
    changed.base_url = "https://proxy.example/v1";
    upsert_provider(settings, changed);
    upsert_provider(settings, provider("B", ProviderKind::Mistral));  // ids match byte for byte

    EXPECT_EQ(settings.providers,
              (std::vector{provider("a", ProviderKind::Ollama), changed, provider("c", ProviderKind::Xai),
                           provider("B", ProviderKind::Mistral)}));
    // Neither a replacement nor an append moves the default once the list has entries.
    EXPECT_EQ(settings.default_provider, "c");
}

TEST(RemoveFolderRules, MatchesWholeComponentsWithOrWithoutATrailingSeparator) {
    // Three entries name the folder /a/b: plain, with a trailing separator and with a doubled one.
    // They go whatever their access is. The sibling /a/bc, the child /a/b/c and the differently
    // cased /A/b stay, so neither a text prefix nor a parent folder counts as a match.
    const std::vector<FolderRule> stored = {
        {"/a/b", FolderAccess::Never},   {"/a/bc", FolderAccess::Never},     {"/a/b/", FolderAccess::LocalOnly},
        {"/a/b/c", FolderAccess::Allow}, {"/a//b", FolderAccess::LocalOnly}, {"/A/b", FolderAccess::Allow},
    };
    const std::vector<FolderRule> left = {
        {"/a/bc", FolderAccess::Never}, {"/a/b/c", FolderAccess::Allow}, {"/A/b", FolderAccess::Allow}};
    for (const char* given : {"/a/b", "/a/b/"}) {
        AiSettings settings;
        settings.folder_rules = stored;
        remove_folder_rules(settings, given);
        EXPECT_EQ(settings.folder_rules, left) << given;
    }
}

TEST(PickEmbeddingProvider, PrefersALocalProviderThenAnyThatCanEmbed) {
    using K = ProviderKind;
    struct Case {
        const char* what;
        std::vector<ProviderConfig> list;
        const char* picked;  // null: none
    };
    // A local provider wins over an online one listed earlier, but only if it has an embedding
    // model. Anthropic and DeepSeek are passed over even with a model set. Among equals the list
    // order decides.
    const Case cases[] = {
        {"local after online", {provider("o", K::OpenAi, "e"), provider("l", K::Ollama, "e")}, "l"},
        {"lm-studio is local", {provider("g", K::Gemini, "e"), provider("s", K::LmStudio, "")}, "s"},
        {"local without embed model", {provider("l", K::Ollama), provider("o", K::OpenAi, "e")}, "o"},
        {"only anthropic", {provider("a", K::Anthropic, "e")}, nullptr},
        {"deep-seek skipped", {provider("d", K::DeepSeek, "e"), provider("m", K::Mistral, "e")}, "m"},
        {"first of two online", {provider("x", K::Xai, "e"), provider("c", K::OllamaCloud, "e")}, "x"},
        {"none with embed model", {provider("l", K::Ollama), provider("o", K::OpenAi)}, nullptr},
        {"empty list", {}, nullptr},
    };
    for (const Case& c : cases) {
        const ProviderConfig* picked = pick_embedding_provider(c.list);
        if (c.picked == nullptr) {
            EXPECT_EQ(picked, nullptr) << c.what;
        } else {
            // Stops the test here on null, before the next line reads through the pointer.
            ASSERT_NE(picked, nullptr) << c.what;
            EXPECT_EQ(picked->id, c.picked) << c.what;
        }
    }
}

TEST(ResolveProviderSpec, TakesTheGivenAddressOrTheKindsDefault) {
    // The embedding model is set on purpose: the spec must still carry the ordinary model,
    // "model-of-gemini".
    ProviderConfig gemini = provider("g", ProviderKind::Gemini, "text-embedding-004");
    const ProviderSpec spec = resolve_provider_spec(gemini, "key-1");
    EXPECT_EQ(spec, (ProviderSpec{"https://generativelanguage.googleapis.com/v1beta", "model-of-gemini", "key-1",
                                  ProviderKind::Gemini}));

    EXPECT_EQ(resolve_provider_spec(provider("s", ProviderKind::LmStudio), std::nullopt).base_url,
              "http://127.0.0.1:1234/v1");
    EXPECT_EQ(resolve_provider_spec(provider("o", ProviderKind::Ollama), std::nullopt).base_url,
              "http://127.0.0.1:11434/v1");

    ProviderConfig empty = provider("e", ProviderKind::OpenAi);
    empty.base_url = "";
    EXPECT_EQ(resolve_provider_spec(empty, std::nullopt).base_url, "");
    ProviderConfig own = provider("w", ProviderKind::Ollama);
    // An address given by the user is passed on unchanged, trailing separator included.
    own.base_url = "http://gpu-box:11434/v1/";
    EXPECT_EQ(resolve_provider_spec(own, std::nullopt).base_url, "http://gpu-box:11434/v1/");
}

TEST(ResolveProviderSpec, EveryDefaultAddressHasTheKindsSchemeAndPathAndNoTrailingSeparator) {
    // Walks the library's own list of kinds, so a kind added there is checked here without an
    // edit.
    for (ProviderKind kind : lumenforge::providers::kAllProviderKinds) {
        const std::string url = resolve_provider_spec(provider("p", kind), std::nullopt).base_url;
        const bool local = kind == ProviderKind::Ollama || kind == ProviderKind::LmStudio;
        EXPECT_TRUE(url.starts_with(local ? "http://127.0.0.1:" : "https://")) << url;
        EXPECT_TRUE(url.ends_with(kind == ProviderKind::Gemini ? "/v1beta" : "/v1")) << url;
    }
}

}  // namespace
}  // namespace quillon::ai
