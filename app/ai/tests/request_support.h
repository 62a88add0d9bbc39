#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ai/config.h"
#include "app/ai/tests/hub_world.h"
#include "lumenforge-core/lf-providers/text_request.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "uikit/app.h"

// What the tests of provider requests share: scripted event streams, a provider record
// for the scripted server, and a way to wait for tasks that other threads finish without
// moving the test clock.
namespace quillon::app::ai::testing {

// Runs the main thread's work until `done` holds (or 10 s of real time passed), leaving
// the test clock where it is: timers of the hub stay where the test put them.
inline bool settle(HubWorld& world, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        world.test.run_until_parked();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Runs the main thread's work for `span` of real time: for answers that nothing waits on.
inline void drain(HubWorld& world, std::chrono::milliseconds span = std::chrono::milliseconds(100)) {
    const auto until = std::chrono::steady_clock::now() + span;
    settle(world, [&] { return std::chrono::steady_clock::now() > until; });
}

// The result of a task, once it has one.
template <typename T>
struct Awaited {
    std::optional<T> result;
    uikit::Task<void> waiter;
};

template <typename T>
uikit::Task<void> keep_result(uikit::Task<T> task, Awaited<T>* into) {
    into->result.emplace(co_await std::move(task));
}

// Awaits `task` in a foreground task of its own; the record holds the result when it came.
template <typename T>
std::unique_ptr<Awaited<T>> await_task(uikit::App& app, uikit::Task<T> task) {
    auto awaited = std::make_unique<Awaited<T>>();
    awaited->waiter = app.spawn([task = std::move(task), into = awaited.get()](uikit::AsyncCtx) mutable {
        return keep_result(std::move(task), into);
    });
    return awaited;
}

// True once `task` ended: a task without a result to wait for.
inline uikit::Task<bool> ended(uikit::Task<void> task) {
    co_await std::move(task);
    co_return true;
}

// Waits for the result of `task`; nothing when none comes, which the caller stops at.
template <typename T>
[[nodiscard]] std::optional<T> result_of(HubWorld& world, uikit::Task<T> task) {
    auto awaited = await_task(world.app(), std::move(task));
    if (!settle(world, [&] { return awaited->result.has_value(); })) {
        ADD_FAILURE() << "the task never ended";
        return std::nullopt;
    }
    return std::move(*awaited->result);
}

// An event stream in the OpenAI form, one "data:" event per text, each after `delay`.
inline lumenforge::test_support::FakeAnswer event_stream(const std::vector<std::string>& data,
                                                         std::chrono::milliseconds delay = {}) {
    lumenforge::test_support::FakeAnswer answer;
    answer.headers = {{"Content-Type", "text/event-stream"}};
    answer.framing = lumenforge::test_support::Framing::Chunked;
    for (const std::string& item : data) answer.body.push_back({"data: " + item + "\n\n", delay});
    return answer;
}

// One text delta of that form.
inline std::string delta(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (c == '"' || c == '\\') escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return R"({"choices":[{"delta":{"content":")" + escaped + R"("}}]})";
}

// The end of a stream with its finish reason ("stop", "length").
inline std::string finish(std::string_view reason) {
    return R"({"choices":[{"delta":{},"finish_reason":")" + std::string(reason) + R"("}]})";
}

// A whole answer: the pieces, then a normal end.
inline lumenforge::test_support::FakeAnswer answer_stream(const std::vector<std::string>& pieces,
                                                          std::string_view reason = "stop") {
    std::vector<std::string> data;
    for (const std::string& piece : pieces) data.push_back(delta(piece));
    data.push_back(finish(reason));
    data.emplace_back("[DONE]");
    return event_stream(data);
}

inline ::quillon::ai::ProviderConfig provider(std::string id, lumenforge::providers::ProviderKind kind,
                                              std::string base_url, std::string model = "m") {
    return ::quillon::ai::ProviderConfig{
        .id = std::move(id),
        .kind = kind,
        .base_url = std::move(base_url),
        .model = std::move(model),
        .embed_model = std::nullopt,
    };
}

// Settings whose first (and default) provider is `first`.
inline ::quillon::ai::AiSettings settings_with(std::vector<::quillon::ai::ProviderConfig> providers,
                                               bool privacy_mode = false) {
    ::quillon::ai::AiSettings settings;
    if (!providers.empty()) settings.default_provider = providers.front().id;
    settings.providers = std::move(providers);
    settings.privacy_mode = privacy_mode;
    return settings;
}

// A request of one user message.
inline lumenforge::providers::TextRequest ask_text(std::string text) {
    lumenforge::providers::TextRequest request;
    request.messages.push_back(lumenforge::providers::TextMessage{lumenforge::providers::MessageRole::User,
                                                                  {lumenforge::providers::TextPart{std::move(text)}}});
    return request;
}

}  // namespace quillon::app::ai::testing
