#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "lumenforge-core/lf-providers/net_task.h"

// The exchange of the one-shot calls (model list, capabilities, embeddings): one request
// whose whole answer body is gathered and handed over, or the call's error.
namespace lumenforge::providers {

class BodyFetch final : ExchangeHandler {
public:
    // Called once, on the runtime thread; the BodyFetch may be destroyed inside the call.
    using Done = std::function<void(std::expected<std::string, ProviderError>)>;

    explicit BodyFetch(Done done) : done_(std::move(done)) {}
    BodyFetch(const BodyFetch&) = delete;
    BodyFetch& operator=(const BodyFetch&) = delete;

    // Sends `request`; the outcome arrives later through `done`, never inside this call.
    void start(NetContext& context, HttpRequest request);

private:
    BodyStep on_body(std::string_view chunk) override;
    void on_end(ExchangeEnd end) override;

    Done done_;
    std::unique_ptr<Exchange> exchange_;
    std::string body_;
};

// The answer body as one JSON value; a body that is not JSON is the Network error "the
// answer is not from an API".
std::expected<nlohmann::json, ProviderError> parse_answer_json(std::string_view body);

// A POST of `body` with `headers` followed by the JSON content type.
HttpRequest json_post(std::string url, std::vector<Header> headers, std::string body);

}  // namespace lumenforge::providers
