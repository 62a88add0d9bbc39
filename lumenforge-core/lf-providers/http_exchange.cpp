/*
 * Judges an HTTP answer by its status, headers and body: success gives nothing, a redirect with a
 * usable target becomes a refusal naming it, and the rest is classified from the body.
 */
#include "lumenforge-core/lf-providers/http_exchange.h"

#include "core/unicode.h"
#include "core/utf8.h"

namespace lumenforge::providers {

std::optional<std::string_view> HttpAnswer::header(std::string_view name) const {
    // The comparison is exact, so a name with capitals finds nothing.
    for (const Header& h : headers)
        if (h.name == name) return h.value;
    return std::nullopt;
}

std::optional<std::string_view> retry_after_text(const HttpAnswer& answer) {
    const auto value = answer.header("retry-after");
    if (!value) return std::nullopt;
    for (const char c : *value) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // One byte outside the range discards the whole value rather than being skipped.
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
    }
    return value;
}

std::optional<ProviderError> check_answer(const HttpAnswer& answer, std::string_view body,
                                          std::span<const std::string> keys) {
    if (answer.status >= 200 && answer.status <= 299) return std::nullopt;
    // Redirects are not followed; the body of one rarely says more than where it points.
    if (const auto location = answer.header("location"); location && answer.status >= 300 && answer.status <= 399) {
        // Keys are removed before the cut to 300 characters; a key split by the cut would no
        // longer match. A blank location falls through to the body.
        const std::string where = redact_keys(quillon::lossy_utf8(quillon::unicode::trim_white_space(*location)), keys);
        if (!where.empty())
            return ProviderError::Refused{answer.status,
                                          "redirected to " + std::string(quillon::unicode::first_scalars(where, 300))};
    }
    // The cut may split a UTF-8 character, which the lossy decoding below tolerates.
    if (body.size() > kMaxErrorBodyBytes) body = body.substr(0, kMaxErrorBodyBytes);
    return classify_error_body(answer.status, retry_after_text(answer), quillon::lossy_utf8(body), keys);
}

}  // namespace lumenforge::providers
