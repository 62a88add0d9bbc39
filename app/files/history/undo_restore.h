#pragma once

#include "app/files/undo/undo_steps.h"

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

}  // namespace quillon::app::files::history
