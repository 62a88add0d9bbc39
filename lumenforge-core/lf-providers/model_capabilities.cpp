/*
 * Asks a local model server which models accept pictures and merges the answers into one table.
 * The task turns the provider's kind and the names into a plan, opens the first few transfers, and
 * lets each ending transfer start the next; the last one to end sends the table and finishes the
 * task. The counters and the table are touched only on the runtime thread, so they need no lock.
 * Planning and answer reading are free functions without shared state.
 */
#include "lumenforge-core/lf-providers/model_capabilities.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-providers/json_text.h"
#include "lumenforge-core/lf-providers/model_list.h"
#include "lumenforge-core/lf-providers/one_shot_fetch.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"

namespace lumenforge::providers {

namespace {

// Runs the planned requests a few at a time, each within the capability limit; a request
// that fails in any way adds nothing and is not reported.
class CapabilitiesTask final : public NetTask {
public:
    CapabilitiesTask(ProviderSpec spec, std::vector<std::string> names, quillon::Sender<CapabilityTable> sender)
        : spec_(std::move(spec)), names_(std::move(names)), sender_(std::move(sender)) {}

    void start(NetContext& context) override {
        context_ = &context;
        plan_ = plan_capability_requests(spec_, names_);
        // The plan holds its own copies of the names it needs, so the list can go.
        names_.clear();
        // Each plan position gets its slot up front; a transfer is found again by the index its
        // callback captured.
        fetches_.resize(plan_.size());
        // With nothing planned no transfer will ever end, so the empty table has to be sent from
        // here or the receiver would get no item.
        if (plan_.empty()) return deliver();
        while (next_ < plan_.size() && running_ < kCapabilityRequestsAtOnce) start_next();
    }

    // No context exists on this path, so deliver, which finishes through context_, must not be
    // used; the empty table alone answers the caller.
    void start_failed(const std::string&) override { (void)sender_.try_send(CapabilityTable{}); }

private:
    // Requires next_ to be below the plan's size; both callers check this first.
    void start_next() {
        const std::size_t index = next_++;
        CapabilityRequest& planned = plan_[index];
        HttpRequest request;
        // The url, headers and body are moved out of the plan, but the name stays because
        // add_entries reads it when the answer arrives.
        if (planned.body) {
            request = json_post(std::move(planned.url), std::move(planned.headers), std::move(planned.body->text));
        } else {
            request.url = std::move(planned.url);
            request.headers = std::move(planned.headers);
        }
        request.time_limit = context_->options().capability_limit;
        // The count is raised and the slot filled before the transfer starts, so ended finds both
        // in place when it runs.
        ++running_;
        fetches_[index] = std::make_unique<BodyFetch>(
            [this, index](std::expected<std::string, ProviderError> body) { ended(index, std::move(body)); });
        fetches_[index]->start(*context_, std::move(request));
    }

    // Keeps the number of running transfers steady until the plan is used up. With six planned
    // requests, four start at once, the first two endings start the fifth and sixth, the next
    // three only lower running_, and the last brings it to 0 and delivers.
    void ended(std::size_t index, std::expected<std::string, ProviderError> body) {
        // Frees the finished transfer at once rather than holding up to 200 until the end.
        fetches_[index].reset();
        --running_;
        if (body) {
            // An answer that is not JSON is treated like a failed transfer: its models stay
            // without an entry.
            if (const auto value = parse_answer_json(*body)) add_entries(plan_[index], *value);
        }
        if (next_ < plan_.size()) return start_next();
        if (running_ == 0) deliver();
    }

    // The presence of a name tells the two answer forms apart: with one, the answer describes that
    // single model; without one, it is a list whose entries carry their own ids.
    void add_entries(const CapabilityRequest& planned, const nlohmann::json& value) {
        if (planned.name) {
            if (auto entry = read_show_answer(*planned.name, value)) table_[std::move(entry->first)] = entry->second;
            return;
        }
        if (!value.is_object()) return;
        const auto data = value.find("data");
        if (data == value.end() || !data->is_array()) return;
        std::size_t position = 0;
        while (auto model = next_lm_studio_model(*data, position)) table_[std::move(model->id)] = model->vision;
    }

    void deliver() {
        (void)sender_.try_send(std::move(table_));
        // Finishing comes last; the destruction it asks for waits for the runtime's next safe
        // point, so the callbacks still on the stack can return.
        context_->finish();
    }

    ProviderSpec spec_;
    std::vector<std::string> names_;
    quillon::Sender<CapabilityTable> sender_;
    // Null until start has run.
    NetContext* context_ = nullptr;
    std::vector<CapabilityRequest> plan_;
    std::vector<std::unique_ptr<BodyFetch>> fetches_;  // by plan position, while running
    // Plan entries below this index have been started.
    std::size_t next_ = 0;
    // Transfers started and not yet ended, at most kCapabilityRequestsAtOnce.
    std::size_t running_ = 0;
    CapabilityTable table_;
};

}  // namespace

std::unique_ptr<NetTask> model_capabilities_task(ProviderSpec spec, std::vector<std::string> names,
                                                 quillon::Sender<CapabilityTable> sender) {
    return std::make_unique<CapabilitiesTask>(std::move(spec), std::move(names), std::move(sender));
}

std::vector<CapabilityRequest> plan_capability_requests(const ProviderSpec& spec, std::span<const std::string> names) {
    std::vector<CapabilityRequest> plan;
    switch (spec.kind) {
        case ProviderKind::Ollama:
        case ProviderKind::OllamaCloud: {
            const std::string url = native_base_url(spec.base_url) + "/api/show";
            const std::vector<Header> headers = key_headers(spec);
            // first() must not be asked for more than the span holds, hence the minimum: 250 names
            // give 200 requests, 3 names give 3.
            for (const std::string& name : names.first(std::min(names.size(), kMaxCapabilityModels))) {
                nlohmann::ordered_json body = nlohmann::ordered_json::object();
                body["model"] = name;
                plan.push_back({name, url, headers, compact_json(body)});
            }
            break;
        }
        case ProviderKind::LmStudio:
            plan.push_back(
                {std::nullopt, native_base_url(spec.base_url) + "/api/v0/models", key_headers(spec), std::nullopt});
            break;
        // An empty plan makes the task answer with an empty table without touching the network.
        default:
            break;
    }
    return plan;
}

std::string native_base_url(std::string_view base_url) {
    while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
    // The slashes have to go first, or a base ending in "/v1/" would not be recognised; only one
    // "/v1" is taken, so "/v1/v1" leaves "/v1".
    if (base_url.ends_with("/v1")) base_url.remove_suffix(3);
    return std::string(base_url);
}

std::optional<std::pair<std::string, bool>> read_show_answer(std::string_view name, const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto capabilities = value.find("capabilities");
    if (capabilities == value.end() || !capabilities->is_array()) return std::nullopt;
    // The type test guards get_ref, which throws when the element is not a string.
    const bool vision = std::any_of(capabilities->begin(), capabilities->end(), [](const nlohmann::json& item) {
        return item.is_string() && item.get_ref<const std::string&>() == "vision";
    });
    return std::pair{std::string(name), vision};
}

quillon::Receiver<CapabilityTable> ProviderRuntime::model_capabilities(ProviderSpec spec,
                                                                       std::vector<std::string> names) {
    auto [sender, receiver] = quillon::make_channel<CapabilityTable>(1);
    start_task(model_capabilities_task(std::move(spec), std::move(names), std::move(sender)));
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(receiver);
}

}  // namespace lumenforge::providers
