#pragma once

#include <filesystem>
#include <functional>

#include "app/ai/hub.h"
#include "app/ai/window/ai_window.h"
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
uikit::Listener<uikit::ClickEvent> page_click(AiWindowCx& cx, std::function<void(AiWindow&, AiWindowCx&)> action);

// ---- The sibling's shared knowledge.

// "Share with Tarnwel" and "Stop sharing".
void share_knowledge(AiWindow& w, AiWindowCx& cx);
void stop_sharing_knowledge(AiWindow& w, AiWindowCx& cx);
// "Not now": the offer is put off for good.
void put_off_sharing_offer(AiWindow& w, AiWindowCx& cx);
// "Open in Tarnwel": a background job that ends at once, left to run unobserved; nothing
// else changes.
void open_in_sibling(AiWindow& w, AiWindowCx& cx);

// ---- The "Left out" list.

// "Hide" / "Show": the list opens or closes.
void toggle_left_out_list(AiWindow& w, AiWindowCx& cx);
// "Show all {n}": every entry is listed, not only the first eight.
void show_all_left_out(AiWindow& w, AiWindowCx& cx);
// "Include again": the path is taken back into Knowledge.
void include_left_out(AiWindow& w, const std::filesystem::path& path, AiWindowCx& cx);

// ---- A folder's card.

// "{count} could not be read": the folder's list of those files opens, or closes when
// it was open (the folders compared as paths).
void toggle_unread_list(AiWindow& w, const std::filesystem::path& root, AiWindowCx& cx);
// "Remove": the folder leaves the knowledge folders; ai.toml is saved.
void remove_root(AiWindow& w, const std::filesystem::path& root, AiWindowCx& cx);

// ---- The page's own buttons.

// "Add Folder…": the system chooser for one or more folders; the folders chosen are
// added by `knowledge_folders_picked_task`.
void pick_knowledge_folders(AiWindow& w, AiWindowCx& cx);
// Waits for the chooser's answer on the main thread and offers the folders chosen to
// Knowledge, posting the notice of what that did. A closed chooser (no folders), a
// failed one, or a hub gone meanwhile ends it without a word.
uikit::Task<void> knowledge_folders_picked_task(uikit::App& app, uikit::WeakHandle<AiHub> hub,
                                                uikit::Task<uikit::PathPromptAnswer> answer);
// "Add Current Folder", with the main window's folder as the page showed it.
void add_current_folder(AiWindow& w, const std::filesystem::path& folder, AiWindowCx& cx);
// "Check every folder for new and changed files": the local indexer starts a new pass
// over its folders; else the knowledge service is asked to look again, from a background
// job holding its own reference to the client, so that nothing here waits for the
// service's connection or its answer (which is dropped); with neither, nothing happens.
void rescan_knowledge(AiWindow& w, AiWindowCx& cx);
// "Pause" / "Resume", with the paused state the page showed: pauses what was shown
// running and resumes what was shown paused, whatever the state is by now.
void toggle_knowledge_pause(AiWindow& w, bool shown_paused, AiWindowCx& cx);

}  // namespace quillon::app::ai::window::knowledge_page
