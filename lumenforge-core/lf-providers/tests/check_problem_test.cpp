/*
 * Two tables drive these tests: one turns errors from a provider check into problems, the other
 * decides whether a provider counts as being on the local network. A row of the first table joins
 * an error to a provider and to the request under way, because the same error can mean one thing
 * for a model list and another for a model question. Rows of the second pair a provider kind with
 * a base address. Both tables build their providers through one helper, so a row spells out little
 * beyond what its outcome depends on.
 */
#include <gtest/gtest.h>

#include "lumenforge-core/lf-providers/check_problem.h"
#include "printers.h"

namespace {

using namespace lumenforge::providers;
using E = ProviderError;
using P = CheckProblem;

// Leaving out `key` gives a provider without one, which matters for the OpenAi kind: BadKey then
// becomes NoKey, while with the key "k" it becomes KeyRejected. The Ollama and LmStudio rows
// expect KeyRejected even without a key.
ProviderSpec spec(ProviderKind kind, std::string base = "https://api.example.com/v1",
                  std::optional<std::string> key = std::nullopt) {
    return ProviderSpec{std::move(base), "m", std::move(key), kind};
}

TEST(CheckProblemFromError, MapsEveryErrorOfTheCheck) {
    struct Case {
        ProviderError error;
        ProviderSpec spec;
        // Decides some outcomes alone: NoModel is ModelMissing after a question but WrongPlace
        // after a list.
        CheckedRequest request;
        // Holds the payload as well: the 12 in SlowDown has to arrive in RateLimited, and
        // ConnectionRefused carries true for the Ollama row although its host is far.example.com.
        CheckProblem expected;
    };
    const ProviderSpec open_ai = spec(ProviderKind::OpenAi);
    const ProviderSpec open_ai_keyed = spec(ProviderKind::OpenAi, "https://api.example.com/v1", "k");
    const auto list = CheckedRequest::ModelList;
    const auto ask = CheckedRequest::ModelQuestion;
    // Refusals depend on status, text and request. Status 402 gives OutOfCredit with the text
    // "whatever", while the 400 and 403 rows get there through "Quota" and "BALANCE", whose letter
    // case must not matter. Without such a word, 400, 404 and 422 after a question give
    // ModelRefused; 422 after a list gives Rejected, which keeps the status, and so does 409 even
    // after a question. Network texts must match exactly, so rewording one where it is produced
    // would move it to Other.
    const Case cases[] = {
        {E::BadKey{}, open_ai, list, P::NoKey{}},
        {E::BadKey{}, open_ai_keyed, list, P::KeyRejected{}},
        {E::BadKey{}, spec(ProviderKind::LmStudio, "http://127.0.0.1:1234/v1"), ask, P::KeyRejected{}},
        {E::BadKey{}, spec(ProviderKind::Ollama), list, P::KeyRejected{}},
        {E::SlowDown{12}, open_ai, list, P::RateLimited{12}},
        {E::SlowDown{}, open_ai, list, P::RateLimited{}},
        {E::TooLong{}, open_ai, ask, P::Other{"the request is too long for this model"}},
        {E::ToolCallsAsText{}, open_ai, ask, P::Other{"the answer was only tool calls written as text"}},
        {E::EmptyAnswer{false}, open_ai, ask, P::Other{"it gave an empty answer"}},
        {E::NoModel{}, open_ai, ask, P::ModelMissing{}},
        {E::NoModel{}, open_ai, list, P::WrongPlace{}},
        {E::Unavailable{}, open_ai, list, P::Unavailable{}},
        {E::Unexpected{"no choices"}, open_ai, ask, P::WrongPlace{}},
        {E::Stopped{}, open_ai, ask, P::Cancelled{}},
        {E::Refused{402, "whatever"}, open_ai, list, P::OutOfCredit{}},
        {E::Refused{400, "You exceeded your current Quota"}, open_ai, ask, P::OutOfCredit{}},
        {E::Refused{403, "Insufficient BALANCE"}, open_ai, list, P::OutOfCredit{}},
        {E::Refused{422, "bad model"}, open_ai, ask, P::ModelRefused{"bad model"}},
        {E::Refused{422, "bad model"}, open_ai, list, P::Rejected{"bad model", 422}},
        {E::Refused{400, "bad"}, open_ai, ask, P::ModelRefused{"bad"}},
        {E::Refused{404, "gone"}, open_ai, ask, P::ModelRefused{"gone"}},
        {E::Refused{409, "conflict"}, open_ai, ask, P::Rejected{"conflict", 409}},
        {E::Network{"timed out"}, open_ai, list, P::TimedOut{}},
        {E::Network{"server not found"}, open_ai, list, P::NoHost{}},
        {E::Network{"connection dropped"}, open_ai, list, P::Dropped{}},
        {E::Network{"certificate not trusted"}, open_ai, list, P::Certificate{}},
        {E::Network{"the answer is not from an API"}, open_ai, list, P::WrongPlace{}},
        {E::Network{"connection refused"}, open_ai, list, P::ConnectionRefused{false}},
        {E::Network{"connection refused"}, spec(ProviderKind::Ollama, "https://far.example.com"), list,
         P::ConnectionRefused{true}},
        {E::Network{"Timed Out"}, open_ai, list, P::Other{"Timed Out"}},  // exact messages only
        {E::Network{"Unsupported protocol"}, open_ai, list, P::Other{"Unsupported protocol"}},
    };
    // A failing row does not stop the loop. The printed error and kind can fit two rows, such as
    // 422 for a question and for a list; the expected value tells them apart.
    for (const Case& c : cases)
        EXPECT_EQ(check_problem_from_error(c.error, c.spec, c.request), c.expected)
            << testing::PrintToString(c.error) << " " << provider_kind_name(c.spec.kind);
}

TEST(IsLocalNetworkProvider, JudgesTheHostOfOnlineKinds) {
    struct Case {
        ProviderKind kind;
        std::string_view base;
        bool expected;
    };
    const Case cases[] = {
        {ProviderKind::Ollama, "https://api.example.com", true},
        {ProviderKind::LmStudio, "", true},
        {ProviderKind::OpenAi, "https://192.168.1.20:8443/openai/v1", true},
        {ProviderKind::OpenAi, "https://user@api.example.com/v1", false},
        {ProviderKind::OpenAi, "http://192.168.1.20@api.example.com/v1", false},
        {ProviderKind::OpenAi, "http://api.example.com@192.168.0.2/v1", true},
        {ProviderKind::OpenAi, "  http://10.0.0.5:8000  ", true},
        {ProviderKind::OpenAi, "http://127.0.0.2/v1", true},
        {ProviderKind::OpenAi, "http://localhost/v1", true},
        {ProviderKind::OpenAi, "http://box.local:1234", true},
        {ProviderKind::OpenAi, "http://[::1]:8080/v1", true},
        {ProviderKind::OpenAi, "http://[[::1]]/v1", true},
        {ProviderKind::OpenAi, "http://[fe80::1]/v1", false},
        {ProviderKind::OpenAi, "192.168.1.1", true},
        {ProviderKind::OpenAi, "https://10.example.com", true},  // the host begins with "10."
        {ProviderKind::OpenAi, "https://100.64.0.1", false},
        {ProviderKind::OpenAi, "http://10", false},         // too short to be a host
        {ProviderKind::OpenAi, "HTTP://localhost", false},  // the authority is "HTTP:" then
        {ProviderKind::OpenAi, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_local_network_provider(spec(c.kind, std::string(c.base))), c.expected) << c.base;
}

}  // namespace
