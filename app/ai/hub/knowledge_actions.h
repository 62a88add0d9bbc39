#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ai/hub/hub.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/knowledge/status.h"

// The hub's operations on the set of knowledge folders and the reads the views draw
// knowledge facts from. Folders are added from the AI menu and the knowledge page; an
// item is removed from Knowledge (a knowledge folder dropped, an item inside one left out
// and its indexed rows deleted at once) and taken back in; sharing with the sibling
// application is switched on or off. Removing a knowledge folder from its card and
// putting the sibling's offer off are settings changes (settings_changes.h). Everything
// runs on the main thread inside an update of the hub.
namespace quillon::app::ai::hub {

// ---- Adding.

// "Add to Knowledge" of the AI menu: `folders` are the selected items' folders (a folder
// itself, else its parent), `paths` the items tested. When one of them is in no
// knowledge at all every folder is offered; otherwise nothing is added. Answers the
// notice for the window's result line; no activity line is added.
std::string add_selection_to_knowledge(AiHub& hub, HubCx& cx, const std::vector<std::filesystem::path>& folders,
                                       const std::vector<std::filesystem::path>& paths);

// The knowledge page's "Add Current Folder" and the folders picked after "Add Folder…":
// the folders are offered and the notice, when there is one, is posted as a finished
// activity line.
void add_current_folder_to_knowledge(AiHub& hub, HubCx& cx, const std::filesystem::path& folder);
void add_chosen_folders_to_knowledge(AiHub& hub, HubCx& cx, const std::vector<std::filesystem::path>& folders);

// ---- Removing and taking back.

// "Remove from Knowledge" of the AI menu. Each path that is a knowledge folder is
// dropped from the knowledge folders; each path inside one is left out (it joins
// `knowledge_skip`) and what was indexed for it is deleted at once: from the local index
// in the background, or by asking the sibling's service to forget it. None stands for a
// list the menu handed over already: nothing happens then.
void drop_folder_from_index(AiHub& hub, HubCx& cx, std::optional<std::vector<std::filesystem::path>> paths);

// "Include again" of the "Left out" list: the path leaves `knowledge_skip`, the indexer
// is handed the new list, and every folder's marks are asked for anew.
void include_skipped_folder(AiHub& hub, HubCx& cx, const std::filesystem::path& path);

// ---- Sharing with the sibling application.

// "Share with Tarnwel" and "Stop sharing"; nothing without the sibling's service.
void start_shared_knowledge(AiHub& hub, HubCx& cx);
void stop_shared_knowledge(AiHub& hub, HubCx& cx);

// ---- Reads.

// Whether every path is a knowledge folder or lies inside one; true for none.
bool all_in_knowledge(AiHub& hub, const std::vector<std::filesystem::path>& paths);
// Whether every path lies in one of the sibling's shared folders (and not in a
// knowledge folder); true for none.
bool all_in_shared_knowledge(AiHub& hub, const std::vector<std::filesystem::path>& paths);

// The chat composer's knowledge chip.
struct KnowledgeChipState {
    bool available = false;      // an index is open or being opened, or the service is used
    bool on = false;             // knowledge is used for this chat
    bool on_by_default = false;  // new chats use knowledge

    bool operator==(const KnowledgeChipState&) const = default;
};
KnowledgeChipState knowledge_chip_state(AiHub& hub);

// What the knowledge page draws.
struct KnowledgePageSnapshot {
    std::optional<knowledge::SharedKnowledge> shared;  // none: the sibling's service is not used
    std::vector<std::filesystem::path> folders;        // the knowledge folders
    std::vector<std::filesystem::path> left_out;       // the items left out
    std::optional<knowledge::KnowledgeStatus> status;  // the last status of the index
    std::optional<std::string> search_model;           // none: keywords only
    bool offer_dismissed = false;                      // the sibling's offer was put off
};
KnowledgePageSnapshot knowledge_page_snapshot(AiHub& hub);

// The knowledge marks of the folder the file list shows.
struct FolderKnowledgeMarks {
    std::shared_ptr<const std::set<std::string>> entries;  // none: not known yet (asked for)
    std::vector<std::filesystem::path> shared_folders;     // the sibling's, while sharing is on
};
FolderKnowledgeMarks folder_knowledge_marks(AiHub& hub, HubCx& cx, const std::filesystem::path& folder);

}  // namespace quillon::app::ai::hub
