/*
 * Puts a new step on top of the undo history, pushing the previous top, with its label, into the
 * bounded list behind it.
 */
#include "app/files/undo/file_ops.h"

namespace quillon::app::files::undo {
namespace {
constexpr std::string_view kLog = "quillon::file_ops";
}  // namespace

void record_undo(UndoHistory& history, UndoStep step, std::string_view result_line) {
    if (std::optional<UndoStep> previous = std::exchange(history.undo_top, std::nullopt)) {
        // Trimming to 48 leaves room for the push: 49 entries lose one, 60 would lose twelve.
        if (history.undo_history.size() >= kUndoHistoryLimit)
            history.undo_history.erase(history.undo_history.begin(),
                                       history.undo_history.end() - (kUndoHistoryLimit - 1));
        history.undo_history.push_back({std::move(*previous), std::exchange(history.undo_top_label, {})});
    }
    history.undo_top = std::move(step);
    history.undo_top_label = std::string(result_line);
    history.redo_history.clear();
}

}  // namespace quillon::app::files::undo
