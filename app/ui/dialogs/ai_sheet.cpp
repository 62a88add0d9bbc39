#include "app/ui/dialogs/ai_sheet.h"

#include <atomic>
#include <memory>
#include <utility>

namespace quillon::app::ui::dialogs {
namespace {

std::atomic<std::size_t> held{0};

void free_sheet(AiSheetBox* sheet) {
    delete sheet;
}

}  // namespace

AiSheetBox::AiSheetBox(AiSheetVariant value) : sheet(std::move(value)) {
    held.fetch_add(1, std::memory_order_relaxed);
}

AiSheetBox::~AiSheetBox() {
    held.fetch_sub(1, std::memory_order_relaxed);
}

window::AiSheet make_ai_sheet(AiSheetVariant sheet) {
    window::AiSheet payload;
    payload.sheet = std::unique_ptr<AiSheetBox, window::AiSheetDeleter>(new AiSheetBox(std::move(sheet)),
                                                                        window::AiSheetDeleter{&free_sheet});
    return payload;
}

std::size_t ai_sheets_held() {
    return held.load(std::memory_order_relaxed);
}

}  // namespace quillon::app::ui::dialogs
