#include "app/ai/hub/connection_check.h"

#include <utility>

#include "core/unicode.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/model_names.h"
#include "lumenforge-core/lf-providers/provider_address.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "uikit/exec/channel.h"

namespace quillon::app::ai::hub {
namespace {

namespace providers = lumenforge::providers;
using providers::CheckedRequest;
using providers::CheckProblem;

constexpr std::string_view kCheckSystemText = "Reply with the single word ok.";
constexpr std::string_view kCheckQuestion = "ping";

uikit::Duration time_since(const uikit::AsyncCtx& acx, uikit::TimePoint from) {
    const uikit::TimePoint now = acx.app().now();
    return now < from ? uikit::Duration::zero() : now - from;
}

// Stops the test question's stream when the check is done with it or dropped.
struct StopOnExit {
    explicit StopOnExit(std::shared_ptr<providers::StopSignal> s) : signal(std::move(s)) {}
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;
    ~StopOnExit() {
        if (signal) signal->raise();
    }
    std::shared_ptr<providers::StopSignal> signal;
};

// The checks after the saved key, up to their report.
uikit::Task<ConnectionCheckReport> run_checks(providers::ProviderSpec spec,
                                              std::shared_ptr<providers::ProviderRuntime> runtime,
                                              uikit::TimePoint start, uikit::AsyncCtx acx) {
    auto report = [&](std::variant<CheckConnected, CheckProblem> outcome) {
        return ConnectionCheckReport{std::move(outcome), time_since(acx, start)};
    };
    spec.base_url = std::string(unicode::trim_white_space(spec.base_url));
    if (!is_usable_provider_address(spec.base_url)) co_return report(CheckProblem::BadAddress{});
    // A key never travels in the clear to another machine.
    if (providers::must_withhold_key(spec)) co_return report(CheckProblem::Certificate{});
    if (spec.api_key && unicode::trim_white_space(*spec.api_key).empty()) spec.api_key.reset();
    if (!spec.api_key && !providers::is_local_kind(spec.kind)) co_return report(CheckProblem::NoKey{});
    const bool model_named = !unicode::trim_white_space(spec.model).empty();

    std::vector<std::string> models;
    {
        uikit::Receiver<providers::ModelListResult> listing(runtime->list_models(spec));
        std::optional<providers::ModelListResult> answer = co_await listing.recv();
        if (!answer) {
            co_return report(providers::check_problem_from_error(providers::ProviderError::Stopped{}, spec,
                                                                 CheckedRequest::ModelList));
        }
        if (*answer) {
            models = std::move(**answer);
        } else if (!(model_named && answer->error().is<providers::ProviderError::NoModel>())) {
            // Without a named model, "not available" means the address is not the API.
            co_return report(providers::check_problem_from_error(answer->error(), spec, CheckedRequest::ModelList));
        }
    }
    if (!model_named) co_return report(CheckConnected{std::move(models), std::nullopt});

    const uikit::TimePoint sent = acx.app().now();
    providers::TextRequest question;
    question.system = std::string(kCheckSystemText);
    question.messages.push_back(
        providers::TextMessage{providers::MessageRole::User, {providers::TextPart{std::string(kCheckQuestion)}}});
    providers::TextStream stream = runtime->stream_text(spec, std::move(question));
    const StopOnExit stop(stream.stop_signal);
    uikit::Receiver<providers::StreamItem> events(std::move(stream.events));
    while (std::optional<providers::StreamItem> item = co_await events.recv()) {
        if (const auto* error = std::get_if<providers::ProviderError>(&*item)) {
            CheckProblem problem = providers::check_problem_from_error(*error, spec, CheckedRequest::ModelQuestion);
            if (auto* missing = std::get_if<CheckProblem::ModelMissing>(&problem.value))
                missing->similar = providers::similar_model_names(spec.model, models);
            co_return report(std::move(problem));
        }
        const providers::StreamEvent& event = std::get<providers::StreamEvent>(*item);
        if (std::holds_alternative<providers::StreamEvent::Usage>(event.value)) continue;
        // Whatever the model sends first is its answer; what it says is not looked at.
        co_return report(CheckConnected{std::move(models), time_since(acx, sent)});
    }
    co_return report(CheckProblem::Dropped{});
}

uikit::Task<void> send_report(uikit::Task<ConnectionCheckReport> checks, Sender<ConnectionCheckReport> to) {
    (void)to.try_send(co_await std::move(checks));
}

uikit::Task<void> send_when_late(Sender<ConnectionCheckReport> to, uikit::AsyncCtx acx) {
    co_await acx.timer(kConnectionCheckLimit);
    (void)to.try_send(ConnectionCheckReport{CheckProblem::TimedOut{}, kConnectionCheckLimit});
}

}  // namespace

bool is_usable_provider_address(std::string_view address) {
    address = unicode::trim_white_space(address);
    std::string_view rest;
    if (address.starts_with("https://"))
        rest = address.substr(8);
    else if (address.starts_with("http://"))
        rest = address.substr(7);
    else
        return false;
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host.starts_with(':')) return false;
    for (std::size_t at = 0; at < host.size();) {
        const DecodedChar c = decode_utf8(host, at);
        if (unicode::is_white_space(c.code_point)) return false;
        at += c.length;
    }
    return true;
}

uikit::Task<ConnectionCheckReport> check_connection(providers::ProviderSpec spec,
                                                    std::optional<std::string> saved_provider_id,
                                                    std::shared_ptr<providers::ProviderRuntime> runtime,
                                                    uikit::AsyncCtx acx) {
    if (!spec.api_key && !providers::is_local_kind(spec.kind) && saved_provider_id) {
        providers::KeyRead read = co_await read_saved_provider_key(acx.background(), *saved_provider_id);
        if (!read)
            co_return ConnectionCheckReport{CheckProblem::Other{"secure storage: " + read.error()},
                                            uikit::Duration::zero()};
        spec.api_key = std::move(*read);
    }
    const uikit::TimePoint start = acx.app().now();
    // The checks and the time limit race; the first report wins and the other side is
    // dropped with this frame, pending provider calls included.
    auto [to, reports] = uikit::make_channel<ConnectionCheckReport>(2);
    uikit::Task<void> checks = send_report(run_checks(std::move(spec), std::move(runtime), start, acx), to);
    uikit::Task<void> limit = send_when_late(std::move(to), acx);
    checks.start_on(acx.app().foreground());
    limit.start_on(acx.app().foreground());
    std::optional<ConnectionCheckReport> report = co_await reports.recv();
    if (!report) co_return ConnectionCheckReport{CheckProblem::Cancelled{}, time_since(acx, start)};
    co_return std::move(*report);
}

uikit::Task<providers::KeyRead> read_saved_provider_key(uikit::BackgroundExecutor& background,
                                                        std::string provider_id) {
    return background.spawn(
        [provider_id = std::move(provider_id)] { return providers::provider_key_entry(provider_id); });
}

}  // namespace quillon::app::ai::hub
