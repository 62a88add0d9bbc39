#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-agent/agent_events.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/test-support/fake_http_server.h"

// Scripted OpenAI-compatible answers for the agent's tests, and a sink that records what
// the agent reports and behaves as the app's does once the answer is stopped.
namespace lumenforge::agent::testing {

using json = nlohmann::json;
using test_support::BodyPiece;
using test_support::FakeAnswer;
using test_support::FakeHttpServer;
using test_support::Framing;

inline std::string sse(const json& data) {
    return "data: " + data.dump() + "\n\n";
}

inline std::string say(std::string_view text) {
    return sse({{"choices", {{{"delta", {{"content", text}}}}}}});
}

inline std::string think(std::string_view text) {
    return sse({{"choices", {{{"delta", {{"reasoning_content", text}}}}}}});
}

inline std::string call(int index, std::string_view id, std::string_view name, const json& arguments) {
    const json piece = {{"index", index}, {"id", id}, {"function", {{"name", name}, {"arguments", arguments.dump()}}}};
    return sse({{"choices", {{{"delta", {{"tool_calls", {piece}}}}}}}});
}

// "stop", "length", "tool_calls" or "content_filter".
inline std::string finish(std::string_view reason) {
    return sse({{"choices", {{{"delta", json::object()}, {"finish_reason", reason}}}}});
}

inline std::string usage(int prompt, int completion) {
    return sse({{"choices", json::array()}, {"usage", {{"prompt_tokens", prompt}, {"completion_tokens", completion}}}});
}

// One streamed answer, each event its own piece of a chunked body.
inline FakeAnswer stream(std::vector<std::string> events) {
    FakeAnswer answer;
    answer.headers = {{"Content-Type", "text/event-stream"}};
    for (std::string& event : events) answer.body.push_back(BodyPiece{std::move(event)});
    answer.framing = Framing::Chunked;
    return answer;
}

// A whole answer of plain text that ends normally.
inline FakeAnswer reply(std::string_view text, std::string_view reason = "stop") {
    return stream({say(text), finish(reason)});
}

// An answer that asks for one tool natively.
inline FakeAnswer tool_call(std::string_view id, std::string_view name, const json& arguments) {
    return stream({call(0, id, name, arguments), finish("tool_calls")});
}

// A tool call written into the answer text as markup.
inline std::string written_call(std::string_view name, const json& arguments) {
    return "<tool_call>" + json{{"name", name}, {"arguments", arguments}}.dump() + "</tool_call>";
}

inline providers::ProviderSpec spec_of(const FakeHttpServer& server) {
    return providers::ProviderSpec{server.base_url() + "/v1/", "model-1", "sk-test", providers::ProviderKind::OpenAi};
}

inline providers::TextRequest question(std::string text) {
    providers::TextRequest request;
    request.messages.push_back({providers::MessageRole::User, {providers::TextPart{std::move(text)}}});
    return request;
}

// The JSON body of the server's request number `index`.
inline json body_of(const FakeHttpServer& server, std::size_t index) {
    const auto requests = server.requests();
    if (index >= requests.size()) {
        ADD_FAILURE() << "no request " << index;
        return json::object();
    }
    return json::parse(requests[index].body);
}

// Records the events of one run. Like the app's sink it answers false to everything once
// the answer's stop signal is raised, keeping those events apart as dropped.
class Recorder {
public:
    std::shared_ptr<StopSignal> stop = StopSignal::create();
    // Asked for every event the app still wants; its answer is the sink's.
    std::function<bool(const AgentEvent&)> answer;

    AgentSink sink() {
        return [this](AgentEvent event) {
            std::lock_guard lock(mutex_);
            if (stop->is_stopped()) {
                dropped_.push_back(std::move(event));
                return false;
            }
            if (const auto* counts = std::get_if<AgentEvent::Usage>(&event.value)) last_usage_ = *counts;
            events_.push_back(event);
            return answer ? answer(event) : true;
        };
    }

    std::vector<AgentEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<AgentEvent> dropped() const {
        std::lock_guard lock(mutex_);
        return dropped_;
    }
    std::optional<AgentEvent::Usage> last_usage() const {
        std::lock_guard lock(mutex_);
        return last_usage_;
    }

    // All answer text shown, in order.
    std::string shown() const {
        std::string text;
        for (const AgentEvent& event : events())
            if (const auto* piece = std::get_if<AgentEvent::Text>(&event.value)) text += piece->text;
        return text;
    }

    // The run's last event the app received.
    std::optional<AgentEvent> last() const {
        const auto all = events();
        if (all.empty()) return std::nullopt;
        return all.back();
    }

private:
    mutable std::mutex mutex_;
    std::vector<AgentEvent> events_;
    std::vector<AgentEvent> dropped_;
    std::optional<AgentEvent::Usage> last_usage_;
};

inline AgentEvent done(StopReason code = StopReason::End) {
    return AgentEvent{AgentEvent::Done{code}};
}
inline AgentEvent failed(ProviderError error) {
    return AgentEvent{AgentEvent::Failed{std::move(error)}};
}
inline AgentEvent text(std::string piece) {
    return AgentEvent{AgentEvent::Text{std::move(piece)}};
}

}  // namespace lumenforge::agent::testing

namespace lumenforge::agent {

// Readable events in failure messages; found by gtest through argument-dependent lookup.
inline void PrintTo(const AgentEvent& event, std::ostream* out) {
    using nlohmann::json;
    std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, AgentEvent::Text>)
                *out << "Text(" << json(value.text).dump() << ")";
            else if constexpr (std::is_same_v<Value, AgentEvent::Reasoning>)
                *out << "Reasoning(" << json(value.text).dump() << ")";
            else if constexpr (std::is_same_v<Value, AgentEvent::ToolStarted>)
                *out << "ToolStarted(" << value.id << ", " << value.name << ", " << value.subject << ")";
            else if constexpr (std::is_same_v<Value, AgentEvent::ToolFinished>)
                *out << "ToolFinished(" << value.id << ", ok " << value.ok << ", " << json(value.error).dump() << ", "
                     << value.sources.size() << " sources)";
            else if constexpr (std::is_same_v<Value, AgentEvent::ToolsRefused>)
                *out << "ToolsRefused";
            else if constexpr (std::is_same_v<Value, AgentEvent::Usage>)
                *out << "Usage(" << value.prompt_tokens << ", " << value.completion_tokens << ")";
            else if constexpr (std::is_same_v<Value, AgentEvent::Done>)
                *out << "Done(" << static_cast<int>(value.code) << ")";
            else
                *out << "Failed(" << value.error.text() << ")";
        },
        event.value);
}

}  // namespace lumenforge::agent
