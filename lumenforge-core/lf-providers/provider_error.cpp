/*
 * Turns a provider's error answer into a ProviderError, words such errors for the user and takes
 * keys out of their messages. classify_error_body runs the whole path: find the message, redact
 * it, trim and cut it, then test its lower-cased form for known phrases before the status is
 * looked at. The order matters, because the phrase tests see just the cut message and override the
 * status.
 */
#include "lumenforge-core/lf-providers/provider_error.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/unicode.h"
#include "lumenforge-core/lf-providers/strict_json_tree.h"

namespace lumenforge::providers {
namespace {

using nlohmann::json;
namespace unicode = quillon::unicode;

constexpr std::size_t kMessageScalars = 300;

// Matched against a lower-cased message, so an entry with a capital letter would never be found.
constexpr std::array<std::string_view, 7> kContextPhrases = {
    "context length",  "context_length",     "context window",    "maximum context",
    "too many tokens", "prompt is too long", "input is too long",
};

// The message a provider put in its error body, or the whole body when it put none.
std::string find_message(std::string_view body) {
    // A body that does not parse, or whose root is not an object, comes back whole, so plain-text
    // and HTML error pages still give a message.
    const auto read = read_strict_json_tree<json>(body);
    if (!read || !read->is_object()) return std::string(body);
    const json& parsed = *read;
    const auto error = parsed.find("error");
    // Once "error" is present the top-level "message" is not consulted: {"error": 5, "message":
    // "x"} gives the whole body, not "x".
    if (error != parsed.end()) {
        // "/error/message" first; an "error" that is neither that nor a string means the whole body.
        const json* message = &*error;
        if (error->is_object()) {
            const auto inner = error->find("message");
            if (inner != error->end()) message = &*inner;
        }
        return message->is_string() ? message->get<std::string>() : std::string(body);
    }
    const auto message = parsed.find("message");
    if (message != parsed.end() && message->is_string()) return message->get<std::string>();
    return std::string(body);
}

// Whether a lower-cased error message says that tools are not supported ("does not
// support tools", "tool use is not supported", "no endpoints found that support tool use").
bool says_tools_unsupported(std::string_view lowered) {
    // The two words may stand anywhere and in either order. The test is this loose because its
    // caller applies it to 403 and 404 alone.
    return lowered.find("tool") != std::string_view::npos && lowered.find("support") != std::string_view::npos;
}

// Reads a Retry-After value given as whole seconds: "30" and " +30 " give 30, while "", "+", "1.5"
// and the HTTP date form give nothing.
std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
    value = unicode::trim_white_space(value);
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t seconds = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently. The limit is
        // 18446744073709551615: after 1844674407370955161 a digit 5 still fits, but for a 6 the
        // bound drops to 1844674407370955160 and the value is rejected.
        if (seconds > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        seconds = seconds * 10 + digit;
    }
    return seconds;
}

}  // namespace

std::string redact_keys(std::string_view text, std::span<const std::string> keys) {
    std::vector<std::string_view> order;
    // An empty key would match at every position without moving the search forward, so the loop
    // below would never end.
    for (const std::string& key : keys)
        if (!key.empty()) order.push_back(key);
    // With the keys "abc" and "abcdef", replacing the short one first would turn "abcdef" into
    // "<redacted>def" and the long one would no longer match.
    std::ranges::sort(order, [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    std::string out(text);
    for (std::string_view key : order) {
        std::string replaced;
        std::size_t from = 0;
        for (std::size_t hit; (hit = out.find(key, from)) != std::string::npos; from = hit + key.size()) {
            replaced.append(out, from, hit - from);
            replaced += kRedactedKey;
        }
        // Keys here are not empty, so `from` is past 0 after any hit; 0 means there was none and
        // `out` can stay as it is.
        if (from == 0) continue;
        replaced.append(out, from);
        out = std::move(replaced);
    }
    return out;
}

ProviderError redact_keys(ProviderError error, std::span<const std::string> keys) {
    if (keys.empty()) return error;
    std::visit(
        [&](auto& value) {
            // Picks the alternatives by the presence of a `message` member, so a new alternative
            // with one is redacted without a change here. A text member under another name would
            // be missed.
            if constexpr (requires { value.message; }) value.message = redact_keys(value.message, keys);
        },
        error.value);
    return error;
}

// std::visit needs an overload for each alternative, so adding one to Value without a text here
// does not compile.
std::string ProviderError::text() const {
    struct Texts {
        std::string operator()(const BadKey&) const { return "the API key was not accepted"; }
        std::string operator()(const SlowDown&) const { return "the provider asked to slow down"; }
        std::string operator()(const TooLong&) const { return "the request is too long for this model"; }
        std::string operator()(const NoModel&) const { return "this model is not available"; }
        std::string operator()(const Unavailable&) const { return "the provider is unavailable"; }
        std::string operator()(const Network& e) const { return "network error: " + e.message; }
        std::string operator()(const Unexpected& e) const { return "unexpected answer: " + e.message; }
        std::string operator()(const ToolCallsAsText&) const {
            return "the answer was only tool calls written as text";
        }
        std::string operator()(const EmptyAnswer& e) const {
            return e.hit_length_limit
                       ? "it used its whole length limit thinking and gave no answer; try again or pick another model"
                       : "it gave an empty answer";
        }
        std::string operator()(const Refused& e) const { return fmt::format("refused ({}): {}", e.status, e.message); }
        std::string operator()(const Stopped&) const { return "stopped"; }
    };
    return std::visit(Texts{}, value);
}

ProviderError classify_error_body(std::uint16_t status, std::optional<std::string_view> retry_after,
                                  std::string_view body, std::span<const std::string> keys) {
    // Cleaned before the cut, so that a key cut short is not left half shown.
    const std::string found = redact_keys(find_message(body), keys);
    // The trimmed and cut text is copied into `message`, which outlives `found` and may be moved
    // into the result.
    std::string message(unicode::first_scalars(unicode::trim_white_space(found), kMessageScalars));

    const std::string lowered = unicode::to_lower_full(message);
    for (std::string_view phrase : kContextPhrases)
        if (lowered.find(phrase) != std::string::npos) return ProviderError::TooLong{};

    // Some providers answer a model without tool support with 403 or 404; read as a bad
    // key or a missing model, the agent could never retry without tools.
    if ((status == 403 || status == 404) && says_tools_unsupported(lowered))
        return ProviderError::Refused{status, std::move(message)};
    // 401 is a bad key whatever the message says about tools; 403 gets here only when the message
    // did not mention them.
    if (status == 401 || status == 403) return ProviderError::BadKey{};
    if (status == 404) return ProviderError::NoModel{};
    // A missing or unreadable Retry-After still gives SlowDown, just without a waiting time.
    if (status == 429) return ProviderError::SlowDown{retry_after ? parse_retry_after(*retry_after) : std::nullopt};
    if (status >= 500 && status <= 599) return ProviderError::Unavailable{};
    // The rest, such as 400, 422 or the 0 of an error inside a stream, keeps its status and
    // message.
    return ProviderError::Refused{status, std::move(message)};
}

}  // namespace lumenforge::providers
