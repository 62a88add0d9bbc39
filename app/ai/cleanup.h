#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/tasks/cluster.h"
#include "app/ai/cleanup_sheet.h"
#include "app/ai/hub/task_slot.h"
#include "app/window/fwd.h"
#include "app/window/modal.h"
#include "uikit/fwd.h"

// Cleaning up a folder safely: the fixed-rule scan and the model's review of the rest run
// as the window's folder task, their finds open in the clean-up sheet, and what the user
// ticks there goes to the Trash through the ordinary trash job. Nothing here deletes or
// changes a file.
namespace quillon::app::ai {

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
void start_cleanup(window::QuillonWindow& w, std::filesystem::path folder, uikit::Ctx<window::QuillonWindow>& cx);

// Shows how the clean-up with `token` ended: its finds in the sheet (the card showing it
// ready), or "nothing here" in the result line and the chat, or the review's failure in
// the result line and the failed card. The card changes only while it is still that
// clean-up's task.
void cleanup_review_result(window::QuillonWindow& w, CleanupOutcome outcome, const hub::TaskToken& token,
                           uikit::Ctx<window::QuillonWindow>& cx);

// The sheet's confirm: refused (the sheet back, pointing at its notice) until the notice
// is ticked; then the acknowledgement is stored, the task ends and, while the folder is
// still the one in view, the ticked items go to the trash job.
void apply_cleanup(window::QuillonWindow& w, CleanupSheet sheet, uikit::Window& window,
                   uikit::Ctx<window::QuillonWindow>& cx);

// The clean-up sheet the dialog slot holds, if it holds one.
CleanupSheet* cleanup_sheet_in(window::Modal& slot);

}  // namespace quillon::app::ai
