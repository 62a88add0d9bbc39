#pragma once

#include <memory>
#include <mutex>

#include "core/channel.h"
#include "lumenforge-core/lf-providers/embeddings.h"
#include "lumenforge-core/lf-providers/model_capabilities.h"
#include "lumenforge-core/lf-providers/model_list.h"
#include "lumenforge-core/lf-providers/net_task.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "lumenforge-core/lf-providers/stream_item.h"
#include "lumenforge-core/lf-providers/text_request.h"

namespace lumenforge::providers {

// The capacity of a stream channel: a reader that falls behind holds at most this many items.
inline constexpr std::size_t kStreamChannelCapacity = 256;

// The result of a streamed call; dropping it does not stop the call's task.
struct TextStream {
    quillon::Receiver<StreamItem> events;
    std::shared_ptr<StopSignal> stop_signal;

    // Raises the call's stop signal.
    void stop() const {
        if (stop_signal) stop_signal->raise();
    }
};

// The one way the program talks to AI providers: every call runs as a task on one
// thread, "quillon-ai-net", started by the first call and stopped by shutdown or by the
// release of the last holder. Calls never wait for the network; they answer through the
// channel their task holds, which closes without a final item when the task is dropped.
class ProviderRuntime {
public:
    explicit ProviderRuntime(RuntimeOptions options = {});
    // Releases a running thread as shutdown does; never from a provider task.
    ~ProviderRuntime();
    ProviderRuntime(const ProviderRuntime&) = delete;
    ProviderRuntime& operator=(const ProviderRuntime&) = delete;

    // The common steps of every call operation: starts the thread when none runs and
    // hands `task` to it; when the thread cannot start, the task's start_failed gets the
    // reason instead, and the next call tries again.
    void start_task(std::unique_ptr<NetTask> task);

    // Streams the answer to `request`: events in order, then exactly one Finished or one
    // error, then the end of the channel. At most two asked calls and one background call
    // work at once; the others wait their turn. Never waits for the network.
    TextStream stream_text(ProviderSpec spec, TextRequest request, StreamUse use = StreamUse::Asked);

    // Stops the thread and waits for it; tasks still running are dropped. Never from a
    // provider task. Calls made meanwhile start a new thread.
    void shutdown();

    const RuntimeOptions& options() const { return options_; }

    // The one-shot calls: each answers with exactly one item in a channel of 1.
    // The provider's model names, sorted, or the error.
    quillon::Receiver<ModelListResult> list_models(ProviderSpec spec);
    // Which of `names` accept pictures, for the local kinds; never an error.
    quillon::Receiver<CapabilityTable> model_capabilities(ProviderSpec spec, std::vector<std::string> names);
    // The vectors of `texts` by the embedding model `model`, all in one request.
    quillon::Receiver<EmbedResult> embed(ProviderSpec spec, std::string model, std::vector<std::string> texts);

private:
    struct State;
    static void release(std::unique_ptr<State> state);

    const RuntimeOptions options_;
    std::mutex mutex_;
    std::unique_ptr<State> state_;
};

// A new runtime that has started nothing yet.
std::shared_ptr<ProviderRuntime> new_provider_runtime(RuntimeOptions options = {});

}  // namespace lumenforge::providers
