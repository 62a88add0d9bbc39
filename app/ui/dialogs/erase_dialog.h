#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/settings/copy.h"
#include "app/window/fwd.h"
#include "app/window/modal.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// The secure-erase confirmation's title and body, drawn every frame from its payload
// alone: the names, the count (or "Counting files…" while it runs), the items that will
// be kept, the points to accept, the "I understand this can't be undone" tick and the
// hint that asks for it.
namespace quillon::app::ui::dialogs {

// Everything the dialog says, worked out from the payload.
struct EraseDialogText {
    std::string title;
    std::vector<std::string> names;  // the first five names, then "…and {count} more"
    std::string status;              // "Counting files…", the count, or the nothing text
    std::optional<std::string> kept;
    std::vector<std::string> points;  // the five points, and the cloud note after the count
    std::string understood;
    std::optional<std::string> hint;  // while the tick is asked for and not set
};
EraseDialogText erase_dialog_text(const app::window::SecureEraseConfirm& payload, const settings::CopyCatalog& catalog);

struct EraseDialog {
    std::string title;
    uikit::Element body;
};

// The dialog host frames these and labels its confirm button "Erase Securely". The tick
// row ("secure-delete-understood") toggles the tick; the hint
// ("secure-delete-understood-needed") shows while the tick is asked for and not set.
EraseDialog render_erase_dialog(const app::window::SecureEraseConfirm& payload, const settings::CopyCatalog& catalog,
                                bool dark, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::dialogs
