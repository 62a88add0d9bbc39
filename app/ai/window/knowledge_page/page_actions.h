#pragma once

#include <filesystem>
#include <functional>

#include "app/ai/hub/hub.h"
#include "app/ai/window/knowledge_page/page_view.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/exec/task.h"
#include "uikit/platform/desktop.h"

// What the knowledge page's buttons and its cards' buttons do. Each runs on the main
// thread inside an update of the AI window, with what the element captured when the page
// was drawn (a folder, or the paused state shown): it changes a view flag of the window
// and redraws it, or hands the work to the hub inside an update of the hub, whose own
// redraw brings the result to the next frame. Failures are the hub's to report; the
// page itself reports none.
namespace quillon::app::ai::window::knowledge_page {

// The click listener an element of the page is given: runs `action` on the window while
// it lives, and does nothing once it is gone.
uikit::Listener<uikit::ClickEvent> page_click(KnowledgePageCx& cx,
                                              std::function<void(KnowledgePage&, KnowledgePageCx&)> action);

// ---- The sibling's shared knowledge.

// "Share with Tarnwel" and "Stop sharing".
void share_knowledge(KnowledgePage& w, KnowledgePageCx& cx);
void stop_sharing_knowledge(KnowledgePage& w, KnowledgePageCx& cx);
// "Not now": the offer is put off for good.
void put_off_sharing_offer(KnowledgePage& w, KnowledgePageCx& cx);
// "Open in Tarnwel": a background job that ends at once, left to run unobserved; nothing
// else changes.
void open_in_sibling(KnowledgePage& w, KnowledgePageCx& cx);

// ---- The "Left out" list.

// "Hide" / "Show": the list opens or closes.
void toggle_left_out_list(KnowledgePage& w, KnowledgePageCx& cx);
// "Show all {n}": every entry is listed, not only the first eight.
void show_all_left_out(KnowledgePage& w, KnowledgePageCx& cx);
// "Include again": the path is taken back into Knowledge.
void include_left_out(KnowledgePage& w, const std::filesystem::path& path, KnowledgePageCx& cx);

// ---- A folder's card.

// "{count} could not be read": the folder's list of those files opens, or closes when
// it was open (the folders compared as paths).
void toggle_unread_list(KnowledgePage& w, const std::filesystem::path& root, KnowledgePageCx& cx);
// "Remove": the folder leaves the knowledge folders; ai.toml is saved.
void remove_root(KnowledgePage& w, const std::filesystem::path& root, KnowledgePageCx& cx);

// ---- The page's own buttons.

// "Add Folder…": the system chooser for one or more folders; the folders chosen are
// added by `knowledge_folders_picked_task`.
void pick_knowledge_folders(KnowledgePage& w, KnowledgePageCx& cx);
// Waits for the chooser's answer on the main thread and offers the folders chosen to
// Knowledge, posting the notice of what that did. A closed chooser (no folders), a
// failed one, or a hub gone meanwhile ends it without a word.
uikit::Task<void> knowledge_folders_picked_task(uikit::App& app, uikit::WeakHandle<hub::AiHub> hub,
                                                uikit::Task<uikit::PathPromptAnswer> answer);
// "Add Current Folder", with the main window's folder as the page showed it.
void add_current_folder(KnowledgePage& w, const std::filesystem::path& folder, KnowledgePageCx& cx);
// "Check every folder for new and changed files": the local indexer starts a new pass
// over its folders; else the knowledge service is asked to look again, from a background
// job holding its own reference to the client, so that nothing here waits for the
// service's connection or its answer (which is dropped); with neither, nothing happens.
void rescan_knowledge(KnowledgePage& w, KnowledgePageCx& cx);
// "Pause" / "Resume", with the paused state the page showed: pauses what was shown
// running and resumes what was shown paused, whatever the state is by now.
void toggle_knowledge_pause(KnowledgePage& w, bool shown_paused, KnowledgePageCx& cx);

}  // namespace quillon::app::ai::window::knowledge_page
