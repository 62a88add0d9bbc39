#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/channel.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/knowledge_watch.h"

// The background indexer: the thread "quillon-ai-index" that keeps one local knowledge
// index in step with its folders, the handle the application holds, and the recursive
// watch that wakes the thread two seconds after a burst of changes.
namespace lumenforge::kb {

// One byte on the wake channel.
enum class WakeMessage : std::uint8_t { Wake = 0, Stop = 1 };

// The thread's body: opens the store (setting a bad file aside), then waits for a wake
// or the pass interval and runs a pass each time. It ends on a stop (message or flag)
// or when every sender is gone. A store that cannot be opened is tried again at each
// wake, its error in the status meanwhile.
void index_knowledge_roots(std::filesystem::path store_path, std::shared_ptr<KnowledgeIndex> index,
                           TextExtractor extractor, quillon::Receiver<WakeMessage> wake);

// The watch callback: a change schedules one wake after the debounce, unless one is
// scheduled already; failures of the facility are ignored.
void on_knowledge_file_event(const std::expected<TreeEvent, std::string>& event, quillon::Sender<WakeMessage> sender,
                             std::shared_ptr<std::atomic<bool>> wake_pending, std::chrono::milliseconds debounce,
                             std::shared_ptr<StopFlag> stop);

class KnowledgeIndexer {
public:
    KnowledgeIndexer(quillon::Sender<WakeMessage> sender, std::shared_ptr<KnowledgeIndex> index,
                     std::optional<std::thread> thread);
    // Stops the thread and waits for it, as stop() does.
    ~KnowledgeIndexer();
    KnowledgeIndexer(const KnowledgeIndexer&) = delete;
    KnowledgeIndexer& operator=(const KnowledgeIndexer&) = delete;

    // Installs the root list: fresh zero figures for each root, a new recursive watch of
    // each ("knowledge folder not watched: {}" for one that cannot be), then a wake.
    void start(const std::vector<std::filesystem::path>& roots);
    // Replaces the folders left out of indexing and wakes the thread; the error tells
    // that the thread has ended.
    std::expected<void, quillon::SendError> set_excluded_folders(std::vector<std::filesystem::path> folders);
    // The root list last given to start.
    std::vector<std::filesystem::path> roots() const;
    // Replaces the embedder, empties the vector cache and wakes the thread.
    void set_embedder(std::optional<Embedder> embedder);
    // Replaces the privacy rules; they apply from the next pass.
    void set_policy(providers::PrivacyPolicy policy);
    // Pauses or resumes; resuming wakes the thread. The change notifier follows.
    void set_paused(bool paused);
    std::expected<void, quillon::SendError> wake();
    // Stops the thread and waits for it; the running step ends at its next check.
    void stop();

    const std::shared_ptr<KnowledgeIndex>& index() const { return index_; }

private:
    quillon::Sender<WakeMessage> sender_;
    std::shared_ptr<KnowledgeIndex> index_;
    mutable std::mutex roots_mutex_;
    std::vector<std::filesystem::path> roots_;
    std::mutex watches_mutex_;
    std::optional<std::vector<TreeWatch>> watches_;
    std::mutex thread_mutex_;
    std::optional<std::thread> thread_;
};

// Creates the index's thread "quillon-ai-index" on `store_path` and its handle. With no
// thread (the system refused one) the handle holds none and nothing is indexed.
std::shared_ptr<KnowledgeIndexer> spawn_knowledge_indexer(std::filesystem::path store_path,
                                                          std::shared_ptr<KnowledgeIndex> index,
                                                          TextExtractor extractor);

}  // namespace lumenforge::kb
