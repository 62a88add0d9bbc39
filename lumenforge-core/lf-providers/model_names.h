#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumenforge::providers {

// Up to three of the `listed` model names that resemble `wanted`, a name the provider
// did not know: names containing it or contained in it first, then names sharing at
// least three leading characters, longer shared beginnings first; equal scores in
// ascending byte order. Comparisons ignore letter case and the ends' white space.
std::vector<std::string> similar_model_names(std::string_view wanted, std::span<const std::string> listed);

// Whether a model name looks like an embedding model ("embed", "bge-", "e5-", "gte-",
// "minilm", in any ASCII letter case).
bool is_embedding_model_name(std::string_view name);

// Whether a model name can hold a chat: not an embedding, speech, picture, moderation
// or realtime model.
bool is_chat_model_name(std::string_view name);

}  // namespace lumenforge::providers
