#pragma once

#include <filesystem>
#include <vector>

#include "app/files/undo/undo_steps.h"
#include "linux/tags.h"

namespace quillon::app::files {
class FilesHost;
}  // namespace quillon::app::files

namespace quillon::app::files::history {

// The window half of an undo or redo step, run on the UI thread once its file work is
// done and before its result line is shown: puts back a place alias, the pins, the
// workspaces, settings, the tags shown for items or a file type's own application,
// through each record's owner, which saves it and refreshes what shows it. A save that
// fails is the saver's to log; the restored values stay in memory.
void apply_undo_restore(FilesHost& host, undo::UndoRestore restore);

// An item whose tags an undo put back, and the list it was shown with then.
using undo::ShownTags;
// The tags read back from the items after the undo wrote them, one list per shown item:
// each is shown unless its list changed meanwhile (a later change or undo shows its own).
void show_read_back_tags(FilesHost& host, const std::vector<ShownTags>& shown,
                         const std::vector<std::vector<quillon_linux::Tag>>& read);

}  // namespace quillon::app::files::history
