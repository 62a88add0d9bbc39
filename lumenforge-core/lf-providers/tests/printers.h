#pragma once

#include <ostream>

#include "lumenforge-core/lf-providers/check_problem.h"
#include "lumenforge-core/lf-providers/path_verdict.h"
#include "lumenforge-core/lf-providers/provider_error.h"

// Readable failure messages for the library's variant records.
namespace lumenforge::providers {

inline void PrintTo(const ProviderError& error, std::ostream* os) {
    *os << "ProviderError#" << error.value.index() << "(" << error.text() << ")";
    if (const auto* slow = error.get_if<ProviderError::SlowDown>())
        *os << " wait=" << (slow->wait_seconds ? std::to_string(*slow->wait_seconds) : "none");
}

inline void PrintTo(const CheckProblem& problem, std::ostream* os) {
    *os << "CheckProblem#" << problem.value.index();
    if (const auto* p = problem.get_if<CheckProblem::ConnectionRefused>()) *os << " local=" << p->on_local_network;
    if (const auto* p = problem.get_if<CheckProblem::RateLimited>())
        *os << " wait=" << (p->wait_seconds ? std::to_string(*p->wait_seconds) : "none");
    if (const auto* p = problem.get_if<CheckProblem::ModelRefused>()) *os << " \"" << p->message << "\"";
    if (const auto* p = problem.get_if<CheckProblem::Rejected>())
        *os << " " << p->status << " \"" << p->message << "\"";
    if (const auto* p = problem.get_if<CheckProblem::Other>()) *os << " \"" << p->text << "\"";
}

inline void PrintTo(const PathVerdict& verdict, std::ostream* os) {
    static const char* const reasons[] = {"NoRule", "Secret", "Withheld", "Rule"};
    *os << reasons[verdict.reason.value.index()];
    if (const auto* rule = std::get_if<VerdictReason::Rule>(&verdict.reason.value)) *os << "(" << rule->folder << ")";
    *os << "/" << folder_access_name(verdict.access);
}

}  // namespace lumenforge::providers
