#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai/config.h"
#include "app/ai/knowledge/host.h"
#include "app/ai/knowledge/record.h"
#include "app/ai/knowledge/status.h"
#include "app/settings/copy.h"
#include "uikit/app.h"

namespace lumenforge::kb {
class KnowledgeIndexer;
}  // namespace lumenforge::kb

// The user's knowledge actions on the hub: folders offered to Knowledge, looked up
// against the roots and the sibling application's shared folders and added; the notice
// that tells what an addition did; sharing with the sibling switched on and off; and
// the indexing paused or resumed. All run on the main thread.
namespace quillon::app::ai::knowledge {

// What became of one folder offered to Knowledge.
struct AlreadyRoot {
    bool operator==(const AlreadyRoot&) const = default;
};
struct InsideRoot {
    std::filesystem::path root;  // the covering root
    bool operator==(const InsideRoot&) const = default;
};
struct InsideSiblingFolder {
    std::filesystem::path folder;  // the sibling's covering folder
    bool operator==(const InsideSiblingFolder&) const = default;
};
struct Added {
    bool operator==(const Added&) const = default;
};
struct AddedTakingIn {
    std::size_t count = 0;  // the roots inside it that it took the place of
    bool operator==(const AddedTakingIn&) const = default;
};
using KnowledgeOutcome = std::variant<AlreadyRoot, InsideRoot, InsideSiblingFolder, Added, AddedTakingIn>;

// Whether the folder is covered already: a root itself, inside a root (the earliest
// root that matches either way decides), or, while both applications share, inside
// one of the sibling's folders. None when it is not covered.
std::optional<KnowledgeOutcome> knowledge_membership(const KnowledgeRecord& hub,
                                                     const ::quillon::ai::AiSettings& settings,
                                                     const std::filesystem::path& folder);

// Offers the folders to Knowledge, each looked up against the roots from before the
// call: first the outcomes of the covered ones, in the order given, then one outcome
// per added folder. An added folder takes the place of the roots inside it; ai.toml is
// saved and knowledge set up again unless nothing was added.
std::vector<KnowledgeOutcome> add_knowledge_folder(KnowledgeRecord& hub, KnowledgeHost& host,
                                                   const std::vector<std::filesystem::path>& folders);

// The one-line notice for what an addition did.
std::string knowledge_added_notice(const settings::CopyCatalog& copy, const std::vector<KnowledgeOutcome>& outcomes);

// Switches sharing both ways with the sibling application on or off; nothing without a
// service client. The link request and the status read that follows it run in the
// background; the status is kept only while the hub still uses that client.
void set_shared_knowledge(KnowledgeRecord& hub, KnowledgeHost& host, bool on);

// Pauses or resumes indexing: the local indexer's, else the service's, whose request
// goes out in the background; nothing with neither.
void pause_knowledge(uikit::BackgroundExecutor& background,
                     const std::shared_ptr<lumenforge::kb::KnowledgeIndexer>& indexer,
                     const std::shared_ptr<KnowledgeServiceClient>& client, bool paused);

}  // namespace quillon::app::ai::knowledge
