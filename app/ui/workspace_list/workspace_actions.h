#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/scan/drags.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/exec/task.h"
#include "uikit/fwd.h"
#include "uikit/input/events.h"
#include "uikit/platform/desktop.h"

// What the elements of a workspace view do: drops onto the view, clicks on an item row,
// its folder chip and its remove button, the header's pills, and the answer of the Add…
// chooser. Each body holds the window weakly, captures what it acts on when the element is
// built, and does nothing once the window is gone.
namespace quillon::app::ui::workspace_list {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

using Click = uikit::Listener<uikit::ClickEvent>;
using ItemsDrop = uikit::UniqueFunction<void(const scan::DraggedItems&, uikit::Modifiers, uikit::EventCx&)>;
using FilesDrop = uikit::UniqueFunction<void(const uikit::ExternalPaths&, uikit::Modifiers, uikit::EventCx&)>;

// "results-area", "results-empty" and a sidebar workspace row: adds the dropped items, in
// their order, to the workspace.
ItemsDrop drop_items_on_workspace(WindowCx& cx, std::uint64_t workspace);
FilesDrop drop_files_on_workspace(WindowCx& cx, std::uint64_t workspace);

// An item row of tab `tab_id`: the keyboard goes to the list and the row is selected; a
// double click of the pointer opens the item, unless it is missing.
Click click_workspace_item(WindowCx& cx, std::uint64_t tab_id, std::size_t index, bool missing);
// "ws-remove" inside an item row: takes the item out of the workspace; the row hears nothing.
Click take_item_out_of_workspace(WindowCx& cx, std::filesystem::path item, std::uint64_t workspace);
// "ws-chip" inside an item row: shows the item selected in its folder; the row hears nothing.
Click reveal_workspace_item(WindowCx& cx, std::filesystem::path item);
// "ws-add" and "ws-empty-add": the chooser of items to add.
Click click_workspace_add(WindowCx& cx, std::uint64_t workspace);
// "ws-group" of tab `tab_id`: grouping by folder on or off.
Click toggle_workspace_group(WindowCx& cx, std::uint64_t tab_id);
// "ws-export": asks where to export a copy of the workspace.
Click click_workspace_export(WindowCx& cx, std::uint64_t workspace);

// ---- The operations behind them.

// Selects item `index` of the active tab and gives the list the keyboard; opens it on a
// pointer's double click when it is there.
void select_workspace_item(app::window::QuillonWindow& w, std::size_t index, bool missing,
                           const uikit::ClickEvent& click, uikit::Window& window, WindowCx& cx);
// Flips grouping by folder, clears the active tab's selection, scrolls its list to the
// top and saves the settings.
void switch_workspace_grouping(app::window::QuillonWindow& w, WindowCx& cx);

// The chooser of files to add to workspace `id` (several at once); what the user picks
// joins the workspace, a dismissed chooser changes nothing.
void prompt_add_to_workspace(app::window::QuillonWindow& w, std::uint64_t id, WindowCx& cx);

// Waits for the Add… chooser and adds what was chosen to the workspace; a dismissed or
// failed chooser, or a window gone meanwhile, changes nothing and shows nothing.
uikit::Task<void> add_prompt_task(uikit::App& app, uikit::WeakHandle<app::window::QuillonWindow> weak,
                                  std::uint64_t workspace, uikit::Task<uikit::PathPromptAnswer> answer);
void add_prompted_paths(app::window::QuillonWindow& w, std::uint64_t workspace,
                        const std::vector<std::filesystem::path>& paths, WindowCx& cx);

}  // namespace quillon::app::ui::workspace_list
