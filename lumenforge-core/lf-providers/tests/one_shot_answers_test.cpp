/*
 * Checks, without any network, how one-shot provider requests are built as plain values and how
 * parsed JSON answers are read into model names, vision flags and embedding vectors. The request
 * tests compare addresses, headers and bodies; the answer tests feed JSON straight to the readers.
 * The readers treat an unfamiliar shape differently: a model list becomes empty, a capability
 * answer gives no entry, and an embeddings answer becomes an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-providers/embeddings.h"
#include "lumenforge-core/lf-providers/model_capabilities.h"
#include "lumenforge-core/lf-providers/model_list.h"
#include "printers.h"

namespace {

using namespace lumenforge::providers;
using nlohmann::json;
using Names = std::vector<std::string>;

// The one error for an unreadable embeddings answer, whether a single entry lacks its vector or
// the whole shape is different.
const ProviderError kNoVectors = ProviderError::Unexpected{"the embeddings answer has no vectors"};

TEST(ParseModelList, SortsByBytesAndKeepsDuplicates) {
    const json answer = json::parse(R"({"data":[{"id":"b"},{"id":"a"},{"id":"b"}]})");
    EXPECT_EQ(parse_model_list(ProviderKind::OpenAi, answer), (Names{"a", "b", "b"}));
    // Anthropic lists the same way.
    EXPECT_EQ(parse_model_list(ProviderKind::Anthropic, answer), (Names{"a", "b", "b"}));

    // Byte order puts upper case before lower case, a shorter name before one that extends it, and
    // é last, because its first UTF-8 byte is above all of ASCII.
    const json mixed = json::parse(R"({"data":[{"id":"b"},{"id":"ab"},{"id":"B"},{"id":"a"},{"id":"é"}]})");
    EXPECT_EQ(parse_model_list(ProviderKind::Mistral, mixed), (Names{"B", "a", "ab", "b", "é"}));
}

TEST(ParseModelList, GeminiNamesLoseOnePrefixAndUnnamedEntriesAreSkipped) {
    // Entries without a string name are skipped, but a name that is empty once its prefix is gone
    // is kept and sorts first. Of "models/models/x" only the first prefix goes, leaving
    // "models/x".
    const json answer = json::parse(R"({"models":[
        {"name":"models/gemini-pro"}, {"displayName":"no name"}, {"name":7}, "loose",
        {"name":"models/"}, {"name":"models/models/x"}, {"name":"tuned"}]})");
    EXPECT_EQ(parse_model_list(ProviderKind::Gemini, answer), (Names{"", "gemini-pro", "models/x", "tuned"}));
    // The prefix goes for every kind.
    EXPECT_EQ(parse_model_list(ProviderKind::Ollama, json::parse(R"({"data":[{"id":"models/m"}]})")), Names{"m"});
}

TEST(ParseModelList, AnswersOfAnotherShapeGiveNoNames) {
    // OpenAI names are looked for only in an array under "data" at the top of an object. A missing
    // key, an object in the array's place or a bare array counts as no models, not as a failure.
    for (const char* text :
         {R"({"models":[{"id":"a"}]})", R"({"data":{"id":"a"}})", R"([{"id":"a"}])", "null", R"({"data":[]})"})
        EXPECT_EQ(parse_model_list(ProviderKind::OpenAi, json::parse(text)), Names{}) << text;
    // Gemini's list is under "models", so the shape that suits OpenAI gives nothing here.
    EXPECT_EQ(parse_model_list(ProviderKind::Gemini, json::parse(R"({"data":[{"id":"a"}]})")), Names{});
}

TEST(NextLmStudioModel, YieldsChatModelsOnlyWithTheirVisionFlag) {
    // Types are compared exactly, so "LLM" is passed over, as are entries whose id is missing or
    // no string. "vlm" sets the vision flag and "llm" clears it.
    const json models = json::parse(R"([
        {"id":"chat","type":"llm"}, {"id":"embed","type":"embeddings"}, 3, {"id":"eyes","type":"vlm"},
        {"id":"loud","type":"LLM"}, {"id":5,"type":"llm"}, {"type":"vlm"}, {"id":"last","type":"llm"}])");
    std::vector<LmStudioModel> yielded;
    // The caller owns this cursor. A call starts there, steps over unsuitable entries and leaves
    // it behind the model it returns, so the loop goes on where it stopped: the second call passes
    // the embeddings entry and the 3 to reach "eyes".
    std::size_t position = 0;
    while (auto model = next_lm_studio_model(models, position)) yielded.push_back(*model);
    EXPECT_EQ(yielded, (std::vector<LmStudioModel>{{"chat", false}, {"eyes", true}, {"last", false}}));
    // When nothing is left the cursor stands at the end, here 8, so the skipped entries have been
    // consumed too.
    EXPECT_EQ(position, models.size());
    // A value that is no array yields no model. The assignment in the argument also sets the
    // cursor back to the start.
    EXPECT_EQ(next_lm_studio_model(json::object(), position = 0), std::nullopt);
}

TEST(NativeBaseUrl, DropsTrailingSlashesThenOneLowerCaseV1) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://h:11434/v1/", "http://h:11434"},
        {"http://h:11434/v1", "http://h:11434"},
        {"http://h:11434/V1", "http://h:11434/V1"},
        {"http://h/v1///", "http://h"},
        {"http://h/v1/v1", "http://h/v1"},
        {"http://h//v1", "http://h/"},
        {"http://h/api", "http://h/api"},
        {"/v1", ""},
        {"v1", "v1"},
        {"", ""},
    };
    for (const auto& [base, expected] : cases) EXPECT_EQ(native_base_url(base), expected) << base;
}

TEST(ReadShowAnswer, OnlyAnArrayHoldingLowerCaseVisionSaysVision) {
    using Entry = std::optional<std::pair<std::string, bool>>;
    // No value means that the answer tells nothing about capabilities, while false means that it
    // lists them without vision. The name in the entry is the one asked for, even when the answer
    // names another model. Only a direct string element counts: a trailing space or a nested array
    // does not match.
    const std::pair<const char*, Entry> cases[] = {
        {R"({"model":"other","capabilities":["completion","vision"]})", Entry{{"asked", true}}},
        {R"({"capabilities":["completion","tools"]})", Entry{{"asked", false}}},
        {R"({"capabilities":[]})", Entry{{"asked", false}}},
        {R"({"capabilities":["Vision", "vision ", 1, ["vision"]]})", Entry{{"asked", false}}},
        {R"({"capabilities":"vision"})", std::nullopt},
        {R"({"details":{}})", std::nullopt},
        {R"(["vision"])", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(read_show_answer("asked", json::parse(text)), expected) << text;
}

TEST(PlanCapabilityRequests, AsksTheFirst200OllamaModelsAndLmStudioOnce) {
    Names names;
    // 250 names exceed the limit of 200, so the plan has to end with m199.
    for (int i = 0; i < 250; ++i) names.push_back("m" + std::to_string(i));
    const ProviderSpec ollama{"https://h.example/v1/", "chat", "key", ProviderKind::OllamaCloud};
    const auto plan = plan_capability_requests(ollama, names);
    ASSERT_EQ(plan.size(), kMaxCapabilityModels);
    // The native endpoint lies beside /v1, not below it, so the version is dropped from the base
    // address. The plan's headers hold only the key; the content type is not part of it.
    EXPECT_EQ(
        plan.front(),
        (CapabilityRequest{
            "m0", "https://h.example/api/show", {{"authorization", "Bearer key"}}, JsonText{R"({"model":"m0"})"}}));
    EXPECT_EQ(plan.back().name, "m199");

    // Ollama is asked once for each name, so no names means no requests. LM Studio describes all
    // its models in one listing, so it is asked even without names, and its request carries
    // neither a model name nor a body.
    EXPECT_TRUE(plan_capability_requests({"http://h/v1", "", std::nullopt, ProviderKind::Ollama}, {}).empty());
    const auto lm_studio = plan_capability_requests({"http://h:1234/v1", "", std::nullopt, ProviderKind::LmStudio}, {});
    EXPECT_EQ(lm_studio,
              (std::vector<CapabilityRequest>{{std::nullopt, "http://h:1234/api/v0/models", {}, std::nullopt}}));
    // Walking the full list of kinds means that a kind added to it must plan nothing, or be added
    // to the exceptions here.
    for (const ProviderKind kind : kAllProviderKinds) {
        if (kind == ProviderKind::Ollama || kind == ProviderKind::OllamaCloud || kind == ProviderKind::LmStudio)
            continue;
        EXPECT_TRUE(plan_capability_requests({"http://h/v1", "", "key", kind}, names).empty())
            << provider_kind_name(kind);
    }
}

TEST(EmbeddingsRequest, GeminiModelNamesWithAndWithoutPrefixAreOneModel) {
    const ProviderSpec gemini{"https://g.example/v1beta/", "chat", "key", ProviderKind::Gemini};
    const Names texts{"one", "two"};
    // Both spellings must lead to the same address and body; the prefix is removed if present and
    // then put back exactly once.
    const auto bare = embeddings_request(gemini, "text-embedding-004", texts);
    const auto prefixed = embeddings_request(gemini, "models/text-embedding-004", texts);
    ASSERT_TRUE(bare && prefixed);
    EXPECT_EQ(bare->url, "https://g.example/v1beta/models/text-embedding-004:batchEmbedContents");
    EXPECT_EQ(prefixed->url, bare->url);
    EXPECT_EQ(prefixed->body, bare->body);
    // Comparing text instead of parsed JSON also fixes the member order, with model before
    // content.
    EXPECT_EQ(*bare->body, R"({"requests":[)"
                           R"({"model":"models/text-embedding-004","content":{"parts":[{"text":"one"}]}},)"
                           R"({"model":"models/text-embedding-004","content":{"parts":[{"text":"two"}]}}]})");
    EXPECT_EQ(bare->method, "POST");
    EXPECT_EQ(bare->headers, (std::vector<Header>{{"x-goog-api-key", "key"}, {"content-type", "application/json"}}));

    // Only one prefix goes, and a 6-byte "models" is a name.
    EXPECT_EQ(embeddings_request(gemini, "models/models/x", {})->url,
              "https://g.example/v1beta/models/models/x:batchEmbedContents");
    EXPECT_EQ(embeddings_request(gemini, "models", {})->url,
              "https://g.example/v1beta/models/models:batchEmbedContents");
    // No texts still make a request, with an empty array.
    EXPECT_EQ(*embeddings_request(gemini, "e", {})->body, R"({"requests":[]})");
}

TEST(EmbeddingsRequest, OtherKindsPostModelAndInputToEmbeddings) {
    // Trailing slashes are trimmed, but unlike the native endpoints this one keeps /v1. Texts go
    // out unchanged, padded or empty, so the vectors that come back can be matched to them by
    // place.
    const auto request = embeddings_request({"http://h:11434/v1//", "chat", std::nullopt, ProviderKind::Ollama},
                                            "nomic-embed-text", {" padded ", ""});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "http://h:11434/v1/embeddings");
    EXPECT_EQ(*request->body, R"({"model":"nomic-embed-text","input":[" padded ",""]})");
    // Without a key there is no authorization header at all, not one with an empty token.
    EXPECT_EQ(request->headers, (std::vector<Header>{{"content-type", "application/json"}}));
    EXPECT_EQ(*embeddings_request({"http://h/v1", "", std::nullopt, ProviderKind::Xai}, "e", {})->body,
              R"({"model":"e","input":[]})");
    // These two kinds get no request even with a key and a text, which lets a caller report the
    // lack without contacting a server.
    for (const ProviderKind kind : {ProviderKind::Anthropic, ProviderKind::DeepSeek})
        EXPECT_EQ(embeddings_request({"http://h/v1", "", "key", kind}, "e", {"t"}), std::nullopt);
}

EmbedResult parse(ProviderKind kind, const char* text) {
    return parse_embeddings_answer(kind, json::parse(text));
}

TEST(ParseEmbeddingsAnswer, EntriesTakeThePlaceTheirIndexGives) {
    using Vectors = std::vector<Embedding>;
    // The results follow a stable order by one number per entry: its index if that is an unsigned
    // integer, otherwise its position. For the indexes 5, none, none the numbers are 5, 1 and 2,
    // which gives the vectors 1, 2, 5. Equal numbers keep the answer's order, and gaps are not
    // filled: a lone entry with index 1 is simply the first vector.
    const std::pair<const char*, EmbedResult> cases[] = {
        {R"({"data":[{"index":1,"embedding":[1]},{"index":0,"embedding":[0]}]})", Vectors{{0}, {1}}},
        {R"({"data":[{"embedding":[0]},{"embedding":[1]},{"embedding":[2]}]})", Vectors{{0}, {1}, {2}}},
        // An index that is no unsigned integer leaves the entry at its position.
        {R"({"data":[{"index":-1,"embedding":[0]},{"index":1.0,"embedding":[1]},{"index":"2","embedding":[2]}]})",
         Vectors{{0}, {1}, {2}}},
        // Fewer vectors than texts is the caller's to notice.
        {R"({"data":[{"index":0,"embedding":[0]},{"index":1,"embedding":[1]}]})", Vectors{{0}, {1}}},
        {R"({"data":[]})", Vectors{}},
        // Repeated indexes keep the answer's order, as from a provider that numbers every entry 0.
        {R"({"data":[{"index":0,"embedding":[0]},{"index":0,"embedding":[1]},{"index":0,"embedding":[2]}]})",
         Vectors{{0}, {1}, {2}}},
        {R"({"data":[{"index":0,"embedding":[0]},{"index":0,"embedding":[1]},{"index":2,"embedding":[2]}]})",
         Vectors{{0}, {1}, {2}}},
        // An index past the count sorts after the entries that give none.
        {R"({"data":[{"index":5,"embedding":[5]},{"embedding":[1]},{"embedding":[2]}]})", Vectors{{1}, {2}, {5}}},
        {R"({"data":[{"index":1,"embedding":[1]}]})", Vectors{{1}}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse(ProviderKind::OpenAi, text), expected) << text;
}

TEST(ParseEmbeddingsAnswer, EveryEntryNeedsANumericVector) {
    // One bad entry fails the whole answer. Leaving it out would shift the later vectors onto the
    // wrong texts. Strings, booleans and nested arrays are not taken for numbers.
    const char* failing[] = {
        R"({"data":[{"embedding":[0.5]},{"embedding":[1,"2",3]}]})",
        R"({"data":[{"embedding":[0.5]},{"embedding":null}]})",
        R"({"data":[{"embedding":[0.5]},{}]})",
        R"({"data":[{"embedding":[[1]]}]})",
        R"({"data":[{"embedding":[true]}]})",
        R"({"data":{"embedding":[1]}})",
        R"({"embeddings":[{"values":[1]}]})",
        R"([])",
    };
    for (const char* text : failing) EXPECT_EQ(parse(ProviderKind::Mistral, text), std::unexpected(kNoVectors)) << text;

    // Numbers beyond the range of a float turn into infinity with their sign instead of failing,
    // and an empty vector is accepted.
    const EmbedResult read = parse(ProviderKind::OpenAi, R"({"data":[{"embedding":[1,-2,0.25,1e300,-1e300]},
                                                                    {"embedding":[]}]})");
    ASSERT_TRUE(read);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(*read, (std::vector<Embedding>{{1.0f, -2.0f, 0.25f, inf, -inf}, {}}));
}

TEST(ParseEmbeddingsAnswer, GeminiVectorsComeInArrayOrder) {
    // These entries carry no index, so the array order is the text order.
    EXPECT_EQ(parse(ProviderKind::Gemini, R"({"embeddings":[{"values":[2]},{"values":[]},{"values":[0.5,1]}]})"),
              (EmbedResult{std::vector<Embedding>{{2}, {}, {0.5f, 1}}}));
    EXPECT_EQ(parse(ProviderKind::Gemini, R"({"embeddings":[]})"), EmbedResult{std::vector<Embedding>{}});
    // Gemini vectors are read only from "values" in an array under "embeddings"; the shape used by
    // the other kinds is an error here.
    for (const char* text : {R"({"embeddings":[{"values":[1]},{"value":[1]}]})", R"({"embeddings":[{"values":["1"]}]})",
                             R"({"embeddings":{}})", R"({"data":[{"embedding":[1]}]})"})
        EXPECT_EQ(parse(ProviderKind::Gemini, text), std::unexpected(kNoVectors)) << text;
}

TEST(ReadVector, NearestFloatOfEveryNumber) {
    // 18446744073709551615 is the largest unsigned 64-bit number; it has no exact float, so the
    // nearest one, 2 to the power of 64, is expected. 3.4028235e38 rounds to the largest float,
    // and 3.5e38 is past it and becomes infinity.
    const json values = json::parse(R"([1, -2, 18446744073709551615, 0.1, 3.4028235e38, 3.5e38])");
    const auto vector = read_vector(&values);
    ASSERT_TRUE(vector);
    EXPECT_EQ(*vector, (Embedding{1.0f, -2.0f, 18446744073709551615.0f, 0.1f, std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::infinity()}));
    // A null pointer gives no vector, just like a value that is not an array, so a caller can pass
    // on the result of a failed member lookup.
    EXPECT_EQ(read_vector(nullptr), std::nullopt);
    const json not_array = json::parse(R"({"0":1})");
    EXPECT_EQ(read_vector(&not_array), std::nullopt);
}

}  // namespace
