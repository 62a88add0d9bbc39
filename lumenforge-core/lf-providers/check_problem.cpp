/*
 * Sorts a failed provider request into the CheckProblem that describes it.
 * check_problem_from_error visits the error: some kinds map directly, while network messages and
 * refusals are sorted further by from_network and from_refusal. The provider's settings and the
 * kind of request checked also count, so one error can become different problems.
 * is_local_network_provider judges by the provider kind and the URL's text alone, without a name
 * lookup.
 */
#include "lumenforge-core/lf-providers/check_problem.h"

#include <array>
#include <string_view>

#include "core/unicode.h"

namespace lumenforge::providers {
namespace {

namespace unicode = quillon::unicode;

// Searched for inside a lower-cased message, so entries must be lower case; "credit" also finds
// "Credits".
constexpr std::array<std::string_view, 6> kBillingWords = {"quota",        "billing", "credit",
                                                           "insufficient", "payment", "balance"};

CheckProblem from_network(const std::string& message, const ProviderSpec& spec) {
    // These are the exact messages classify_network_error gives.
    if (message == "timed out") return CheckProblem::TimedOut{};
    // Whole texts are compared, so a reworded message would no longer match and would end up as
    // Other.
    if (message == "server not found") return CheckProblem::NoHost{};
    if (message == "connection refused") return CheckProblem::ConnectionRefused{is_local_network_provider(spec)};
    if (message == "connection dropped") return CheckProblem::Dropped{};
    if (message == "certificate not trusted") return CheckProblem::Certificate{};
    if (message == "the answer is not from an API") return CheckProblem::WrongPlace{};
    return CheckProblem::Other{message};
}

CheckProblem from_refusal(const ProviderError::Refused& refused, CheckedRequest request) {
    if (refused.status == 402) return CheckProblem::OutOfCredit{};
    const std::string lowered = unicode::to_lower_full(refused.message);
    // Looked at before the status: a model question refused with 400 and "Insufficient balance" is
    // OutOfCredit, not ModelRefused.
    for (std::string_view word : kBillingWords)
        if (lowered.find(word) != std::string::npos) return CheckProblem::OutOfCredit{};
    // Only while asking the model something do these statuses point at the model; for other
    // requests they stay a plain rejection.
    if (request == CheckedRequest::ModelQuestion &&
        (refused.status == 400 || refused.status == 404 || refused.status == 422))
        return CheckProblem::ModelRefused{refused.message};
    return CheckProblem::Rejected{refused.message, refused.status};
}

}  // namespace

CheckProblem check_problem_from_error(const ProviderError& error, const ProviderSpec& spec, CheckedRequest request) {
    using E = ProviderError;
    // Holds references only, so it must not outlive the call that creates it.
    struct Mapping {
        const ProviderError& error;
        const ProviderSpec& spec;
        CheckedRequest request;

        CheckProblem operator()(const E::BadKey&) const {
            // A rejected key needs a key to have been sent; a provider that is not local and has
            // none set gets NoKey.
            if (!is_local_kind(spec.kind) && !spec.api_key) return CheckProblem::NoKey{};
            return CheckProblem::KeyRejected{};
        }
        CheckProblem operator()(const E::SlowDown& e) const { return CheckProblem::RateLimited{e.wait_seconds}; }
        CheckProblem operator()(const E::TooLong&) const { return CheckProblem::Other{error.text()}; }
        CheckProblem operator()(const E::NoModel&) const {
            // When no model was being asked, a "no model" error speaks for a wrong address
            // instead.
            if (request == CheckedRequest::ModelQuestion) return CheckProblem::ModelMissing{};
            return CheckProblem::WrongPlace{};
        }
        CheckProblem operator()(const E::Unavailable&) const { return CheckProblem::Unavailable{}; }
        CheckProblem operator()(const E::Network& e) const { return from_network(e.message, spec); }
        CheckProblem operator()(const E::Unexpected&) const { return CheckProblem::WrongPlace{}; }
        CheckProblem operator()(const E::ToolCallsAsText&) const { return CheckProblem::Other{error.text()}; }
        CheckProblem operator()(const E::EmptyAnswer&) const { return CheckProblem::Other{error.text()}; }
        CheckProblem operator()(const E::Refused& e) const { return from_refusal(e, request); }
        CheckProblem operator()(const E::Stopped&) const { return CheckProblem::Cancelled{}; }
    };
    return std::visit(Mapping{error, spec, request}, error.value);
}

bool is_local_network_provider(const ProviderSpec& spec) {
    if (is_local_kind(spec.kind)) return true;
    std::string_view url = unicode::trim_white_space(spec.base_url);
    if (url.starts_with("https://")) url.remove_prefix(8);
    if (url.starts_with("http://")) url.remove_prefix(7);
    // The path, query and fragment go first, so an '@' or ':' in them cannot be mistaken for part
    // of the host.
    std::string_view authority = url.substr(0, url.find_first_of("#/?"));
    // The last '@' ends the user part, which may hold another one itself.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    if (authority.starts_with('[')) {
        // An IPv6 host has colons of its own, so it ends at the bracket: "[::1]:8080" gives "::1".
        host = authority;
        while (host.starts_with('[')) host.remove_prefix(1);
        host = host.substr(0, host.find(']'));
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    if (host.size() <= 2) return false;
    return host == "::1" || host == "localhost" || host.ends_with(".local") || host.starts_with("127.") ||
           (host.size() >= 8 && host.starts_with("192.168.")) || host.starts_with("10.");
}

}  // namespace lumenforge::providers
