#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/tasks/cluster.h"
#include "app/ai/cleanup/sheet.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/sheet_slot.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

namespace quillon::app::ai {
class AiHost;
class AiLink;
}  // namespace quillon::app::ai

// Cleaning up a folder safely: the fixed-rule scan and the model's review of the rest run
// as the window's folder task, their finds open in the clean-up sheet, and what the user
// ticks there goes to the Trash through the ordinary trash job. Nothing here deletes or
// changes a file.
namespace quillon::app::ai::cleanup {

// How long a failed review request waits before its one retry.
inline constexpr std::chrono::milliseconds kCleanupRetryDelay{800};

// What a clean-up found, handed to the window.
struct CleanupOutcome {
    std::vector<::quillon::ai::CleanupFind> finds;     // the fixed rules', by reason then path
    std::vector<::quillon::ai::CleanupFind> ai_finds;  // the model's picks, measured
    std::uint64_t folder_items = 0;
    std::optional<std::uint64_t> folder_size;
    std::optional<std::string> failure;  // why the model's review could not run
    std::filesystem::path folder;
    bool acknowledged = false;  // the notice was acknowledged before
};

// Starts the clean-up of `folder` as the running folder task, replacing any other, and
// tells so in the result line and the task card. Nothing while the assistant is off.
void start_cleanup(AiHost& host, std::filesystem::path folder);

// Shows how the clean-up with `token` ended: its finds in the sheet (the card showing it
// ready), or "nothing here" in the result line and the chat, or the review's failure in
// the result line and the failed card. The card changes only while it is still that
// clean-up's task.
void cleanup_review_result(AiHost& host, CleanupOutcome outcome, const hub::TaskToken& token);

// The sheet's confirm: refused (the sheet back, pointing at its notice) until the notice
// is ticked; then the acknowledgement is stored, the task ends and, while the folder is
// still the one in view, the ticked items go to the trash job.
void apply_cleanup(AiHost& host, CleanupSheet sheet, uikit::Window& window);

// The clean-up sheet the dialog slot holds, if it holds one.
template <typename Slot>
CleanupSheet* cleanup_sheet_in(Slot& slot) {
    return open_ai_sheet<CleanupSheet>(slot);
}

// The sheet's ticks, each run on the sheet the dialog slot holds and redrawing the window.
// The notice's tick: flips the acknowledgement and stops pointing at the notice.
void toggle_cleanup_ack(AiHost& host);
// A group header: ticks every shown row of the reason when one of them is unticked,
// else unticks them all.
void toggle_cleanup_group(AiHost& host, std::size_t code);
// A row: flips its tick; an index past the tick list changes nothing.
void toggle_cleanup_row(AiHost& host, std::size_t index);

// The sheet's listeners of those: a click runs the tick on the window while it lives.
uikit::Listener<uikit::ClickEvent> cleanup_ack_listener(const AiLink& link);
uikit::Listener<uikit::ClickEvent> cleanup_group_listener(std::size_t code, const AiLink& link);
uikit::Listener<uikit::ClickEvent> cleanup_row_listener(std::size_t index, const AiLink& link);

}  // namespace quillon::app::ai::cleanup
