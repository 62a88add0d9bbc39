#pragma once

#include "app/settings/copy.h"
#include "app/ui/dialogs/frame.h"
#include "app/window/modal.h"
#include "uikit/element/element.h"

// The edit-info dialog drawn whole from its state: the title, one labelled field per row
// ("Mixed" inside an empty field the files differ in), the "Remove location" tick when a
// picture is among the files, the reading and confirmation lines, and the button row.
namespace quillon::app::ui::dialogs {

// The dialog's card ("edit-info-dialog"), 480 px wide. Rows are ("edit-info-row", i),
// the mixed marks ("edit-info-mixed", i), the tick row "edit-info-location".
uikit::Element render_edit_info_dialog(const app::window::EditInfoDialog& dialog, const settings::CopyCatalog& catalog,
                                       bool dark, bool show_caret, WindowCx& cx);

}  // namespace quillon::app::ui::dialogs
