#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "lumenforge-core/lf-agent/tool_set.h"
#include "lumenforge-core/lf-providers/provider_error.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "lumenforge-core/lf-providers/stream_item.h"

// What the agent reports to the app while it answers, and the stream reading it shares
// between the single model turn and the tool loop.
namespace lumenforge::agent {

using providers::ProviderError;
using providers::StopReason;
using providers::StopSignal;
using providers::StreamEvent;

// One event for the app's sink, in the order the alternatives are listed.
struct AgentEvent {
    // A piece of answer text became visible; exactly "\n\n" separates a later ask's text.
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Reasoning {
        std::string text;
        bool operator==(const Reasoning&) const = default;
    };
    // A tool call is about to run; `subject` is its path, pattern or query, or empty.
    struct ToolStarted {
        std::string id;
        std::string name;
        std::string subject;
        bool operator==(const ToolStarted&) const = default;
    };
    // On success `error` is empty and `sources` are the result's; on failure `ok` is false,
    // `error` holds what the model was told and there are no sources.
    struct ToolFinished {
        std::string id;
        std::string error;
        std::vector<ToolSource> sources;
        bool ok = true;
        bool operator==(const ToolFinished&) const = default;
    };
    // The provider refused the tool definitions; the question goes on without tools.
    struct ToolsRefused {
        bool operator==(const ToolsRefused&) const = default;
    };
    struct Usage {
        std::uint64_t prompt_tokens = 0;
        std::uint64_t completion_tokens = 0;
        bool operator==(const Usage&) const = default;
    };
    struct Done {
        StopReason code = StopReason::End;
        bool operator==(const Done&) const = default;
    };
    struct Failed {
        ProviderError error;
        bool operator==(const Failed&) const = default;
    };

    using Value = std::variant<Text, Reasoning, ToolStarted, ToolFinished, ToolsRefused, Usage, Done, Failed>;
    Value value;

    bool operator==(const AgentEvent&) const = default;
};

// The app's receiver of one answer's events, called on the agent's thread one event at a
// time: true while the app still wants the answer. Once the answer's stop signal is raised
// it answers false to everything. Only a false answer to answer text changes the run: it
// ends at once, with neither Done nor Failed.
using AgentSink = std::function<bool(AgentEvent)>;

// Waits `wait` on the monotonic clock unless `stop` is raised first; true when the whole
// wait passed, false when the stop came. The agent's retries wait through it.
using RetryWait = std::function<bool(std::chrono::milliseconds wait, StopSignal& stop)>;

// The real wait: a timed wait on the stop signal itself, not woken early by anything else.
bool wait_unless_stopped(std::chrono::milliseconds wait, StopSignal& stop);

// The stream has ended: no further event comes.
struct StreamEnd {
    bool operator==(const StreamEnd&) const = default;
};

using NextStreamItem = std::variant<StreamEvent, ProviderError, StreamEnd>;

// One ask's stream, read on the asking thread while the answer's stop signal is watched.
class AgentStream {
public:
    AgentStream(providers::TextStream stream, std::shared_ptr<StopSignal> stop);
    ~AgentStream();
    AgentStream(const AgentStream&) = delete;
    AgentStream& operator=(const AgentStream&) = delete;

    // The next event. One that is ready is returned even when the stop signal is already
    // raised; when the stop comes first, the stream is closed and ends.
    NextStreamItem next();

    // Marks the stream closed and wakes its producer so that the provider call stops.
    void close();

private:
    struct Bell;
    providers::TextStream stream_;
    std::shared_ptr<StopSignal> stop_;
    std::shared_ptr<Bell> bell_;
    StopSignal::Subscription subscription_;
    bool closed_ = false;
};

// Waits for the next event of `stream` while watching the answer's stop signal.
inline NextStreamItem next_stream_event(AgentStream& stream) {
    return stream.next();
}

}  // namespace lumenforge::agent
