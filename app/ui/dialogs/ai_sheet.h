#pragma once

#include <cstddef>
#include <filesystem>
#include <variant>
#include <vector>

#include "app/ai/apps_sheet/sheet.h"
#include "app/ai/cleanup_sheet.h"
#include "app/ai/organize_plan.h"
#include "app/ai/provider_form.h"
#include "app/window/modal.h"
#include "uikit/element/list.h"

// The assistant's review sheets in the window's dialog slot: each sheet is one value of
// kind AiSheet, held in its own allocation that the slot frees when it no longer holds it.
// Every sheet's record keeps the scroll of the sheet's body.
namespace quillon::app::ui::dialogs {

// The provider form's state.
using ProviderForm = ai::ProviderForm;
// The organize plan under review: the proposed folders, their items and which are chosen.
using OrganizePlan = ai::OrganizePlan;
// The applications for one kind of file, in its list or its review stage.
using AppsSheet = ai::apps_sheet::AppsSheet;
// The clean-up under review: its items with their reasons and the notice to acknowledge.
using CleanupSheet = ai::CleanupSheet;
// The assistant's request to move these items to the Trash, to be confirmed.
struct IntentTrash {
    std::vector<std::filesystem::path> paths;
    uikit::ScrollHandle body_scroll;
};

// The sheets in the order the slot tells them by.
using AiSheetVariant = std::variant<ProviderForm, OrganizePlan, AppsSheet, CleanupSheet, IntentTrash>;

// The slot's allocation of one sheet.
struct AiSheetBox {
    explicit AiSheetBox(AiSheetVariant value);
    AiSheetBox(const AiSheetBox&) = delete;
    AiSheetBox& operator=(const AiSheetBox&) = delete;
    ~AiSheetBox();

    AiSheetVariant sheet;
};

// The slot's value for `sheet`.
window::AiSheet make_ai_sheet(AiSheetVariant sheet);

// The open sheet when the slot holds one of this kind; null otherwise.
template <typename T>
T* open_ai_sheet(window::Modal& slot) {
    window::AiSheet* payload = slot.get<window::AiSheet>();
    return payload && payload->sheet ? std::get_if<T>(&payload->sheet->sheet) : nullptr;
}
template <typename T>
const T* open_ai_sheet(const window::Modal& slot) {
    const window::AiSheet* payload = slot.get<window::AiSheet>();
    return payload && payload->sheet ? std::get_if<T>(&payload->sheet->sheet) : nullptr;
}

// How many sheets are held in this process now, in any slot.
std::size_t ai_sheets_held();

}  // namespace quillon::app::ui::dialogs
