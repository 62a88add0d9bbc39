/*
 * Answers a question by asking the model in rounds and running the tools it calls between the
 * asks. run() repeats run_round(), which streams an ask through take_event() and passes the
 * collected Round to end_ask(); that either ends the run or lets run_tools() add the calls and
 * their results to request_, the conversation the next ask sends. Inside AgentLoop a false return
 * means that the run is over. By then the sink has got Done or Failed, or hand_over() has left the
 * rest to the single turn; a sink that refuses answer text ends the run with neither.
 */
#include "lumenforge-core/lf-agent/agent_loop.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "core/channel.h"
#include "core/log.h"
#include "core/sys/thread.h"
#include "core/unicode.h"
#include "lumenforge-core/lf-agent/single_turn.h"
#include "lumenforge-core/lf-agent/untrusted_text.h"
#include "lumenforge-core/lf-providers/network_error.h"
#include "lumenforge-core/lf-providers/text_tool_calls.h"

namespace lumenforge::agent {
namespace {

using providers::MessagePart;
using providers::MessageRole;
using providers::Picture;
using providers::TextMessage;
using providers::TextPart;
using providers::TextRequest;
using providers::ToolResult;
using namespace std::chrono_literals;

constexpr std::string_view kLog = "lumenforge::agent";

constexpr std::string_view kTwoRoundsNote =
    "Two tool rounds are left. Finish reading and get ready to answer with what you have.";
constexpr std::string_view kNoToolsLeftNote =
    "There are no tools left. In plain words, say what you found and what is still open. You can only read files "
    "here; you cannot delete, move or change them, so for a request to change files, list what you would suggest.";
constexpr std::string_view kReadingBudgetNote = "this question has used its reading budget; answer from what you have";
constexpr std::string_view kRemovedPicture = "[an earlier screenshot, removed]";

constexpr int kRetriesPerRound = 2;
constexpr std::chrono::seconds kLongestRetryWait = 20s;
constexpr int kPicturesKept = 2;

// A call that timed out has already kept the question waiting for the whole limit (three
// minutes without a byte from a stalled server): asking again would only wait as long again.
bool is_transient(const ProviderError& error) {
    if (const auto* network = error.get_if<ProviderError::Network>())
        return network->message != providers::kTimedOutMessage;
    return error.is<ProviderError::SlowDown>() || error.is<ProviderError::Unavailable>();
}

// The provider's own wait when it named one (at most 20 s), else 1 s and then 3 s.
std::chrono::milliseconds retry_wait_for(const ProviderError& error, int retries) {
    if (const auto* slow = error.get_if<ProviderError::SlowDown>(); slow && slow->wait_seconds) {
        // Cutting to 20 before a duration is made keeps a huge number from overflowing the
        // conversion to milliseconds: 45 becomes 20 s, 5 stays 5 s.
        const std::uint64_t longest = kLongestRetryWait.count();
        return std::chrono::seconds(std::min(*slow->wait_seconds, longest));
    }
    return std::chrono::seconds(2 * retries + 1);
}

// Every picture but the two newest becomes a short note, so old screenshots stop costing.
void prune_pictures(TextRequest& request) {
    // Walks messages and parts from the newest back, counting over the whole conversation: of five
    // pictures the last two stay and three turn into notes. A note replaces its picture in place,
    // so the number and order of parts do not change, and later passes skip it because it is text.
    int kept = 0;
    for (auto message = request.messages.rbegin(); message != request.messages.rend(); ++message) {
        for (auto part = message->parts.rbegin(); part != message->parts.rend(); ++part) {
            if (!std::holds_alternative<Picture>(*part)) continue;
            if (kept < kPicturesKept)
                ++kept;
            else
                *part = TextPart{std::string(kRemovedPicture)};
        }
    }
}

// Runs the round's calls one after the other on a worker thread and waits for all their
// results, in call order. A worker that ends without answering, or that cannot start,
// gives no results.
std::vector<ToolCallResult> run_calls(std::shared_ptr<ToolSetInterface> tools, std::vector<ToolCall> calls) {
    auto [sender, receiver] = quillon::make_channel<std::vector<ToolCallResult>>(1);
    auto worker = quillon::try_spawn_named_thread(
        "quillon-agent-tools",
        [tools = std::move(tools), calls = std::move(calls), sender = std::move(sender)]() mutable {
            std::vector<ToolCallResult> results;
            results.reserve(calls.size());
            // An exception leaving a thread's function would end the whole program. A tool's
            // ordinary failure comes back as a value in its ToolCallResult; after a throw the
            // results of the round's earlier calls are dropped too.
            try {
                for (const ToolCall& call : calls) results.push_back(tools->call(call));
            } catch (const std::exception& e) {
                QLOG_ERROR(kLog, "a tool call failed unexpectedly: {}", e.what());
                return;
            } catch (...) {
                QLOG_ERROR(kLog, "a tool call failed unexpectedly");
                return;
            }
            (void)sender.send(std::move(results));
        });
    if (!worker) {
        QLOG_WARN(kLog, "the tool thread could not start: {}", worker.error());
        return {};
    }
    auto results = receiver.receive();
    worker->join();
    if (!results) return {};
    return std::move(*results);
}

// The state of one run; see run_agent_loop.
class AgentLoop {
public:
    AgentLoop(std::shared_ptr<providers::ProviderRuntime> runtime, providers::ProviderSpec provider,
              TextRequest request, std::shared_ptr<ToolSetInterface> tools, std::shared_ptr<StopSignal> stop,
              AgentSink sink, std::uint32_t round_limit, RetryWait retry_wait)
        : runtime_(std::move(runtime)),
          provider_(std::move(provider)),
          request_(std::move(request)),
          tools_(std::move(tools)),
          stop_(std::move(stop)),
          sink_(std::move(sink)),
          round_limit_(round_limit),
          retry_wait_(std::move(retry_wait)) {}

    void run() {
        request_.tools = tools_->definitions();
        // With a limit of 8, rounds 0 to 7 may run tools and round 8 is the last: every path
        // through it returns false.
        for (std::uint32_t round = 0;; ++round)
            if (!run_round(round)) return;
    }

private:
    struct Round {
        std::uint32_t number = 0;
        std::vector<ToolCall> calls;
        std::string answer;
        std::string held;
        std::optional<StopReason> code;
        // True when the calls were found in the answer's text rather than received as ToolCall
        // events; their results then go back as text too.
        bool text_mode = false;
        bool text_sent_now = false;
    };

    // False when the run has ended.
    bool run_round(std::uint32_t number) {
        // With a limit of 8 the note is added in round 6, when rounds 6 and 7 can still run tools.
        // A limit of 2 would place it in round 0, where it is left out. The 64-bit sum cannot wrap
        // for a number near the top of its range.
        if (number == round_limit_)
            request_.tools.clear();
        else if (number != 0 && std::uint64_t{number} + 2 == round_limit_)
            push_user_text(request_, std::string(kTwoRoundsNote));

        Round round;
        round.number = number;
        int retries = 0;
        while (true) {
            // Done again for each retry. The calls and the answer need no clearing, as a retry is
            // made only while both are empty.
            round.code.reset();
            round.held.clear();
            if (stop_->is_stopped()) return fail(ProviderError::Stopped{});
            std::optional<ProviderError> error;
            {
                // The inner scope destroys the stream, and so closes it, before a retry wait or a
                // tool call begins.
                AgentStream stream(runtime_->stream_text(provider_, request_), stop_);
                bool ended = false;
                while (!ended && !error) {
                    NextStreamItem item = next_stream_event(stream);
                    if (auto* failure = std::get_if<ProviderError>(&item))
                        error = std::move(*failure);
                    else if (std::holds_alternative<StreamEnd>(item))
                        ended = true;
                    else if (!take_event(std::get<StreamEvent>(std::move(item)), round))
                        return false;
                }
            }
            if (!error) {
                // A stop makes the stream end like a finished one, without an error, so the signal
                // itself has to be asked; otherwise a half-received answer would be taken as
                // whole.
                if (stop_->is_stopped()) return fail(ProviderError::Stopped{});
                break;
            }
            // Only the first round is treated this way. With the tools cleared, the emptied round
            // goes on to end_ask(), which finds no call, no code and no tools in round 0 and hands
            // over to the single turn.
            if (number == 0 && !request_.tools.empty() && tools_refused_by_provider(*error)) {
                request_.tools.clear();
                sink_(AgentEvent{AgentEvent::ToolsRefused{}});
                round.code.reset();
                round.calls.clear();
                round.answer.clear();
                break;
            }
            // Once text or a call has come in, asking again could show the text twice or collect
            // the call twice, so such an error ends the run.
            if (is_transient(*error) && retries < kRetriesPerRound && round.answer.empty() && round.calls.empty()) {
                const auto wait = retry_wait_for(*error, retries);
                ++retries;
                QLOG_DEBUG(kLog, "retrying after {} ms: {}", wait.count(), error->text());
                if (!retry_wait_(wait, *stop_)) return fail(ProviderError::Stopped{});
                continue;
            }
            return fail(std::move(*error));
        }
        return end_ask(round);
    }

    // False when the sink refused answer text.
    bool take_event(StreamEvent event, Round& round) {
        return std::visit(
            [&](auto& value) -> bool {
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, StreamEvent::TextDelta>) {
                    // The raw text is kept for parse_text_tool_calls(), while the sink gets just
                    // what append_stream_text() releases.
                    round.answer += value.text;
                    std::string shown = providers::append_stream_text(round.held, value.text);
                    if (!shown.empty()) return send_text(std::move(shown), round);
                } else if constexpr (std::is_same_v<Value, StreamEvent::ReasoningDelta>) {
                    sink_(AgentEvent{AgentEvent::Reasoning{std::move(value.text)}});
                } else if constexpr (std::is_same_v<Value, ToolCall>) {
                    round.calls.push_back(std::move(value));
                } else if constexpr (std::is_same_v<Value, StreamEvent::Usage>) {
                    sink_(AgentEvent{AgentEvent::Usage{value.input_tokens, value.output_tokens}});
                } else if constexpr (std::is_same_v<Value, StreamEvent::Finished>) {
                    round.code = value.reason;
                }
                return true;
            },
            event.value);
    }

    // A later ask's first visible text is set apart from what earlier asks showed.
    bool send_text(std::string text, Round& round) {
        // text_sent_before_ is set at the end of a round, so pieces within a round are not split:
        // "Look" and "ing" in round 0 and "Found" in round 1 reach the sink as "Look", "ing",
        // "\n\n", "Found".
        if (text_sent_before_ && !round.text_sent_now && !sink_(AgentEvent{AgentEvent::Text{"\n\n"}})) return false;
        round.text_sent_now = true;
        return sink_(AgentEvent{AgentEvent::Text{std::move(text)}});
    }

    bool fail(ProviderError error) {
        sink_(AgentEvent{AgentEvent::Failed{std::move(error)}});
        return false;
    }

    // Hands the rest of the question to the single model turn; the run ends with it.
    bool hand_over() {
        // request_ is moved away here, so nothing may use it after this call.
        poll_agent_turn(runtime_, provider_, std::move(request_), stop_, sink_);
        return false;
    }

    bool end_ask(Round& round) {
        if (!round.held.empty() && !send_text(std::exchange(round.held, {}), round)) return false;
        if (round.text_sent_now) text_sent_before_ = true;

        if (round.calls.empty()) {
            providers::TextWithToolCalls parsed = providers::parse_text_tool_calls(round.answer);
            if (parsed.calls.empty()) {
                if (round.code) {
                    sink_(AgentEvent{AgentEvent::Done{*round.code}});
                    return false;
                }
                // A first ask without tools that ended without a finish reason is left to the
                // single turn; a refusal of the tools leads here as well. In other cases the
                // missing reason is a failure.
                if (round.number == 0 && request_.tools.empty()) return hand_over();
                return fail(ProviderError::Unexpected{"the answer ended early"});
            }
            // These ids tie ToolStarted to ToolFinished, and the round number keeps them apart
            // across rounds: the first call of round 2 becomes "text-2-0".
            for (std::size_t i = 0; i < parsed.calls.size(); ++i)
                parsed.calls[i].id = fmt::format("text-{}-{}", round.number, i);
            round.calls = std::move(parsed.calls);
            round.answer = std::move(parsed.text);
            round.text_mode = true;
        }

        // The model asked for tools although this round offered none, and the calls are not run.
        // Text beyond white space counts as the answer; without it, the note asks for one in plain
        // words.
        if (round.number == round_limit_) {
            if (!quillon::unicode::trim_white_space(round.answer).empty()) {
                sink_(AgentEvent{AgentEvent::Done{StopReason::End}});
                return false;
            }
            push_user_text(request_, std::string(kNoToolsLeftNote));
            return hand_over();
        }
        run_tools(round);
        return true;
    }

    void run_tools(Round& round) {
        // All calls are announced before the first one runs, so two calls give started, started,
        // finished, finished.
        for (const ToolCall& call : round.calls)
            sink_(AgentEvent{AgentEvent::ToolStarted{call.id, call.name, tools_->subject(call)}});
        std::vector<ToolCallResult> results = run_calls(tools_, round.calls);

        TextMessage said{MessageRole::Assistant, {}};
        // Calls found in text are not repeated as call parts, so an answer made of nothing but
        // calls would leave this message without parts; the single space fills it.
        if (!round.answer.empty())
            said.parts.push_back(TextPart{round.answer});
        else if (round.text_mode)
            said.parts.push_back(TextPart{" "});
        if (!round.text_mode)
            for (const ToolCall& call : round.calls) said.parts.push_back(call);

        std::string results_text;
        std::vector<MessagePart> result_parts;
        // run_calls() may return no results at all; the shorter list sets the bound, so results[i]
        // stays in range.
        const std::size_t pairs = std::min(round.calls.size(), results.size());
        for (std::size_t i = 0; i < pairs; ++i) {
            const ToolCall& call = round.calls[i];
            std::string text;
            std::vector<ToolSource> sources;
            bool failed = false;
            if (!results[i]) {
                text = std::move(results[i].error());
                failed = true;
            } else if (reading_total_ + results[i]->text.size() > kReadingBudget) {
                text = std::string(kReadingBudgetNote);
                failed = true;
            } else {
                // Only text that is passed on counts, so a smaller result can still fit after a
                // refused one: with 100 bytes left, 150 bytes are replaced by the note, then 80
                // bytes pass and leave 20.
                reading_total_ += results[i]->text.size();
                text = std::move(results[i]->text);
                sources = std::move(results[i]->sources);
            }
            sink_(AgentEvent{
                AgentEvent::ToolFinished{call.id, failed ? text : std::string(), std::move(sources), !failed}});
            if (round.text_mode)
                results_text += fmt::format("<tool_result name=\"{}\">\n{}\n</tool_result>\n",
                                            escape_attribute(call.name), defuse_closing_tag(text, "tool_result"));
            else
                result_parts.push_back(ToolResult{call.id, call.name, std::move(text), failed});
        }

        request_.messages.push_back(std::move(said));
        std::vector<ExtraPart> extras = tools_->extra_parts();
        TextMessage answered{MessageRole::User, {}};
        if (round.text_mode)
            answered.parts.push_back(TextPart{std::move(results_text)});
        else
            answered.parts = std::move(result_parts);
        for (ExtraPart& extra : extras) answered.parts.push_back(std::move(extra));
        request_.messages.push_back(std::move(answered));
        // Done last, so that pictures just added count as the newest.
        prune_pictures(request_);
    }

    const std::shared_ptr<providers::ProviderRuntime> runtime_;
    const providers::ProviderSpec provider_;
    TextRequest request_;
    const std::shared_ptr<ToolSetInterface> tools_;
    const std::shared_ptr<StopSignal> stop_;
    const AgentSink sink_;
    const std::uint32_t round_limit_;
    const RetryWait retry_wait_;
    // Bytes of tool text handed to the model over the whole run, not one round.
    std::uint64_t reading_total_ = 0;
    bool text_sent_before_ = false;
};

}  // namespace

void run_agent_loop(std::shared_ptr<providers::ProviderRuntime> runtime, providers::ProviderSpec provider,
                    providers::TextRequest request, std::shared_ptr<ToolSetInterface> tools,
                    std::shared_ptr<StopSignal> stop, AgentSink sink, std::uint32_t round_limit, RetryWait retry_wait) {
    AgentLoop(std::move(runtime), std::move(provider), std::move(request), std::move(tools), std::move(stop),
              std::move(sink), round_limit, std::move(retry_wait))
        .run();
}

void push_user_text(providers::TextRequest& request, std::string text) {
    // Joining avoids two user messages in a row: after run_tools() the last message is the user's
    // with the results, so a note becomes its last part.
    if (!request.messages.empty() && request.messages.back().role == MessageRole::User)
        request.messages.back().parts.push_back(TextPart{std::move(text)});
    else
        request.messages.push_back(TextMessage{MessageRole::User, {TextPart{std::move(text)}}});
}

bool tools_refused_by_provider(const ProviderError& error) {
    const auto* refused = error.get_if<ProviderError::Refused>();
    if (!refused) return false;
    // A 403 only stays a refusal when its body said tools are not supported (else it is a bad key).
    if (refused->status != 400 && refused->status != 403 && refused->status != 404 && refused->status != 422)
        return false;
    // Lower-casing lets "Tools are not supported" match as well as "tool"; a 400 whose message
    // never mentions tools gives false and is handled as an ordinary error.
    return quillon::unicode::to_lower_full(refused->message).find("tool") != std::string::npos;
}

}  // namespace lumenforge::agent
