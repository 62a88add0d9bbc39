#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ai/knowledge/host.h"
#include "app/ai/knowledge/record.h"

namespace lumenforge::kb {
struct KnowledgeIndex;
}  // namespace lumenforge::kb

// The knowledge marks of the file list: for each folder the window shows, the names of
// its direct entries that are in Knowledge (indexed files, subfolders holding indexed
// files, knowledge roots placed in it). The hub keeps one read-only set per folder in
// `folder_entries`, fetched in the background from the local index or the knowledge
// service and fetched again after every stored status, so that the marks follow the
// indexing. The cache is touched on the main thread only.
namespace quillon::app::ai::knowledge {

class KnowledgeServiceClient;

// The roots the marks are drawn for: the service's effective roots while the service is
// in use, else the local indexer's roots, else none (knowledge is off).
std::optional<std::vector<std::filesystem::path>> knowledge_marks_roots(const KnowledgeRecord& hub);

// The last name of `root` when its parent folder is `folder`, compared by components (a
// root written with a trailing "/" has the same parent); none otherwise.
std::optional<std::string> root_name_in(const std::filesystem::path& root, const std::filesystem::path& folder);

// Whether the marks of `folder` can hold anything: it is a root, lies inside one, or is
// the parent folder of one.
bool knowledge_marks_relevant(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& roots);

// The marks of `folder` from a local index: its files without a reading error below the
// folder, each giving its first component below it, then the roots placed directly in
// the folder. Holds the store's lock for the query; a store not open, or a failing
// query, leaves the names gathered so far. Blocks: background executor only.
std::set<std::string> local_knowledge_marks(lumenforge::kb::KnowledgeIndex& index, const std::filesystem::path& folder,
                                            const std::vector<std::filesystem::path>& roots);

// The marks of `folder` as the knowledge service tells them: each answered text that is
// a path below the folder gives its first component there, a text without "/" is a name
// itself, anything else is dropped; a failed request gives no names. Then the roots
// placed directly in the folder. Blocks: background executor only.
std::set<std::string> service_knowledge_marks(KnowledgeServiceClient& client, const std::filesystem::path& folder,
                                              const std::vector<std::filesystem::path>& roots);

// Starts a fetch of the marks of `folder` when knowledge is on, the folder is relevant
// and no fetch of it is under way. The answer replaces the folder's set and redraws.
void request_folder_entries(KnowledgeRecord& hub, KnowledgeHost& host, const std::filesystem::path& folder);

// Asks again for the marks of every folder the hub has marks of or is fetching, after a
// new knowledge status was stored. A folder whose fetch is under way, its first one
// included, is fetched once more when that fetch comes back, so the last set stored
// follows the newest status.
void refresh_folder_entries(KnowledgeRecord& hub, KnowledgeHost& host);

}  // namespace quillon::app::ai::knowledge
