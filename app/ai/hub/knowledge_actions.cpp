#include "app/ai/hub/knowledge_actions.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "ai/config.h"
#include "app/ai/hub/activity.h"
#include "app/ai/hub/hub_knowledge.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/knowledge/folders.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/marks.h"
#include "core/log.h"
#include "core/path.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/store.h"
#include "lumenforge-core/lf-kb/walk.h"

namespace quillon::app::ai::hub {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
namespace kb = lumenforge::kb;

constexpr std::string_view kLog = "quillon::ai";

bool listed(const std::vector<stdfs::path>& list, const stdfs::path& path) {
    return std::ranges::any_of(list, [&](const stdfs::path& entry) { return same_path(entry, path); });
}

bool inside_any(const std::vector<stdfs::path>& folders, const stdfs::path& path) {
    return std::ranges::any_of(folders, [&](const stdfs::path& folder) { return path_within(path, folder); });
}

// The text the index keys a left-out path's rows by: its components joined by single
// "/", so that "old/" and "old/." reach the same rows as "old".
std::string row_key(const stdfs::path& path) {
    stdfs::path joined = path.root_path();
    for (const stdfs::path& part : path.relative_path())
        if (!part.empty() && part != ".") joined /= part;
    return kb::path_text(joined);
}

// Deletes the rows of each key and of everything below it, one statement each under the
// store's lock, in order. A store not open is passed over; a failed statement leaves
// those rows to the indexer's next pass. Blocks: background executor only.
void delete_left_out_rows(kb::KnowledgeIndex& index, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        std::lock_guard lock(index.store.mutex);
        if (!index.store.value) continue;
        auto statement =
            index.store.value->prepare("DELETE FROM files WHERE path = ?1 OR substr(path, 1, length(?2)) = ?2");
        if (!statement) {
            QLOG_WARN(kLog, "knowledge rows of {} not deleted: {}", key, statement.error().message);
            continue;
        }
        const std::string below = key == "/" ? key : key + "/";
        if (!statement->bind_text(1, key) || !statement->bind_text(2, below)) continue;
        if (auto stepped = statement->step(); !stepped)
            QLOG_WARN(kLog, "knowledge rows of {} not deleted: {}", key, stepped.error().message);
    }
}

// The marks of every folder are to be fetched anew.
void forget_folder_marks(AiHub& hub) {
    hub.folder_entries.clear();
    hub.folder_entry_requests.clear();
    hub.folder_entries_again.clear();
}

// Posts the notice of an addition from the knowledge page as a finished activity line.
void post_added_notice(AiHub& hub, HubCx& cx, const std::vector<knowledge::KnowledgeOutcome>& outcomes) {
    if (outcomes.empty()) return;
    add_activity(hub, cx, ActivityKind::Knowledge, ActivityState::Done,
                 knowledge::knowledge_added_notice(hub.copy, outcomes));
}

}  // namespace

// ---- Adding.

std::string add_selection_to_knowledge(AiHub& hub, HubCx& cx, const std::vector<stdfs::path>& folders,
                                       const std::vector<stdfs::path>& paths) {
    std::vector<knowledge::KnowledgeOutcome> found;
    bool uncovered = false;
    for (const stdfs::path& path : paths) {
        if (std::optional<knowledge::KnowledgeOutcome> membership =
                knowledge::knowledge_membership(hub, ensure_ai_settings(hub), path))
            found.push_back(std::move(*membership));
        else
            uncovered = true;
    }
    if (uncovered) {
        HubKnowledge host(hub, cx);
        return knowledge::knowledge_added_notice(hub.copy, knowledge::add_knowledge_folder(hub, host, folders));
    }
    return knowledge::knowledge_added_notice(hub.copy, found);
}

void add_current_folder_to_knowledge(AiHub& hub, HubCx& cx, const stdfs::path& folder) {
    HubKnowledge host(hub, cx);
    post_added_notice(hub, cx, knowledge::add_knowledge_folder(hub, host, {folder}));
}

void add_chosen_folders_to_knowledge(AiHub& hub, HubCx& cx, const std::vector<stdfs::path>& folders) {
    HubKnowledge host(hub, cx);
    post_added_notice(hub, cx, knowledge::add_knowledge_folder(hub, host, folders));
}

// ---- Removing and taking back.

void drop_folder_from_index(AiHub& hub, HubCx& cx, std::optional<std::vector<stdfs::path>> paths) {
    if (!paths) return;
    const std::vector<stdfs::path> roots = ensure_ai_settings(hub).knowledge;
    std::vector<stdfs::path> left_out = ensure_ai_settings(hub).knowledge_skip;
    std::vector<stdfs::path> fresh;
    for (const stdfs::path& path : *paths) {
        if (listed(roots, path)) {
            // The other paths are still judged against the folders from before.
            remove_knowledge_folder(hub, cx, path);
            continue;
        }
        if (!inside_any(roots, path) || listed(left_out, path)) continue;
        left_out.push_back(path);
        fresh.push_back(path);
    }
    if (!left_out.empty())
        change_ai_settings(hub, cx, [&](store::AiSettings& settings) { settings.knowledge_skip = left_out; });

    if (hub.knowledge && hub.knowledge->local_index) {
        const std::shared_ptr<kb::KnowledgeIndexer>& indexer = hub.knowledge->local_index;
        if (auto handed = indexer->set_excluded_folders(left_out); !handed)
            QLOG_WARN(kLog, "left-out folders not handed to the indexer: its thread has ended");
        if (!fresh.empty()) {
            std::vector<std::string> keys;
            keys.reserve(fresh.size());
            for (const stdfs::path& path : fresh) keys.push_back(row_key(path));
            cx.app()
                .background()
                .spawn([index = indexer->index(), keys = std::move(keys)] { delete_left_out_rows(*index, keys); })
                .detach();
        }
    } else if (hub.knowledge && hub.knowledge->shared_knowledge) {
        refresh_knowledge(hub, cx);
        // The refresh may have given the service up.
        if (hub.knowledge->shared_knowledge && !fresh.empty())
            knowledge::forget_knowledge_folders(cx.app().background(), hub.knowledge->shared_knowledge,
                                                std::move(fresh));
    }
    forget_folder_marks(hub);
    cx.notify();
}

void include_skipped_folder(AiHub& hub, HubCx& cx, const stdfs::path& path) {
    change_ai_settings(hub, cx, [&](store::AiSettings& settings) {
        std::erase_if(settings.knowledge_skip, [&](const stdfs::path& entry) { return same_path(entry, path); });
    });
    std::vector<stdfs::path> left_out = ensure_ai_settings(hub).knowledge_skip;
    if (hub.knowledge && hub.knowledge->local_index) {
        if (auto handed = hub.knowledge->local_index->set_excluded_folders(std::move(left_out)); !handed)
            QLOG_WARN(kLog, "left-out folders not handed to the indexer: its thread has ended");
    } else if (hub.knowledge && hub.knowledge->shared_knowledge) {
        refresh_knowledge(hub, cx);
    }
    forget_folder_marks(hub);
    cx.notify();
}

// ---- Sharing with the sibling application.

void start_shared_knowledge(AiHub& hub, HubCx& cx) {
    HubKnowledge host(hub, cx);
    knowledge::set_shared_knowledge(hub, host, true);
}

void stop_shared_knowledge(AiHub& hub, HubCx& cx) {
    HubKnowledge host(hub, cx);
    knowledge::set_shared_knowledge(hub, host, false);
}

// ---- Reads.

bool all_in_knowledge(AiHub& hub, const std::vector<stdfs::path>& paths) {
    const std::vector<stdfs::path>& roots = ensure_ai_settings(hub).knowledge;
    return std::ranges::all_of(paths, [&](const stdfs::path& path) { return inside_any(roots, path); });
}

bool all_in_shared_knowledge(AiHub& hub, const std::vector<stdfs::path>& paths) {
    return std::ranges::all_of(paths, [&](const stdfs::path& path) {
        const std::optional<knowledge::KnowledgeOutcome> membership =
            knowledge::knowledge_membership(hub, ensure_ai_settings(hub), path);
        return membership && std::holds_alternative<knowledge::InsideSiblingFolder>(*membership);
    });
}

KnowledgeChipState knowledge_chip_state(AiHub& hub) {
    const bool by_default = ensure_ai_settings(hub).knowledge_default;
    const bool available = hub.knowledge && (hub.knowledge->local_index || hub.knowledge->shared_knowledge ||
                                             hub.knowledge->knowledge_pending);
    return {.available = available, .on = hub.chat.knowledge.value_or(by_default), .on_by_default = by_default};
}

KnowledgePageSnapshot knowledge_page_snapshot(AiHub& hub) {
    const store::AiSettings& settings = ensure_ai_settings(hub);
    KnowledgePageSnapshot snapshot{
        .shared = std::nullopt,
        .folders = settings.knowledge,
        .left_out = settings.knowledge_skip,
        .status = hub.knowledge_status,
        .search_model = std::nullopt,
        .offer_dismissed = settings.tarnwel_offer_dismissed,
    };
    if (hub.knowledge && hub.knowledge->shared_knowledge)
        snapshot.shared = knowledge::knowledge_status_snapshot(*hub.knowledge->shared_knowledge);
    if (const store::ProviderConfig* provider = store::pick_embedding_provider(settings.providers))
        snapshot.search_model = provider->embed_model;
    return snapshot;
}

FolderKnowledgeMarks folder_knowledge_marks(AiHub& hub, HubCx& cx, const stdfs::path& folder) {
    FolderKnowledgeMarks marks;
    if (auto cached = hub.folder_entries.find(folder); cached != hub.folder_entries.end())
        marks.entries = cached->second;
    else {
        HubKnowledge host(hub, cx);
        knowledge::request_folder_entries(hub, host, folder);
    }
    if (hub.knowledge && hub.knowledge->shared_knowledge) {
        knowledge::SharedKnowledge shared = knowledge::knowledge_status_snapshot(*hub.knowledge->shared_knowledge);
        if (shared.linked) marks.shared_folders = std::move(shared.sibling_roots);
    }
    return marks;
}

}  // namespace quillon::app::ai::hub
