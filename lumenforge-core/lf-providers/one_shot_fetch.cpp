/*
 * Gathers the answer of a one-shot HTTP exchange and hands it over as text or as an error. `start`
 * sends the request with the object itself as handler, `on_body` collects the chunks in `body_`,
 * and `on_end` turns the way the exchange ended into one result for `done_`. `json_post` builds
 * such a request and `parse_answer_json` reads the gathered text.
 */
#include "lumenforge-core/lf-providers/one_shot_fetch.h"

#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-providers/strict_json_tree.h"

namespace lumenforge::providers {

void BodyFetch::start(NetContext& context, HttpRequest request) {
    exchange_ = context.send(std::move(request), *this);
}

BodyStep BodyFetch::on_body(std::string_view chunk) {
    body_.append(chunk);
    return BodyStep::Taken;
}

void BodyFetch::on_end(ExchangeEnd end) {
    // A placeholder, since the type needs some value: each branch below replaces it.
    std::expected<std::string, ProviderError> result = std::unexpected(ProviderError::Stopped{});
    if (std::holds_alternative<BodyComplete>(end))
        result = std::move(body_);
    else if (const auto* failure = std::get_if<TransportFailure>(&end))
        result = std::unexpected(classify_network_error(*failure));
    else
        result = std::unexpected(std::get<ProviderError>(std::move(end)));
    // The owner may destroy this object from inside the callback: keep the callback alive
    // on the stack and touch no member after it.
    const Done done = std::move(done_);
    done(std::move(result));
}

std::expected<nlohmann::json, ProviderError> parse_answer_json(std::string_view body) {
    auto value = read_strict_json_tree<nlohmann::json>(body);
    if (!value) {
        // Only the undecodable flag is set; `curl_code` and `os_errno` stay 0 because the transfer
        // itself did not fail.
        TransportFailure failure;
        failure.body_undecodable = true;
        return std::unexpected(classify_network_error(failure));
    }
    return std::move(*value);
}

HttpRequest json_post(std::string url, std::vector<Header> headers, std::string body) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.headers.push_back({"content-type", "application/json"});
    request.body = std::move(body);
    return request;
}

}  // namespace lumenforge::providers
