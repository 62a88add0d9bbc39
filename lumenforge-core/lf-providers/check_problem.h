#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "lumenforge-core/lf-providers/provider_error.h"
#include "lumenforge-core/lf-providers/provider_spec.h"

namespace lumenforge::providers {

// The outcome of a failed connection check of the provider form, finer than the
// provider error it comes from; the form gives each its own title and hint.
struct CheckProblem {
    struct BadAddress {  // decided by the form before any request
        bool operator==(const BadAddress&) const = default;
    };
    struct NoKey {
        bool operator==(const NoKey&) const = default;
    };
    struct KeyRejected {
        bool operator==(const KeyRejected&) const = default;
    };
    struct ConnectionRefused {
        bool on_local_network = false;
        bool operator==(const ConnectionRefused&) const = default;
    };
    struct NoHost {
        bool operator==(const NoHost&) const = default;
    };
    struct TimedOut {
        bool operator==(const TimedOut&) const = default;
    };
    struct Certificate {
        bool operator==(const Certificate&) const = default;
    };
    struct Dropped {
        bool operator==(const Dropped&) const = default;
    };
    struct WrongPlace {
        bool operator==(const WrongPlace&) const = default;
    };
    struct RateLimited {
        std::optional<std::uint64_t> wait_seconds;
        bool operator==(const RateLimited&) const = default;
    };
    struct OutOfCredit {
        bool operator==(const OutOfCredit&) const = default;
    };
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    struct ModelMissing {
        std::vector<std::string> similar;  // filled by the caller with `similar_model_names`
        bool operator==(const ModelMissing&) const = default;
    };
    struct ModelRefused {
        std::string message;
        bool operator==(const ModelRefused&) const = default;
    };
    struct Rejected {
        std::string message;
        std::uint16_t status = 0;
        bool operator==(const Rejected&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    struct Other {
        std::string text;
        bool operator==(const Other&) const = default;
    };

    using Value = std::variant<BadAddress, NoKey, KeyRejected, ConnectionRefused, NoHost, TimedOut, Certificate,
                               Dropped, WrongPlace, RateLimited, OutOfCredit, Unavailable, ModelMissing, ModelRefused,
                               Rejected, Cancelled, Other>;

    template <class Variant>
    requires std::is_constructible_v<Value, Variant&&> &&
        (!std::is_same_v<std::remove_cvref_t<Variant>, CheckProblem>)CheckProblem(Variant&& variant)
        : value(std::forward<Variant>(variant)) {}

    template <class Variant>
    bool is() const {
        return std::holds_alternative<Variant>(value);
    }
    template <class Variant>
    const Variant* get_if() const {
        return std::get_if<Variant>(&value);
    }

    bool operator==(const CheckProblem&) const = default;

    Value value;
};

// Which request of the connection check failed.
enum class CheckedRequest : std::uint8_t {
    ModelList,      // the listing of the provider's models
    ModelQuestion,  // the test question to the chosen model
};

// The check problem for the error of a connection check against the provider `spec`.
CheckProblem check_problem_from_error(const ProviderError& error, const ProviderSpec& spec, CheckedRequest request);

// Whether a refused connection points at the user's own network: always for the local
// kinds, else by the address's host (loopback, ".local", "10." and "192.168." hosts).
bool is_local_network_provider(const ProviderSpec& spec);

}  // namespace lumenforge::providers
