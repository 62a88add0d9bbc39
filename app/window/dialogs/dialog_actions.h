#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/fwd.h"
#include "core/sys/system_error.h"
#include "uikit/app.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

// What a confirmed dialog does, and deleting items for good. Everything runs on the UI
// thread inside updates of the window, but for the deletion worker, which runs on the
// background executor and touches only the file system.
namespace quillon::app::window::dialogs {

inline constexpr std::string_view kDialogActionsLog = "quillon::dialog_actions";

// The confirm of the open dialog (its "dialog-confirm" button or Enter): takes it out of
// the slot, leaving the slot empty, and runs the action of its kind with what it holds.
// A kind without an action here only closes. Nothing happens with an empty slot.
void confirm_modal(window::QuillonWindow& w, uikit::Window& window, uikit::Ctx<window::QuillonWindow>& cx);

// The cancel of the open dialog (its cancel button, Escape, a press beside it): the
// kind's own cancel steps, then the slot is emptied and focus goes back to the window's
// main focus handle.
void cancel_dialog(window::QuillonWindow& w, uikit::Window& window, uikit::Ctx<window::QuillonWindow>& cx);

// Dismissing an organize or clean-up sheet: the assistant's running folder task behind it
// is cancelled; in a window without its assistant hub nothing can be, which the result
// line says and the log notes. With any other content of the slot nothing happens.
void cancel_sheet_task(window::QuillonWindow& w, uikit::Ctx<window::QuillonWindow>& cx);

// Cancel and Escape on the apps sheet in its review stage while no save runs: the sheet
// goes back to its list stage and stays open, focus where it is. Says whether it did;
// any other value of the slot is left alone.
bool leave_apps_review(window::QuillonWindow& w, uikit::Ctx<window::QuillonWindow>& cx);

// Opens the delete-immediately question for the active tab's selection, its items as
// full paths; nothing when nothing is selected.
void ask_delete_immediately(window::QuillonWindow& w);

// Deletes the items (full paths) for good in the background. The active tab and its
// folder at this moment are the ones rescanned afterwards. Nothing for no items.
void delete_immediately(window::QuillonWindow& w, std::vector<std::filesystem::path> paths,
                        uikit::Ctx<window::QuillonWindow>& cx);

// What became of one item: its full path and success or the error.
struct DeleteResult {
    std::filesystem::path path;
    std::expected<void, SystemError> outcome;
};
using DeleteResults = std::vector<DeleteResult>;

// The background part: the items grouped by their folder, each group deleted in its own
// folder, results group after group. An item that is not a full path fails untouched.
DeleteResults delete_immediately_worker(const std::vector<std::filesystem::path>& paths);
// Deletes the names in `folder` one after the other, one result each. A name that is not
// one plain component fails untouched; a folder is emptied without entering a drive
// mounted inside and kept when one was found; a link goes, never its target.
DeleteResults delete_group_items(const std::filesystem::path& folder, const std::vector<std::string>& names);
// The result step: warnings for the failures, the result line, and a rescan of the tab
// `tab` when something was deleted and it still shows `folder`.
void delete_immediately_done(window::QuillonWindow& w, const DeleteResults& results, std::uint64_t tab,
                             const std::filesystem::path& folder, uikit::Ctx<window::QuillonWindow>& cx);

// Deletes one entry of the trash for good, in the background, and says so.
void delete_from_trash(window::QuillonWindow& w, std::filesystem::path entry, uikit::Ctx<window::QuillonWindow>& cx);

}  // namespace quillon::app::window::dialogs
