/*
 * Runs index passes on a background thread and gives the application the handle that steers it.
 * File events, setting changes and a timer all end up as a wake on one channel, and the thread's
 * loop answers each wake or timeout with a pass over the shared KnowledgeIndex. Setters write the
 * shared state first and send the wake afterwards, so the pass it starts sees the new values.
 * Stopping takes both a raised flag, for waits inside a pass, and a Stop message, for the wait on
 * the channel.
 */
#include "lumenforge-core/lf-kb/indexer.h"

#include <fmt/core.h>

#include "core/log.h"
#include "core/sys/thread.h"

namespace lumenforge::kb {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The next message, or the end of the wait; a deadline past the clock's range waits
// without a limit.
std::expected<WakeMessage, quillon::ReceiveError> wait_for_wake(quillon::Receiver<WakeMessage>& wake,
                                                                std::chrono::milliseconds interval) {
    // The clock is read once so that the check and the deadline use the same instant. The check
    // subtracts from the maximum because adding a huge interval to now would overflow.
    const Clock::time_point now = Clock::now();
    if (interval > Clock::time_point::max() - now) return wake.receive();
    return wake.receive_until(now + interval);
}

// Runs only when the indexer wakes, so a cache can outlive its age limit. With the defaults of 10
// and 15 minutes, one last used 7 minutes before a timed wake is kept then and goes at about 22
// minutes if nothing else wakes the thread.
void drop_stale_cache(KnowledgeIndex& index) {
    std::lock_guard lock(index.vector_cache.mutex);
    if (index.vector_cache.value && Clock::now() - index.vector_cache.value->last_used > index.timings.cache_age)
        index.vector_cache.value.reset();
}

}  // namespace

void index_knowledge_roots(fs::path store_path, std::shared_ptr<KnowledgeIndex> index, TextExtractor extractor,
                           quillon::Receiver<WakeMessage> wake) {
    bool opened = open_or_set_aside(store_path, *index);
    while (!index->stop->raised()) {
        auto message = wait_for_wake(wake, index->timings.pass_interval);
        // A timeout is neither a message nor Closed, so it passes both checks and leads to a pass;
        // this is how the pass interval takes effect.
        if (message && *message == WakeMessage::Stop) return;
        if (!message && message.error() == quillon::ReceiveError::Closed) return;
        // Wakes that came meanwhile are served by this one pass.
        while (auto more = wake.try_receive()) {
            // A Stop queued behind several wakes ends the thread here, before another pass is
            // begun.
            if (*more == WakeMessage::Stop) return;
        }
        if (index->stop->raised()) return;
        drop_stale_cache(*index);
        // A store that was busy, locked or unreadable is tried again at every wake.
        if (!opened) opened = open_or_set_aside(store_path, *index);
        // The pause is looked at after the cache and the store, so both are still tended while
        // indexing is paused. The loop then goes back to its wait and does not spin.
        if (index->paused.load()) {
            index->update_status([](IndexerStatus& status) { status.phase = kPhasePaused; });
            continue;
        }
        const std::uint8_t phase = run_index_pass(*index, extractor);
        if (index->stop->raised()) return;
        index->update_status([phase](IndexerStatus& status) { status.phase = phase; });
    }
}

void on_knowledge_file_event(const std::expected<TreeEvent, std::string>& event, quillon::Sender<WakeMessage> sender,
                             std::shared_ptr<std::atomic<bool>> wake_pending, std::chrono::milliseconds debounce,
                             std::shared_ptr<StopFlag> stop) {
    if (!event) return;
    // The exchange lets just the first event of a burst go on. Later events do not restart the
    // delay: with 2 seconds, changes at 0, 0.5 and 1.9 give one wake at 2, and a change at 2.1
    // gives another at 4.1.
    if (wake_pending->exchange(true)) return;
    // Detached: it holds its own references to everything it touches.
    auto thread = quillon::try_spawn_named_thread("index-wake", [sender, wake_pending, debounce, stop]() mutable {
        stop->sleep_for(debounce);
        // Cleared before the send: a change arriving after this point schedules its own wake.
        // Cleared afterwards, a change could be swallowed while the pass was already past its
        // file.
        wake_pending->store(false);
        (void)sender.send(WakeMessage::Wake);
    });
    if (!thread) {
        // Without the delay thread the wake goes at once, and the flag must not stay
        // set, or no later change would wake the indexer.
        wake_pending->store(false);
        (void)sender.send(WakeMessage::Wake);
        return;
    }
    thread->detach();
}

KnowledgeIndexer::KnowledgeIndexer(quillon::Sender<WakeMessage> sender, std::shared_ptr<KnowledgeIndex> index,
                                   std::optional<std::thread> thread)
    : sender_(std::move(sender)), index_(std::move(index)), thread_(std::move(thread)) {}

KnowledgeIndexer::~KnowledgeIndexer() {
    {
        // Watches go before the thread, so file changes stop scheduling wakes for it. A delay
        // thread already running has its own references and may outlast this object.
        std::lock_guard lock(watches_mutex_);
        watches_.reset();
    }
    // A thread left running could still write while the store closes: the wait is short,
    // as the pass looks at the stop flag before each file and every wait ends on it.
    stop();
}

void KnowledgeIndexer::start(const std::vector<fs::path>& roots) {
    {
        std::lock_guard lock(roots_mutex_);
        roots_ = roots;
    }
    std::vector<RootStatus> entries;
    for (const fs::path& root : roots) entries.push_back(RootStatus{root, {}, 0, 0, 0, 0, 0});
    index_->update_status([&](IndexerStatus& status) { status.roots = std::move(entries); });

    // One flag serves all the roots, so a burst spread over several folders still gives one wake.
    auto wake_pending = std::make_shared<std::atomic<bool>>(false);
    std::vector<TreeWatch> watches;
    const std::chrono::milliseconds debounce = index_->timings.debounce;
    for (const fs::path& root : roots) {
        // The callback captures copies and never `this`, so it does not depend on the handle's
        // lifetime.
        auto watch = TreeWatch::add(root, [sender = sender_, wake_pending, debounce, stop = index_->stop](auto event) {
            on_knowledge_file_event(event, sender, wake_pending, debounce, stop);
        });
        if (!watch) {
            QLOG_WARN("quillon::ai", "knowledge folder not watched: {}", watch.error());
            continue;
        }
        watches.push_back(std::move(*watch));
    }
    // The new watches are running before the old ones are released, which leaves no gap between
    // them. The old ones are destroyed after the lock is given up, so their teardown does not hold
    // it.
    std::optional<std::vector<TreeWatch>> old;
    {
        std::lock_guard lock(watches_mutex_);
        old = std::exchange(watches_, std::move(watches));
    }
    old.reset();
    (void)sender_.send(WakeMessage::Wake);
}

std::expected<void, quillon::SendError> KnowledgeIndexer::set_excluded_folders(std::vector<fs::path> folders) {
    {
        std::lock_guard lock(index_->excluded_folders.mutex);
        index_->excluded_folders.value = std::move(folders);
    }
    return sender_.send(WakeMessage::Wake);
}

std::vector<fs::path> KnowledgeIndexer::roots() const {
    std::lock_guard lock(roots_mutex_);
    return roots_;
}

void KnowledgeIndexer::set_embedder(std::optional<Embedder> embedder) {
    {
        // The embedder's lock is released before the cache's is taken, so the two are never
        // nested. The cached vectors belong to the former model and must not serve the new one.
        std::lock_guard lock(index_->embedder.mutex);
        index_->embedder.value = std::move(embedder);
    }
    {
        std::lock_guard lock(index_->vector_cache.mutex);
        index_->vector_cache.value.reset();
    }
    (void)sender_.send(WakeMessage::Wake);
}

void KnowledgeIndexer::set_policy(providers::PrivacyPolicy policy) {
    std::lock_guard lock(index_->policy.mutex);
    index_->policy.value = std::move(policy);
}

void KnowledgeIndexer::set_paused(bool paused) {
    index_->paused.exchange(paused);
    // Pausing needs no wake, as a running pass can see the flag through interrupted(). The
    // notifier is called directly because this method changes no status.
    if (!paused) (void)sender_.send(WakeMessage::Wake);
    index_->notify();
}

std::expected<void, quillon::SendError> KnowledgeIndexer::wake() {
    return sender_.send(WakeMessage::Wake);
}

void KnowledgeIndexer::stop() {
    index_->stop->raise();
    (void)sender_.send(WakeMessage::Stop);
    // The handle is moved out under the lock, so two callers cannot join the same thread. A second
    // call finds none and returns without waiting.
    std::optional<std::thread> thread;
    {
        std::lock_guard lock(thread_mutex_);
        thread = std::exchange(thread_, std::nullopt);
    }
    if (thread && thread->joinable()) {
        // A thread that joined itself would deadlock, so a stop made from the indexer thread
        // detaches it instead.
        if (thread->get_id() == std::this_thread::get_id())
            thread->detach();
        else
            thread->join();
    }
}

std::shared_ptr<KnowledgeIndexer> spawn_knowledge_indexer(fs::path store_path, std::shared_ptr<KnowledgeIndex> index,
                                                          TextExtractor extractor) {
    auto [sender, receiver] = quillon::make_channel<WakeMessage>(0);
    // The index is copied because the handle shares it; the rest is moved in. The lambda is
    // mutable so that it can move its captures on into the thread's body.
    auto thread = quillon::try_spawn_named_thread(
        "quillon-ai-index", [store_path = std::move(store_path), index, extractor = std::move(extractor),
                             receiver = std::move(receiver)]() mutable {
            index_knowledge_roots(std::move(store_path), std::move(index), std::move(extractor), std::move(receiver));
        });
    std::optional<std::thread> handle;
    if (thread) handle = std::move(*thread);
    return std::make_shared<KnowledgeIndexer>(std::move(sender), std::move(index), std::move(handle));
}

}  // namespace lumenforge::kb
