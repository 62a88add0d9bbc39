#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lumenforge-core/lf-providers/check_problem.h"
#include "lumenforge-core/lf-providers/key_store.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "uikit/app.h"
#include "uikit/exec/task.h"

namespace lumenforge::providers {
class ProviderRuntime;
}  // namespace lumenforge::providers

// The provider form's "Test Connection": the address, a key that would travel in the
// clear, a needed key, the model listing and a one-word prompt to a named model, all
// within 45 seconds, ending in one report for the form.
namespace quillon::app::ai::hub {

// The longest a check runs; a check that takes longer reports it timed out.
inline constexpr std::chrono::seconds kConnectionCheckLimit{45};

// The server answered: the models it listed (none when it lists none) and, when a model
// was named, how long that model took to start answering.
struct CheckConnected {
    std::vector<std::string> models;
    std::optional<uikit::Duration> answer_time;

    bool operator==(const CheckConnected&) const = default;
};

// The one result of a check.
struct ConnectionCheckReport {
    std::variant<CheckConnected, lumenforge::providers::CheckProblem> outcome;
    uikit::Duration took{};  // from the first check after the saved key was read

    bool operator==(const ConnectionCheckReport&) const = default;
};

// Whether a provider address can be used: "http://" or "https://" (lower case), then a
// host that is not empty, does not start with ":" and holds no white space.
bool is_usable_provider_address(std::string_view address);

// The check of `spec` (from the form: address and model trimmed, no key when the field
// is empty); the key of the saved provider `saved_provider_id` stands in for a missing one.
uikit::Task<ConnectionCheckReport> check_connection(lumenforge::providers::ProviderSpec spec,
                                                    std::optional<std::string> saved_provider_id,
                                                    std::shared_ptr<lumenforge::providers::ProviderRuntime> runtime,
                                                    uikit::AsyncCtx acx);

// The stored key of a saved provider, as the store answers, read on the background executor.
uikit::Task<lumenforge::providers::KeyRead> read_saved_provider_key(uikit::BackgroundExecutor& background,
                                                                    std::string provider_id);

}  // namespace quillon::app::ai::hub
