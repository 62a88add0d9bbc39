#include <gtest/gtest.h>

#include "lumenforge-core/lf-providers/model_names.h"

namespace {

using namespace lumenforge::providers;
using Names = std::vector<std::string>;

TEST(SimilarModelNames, RanksContainedNamesAboveSharedBeginnings) {
    struct Case {
        std::string_view wanted;
        Names listed;
        Names expected;
    };
    const Case cases[] = {
        // Trimmed and lower-cased before comparing; the listed spelling is returned.
        {"  GPT-4O  ", {"o3-mini", "GPT-4o-mini", "gpt-4o"}, {"GPT-4o-mini", "gpt-4o"}},
        // Containing the wanted name beats a longer shared beginning.
        {"llama3",
         {"llama3.1:8b-instruct", "llama-guard", "my-llama3"},
         {"llama3.1:8b-instruct", "my-llama3", "llama-guard"}},
        // The wanted name may contain the listed one.
        {"mistral-large-latest", {"mistral", "mixtral"}, {"mistral"}},
        // Fewer than three shared leading characters and no containment: never proposed.
        {"qwen2.5", {"qw", "gemma", "qwq"}, {"qw"}},
        {"qwen2.5", {"gemma", "qwq"}, {}},
        {"phi", {}, {}},
        // An empty wanted name proposes the first three in byte order.
        {"", {"b", "a", "Z", "c"}, {"Z", "a", "b"}},
        // Equal scores in ascending byte order; at most three.
        {"deepseek",
         {"deepseek-v3", "deepseek-r1", "deepseek-coder", "deepseek-chat"},
         {"deepseek-chat", "deepseek-coder", "deepseek-r1"}},
        // Shared beginnings count characters, not bytes.
        {"été-model", {"étéx", "ét"}, {"ét", "étéx"}},
        {"ééa", {"ééb"}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(similar_model_names(c.wanted, c.listed), c.expected) << c.wanted;
}

TEST(ModelNameFilters, FollowTheNameParts) {
    for (std::string_view name : {"text-embedding-3-small", "whisper-1", "tts-1-hd", "dall-e-3",
                                  "omni-moderation-latest", "gpt-4o-realtime-preview", "gpt-4o-mini-transcribe",
                                  "gpt-image-1", "gpt-4o-audio-preview", "EMBED-large", "nomic-embed-text"})
        EXPECT_FALSE(is_chat_model_name(name)) << name;
    for (std::string_view name : {"gpt-4o", "llama3.1:8b", "claude-sonnet-4", "gemini-2.5-pro"})
        EXPECT_TRUE(is_chat_model_name(name)) << name;

    for (std::string_view name :
         {"nomic-embed-text", "bge-m3", "multilingual-e5-large", "MiniLM-L6", "gte-base", "text-EMBEDDING-004"})
        EXPECT_TRUE(is_embedding_model_name(name)) << name;
    for (std::string_view name : {"llama3.1:8b", "gpt-4o", "e5", "bge"})
        EXPECT_FALSE(is_embedding_model_name(name)) << name;
}

}  // namespace
