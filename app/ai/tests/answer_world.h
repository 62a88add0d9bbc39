#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/chats/chat.h"
#include "ai/config.h"
#include "app/ai/hub/ask.h"
#include "app/ai/hub/hub.h"
#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/recording_key_store.h"
#include "app/ai/tests/request_support.h"
#include "lumenforge-core/test-support/fake_http_server.h"

// A hub whose provider is the scripted server, for the tests of asking and answering:
// the question asked as the composer asks it, the answer awaited on the main thread, and
// the bodies the server received read as JSON.
namespace quillon::app::ai::testing {

using nlohmann::json;

// A streamed answer in the OpenAI form of the given events (each a JSON object of
// "data:").
inline lumenforge::test_support::FakeAnswer events_of(const std::vector<json>& items) {
    std::vector<std::string> data;
    for (const json& item : items) data.push_back(item.dump());
    data.emplace_back("[DONE]");
    return event_stream(data);
}

inline json say_piece(std::string_view text) {
    return {{"choices", {{{"delta", {{"content", text}}}}}}};
}
inline json end_piece(std::string_view reason) {
    return {{"choices", {{{"delta", json::object()}, {"finish_reason", reason}}}}};
}
inline json usage_piece(int prompt, int completion) {
    return {{"choices", json::array()}, {"usage", {{"prompt_tokens", prompt}, {"completion_tokens", completion}}}};
}
inline json call_piece(std::string_view id, std::string_view name, const json& arguments) {
    const json piece = {{"index", 0}, {"id", id}, {"function", {{"name", name}, {"arguments", arguments.dump()}}}};
    return {{"choices", {{{"delta", {{"tool_calls", {piece}}}}}}}};
}

// A plain answer that ends normally.
inline lumenforge::test_support::FakeAnswer plain_answer(std::string_view text, std::string_view reason = "stop") {
    return events_of({say_piece(text), end_piece(reason)});
}

class AnswerWorld {
public:
    // A local provider "local" (model `model`) at the scripted server.
    explicit AnswerWorld(std::string model = "m") : hub_world(settings_for(model)) { skip_title(); }
    // Settings made by `make` from the server's address.
    template <typename Make>
    requires std::is_invocable_r_v<::quillon::ai::AiSettings, Make, const std::string&>
    explicit AnswerWorld(Make make) : hub_world(make(v1())) { skip_title(); }

    // The open chat counts as titled, so that no title request takes a scripted answer.
    void skip_title() {
        hub_world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.titled = true; });
    }

    ::quillon::ai::AiSettings settings_for(const std::string& model) const {
        return settings_with({provider("local", lumenforge::providers::ProviderKind::Ollama, v1(), model)});
    }

    std::string v1() const { return server.base_url() + "/v1"; }

    void ask_question(std::string question, std::vector<std::filesystem::path> paths = {}, std::string folder = {}) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            hub::ask(h, cx, std::move(question), std::move(folder), std::move(paths));
        });
    }

    // Runs the main thread until no answer is in flight.
    bool wait_for_end() {
        return settle(world, [&] { return world.read().answer_control == nullptr; });
    }

    // Asks and waits for the answer's end.
    [[nodiscard]] ::testing::AssertionResult answer(std::string question, std::vector<std::filesystem::path> paths = {},
                                                    std::string folder = {}) {
        ask_question(std::move(question), std::move(paths), std::move(folder));
        if (wait_for_end()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the answer never ended";
    }

    const ::quillon::ai::Chat& chat() { return world.read().chat; }
    const ::quillon::ai::ChatMessage& last() { return chat().messages.back(); }

    // The body of the server's request `index`.
    json body(std::size_t index) const {
        const auto requests = server.requests();
        if (index >= requests.size()) {
            ADD_FAILURE() << "no request " << index;
            return json::object();
        }
        return json::parse(requests[index].body);
    }
    // The system message of request `index`: the system text and the context text.
    std::string system_of(std::size_t index) const {
        const json b = body(index);
        for (const json& message : b["messages"])
            if (message["role"] == "system") return message["content"].get<std::string>();
        return {};
    }

    lumenforge::test_support::FakeHttpServer server;
    HubWorld hub_world;
    HubWorld& world = hub_world;
};

}  // namespace quillon::app::ai::testing
