/*
 * Turns a list of texts into embedding vectors with a single HTTP POST. ProviderRuntime::embed
 * opens a one-item channel and starts a task that owns the sending end; the task builds the
 * request, collects the whole body, parses it as JSON and delivers either the vectors or an error.
 * Request building and answer parsing both branch on the provider kind, one branch for Gemini and
 * one for the OpenAI-compatible form, so a change to one side usually needs its match on the
 * other.
 */
#include "lumenforge-core/lf-providers/embeddings.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-providers/json_text.h"
#include "lumenforge-core/lf-providers/one_shot_fetch.h"
#include "lumenforge-core/lf-providers/provider_request.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"

namespace lumenforge::providers {

namespace {

constexpr std::string_view kModelsPrefix = "models/";

ProviderError no_vectors() {
    return ProviderError::Unexpected{"the embeddings answer has no vectors"};
}

// Works by exclusion: a kind not named here is taken to have embeddings, and unless it is Gemini
// it gets the OpenAI-compatible request.
bool has_embeddings(ProviderKind kind) {
    return kind != ProviderKind::Anthropic && kind != ProviderKind::DeepSeek;
}

// The member `key` of an object, or null when the value is no object or lacks it.
const nlohmann::json* member(const nlohmann::json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// The nearest float; beyond the float range (from halfway past its largest value, where
// rounding to nearest goes up) infinity, which a plain cast leaves undefined.
float nearest_float(double value) {
    // The largest float is 0x1.fffffep127 and the next step up would be 2^128; this constant is
    // the midpoint. A tie rounds to the even neighbour, 2^128, so the midpoint itself already
    // counts as overflow and the comparisons include it.
    constexpr double kOverflow = 0x1.ffffffp127;
    if (value >= kOverflow) return std::numeric_limits<float>::infinity();
    if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Each path through the task delivers one result. Where a context is at hand, delivery comes
// before `context.finish()`, so the result is in the channel by the time the task reports its end.
class EmbedTask final : public NetTask {
public:
    EmbedTask(ProviderSpec spec, std::string model, std::vector<std::string> texts, quillon::Sender<EmbedResult> sender)
        : spec_(std::move(spec)), model_(std::move(model)), texts_(std::move(texts)), sender_(std::move(sender)) {}

    void start(NetContext& context) override {
        std::optional<HttpRequest> request = embeddings_request(spec_, model_, texts_);
        // The request body holds its own copy of the texts, so the task's copy can be released
        // before the transfer begins. Nothing later in the task may read `texts_`.
        texts_.clear();
        if (!request) {
            deliver(std::unexpected(ProviderError::Unexpected{"this provider has no embeddings"}));
            return context.finish();
        }
        // The callback keeps `this` and a reference to the context, so both must outlive the
        // fetch. Holding the fetch in a member keeps it alive after `start` returns.
        fetch_ = std::make_unique<BodyFetch>([this, &context](std::expected<std::string, ProviderError> body) {
            if (!body) {
                deliver(std::unexpected(std::move(body.error())));
            } else if (auto value = parse_answer_json(*body); !value) {
                deliver(std::unexpected(std::move(value.error())));
            } else {
                // `value` is still in scope here, because a name declared in an else-if condition
                // lives on through the branches after it.
                deliver(parse_embeddings_answer(spec_.kind, *value));
            }
            context.finish();
        });
        fetch_->start(context, std::move(*request));
    }

    // There is no context to finish on this path, so it only reports the reason as a network
    // error.
    void start_failed(const std::string& reason) override { deliver(std::unexpected(ProviderError::Network{reason})); }

private:
    // The outcome of the send is ignored: the task ends the same way whether or not its result
    // could be handed over.
    void deliver(EmbedResult result) { (void)sender_.try_send(std::move(result)); }

    ProviderSpec spec_;
    std::string model_;
    std::vector<std::string> texts_;
    quillon::Sender<EmbedResult> sender_;
    // Declared last and therefore destroyed first, while the members its callback uses still
    // exist.
    std::unique_ptr<BodyFetch> fetch_;
};

}  // namespace

std::unique_ptr<NetTask> embed_task(ProviderSpec spec, std::string model, std::vector<std::string> texts,
                                    quillon::Sender<EmbedResult> sender) {
    return std::make_unique<EmbedTask>(std::move(spec), std::move(model), std::move(texts), std::move(sender));
}

std::optional<HttpRequest> embeddings_request(const ProviderSpec& spec, std::string_view model,
                                              const std::vector<std::string>& texts) {
    if (!has_embeddings(spec.kind)) return std::nullopt;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    std::string url;
    if (spec.kind == ProviderKind::Gemini) {
        // Stripping the prefix and adding it back accepts both spellings: "models/abc" and "abc"
        // each give the path "/models/abc:batchEmbedContents".
        if (model.starts_with(kModelsPrefix)) model.remove_prefix(kModelsPrefix.size());
        const std::string model_path = std::string(kModelsPrefix) + std::string(model);
        url = join_endpoint(spec.base_url, "/" + model_path + ":batchEmbedContents");
        nlohmann::ordered_json requests = nlohmann::ordered_json::array();
        // One element per text, in the caller's order and each repeating the prefixed model name.
        // Gemini's vectors are later read by position alone, so this order is what ties a vector
        // to its text.
        for (const std::string& text : texts) {
            nlohmann::ordered_json part = nlohmann::ordered_json::object();
            part["text"] = text;
            nlohmann::ordered_json content = nlohmann::ordered_json::object();
            content["parts"] = nlohmann::ordered_json::array({std::move(part)});
            nlohmann::ordered_json element = nlohmann::ordered_json::object();
            element["model"] = model_path;
            element["content"] = std::move(content);
            requests.push_back(std::move(element));
        }
        body["requests"] = std::move(requests);
    } else {
        url = join_endpoint(spec.base_url, "/embeddings");
        body["model"] = model;
        // Stays a JSON array even for a single text, and becomes an empty array when there are no
        // texts.
        body["input"] = texts;
    }
    return json_post(std::move(url), key_headers(spec), compact_json(body).text);
}

// One entry without a readable vector fails the whole answer, since skipping it would shift later
// vectors onto the wrong texts. An empty array is no error and gives an empty list.
EmbedResult parse_embeddings_answer(ProviderKind kind, const nlohmann::json& value) {
    std::vector<Embedding> vectors;
    if (kind == ProviderKind::Gemini) {
        const nlohmann::json* embeddings = member(value, "embeddings");
        if (!embeddings || !embeddings->is_array()) return std::unexpected(no_vectors());
        vectors.reserve(embeddings->size());
        for (const nlohmann::json& element : *embeddings) {
            auto vector = read_vector(member(element, "values"));
            if (!vector) return std::unexpected(no_vectors());
            vectors.push_back(std::move(*vector));
        }
        return vectors;
    }
    const nlohmann::json* data = member(value, "data");
    if (!data || !data->is_array()) return std::unexpected(no_vectors());
    // Entries are put in the order of their "index", or of their position when they give
    // none; equal indexes keep the answer's order. Some providers number every entry 0,
    // so nothing checks that the indexes are distinct or below the count: the caller
    // compares the number of vectors with the texts it sent.
    struct AnswerEntry {
        std::uint64_t index = 0;
        std::optional<Embedding> vector;
    };
    std::vector<AnswerEntry> entries;
    entries.reserve(data->size());
    for (std::size_t position = 0; position < data->size(); ++position) {
        const nlohmann::json& element = (*data)[position];
        // The entry starts with its position as index, replaced only by a non-negative integer; a
        // negative, fractional or text "index" leaves the position in force.
        AnswerEntry entry{position, read_vector(member(element, "embedding"))};
        if (const nlohmann::json* index = member(element, "index"); index && index->is_number_unsigned())
            entry.index = index->get<std::uint64_t>();
        entries.push_back(std::move(entry));
    }
    // With indexes 2, 0, 1 the vectors come out in the order second, third, first entry.
    std::ranges::stable_sort(entries, {}, &AnswerEntry::index);
    vectors.reserve(entries.size());
    for (AnswerEntry& entry : entries) {
        if (!entry.vector) return std::unexpected(no_vectors());
        vectors.push_back(std::move(*entry.vector));
    }
    return vectors;
}

// An empty array gives an empty vector, which is distinct from nothing.
std::optional<Embedding> read_vector(const nlohmann::json* value) {
    if (!value || !value->is_array()) return std::nullopt;
    Embedding vector;
    vector.reserve(value->size());
    for (const nlohmann::json& element : *value) {
        // Checked before the conversion because `get<double>` throws on a string or null.
        if (!element.is_number()) return std::nullopt;
        vector.push_back(nearest_float(element.get<double>()));
    }
    return vector;
}

quillon::Receiver<EmbedResult> ProviderRuntime::embed(ProviderSpec spec, std::string model,
                                                      std::vector<std::string> texts) {
    auto [sender, receiver] = quillon::make_channel<EmbedResult>(1);
    start_task(embed_task(std::move(spec), std::move(model), std::move(texts), std::move(sender)));
    // The move must be spelled out: a structured binding is not moved implicitly on return, unlike
    // an ordinary local variable.
    return std::move(receiver);
}

}  // namespace lumenforge::providers
