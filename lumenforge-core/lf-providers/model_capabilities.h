#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/channel.h"
#include "lumenforge-core/lf-providers/net_task.h"
#include "lumenforge-core/lf-providers/provider_request.h"
#include "lumenforge-core/lf-providers/provider_spec.h"

// Which models of a local model server accept pictures: the work behind
// ProviderRuntime::model_capabilities.
namespace lumenforge::providers {

// Model name (byte for byte) to its vision flag: true when the model accepts pictures,
// false when the server says it does not. A model without an entry is not described.
using CapabilityTable = std::map<std::string, bool>;

// The most models one call asks Ollama about, and the most requests it runs at once.
inline constexpr std::size_t kMaxCapabilityModels = 200;
inline constexpr std::size_t kCapabilityRequestsAtOnce = 4;

// One planned request of a capabilities call.
struct CapabilityRequest {
    std::optional<std::string> name;  // the model asked about; absent for LM Studio's list
    std::string url;
    std::vector<Header> headers;
    std::optional<JsonText> body;  // present: a POST of this JSON; absent: a GET

    bool operator==(const CapabilityRequest&) const = default;
};

// The task that asks the server and puts exactly one table into `sender`, never an error.
std::unique_ptr<NetTask> model_capabilities_task(ProviderSpec spec, std::vector<std::string> names,
                                                 quillon::Sender<CapabilityTable> sender);

// The requests of one call, in the order they start: one "/api/show" POST for each of the
// first 200 names (ollama, ollama-cloud), one GET of "/api/v0/models" (lm-studio), none
// for the other kinds.
std::vector<CapabilityRequest> plan_capability_requests(const ProviderSpec& spec, std::span<const std::string> names);

// The server's root for its native endpoints: the base address without its trailing "/"
// characters and then without one trailing "/v1" (lower case only).
std::string native_base_url(std::string_view base_url);

// The entry an Ollama "/api/show" answer gives for the asked name: its "capabilities"
// array, vision when it holds the string "vision"; nothing without such an array.
std::optional<std::pair<std::string, bool>> read_show_answer(std::string_view name, const nlohmann::json& value);

}  // namespace lumenforge::providers
