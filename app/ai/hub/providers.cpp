/*
 * Runs provider-key jobs one after another on a background executor. Pushing a job appends it to a
 * shared Line and starts a drain only when none is running; the drain takes jobs from the front
 * until the list is empty. The mutex guards both the list and the draining flag, which must change
 * together.
 */
#include "app/ai/hub/providers.h"

#include <deque>
#include <exception>
#include <expected>
#include <mutex>
#include <utility>

#include "core/log.h"
#include "uikit/app.h"

namespace quillon::app::ai::hub {
namespace {

constexpr std::string_view kLog = "quillon::ai";

using lumenforge::providers::KeyStore;

// The removal itself, on the queue's thread.
void remove_key(KeyStore* store, const std::string& id) {
    // Starts out as success, so a per-provider entry that is deleted without error needs no
    // assignment.
    std::expected<void, std::string> removed;
    if (store != nullptr) {
        removed = store->remove(id);
    } else if (auto entry = lumenforge::providers::delete_provider_key_entry(id); !entry) {
        removed = std::unexpected(std::move(entry.error()));
    }
    if (!removed)
        QLOG_WARN(kLog, "the API key of the removed provider {} stays in the keyring: {}", id, removed.error());
}

}  // namespace

struct ProviderKeyQueue::Line {
    Line(uikit::BackgroundExecutor& executor, KeyStoreSource store) : executor(executor), store(std::move(store)) {}

    // Runs the queued jobs until none is left; at most one drain runs at a time.
    void drain() {
        while (true) {
            Job job;
            {
                std::lock_guard lock(mutex);
                if (jobs.empty()) {
                    // Cleared under the lock that found the list empty: a concurrent push either
                    // adds its job before this check or sees false and starts a new drain.
                    // Clearing it after unlocking could strand a job.
                    draining = false;
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // The job runs outside the lock, so push never waits for a blocking store call. An
            // exception must not leave the loop: draining would stay true and later jobs would
            // never start.
            try {
                job(store ? store() : nullptr);
            } catch (const std::exception& error) {
                QLOG_WARN(kLog, "a provider key job failed: {}", error.what());
            } catch (...) {
                QLOG_WARN(kLog, "a provider key job failed");
            }
        }
    }

    uikit::BackgroundExecutor& executor;
    const KeyStoreSource store;
    std::mutex mutex;
    std::deque<Job> jobs;
    bool draining = false;
};

ProviderKeyQueue::ProviderKeyQueue(uikit::BackgroundExecutor& executor, KeyStoreSource store)
    : line_(std::make_shared<Line>(executor, std::move(store))) {}

void ProviderKeyQueue::push(Job job) {
    {
        std::lock_guard lock(line_->mutex);
        line_->jobs.push_back(std::move(job));
        if (line_->draining) return;  // the running drain takes it in turn
        line_->draining = true;
    }
    // The drain holds the Line itself, which therefore outlives the queue object while jobs
    // remain.
    line_->executor.spawn([line = line_] { line->drain(); }).detach();
}

ProviderKeyQueue& provider_key_queue(uikit::App& app) {
    if (!app.has_global<ProviderKeyQueue>()) app.set_global(ProviderKeyQueue(app.background()));
    return app.global<ProviderKeyQueue>();
}

void delete_provider_key(ProviderKeyQueue& queue, std::string id) {
    queue.push([id = std::move(id)](KeyStore* store) { remove_key(store, id); });
}

}  // namespace quillon::app::ai::hub
