#pragma once

// The file operations' types, declared for the headers that name them without needing their
// definitions (pointers, references, declarations); code that uses one includes its header.
namespace quillon::app::files {

struct BatchRenameState;
struct JobCounters;
struct JobLists;
struct JobState;

namespace undo {
struct UndoHistory;
}  // namespace undo

}  // namespace quillon::app::files
