/*
 * Fetches a provider's model listing and reduces it to sorted names, and steps through LM Studio's
 * native list one model at a time. The listing task makes a single request and turns its end into
 * one result: the transport error, the JSON error or the names. Both parsers skip elements of an
 * unexpected shape, so one odd entry does not cost the rest of the list.
 */
#include "lumenforge-core/lf-providers/model_list.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-providers/one_shot_fetch.h"
#include "lumenforge-core/lf-providers/provider_request.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"

namespace lumenforge::providers {

namespace {

constexpr std::string_view kModelsPrefix = "models/";

class ListModelsTask final : public NetTask {
public:
    ListModelsTask(ProviderSpec spec, quillon::Sender<ModelListResult> sender)
        : spec_(std::move(spec)), sender_(std::move(sender)) {}

    void start(NetContext& context) override {
        HttpRequest request;
        request.url = join_endpoint(spec_.base_url, "/models");
        request.headers = key_headers(spec_);
        // The transfer outlives this call, so it is kept in a member; its callback uses the task
        // and the context, which remain until finish has taken effect.
        fetch_ = std::make_unique<BodyFetch>([this, &context](std::expected<std::string, ProviderError> body) {
            // Only a starting value, since the type needs one; each of the three branches below
            // replaces it.
            ModelListResult result = std::unexpected(ProviderError::Stopped{});
            if (!body) {
                result = std::unexpected(std::move(body.error()));
            } else if (auto value = parse_answer_json(*body); !value) {
                result = std::unexpected(std::move(value.error()));
            } else {
                // Valid JSON of another shape ends up as a successful empty list, not as an error.
                result = parse_model_list(spec_.kind, *value);
            }
            (void)sender_.try_send(std::move(result));
            // Destruction is deferred, so the callback may return through the fetch that the task
            // owns.
            context.finish();
        });
        fetch_->start(context, std::move(request));
    }

    void start_failed(const std::string& reason) override {
        (void)sender_.try_send(ModelListResult(std::unexpected(ProviderError::Network{reason})));
    }

private:
    ProviderSpec spec_;
    quillon::Sender<ModelListResult> sender_;
    std::unique_ptr<BodyFetch> fetch_;
};

}  // namespace

std::unique_ptr<NetTask> list_models_task(ProviderSpec spec, quillon::Sender<ModelListResult> sender) {
    return std::make_unique<ListModelsTask>(std::move(spec), std::move(sender));
}

std::vector<std::string> parse_model_list(ProviderKind kind, const nlohmann::json& value) {
    const bool gemini = kind == ProviderKind::Gemini;
    const char* const list_key = gemini ? "models" : "data";
    const char* const name_key = gemini ? "name" : "id";
    std::vector<std::string> names;
    if (!value.is_object()) return names;
    const auto list = value.find(list_key);
    if (list == value.end() || !list->is_array()) return names;
    for (const nlohmann::json& entry : *list) {
        if (!entry.is_object()) continue;
        const auto name = entry.find(name_key);
        // Checked before get_ref, which throws on a value of another type.
        if (name == entry.end() || !name->is_string()) continue;
        std::string_view text = name->get_ref<const std::string&>();
        // Applied whatever the provider kind: "models/abc" is listed as "abc", and a name without
        // the prefix stays whole.
        if (text.starts_with(kModelsPrefix)) text.remove_prefix(kModelsPrefix.size());
        names.emplace_back(text);
    }
    // char_traits<char> compares as unsigned bytes, so this is byte order.
    std::sort(names.begin(), names.end());
    return names;
}

// The caller owns the cursor and passes it back unchanged. For the types "embeddings", "vlm",
// "llm" and a start at 0, the first call returns the second element and leaves 2, the next returns
// the third and leaves 3, and the one after returns nothing.
std::optional<LmStudioModel> next_lm_studio_model(const nlohmann::json& models, std::size_t& position) {
    if (!models.is_array()) return std::nullopt;
    while (position < models.size()) {
        // The cursor moves before the checks, so a skipped element cannot be visited again and the
        // loop ends.
        const nlohmann::json& entry = models[position++];
        if (!entry.is_object()) continue;
        const auto type = entry.find("type");
        if (type == entry.end() || !type->is_string()) continue;
        const std::string& type_text = type->get_ref<const std::string&>();
        if (type_text != "llm" && type_text != "vlm") continue;
        const auto id = entry.find("id");
        if (id == entry.end() || !id->is_string()) continue;
        return LmStudioModel{id->get<std::string>(), type_text == "vlm"};
    }
    return std::nullopt;
}

quillon::Receiver<ModelListResult> ProviderRuntime::list_models(ProviderSpec spec) {
    auto [sender, receiver] = quillon::make_channel<ModelListResult>(1);
    start_task(list_models_task(std::move(spec), std::move(sender)));
    // The explicit move is needed because a structured binding is not moved implicitly.
    return std::move(receiver);
}

}  // namespace lumenforge::providers
