#pragma once

#include <deque>

#include "app/files/conflicts.h"
#include "app/files/copy_list_record.h"
#include "app/files/drag_record.h"
#include "app/files/jobs_list_record.h"
#include "app/files/trash_record.h"
#include "app/files/undo/file_ops.h"

namespace quillon::app::files {

// The window's file operations: the jobs list, the copy list, items drags, the trash,
// what undo and redo take back and do again, and the name conflicts of every transfer of
// the window, oldest first, waiting for the dialog slot.
struct FilesRecord {
    JobsListRecord jobs_list;
    CopyListRecord copy_list;
    DragRecord drag;
    TrashRecord trash;
    undo::UndoHistory undo_history;
    std::deque<ConflictRequest> pending_conflicts;
};

}  // namespace quillon::app::files
