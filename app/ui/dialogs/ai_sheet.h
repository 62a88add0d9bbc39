#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include "app/ai/apps_sheet/sheet.h"
#include "app/ai/cleanup/sheet.h"
#include "app/ai/organize/plan.h"
#include "app/ai/provider_form/form.h"
#include "app/ai/sheet_slot.h"
#include "app/settings/copy.h"
#include "app/ui/sheet_frame/sheet_frame.h"
#include "app/window/fwd.h"
#include "app/window/modal.h"
#include "uikit/element/element.h"
#include "uikit/element/list.h"
#include "uikit/fwd.h"

// The slot's drawing of the assistant's review sheets, and the sheets by the names the
// dialogs use; each sheet's allocation is the assistant's own (app/ai/sheet_slot.h).
namespace quillon::app::ui::dialogs {

// The provider form's state.
using ProviderForm = ai::provider_form::ProviderForm;
// The organize plan under review: the proposed folders, their items and which are chosen.
using OrganizePlan = ai::organize::OrganizePlan;
// The applications for one kind of file, in its list or its review stage.
using AppsSheet = ai::apps_sheet::AppsSheet;
// The clean-up under review: its items with their reasons and the notice to acknowledge.
using CleanupSheet = ai::cleanup::CleanupSheet;
// The assistant's request to move these items to the Trash, to be confirmed.
using IntentTrash = ai::IntentTrash;

using ai::ai_sheets_held;
using ai::make_ai_sheet;
using ai::open_ai_sheet;

// The sheets in the order the slot tells them by.
using AiSheetVariant = std::variant<ProviderForm, OrganizePlan, AppsSheet, CleanupSheet, IntentTrash>;

// The slot's value for whichever sheet `sheet` holds.
window::AiSheet make_ai_sheet(AiSheetVariant sheet);

// The trash sheet lists at most this many names, then one line for the rest.
inline constexpr std::size_t kIntentTrashNames = 12;

// The trash sheet's frame, built afresh on every frame from `sheet`: a line per name
// ("ai-trash-line", keyed by position; empty for a path without a last name), "and
// {count} more" ("ai-trash-more") past the twelfth, the title with the count, the
// destructive "Move to Trash" and "Cancel", 440 px wide under the assistant's mark, its
// lines in the look's muted text.
sheet_frame::AiSheetFrame intent_trash_frame(const IntentTrash& sheet, const settings::CopyCatalog& catalog, bool dark);

// The open sheet of `modal`, the window's slot, as one element, each drawn by its own
// render in the assistant's sheet frame for a window of `content_size`; none when the
// slot holds no sheet. `show_caret` is the window's caret flag.
std::optional<uikit::Element> render_ai_sheet(app::window::QuillonWindow& w, const app::window::Modal& modal,
                                              const settings::CopyCatalog& catalog, bool dark, bool show_caret,
                                              uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx,
                                              uikit::Size<float> content_size);

}  // namespace quillon::app::ui::dialogs
