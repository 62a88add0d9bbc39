#include "lumenforge-core/lf-providers/http_exchange.h"

#include "core/utf8.h"

namespace lumenforge::providers {

std::optional<std::string_view> HttpAnswer::header(std::string_view name) const {
    for (const Header& h : headers)
        if (h.name == name) return h.value;
    return std::nullopt;
}

std::optional<std::string_view> retry_after_text(const HttpAnswer& answer) {
    const auto value = answer.header("retry-after");
    if (!value) return std::nullopt;
    for (const char c : *value) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
    }
    return value;
}

std::optional<ProviderError> check_answer(const HttpAnswer& answer, std::string_view body,
                                          std::span<const std::string> keys) {
    if (answer.status >= 200 && answer.status <= 299) return std::nullopt;
    if (body.size() > kMaxErrorBodyBytes) body = body.substr(0, kMaxErrorBodyBytes);
    return classify_error_body(answer.status, retry_after_text(answer), quillon::lossy_utf8(body), keys);
}

}  // namespace lumenforge::providers
