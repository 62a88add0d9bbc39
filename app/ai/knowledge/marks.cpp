/*
 * Finds which direct entries of a folder are in Knowledge and keeps the answers in the hub's
 * record. request_folder_entries checks the folder against the roots, notes it as under way and
 * spawns marks_task, which runs a MarksFetch on the background executor; hand_back then stores the
 * names in an update of the hub. A folder stays in folder_entry_requests from its request to
 * hand_back, and refresh_folder_entries relies on this to ask for one repeat instead of starting a
 * second fetch beside the first.
 */
#include "app/ai/knowledge/marks.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/service_session.h"
#include "core/path.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/service.h"
#include "lumenforge-core/lf-kb/walk.h"

namespace quillon::app::ai::knowledge {
namespace {

namespace stdfs = std::filesystem;
namespace kb = lumenforge::kb;

// `files.path` is unique, so the range runs on its index.
constexpr std::string_view kFilesBelow = "SELECT path FROM files WHERE error IS NULL AND path >= ?1 AND path < ?2";

using MarkSet = std::shared_ptr<const std::set<std::string>>;

// Both ways of fetching end here, so a root shows its mark even when no file below it is indexed
// yet. The set drops a name the files already gave.
void add_root_names(std::set<std::string>& names, const stdfs::path& folder, const std::vector<stdfs::path>& roots) {
    for (const stdfs::path& root : roots) {
        if (std::optional<std::string> name = root_name_in(root, folder)) names.insert(std::move(*name));
    }
}

// The name an answered text gives in `folder`: the first component of a path below the
// folder, or a bare name; none for anything else.
std::optional<std::string> answered_name(std::string_view text, const stdfs::path& folder) {
    // In folder /a/b the text /a/b/c/d.txt leaves "c/d.txt" and gives "c". With no "/" left, find
    // returns npos and substr keeps the whole rest.
    if (std::optional<std::string> below = path_below(text, folder.native())) {
        if (below->empty()) return std::nullopt;
        return below->substr(0, below->find('/'));
    }
    if (text.empty() || text.find('/') != std::string_view::npos || text == "." || text == "..") return std::nullopt;
    return std::string(text);
}

// Both ways of fetching, each run on the background executor with its own references.
struct MarksFetch {
    // Shared ownership keeps the client or indexer alive until the background job ends, even when
    // the hookup lets go of it meanwhile.
    std::shared_ptr<KnowledgeServiceClient> client;
    std::shared_ptr<kb::KnowledgeIndexer> indexer;
    std::vector<stdfs::path> roots;

    std::set<std::string> operator()(const stdfs::path& folder) const {
        if (client) return service_knowledge_marks(*client, folder, roots);
        if (indexer) return local_knowledge_marks(*indexer->index(), folder, roots);
        std::set<std::string> names;
        add_root_names(names, folder, roots);
        return names;
    }
};

void start_fetch(KnowledgeHost& host, const stdfs::path& folder, MarksFetch fetch);

// The fetch's answer, on the main thread: stored whatever way is in use by now. A
// status stored while the fetch ran asks for the folder once more.
void hand_back(KnowledgeRecord& hub, KnowledgeHost& host, const stdfs::path& folder, std::set<std::string> names) {
    // Must come before the repeat below: request_folder_entries starts nothing for a folder still
    // noted as under way.
    hub.folder_entry_requests.erase(folder);
    hub.folder_entries[folder] = std::make_shared<const std::set<std::string>>(std::move(names));
    if (hub.folder_entries_again.erase(folder) > 0) request_folder_entries(hub, host, folder);
    host.notify();
}

// The parameters are taken by value because the coroutine's frame must own them while it waits. If
// the hub is released during the fetch, the update does not run and the names are dropped.
uikit::Task<void> marks_task(HubLink hub, uikit::AsyncCtx acx, stdfs::path folder, MarksFetch fetch) {
    auto job = acx.background().spawn([folder, fetch = std::move(fetch)] { return fetch(folder); });
    std::set<std::string> names = co_await job;
    (void)hub.update([&](KnowledgeRecord& h, KnowledgeHost& host) { hand_back(h, host, folder, std::move(names)); });
}

void start_fetch(KnowledgeHost& host, const stdfs::path& folder, MarksFetch fetch) {
    host.app()
        .spawn([link = host.hub_link(), folder, fetch = std::move(fetch)](uikit::AsyncCtx acx) mutable {
            return marks_task(std::move(link), acx, folder, std::move(fetch));
        })
        .detach();
}

}  // namespace

// An empty list differs from none: knowledge is on but has no roots, and no folder is relevant
// then.
std::optional<std::vector<stdfs::path>> knowledge_marks_roots(const KnowledgeRecord& hub) {
    if (!hub.knowledge) return std::nullopt;
    if (hub.knowledge->shared_knowledge) return effective_knowledge_roots(*hub.knowledge->shared_knowledge);
    if (hub.knowledge->local_index) return hub.knowledge->local_index->roots();
    return std::nullopt;
}

// For root /a/b/c, folder /a/b gives "c"; folder /a leaves "b/c" and is refused for its "/"; the
// root itself leaves an empty rest and is refused too.
std::optional<std::string> root_name_in(const stdfs::path& root, const stdfs::path& folder) {
    std::optional<std::string> below = path_below(root.native(), folder.native());
    if (!below || below->empty() || below->find('/') != std::string::npos) return std::nullopt;
    return below;
}

bool knowledge_marks_relevant(const stdfs::path& folder, const std::vector<stdfs::path>& roots) {
    for (const stdfs::path& root : roots) {
        if (path_within(folder, root) || root_name_in(root, folder)) return true;
    }
    return false;
}

std::set<std::string> local_knowledge_marks(kb::KnowledgeIndex& index, const stdfs::path& folder,
                                            const std::vector<stdfs::path>& roots) {
    std::set<std::string> names;
    std::string lower = kb::path_text(folder);
    // The folder "/" ends with the separator already; a second one would make a range that matches
    // no ordinary path.
    if (!lower.ends_with('/')) lower.push_back('/');
    // For /a/b the range runs from "/a/b/" up to but without "/a/b0": "/a/b/x" is inside,
    // "/a/b.txt" sorts before it and "/a/bc" after it.
    std::string upper = lower;
    upper.back() = '0';  // the character after "/": the range holds exactly the paths below
    {
        // Held until the last row is read, since the statement belongs to the store and its rows
        // are read in place.
        std::lock_guard lock(index.store.mutex);
        if (index.store.value) {
            if (auto statement = index.store.value->cached(kFilesBelow)) {
                kb::Statement& query = **statement;
                if (query.bind_text(1, lower) && query.bind_text(2, upper)) {
                    std::string_view last;  // rows come in path order: one name per run of them
                    for (auto row = query.step(); row && *row; row = query.step()) {
                        std::string_view rest = query.column_text(0);
                        if (rest.size() <= lower.size()) continue;
                        rest.remove_prefix(lower.size());
                        std::string_view name = rest.substr(0, rest.find('/'));
                        if (name.empty() || name == last) continue;
                        // `last` views the string in the set, whose nodes stay put, because the
                        // row's own text is gone after the next step. Path order can differ from
                        // name order: "a.txt" comes before "a/x" as "." sorts before "/", yet the
                        // name "a" sorts before "a.txt". The hint is then merely wrong and the set
                        // finds the place itself.
                        last = *names.emplace_hint(names.end(), name);  // mostly in order: no search
                    }
                }
            }
        }
    }
    // Outside the lock, and reached also when the store is closed or the query fails.
    add_root_names(names, folder, roots);
    return names;
}

std::set<std::string> service_knowledge_marks(KnowledgeServiceClient& client, const stdfs::path& folder,
                                              const std::vector<stdfs::path>& roots) {
    std::set<std::string> names;
    for (const std::string& text : kb::service_indexed_in(client.request(), folder)) {
        if (std::optional<std::string> name = answered_name(text, folder)) names.insert(std::move(*name));
    }
    add_root_names(names, folder, roots);
    return names;
}

void request_folder_entries(KnowledgeRecord& hub, KnowledgeHost& host, const stdfs::path& folder) {
    std::optional<std::vector<stdfs::path>> roots = knowledge_marks_roots(hub);
    if (!roots || !knowledge_marks_relevant(folder, *roots)) return;
    // The insertion is test and claim in one: a folder already noted has its fetch under way. Only
    // hand_back takes the claim off again.
    if (!hub.folder_entry_requests.insert(folder).second) return;
    // hub.knowledge is set here, or there would have been no roots. The way chosen matches the one
    // the roots came from.
    start_fetch(host, folder,
                MarksFetch{.client = hub.knowledge->shared_knowledge,
                           .indexer = hub.knowledge->shared_knowledge ? nullptr : hub.knowledge->local_index,
                           .roots = std::move(*roots)});
}

void refresh_folder_entries(KnowledgeRecord& hub, KnowledgeHost& host) {
    // A folder's first fetch may have read the index before this status: it is fetched
    // once more like the others, or its first answer would stand until the next status.
    hub.folder_entries_again.insert(hub.folder_entry_requests.begin(), hub.folder_entry_requests.end());
    // The folders are copied first, so that the loop does not depend on the map staying unchanged
    // while fetches are started.
    std::vector<stdfs::path> folders;
    folders.reserve(hub.folder_entries.size());
    for (const auto& [folder, names] : hub.folder_entries) folders.push_back(folder);
    for (const stdfs::path& folder : folders) {
        if (hub.folder_entry_requests.contains(folder))
            hub.folder_entries_again.insert(folder);
        else
            request_folder_entries(hub, host, folder);
    }
}

}  // namespace quillon::app::ai::knowledge
