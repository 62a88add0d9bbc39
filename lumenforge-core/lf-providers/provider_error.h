#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace lumenforge::providers {

// How a provider call failed, with a fixed lower-case text for the user (`text`).
struct ProviderError {
    struct BadKey {
        bool operator==(const BadKey&) const = default;
    };
    struct SlowDown {
        std::optional<std::uint64_t> wait_seconds;  // from Retry-After; not part of the text
        bool operator==(const SlowDown&) const = default;
    };
    struct TooLong {
        bool operator==(const TooLong&) const = default;
    };
    struct NoModel {
        bool operator==(const NoModel&) const = default;
    };
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    struct Network {
        std::string message;
        bool operator==(const Network&) const = default;
    };
    struct Unexpected {
        std::string message;
        bool operator==(const Unexpected&) const = default;
    };
    struct ToolCallsAsText {
        bool operator==(const ToolCallsAsText&) const = default;
    };
    struct EmptyAnswer {
        bool hit_length_limit = false;  // the last answer ended at its length limit
        bool operator==(const EmptyAnswer&) const = default;
    };
    struct Refused {
        std::uint16_t status = 0;  // 0: an error without an HTTP status (inside a stream)
        std::string message;
        bool operator==(const Refused&) const = default;
    };
    struct Stopped {
        bool operator==(const Stopped&) const = default;
    };

    using Value = std::variant<BadKey, SlowDown, TooLong, NoModel, Unavailable, Network, Unexpected, ToolCallsAsText,
                               EmptyAnswer, Refused, Stopped>;

    template <class Variant>
    requires std::is_constructible_v<Value, Variant&&> &&
        (!std::is_same_v<std::remove_cvref_t<Variant>, ProviderError>)ProviderError(Variant&& variant)
        : value(std::forward<Variant>(variant)) {}

    template <class Variant>
    bool is() const {
        return std::holds_alternative<Variant>(value);
    }
    template <class Variant>
    const Variant* get_if() const {
        return std::get_if<Variant>(&value);
    }

    // The display form: "the API key was not accepted", "network error: " and the
    // message, "refused (429): " and the message, and so on.
    std::string text() const;

    bool operator==(const ProviderError&) const = default;

    Value value;
};

// What stands in a provider's text where the call's key was.
inline constexpr std::string_view kRedactedKey = "<redacted>";

// `text` with every occurrence of each of `keys` replaced by kRedactedKey, the longest
// key first, so that a whole "Bearer …" value goes as one and a key echoed alone goes too.
// Empty keys are passed over.
std::string redact_keys(std::string_view text, std::span<const std::string> keys);

// `error` with its message (when it has one) redacted so.
ProviderError redact_keys(ProviderError error, std::span<const std::string> keys);

// The error of an HTTP answer whose status is not 2xx (status 0 for an error carried
// inside a stream): the message is found in the JSON body, cleaned of `keys` (the call's
// key texts, see key_texts), trimmed and cut to 300 characters; context-length phrases
// give TooLong at any status; a 403 or 404 whose message says tools are not supported
// stays a refusal (so the caller may retry without tools); then the status decides.
// Never fails.
ProviderError classify_error_body(std::uint16_t status, std::optional<std::string_view> retry_after,
                                  std::string_view body, std::span<const std::string> keys = {});

}  // namespace lumenforge::providers
