/*
 * Asks at most twice: each pass of the loop streams one reply, forwards text, reasoning and usage
 * as they arrive, then judges the reply as a whole. Two strings grow side by side: the raw answer,
 * parsed for written calls at the end, and the part append_stream_text holds back from the sink.
 * Visible text ends the turn with Done, a first blank reply adds a note to the request and goes
 * round again, and a second one ends with Failed.
 */
#include "lumenforge-core/lf-agent/single_turn.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/unicode.h"
#include "lumenforge-core/lf-providers/text_tool_calls.h"

namespace lumenforge::agent {
namespace {

using providers::MessageRole;
using providers::TextMessage;
using providers::TextPart;

constexpr std::string_view kNoToolsNote =
    "No tools exist in this conversation, so a tool call cannot run. Reply now, in the format asked, from the "
    "context given.";
constexpr std::string_view kNoAnswerNote =
    "Your last reply had no answer in it. Reply now with the answer only, in the format asked; keep any thinking "
    "short.";

// A reply cut at the length limit gets twice the room, up to the largest count the field holds.
void double_max_tokens(providers::TextRequest& request) {
    if (!request.max_tokens) return;
    // Doubled in 64 bits because 32 would wrap: 3,000,000,000 becomes 6,000,000,000 and is then
    // capped at 4,294,967,295, while 1,000 simply becomes 2,000.
    const std::uint64_t doubled = std::uint64_t{*request.max_tokens} * 2;
    request.max_tokens =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(doubled, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

void poll_agent_turn(std::shared_ptr<providers::ProviderRuntime> runtime, providers::ProviderSpec provider,
                     providers::TextRequest request, std::shared_ptr<StopSignal> stop, const AgentSink& sink) {
    // Set by the first blank reply and never cleared, which is what bounds the loop to two asks.
    bool repeated = false;
    // Kept across both asks: if the first reply held only calls and the second is empty, the
    // failure is still ToolCallsAsText.
    bool calls_seen = false;
    while (true) {
        if (stop->is_stopped()) {
            sink(AgentEvent{AgentEvent::Failed{ProviderError::Stopped{}}});
            return;
        }
        std::string answer;
        std::string held;
        std::optional<StopReason> code;
        {
            // The inner block destroys this stream before the reply is judged and before a second
            // ask opens another.
            AgentStream stream(runtime->stream_text(provider, request), stop);
            while (!code) {
                NextStreamItem item = next_stream_event(stream);
                if (auto* error = std::get_if<ProviderError>(&item)) {
                    sink(AgentEvent{AgentEvent::Failed{std::move(*error)}});
                    return;
                }
                if (std::holds_alternative<StreamEnd>(item)) {
                    // An end without Finished fails even when text was already shown. The stop is
                    // checked first so that a stopped answer is not reported as one that broke
                    // off.
                    ProviderError error = stop->is_stopped()
                                              ? ProviderError{ProviderError::Stopped{}}
                                              : ProviderError{ProviderError::Unexpected{"the answer ended early"}};
                    sink(AgentEvent{AgentEvent::Failed{std::move(error)}});
                    return;
                }
                auto& event = std::get<StreamEvent>(item).value;
                if (auto* text = std::get_if<StreamEvent::TextDelta>(&event)) {
                    answer += text->text;
                    std::string shown = providers::append_stream_text(held, text->text);
                    if (!shown.empty() && !sink(AgentEvent{AgentEvent::Text{std::move(shown)}})) return;
                } else if (auto* reasoning = std::get_if<StreamEvent::ReasoningDelta>(&event)) {
                    // Only refused answer text ends the turn; what the sink returns for reasoning
                    // and usage is ignored.
                    sink(AgentEvent{AgentEvent::Reasoning{std::move(reasoning->text)}});
                } else if (auto* usage = std::get_if<StreamEvent::Usage>(&event)) {
                    sink(AgentEvent{AgentEvent::Usage{usage->input_tokens, usage->output_tokens}});
                } else if (auto* finished = std::get_if<StreamEvent::Finished>(&event)) {
                    code = finished->reason;
                }
                // Calls the provider streams natively are dropped: this turn offers no tools.
            }
        }

        // The stream is over, so text still held back goes out now, ahead of Done.
        if (!held.empty() && !sink(AgentEvent{AgentEvent::Text{std::exchange(held, {})}})) return;
        const providers::TextWithToolCalls parsed = providers::parse_text_tool_calls(answer);
        const bool has_calls = !parsed.calls.empty();
        calls_seen = calls_seen || has_calls;
        // Judged with the calls taken out: a reply of calls alone is blank, while text next to a
        // call counts as an answer.
        const bool blank = quillon::unicode::trim_white_space(parsed.text).empty();

        if (blank && !repeated) {
            repeated = true;
            // More room is given only when the limit cut a reply without calls; a reply made of
            // calls gets the note alone.
            if (!has_calls && *code == StopReason::Length) double_max_tokens(request);
            // A new message even after a user message: the note must read as its own turn.
            request.messages.push_back(
                TextMessage{MessageRole::User, {TextPart{std::string(has_calls ? kNoToolsNote : kNoAnswerNote)}}});
            continue;
        }
        if (!blank) {
            sink(AgentEvent{AgentEvent::Done{*code}});
            return;
        }
        ProviderError error = calls_seen ? ProviderError{ProviderError::ToolCallsAsText{}}
                                         : ProviderError{ProviderError::EmptyAnswer{*code == StopReason::Length}};
        sink(AgentEvent{AgentEvent::Failed{std::move(error)}});
        return;
    }
}

}  // namespace lumenforge::agent
