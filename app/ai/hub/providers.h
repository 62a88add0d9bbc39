#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lumenforge-core/lf-providers/key_store.h"
#include "uikit/fwd.h"

// The background work on AI providers' API keys: one ordered line of key operations for
// the process, and the removal of a removed provider's key.
namespace quillon::app::ai::hub {

// Where a key job finds its store when it runs: the installed one, or null when none is
// installed (the key is then the desktop secret store's older per-provider entry).
using KeyStoreSource = std::function<lumenforge::providers::KeyStore*()>;

// The one line of provider-key work: jobs run one at a time, in the order they were
// queued, on a background executor, so a key removed and then stored again under the same
// id ends up stored. Copies share the line.
class ProviderKeyQueue {
public:
    // A blocking call into `store` (null: none installed).
    using Job = std::function<void(lumenforge::providers::KeyStore* store)>;

    explicit ProviderKeyQueue(uikit::BackgroundExecutor& executor,
                              KeyStoreSource store = lumenforge::providers::installed_key_store);

    // Queues `job` behind every job queued before it; returns at once.
    void push(Job job);

private:
    struct Line;
    std::shared_ptr<Line> line_;
};

// The process's queue, on the application's background executor; made on first use. UI
// thread only.
ProviderKeyQueue& provider_key_queue(uikit::App& app);

// Removes the API key kept for provider `id` (the provider's key account), in the
// background and behind the key work queued before it. Nothing waits for it; a failure
// is logged as a warning with the store's reason, and a key that was never stored is
// no failure.
void delete_provider_key(ProviderKeyQueue& queue, std::string id);

}  // namespace quillon::app::ai::hub
