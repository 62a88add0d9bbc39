#pragma once

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "core/channel.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"

// Small provider tasks that drive the runtime over its send path: a one-shot fetch and a
// held-open stream that passes the body on in pieces.
namespace lumenforge::providers::testing {

// A body (or one piece of it), or the call's error.
using Item = std::variant<std::string, ProviderError>;

inline ProviderError error_of(const ExchangeEnd& end) {
    if (const auto* failure = std::get_if<TransportFailure>(&end)) return classify_network_error(*failure);
    return std::get<ProviderError>(end);
}

// Sends one request and answers with the whole body or the error, in a channel of 1.
class FetchTask final : public NetTask, ExchangeHandler {
public:
    FetchTask(HttpRequest request, quillon::Sender<Item> sender)
        : request_(std::move(request)), sender_(std::move(sender)) {}

    void start(NetContext& context) override {
        context_ = &context;
        exchange_ = context.send(std::move(request_), *this);
    }
    void start_failed(const std::string& reason) override {
        (void)sender_.try_send(Item{ProviderError::Network{reason}});
    }
    BodyStep on_body(std::string_view chunk) override {
        body_.append(chunk);
        return BodyStep::Taken;
    }
    void on_end(ExchangeEnd end) override {
        if (std::holds_alternative<BodyComplete>(end))
            (void)sender_.try_send(Item{std::move(body_)});
        else
            (void)sender_.try_send(Item{error_of(end)});
        context_->finish();
    }

private:
    HttpRequest request_;
    quillon::Sender<Item> sender_;
    NetContext* context_ = nullptr;
    std::unique_ptr<Exchange> exchange_;
    std::string body_;
};

// Passes each body piece on as it comes, pausing the transfer while the channel is full;
// ends at the end of the body or when its stop signal is raised.
class HeldStreamTask final : public NetTask, ExchangeHandler {
public:
    HeldStreamTask(HttpRequest request, quillon::Sender<Item> sender, std::shared_ptr<StopSignal> signal)
        : request_(std::move(request)), sender_(std::move(sender)), signal_(std::move(signal)) {}

    void start(NetContext& context) override {
        context_ = &context;
        sender_.set_space_callback(context.waker());
        subscription_ = signal_->subscribe(context.waker());
        if (signal_->is_stopped()) return context.finish();
        exchange_ = context.send(std::move(request_), *this);
    }
    void start_failed(const std::string& reason) override {
        (void)sender_.try_send(Item{ProviderError::Network{reason}});
    }
    void on_wake() override {
        if (signal_->is_stopped()) return context_->finish();
        if (last_) {
            const auto sent = sender_.try_send(*last_);
            if (!sent && sent.error() == quillon::SendError::Full) return;
            return context_->finish();
        }
        if (exchange_ && exchange_->is_paused()) exchange_->resume();
    }
    BodyStep on_body(std::string_view chunk) override {
        const auto sent = sender_.try_send(Item{std::string(chunk)});
        if (!sent && sent.error() == quillon::SendError::Full) return BodyStep::Pause;
        if (!sent) context_->finish();
        return BodyStep::Taken;
    }
    void on_end(ExchangeEnd end) override {
        if (std::holds_alternative<BodyComplete>(end)) return context_->finish();
        last_ = Item{error_of(end)};
        on_wake();
    }

private:
    HttpRequest request_;
    quillon::Sender<Item> sender_;
    std::shared_ptr<StopSignal> signal_;
    StopSignal::Subscription subscription_;
    NetContext* context_ = nullptr;
    std::unique_ptr<Exchange> exchange_;
    std::optional<Item> last_;
};

inline quillon::Receiver<Item> fetch(ProviderRuntime& runtime, HttpRequest request) {
    auto [sender, receiver] = quillon::make_channel<Item>(1);
    runtime.start_task(std::make_unique<FetchTask>(std::move(request), std::move(sender)));
    return std::move(receiver);
}

inline quillon::Receiver<Item> hold_stream(ProviderRuntime& runtime, HttpRequest request, std::size_t capacity,
                                           std::shared_ptr<StopSignal> signal = StopSignal::create()) {
    auto [sender, receiver] = quillon::make_channel<Item>(capacity);
    runtime.start_task(std::make_unique<HeldStreamTask>(std::move(request), std::move(sender), std::move(signal)));
    return std::move(receiver);
}

inline HttpRequest get(std::string url, std::vector<Header> headers = {}) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

// The threads of this process that carry `name`, read from the kernel's task names.
inline int threads_named(const std::string& name) {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return -1;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++count;
    }
    ::closedir(dir);
    return count;
}

// The count of threads named `name` once the ones that have been joined are gone: the
// kernel lists a joined thread's task for a moment after the join has returned.
inline int threads_named_after_exit(const std::string& name) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int count = threads_named(name);
    while (count > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = threads_named(name);
    }
    return count;
}

}  // namespace lumenforge::providers::testing
