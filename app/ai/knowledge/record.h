#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/ai/knowledge/status.h"

// What each of the assistant's hubs keeps of knowledge: the status it shows, the marks of
// the folders its window shows, whether it saw a run under way, and the process's set-up
// it shares with the other hubs of its settings file. Touched on the main thread only.
namespace quillon::app::ai::knowledge {

// The process's knowledge set-up, which the hubs of one settings file share (hookup.h).
struct KnowledgeHookup;

struct KnowledgeRecord {
    // The last status of the knowledge set-up in use, as this hub shows it.
    std::optional<KnowledgeStatus> knowledge_status;
    // The knowledge marks of folders shown in the window: the names of their marked entries.
    std::map<std::filesystem::path, std::shared_ptr<const std::set<std::string>>> folder_entries;
    // The folders whose fetch is under way, at most one each, and those of them to be
    // fetched once more when it comes back: a status was stored meanwhile.
    std::set<std::filesystem::path> folder_entry_requests;
    std::set<std::filesystem::path> folder_entries_again;
    // The knowledge service's session, the local indexer and their set-up.
    std::shared_ptr<KnowledgeHookup> knowledge;
    bool indexing_seen = false;  // a knowledge run was seen under way and its end is to be told
};

}  // namespace quillon::app::ai::knowledge
