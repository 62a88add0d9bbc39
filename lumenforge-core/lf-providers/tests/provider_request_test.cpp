#include <gtest/gtest.h>

#include "lumenforge-core/lf-providers/provider_request.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "lumenforge-core/lf-providers/text_request.h"

namespace {

using namespace lumenforge::providers;

TEST(JoinEndpoint, RemovesOnlyTrailingSlashesOfTheBase) {
    EXPECT_EQ(join_endpoint("http://h/v1///", "/chat/completions"), "http://h/v1/chat/completions");
    EXPECT_EQ(join_endpoint("http://h/v1", "/chat/completions"), "http://h/v1/chat/completions");
    EXPECT_EQ(join_endpoint("/", "/models"), "/models");
    EXPECT_EQ(join_endpoint("", "/models"), "/models");
    // Nothing else is normalised: white space, case and a missing scheme stay.
    EXPECT_EQ(join_endpoint(" HTTPS://H/V1 /", "/messages"), " HTTPS://H/V1 /messages");
    EXPECT_EQ(join_endpoint("localhost:1234", "/models"), "localhost:1234/models");
}

TEST(SystemText, JoinsBothWithABlankLine) {
    TextRequest request;
    EXPECT_EQ(system_text(request), std::nullopt);
    request.system_extra = "second";
    EXPECT_EQ(system_text(request), "second");
    request.system = "";
    EXPECT_EQ(system_text(request), "\n\nsecond");  // a present empty text still counts
    request.system = "first";
    EXPECT_EQ(system_text(request), "first\n\nsecond");
    request.system_extra.reset();
    EXPECT_EQ(system_text(request), "first");
}

ProviderSpec spec(ProviderKind kind, std::string base, std::optional<std::string> key) {
    return ProviderSpec{std::move(base), "m", std::move(key), kind};
}

TEST(KeyHeaders, FollowTheKindAndTheKeyRule) {
    struct Case {
        ProviderSpec spec;
        std::vector<Header> expected;
    };
    const Case cases[] = {
        {spec(ProviderKind::OpenAi, "https://api.example.com/v1", "k1"), {{"authorization", "Bearer k1"}}},
        {spec(ProviderKind::Mistral, "https://api.example.com/v1", "   "), {{"authorization", "Bearer    "}}},
        {spec(ProviderKind::OpenAi, "HTTP://api.example.com/v1", "k1"), {}},
        {spec(ProviderKind::OpenAi, "http://api.example.com/v1", "k1"), {}},
        {spec(ProviderKind::Ollama, "http://localhost:11434/v1", "k1"), {{"authorization", "Bearer k1"}}},
        {spec(ProviderKind::Ollama, "http://127.0.0.1:11434/v1", std::nullopt), {}},
        {spec(ProviderKind::Anthropic, "https://api.example.com/v1", " k2 "),
         {{"anthropic-version", "2023-06-01"}, {"x-api-key", " k2 "}}},
        {spec(ProviderKind::Anthropic, "http://remote.example/v1", "k2"), {{"anthropic-version", "2023-06-01"}}},
        {spec(ProviderKind::Anthropic, "https://api.example.com/v1", std::nullopt),
         {{"anthropic-version", "2023-06-01"}}},
        {spec(ProviderKind::Gemini, "https://api.example.com/v1beta", "k3"), {{"x-goog-api-key", "k3"}}},
        {spec(ProviderKind::Gemini, "http://remote.example/v1beta", "k3"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key_headers(c.spec), c.expected)
            << provider_kind_name(c.spec.kind) << " " << c.spec.base_url << " [" << c.spec.api_key.value_or("-") << "]";
}

TEST(KeyTexts, AreTheKeyHeadersValuesAndTheirCredentials) {
    struct Case {
        std::vector<Header> headers;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{{"authorization", "Bearer sk-1"}}, {"Bearer sk-1", "sk-1"}},
        {{{"Authorization", " bearer  sk-2 "}}, {" bearer  sk-2 ", "bearer  sk-2", " sk-2", "sk-2"}},
        {{{"anthropic-version", "2023-06-01"}, {"x-api-key", "ak-3"}}, {"ak-3"}},
        {{{"X-Goog-Api-Key", "gk-4"}, {"Accept", "text/event-stream"}}, {"gk-4"}},
        {{{"authorization", "sk-5"}}, {"sk-5"}},
        {{{"authorization", ""}, {"content-type", "application/json"}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(key_texts(c.headers), c.expected) << c.headers.front().value;
}

TEST(ProviderKind, NamesRoundTripInTheirFixedOrder) {
    const char* names[] = {"ollama", "ollama-cloud", "lm-studio", "open-ai", "anthropic",
                           "gemini", "deep-seek",    "mistral",   "xai"};
    for (std::size_t i = 0; i < kAllProviderKinds.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(kAllProviderKinds[i]), i);
        EXPECT_EQ(provider_kind_name(kAllProviderKinds[i]), names[i]);
        EXPECT_EQ(provider_kind_from_name(names[i]), kAllProviderKinds[i]);
    }
    EXPECT_EQ(provider_kind_from_name("OpenAI"), std::nullopt);
    EXPECT_TRUE(is_local_kind(ProviderKind::Ollama));
    EXPECT_TRUE(is_local_kind(ProviderKind::LmStudio));
    EXPECT_FALSE(is_local_kind(ProviderKind::OllamaCloud));
}

TEST(ProviderKind, DefaultAddressesKeepTheirPaths) {
    EXPECT_EQ(default_base_url(ProviderKind::Ollama), "http://127.0.0.1:11434/v1");
    EXPECT_EQ(default_base_url(ProviderKind::LmStudio), "http://127.0.0.1:1234/v1");
    for (ProviderKind kind : kAllProviderKinds) {
        const std::string_view url = default_base_url(kind);
        EXPECT_TRUE(url.ends_with(kind == ProviderKind::Gemini ? "/v1beta" : "/v1")) << url;
        EXPECT_EQ(url.starts_with("http://"), is_local_kind(kind)) << url;
    }
}

}  // namespace
