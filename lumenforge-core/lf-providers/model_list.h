#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/channel.h"
#include "lumenforge-core/lf-providers/net_task.h"
#include "lumenforge-core/lf-providers/provider_spec.h"

// Which models a provider offers: the work behind ProviderRuntime::list_models.
namespace lumenforge::providers {

// The one item of a model-list call: the names in ascending byte order, or the error.
using ModelListResult = std::expected<std::vector<std::string>, ProviderError>;

// The task that asks the provider's "/models" endpoint and puts one result into `sender`.
std::unique_ptr<NetTask> list_models_task(ProviderSpec spec, quillon::Sender<ModelListResult> sender);

// The model names of a listing answer, sorted by bytes, duplicates kept: Gemini lists
// "models" with "name"s, every other kind "data" with "id"s; one leading "models/" is
// dropped. An answer of another shape gives no names.
std::vector<std::string> parse_model_list(ProviderKind kind, const nlohmann::json& value);

// One chat model of LM Studio's native model list.
struct LmStudioModel {
    std::string id;
    bool vision = false;  // its type is "vlm"

    bool operator==(const LmStudioModel&) const = default;
};

// The next chat model ("llm" or "vlm" with a string "id") of `models` at or after
// `position`, which is moved past it; nothing when the array holds no more. Elements of
// other types (embedding models) are skipped.
std::optional<LmStudioModel> next_lm_studio_model(const nlohmann::json& models, std::size_t& position);

}  // namespace lumenforge::providers
