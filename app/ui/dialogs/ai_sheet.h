#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "app/ai/apps_sheet/sheet.h"
#include "app/ai/cleanup_sheet.h"
#include "app/ai/organize_plan.h"
#include "app/ai/provider_form.h"
#include "app/ai/sheet_frame.h"
#include "app/settings/copy.h"
#include "app/window/fwd.h"
#include "app/window/modal.h"
#include "uikit/element/element.h"
#include "uikit/element/list.h"

namespace quillon::uikit {
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit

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

// The trash sheet lists at most this many names, then one line for the rest.
inline constexpr std::size_t kIntentTrashNames = 12;

// The trash sheet's frame, built afresh on every frame from `sheet`: a line per name
// ("ai-trash-line", keyed by position; empty for a path without a last name), "and
// {count} more" ("ai-trash-more") past the twelfth, the title with the count, the
// destructive "Move to Trash" and "Cancel", 440 px wide under the assistant's mark, its
// lines in the look's muted text.
ai::AiSheetFrame intent_trash_frame(const IntentTrash& sheet, const settings::CopyCatalog& catalog, bool dark);

// The open sheet as one element, each drawn by its own render in the assistant's sheet
// frame for a window of `content_size`; none when the slot holds no sheet.
std::optional<uikit::Element> render_ai_sheet(app::window::QuillonWindow& w, uikit::Window& window,
                                              uikit::Ctx<app::window::QuillonWindow>& cx,
                                              uikit::Size<float> content_size);

}  // namespace quillon::app::ui::dialogs
