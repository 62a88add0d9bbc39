/*
 * Judges model names by their text alone. One part ranks listed names by their likeness to an
 * unknown one, comparing lower-cased copies but returning the listed spelling; the other tells
 * embedding and chat models apart by tell-tale fragments, the chat test building on the embedding
 * test.
 */
#include "lumenforge-core/lf-providers/model_names.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include "core/ascii.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace lumenforge::providers {
namespace {

namespace unicode = quillon::unicode;

// The number of characters at the start of `a` and `b` that are the same.
std::size_t shared_prefix_scalars(std::string_view a, std::string_view b) {
    std::size_t count = 0;
    // One position serves both texts, because the loop goes on only while the characters match in
    // length and bytes.
    std::size_t pos = 0;
    while (pos < a.size() && pos < b.size()) {
        const quillon::DecodedChar ca = quillon::decode_utf8(a, pos);
        const quillon::DecodedChar cb = quillon::decode_utf8(b, pos);
        if (ca.length != cb.length || a.substr(pos, ca.length) != b.substr(pos, cb.length)) break;
        pos += ca.length;
        ++count;
    }
    return count;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
    return std::ranges::any_of(needles, [&](std::string_view n) { return text.find(n) != std::string_view::npos; });
}

}  // namespace

std::vector<std::string> similar_model_names(std::string_view wanted, std::span<const std::string> listed) {
    const std::string w = unicode::to_lower_full(unicode::trim_white_space(wanted));
    struct Candidate {
        std::size_t score;
        // Points into `listed`, which stays unchanged during the call, so names are copied only
        // for the final picks.
        const std::string* name;
    };
    std::vector<Candidate> candidates;
    for (const std::string& name : listed) {
        const std::string c = unicode::to_lower_full(name);
        const std::size_t prefix = shared_prefix_scalars(w, c);
        // Containment adds 100 to the shared beginning. For "gpt-4", "gpt-4-mini" scores 105,
        // "my-gpt-4" scores 100 and "gpt-3" scores 4. An empty wanted name is contained in every
        // name, so byte order alone decides then.
        if (c.find(w) != std::string::npos || w.find(c) != std::string::npos)
            candidates.push_back({100 + prefix, &name});
        else if (prefix >= 3)
            candidates.push_back({prefix, &name});
    }
    std::ranges::sort(candidates, [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        // The tie-break makes the result independent of the order in which the provider listed the
        // names.
        return *a.name < *b.name;
    });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < candidates.size() && i < 3; ++i) names.push_back(*candidates[i].name);
    return names;
}

bool is_embedding_model_name(std::string_view name) {
    return contains_any(quillon::ascii_lower(name), {"embed", "bge-", "e5-", "gte-", "minilm"});
}

bool is_chat_model_name(std::string_view name) {
    if (is_embedding_model_name(name)) return false;
    // Fragments match anywhere in the name, and a name with none of them counts as a chat model.
    return !contains_any(quillon::ascii_lower(name),
                         {"tts", "whisper", "dall-e", "moderation", "transcribe", "gpt-image", "-audio", "realtime"});
}

}  // namespace lumenforge::providers
