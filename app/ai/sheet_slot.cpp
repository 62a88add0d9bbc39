/*
 * Wraps the assistant's sheets for the dialog slot and counts the boxes alive in the process
 * through their constructor and destructor.
 */
#include "app/ai/sheet_slot.h"

#include <atomic>

namespace quillon::app::ai {
namespace {

std::atomic<std::size_t> held{0};

void free_sheet(AiSheetBox* sheet) {
    // The virtual destructor makes this destroy the derived box with the sheet inside it.
    delete sheet;
}

}  // namespace

AiSheetBox::AiSheetBox(AiSheetKind sheet_kind) : kind(sheet_kind) {
    held.fetch_add(1, std::memory_order_relaxed);
}

AiSheetBox::~AiSheetBox() {
    held.fetch_sub(1, std::memory_order_relaxed);
}

AiSheet hold_ai_sheet(std::unique_ptr<AiSheetBox> box) {
    AiSheet payload;
    payload.sheet = std::unique_ptr<AiSheetBox, AiSheetDeleter>(box.release(), AiSheetDeleter{&free_sheet});
    return payload;
}

std::size_t ai_sheets_held() {
    return held.load(std::memory_order_relaxed);
}

}  // namespace quillon::app::ai
