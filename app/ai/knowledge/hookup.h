#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/ai/knowledge/host.h"
#include "app/ai/knowledge/record.h"
#include "app/ai/knowledge/status.h"
#include "core/channel.h"
#include "uikit/app.h"

namespace lumenforge::kb {
class KnowledgeIndexer;
}  // namespace lumenforge::kb

// How the assistant's knowledge works: off, through the sibling application's knowledge
// service, or through the program's own index in ai/kb/index.sqlite beside the settings
// file. Knowledge belongs to the process, not to a window: the one service client, the
// one local indexer and the embedder it was set up with live in a hookup that every hub
// of the same settings file holds, while each hub keeps the status it shows and
// announces the end of a run in its own activity lines.
namespace quillon::app::ai::knowledge {

// How long the choice waits for the service's answer to "ping" on the main thread; a
// service slower than that counts as absent.
inline constexpr std::chrono::milliseconds kKnowledgePingLimit{2'000};

// The local indexer's progress signal, sent to every hub that follows the indexer, each
// through a channel of its own that holds one pending signal at most: a burst of changes
// reaches each hub as one signal. Called from the indexer's thread.
class ProgressRelay {
public:
    // Adds the hub's channel; a hub listed already keeps the channel it has.
    void add(uikit::EntityId hub, quillon::Sender<std::uint8_t> sender);
    bool has(uikit::EntityId hub) const;
    // One signal into each channel with room; a full channel already has one pending.
    void signal();

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<uikit::EntityId, quillon::Sender<std::uint8_t>>> senders_;
};

// The roots a running indexer is to watch next. Installing roots walks every folder
// under them, so it runs on the background executor; jobs go one at a time and each
// installs the newest roots not installed yet, so a newer list is never overtaken by an
// older one.
class RootsHandover : public std::enable_shared_from_this<RootsHandover> {
public:
    explicit RootsHandover(std::shared_ptr<lumenforge::kb::KnowledgeIndexer> indexer);
    // Keeps `roots` as the newest list and starts a job on `background` that installs it.
    void hand_over(uikit::BackgroundExecutor& background, std::vector<std::filesystem::path> roots);
    // Installs the newest list not installed yet, if any. Blocks: background only.
    void install_newest();

private:
    std::shared_ptr<lumenforge::kb::KnowledgeIndexer> indexer_;
    std::mutex serial_;  // held while a list is installed
    std::mutex newest_mutex_;
    std::optional<std::vector<std::filesystem::path>> newest_;
};

// The emptying of the local index file once knowledge has no folder left, and the
// opening of a new local index, go one at a time under `serial`; `no_folders` is raised
// when an emptying is started and lowered by the main thread as soon as folders come
// back, so an emptying that finds it lowered changes nothing.
struct IndexEmptying {
    std::mutex serial;
    std::atomic<bool> no_folders{false};
};

// The process's knowledge set-up, shared by the hubs of one settings file and touched on
// the main thread only.
struct KnowledgeHookup {
    // The session with the knowledge service; present while the shared way is in use.
    std::shared_ptr<knowledge::KnowledgeServiceClient> shared_knowledge;
    // The running local indexer; present while the local way is in use.
    std::shared_ptr<lumenforge::kb::KnowledgeIndexer> local_index;
    // Set while the local index is being opened and no indexer exists yet.
    bool knowledge_pending = false;
    // The embedding provider the local way was last set up with.
    std::optional<knowledge::KnowledgeEmbedder> knowledge_setup;
    // Raised by every set-up of an embedder: a background reconfiguration applies its
    // embedder only while its number is still the newest.
    std::uint64_t setup_generation = 0;
    // Shared with the background jobs that empty the local index or open a new one.
    std::shared_ptr<IndexEmptying> emptying = std::make_shared<IndexEmptying>();
    // The running indexer's progress signal and the roots last handed to it.
    std::shared_ptr<ProgressRelay> progress;
    std::shared_ptr<RootsHandover> roots_handover;
    std::vector<std::filesystem::path> handed_roots;
    // A client made by a refresh whose service has not yet answered a status read: when
    // its registration fails, the refresh that follows uses the local index instead of
    // connecting to the same service again and again.
    std::shared_ptr<knowledge::KnowledgeServiceClient> unconfirmed_client;
    bool skip_service_once = false;
    // The hub whose session follows the service's status, while it lives.
    HubLink session_follower;
    // The hubs that hold the hookup, each told of what the set-up does.
    std::vector<HubLink> hubs;
    // How many times the set-up was looked at.
    std::uint64_t refreshes = 0;
};

std::shared_ptr<KnowledgeHookup> make_knowledge_hookup();

// The local index file: ai/kb/index.sqlite in the folder of settings.toml; none without a
// settings file or when its path has no folder.
std::optional<std::filesystem::path> knowledge_index_path(const std::optional<std::filesystem::path>& settings_path);

// Looks at the knowledge set-up again after a settings change, at start-up, after the AI
// switch moved, when the local index is ready and after a registration failed: switches
// knowledge off, keeps or starts the session with the knowledge service, or keeps,
// reconfigures or starts the local index.
void refresh_knowledge(KnowledgeRecord& hub, KnowledgeHost& host);

// The end of a knowledge run, told by a new status before the hub stores it: a run seen
// reading or embedding that ends with an error posts "Knowledge could not finish:
// {error}", one that ends otherwise "Knowledge is up to date", and one that ends paused
// posts nothing.
void post_knowledge_outcome(KnowledgeRecord& hub, KnowledgeHost& host, const KnowledgeStatus& status);

// Stores a new status of the set-up in use in every hub that holds the hookup, each
// announcing the end of a run, asking its knowledge marks again and redrawing.
void store_knowledge_status(KnowledgeRecord& hub, KnowledgeHost& host, const KnowledgeStatus& status);

// Every hub that holds the hookup, this one first, each run `fn(KnowledgeRecord&,
// KnowledgeHost&)` in an update of its own (this one's in the update it is in).
template <typename F>
void for_each_knowledge_hub(KnowledgeRecord& hub, KnowledgeHost& host, F&& fn) {
    fn(hub, host);
    if (!hub.knowledge) return;
    std::erase_if(hub.knowledge->hubs, [](const HubLink& other) { return !other.alive(); });
    const std::vector<HubLink> others = hub.knowledge->hubs;
    const uikit::EntityId self = host.hub_link().id();
    for (const HubLink& other : others) {
        if (other.id() == self) continue;
        (void)other.update([&](KnowledgeRecord& each, KnowledgeHost& each_host) { fn(each, each_host); });
    }
}

}  // namespace quillon::app::ai::knowledge
