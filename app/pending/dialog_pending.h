#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/copy.h"
#include "app/ui/dialogs/modal.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for what the dialogs call before its owners land; each logs under
// quillon::pending (those drawn or read every frame only their first call) and the tag
// names the work that replaces it.
namespace quillon::app::pending {

// The dialog-confirm handler: takes the open dialog out of the slot and acts on it. The
// stand-in logs the open kind and leaves the slot as it is, but for the quit-while-busy
// dialog, whose confirmed action it runs. [CB2]
void confirm_modal(state::QuillonWindow& w, uikit::Window& window, uikit::Ctx<state::QuillonWindow>& cx);

// The secure erase's title and body. The stand-in draws the count and the tick row
// ("secure-delete-understood", which toggles the tick, and the hint
// "secure-delete-understood-needed"). [CB5]
struct EraseDialog {
    std::string title;
    uikit::Element body;
};
EraseDialog render_erase_dialog(state::QuillonWindow& w, const ui::dialogs::EraseConfirmState& state,
                                const CopyCatalog& catalog, bool dark, uikit::Ctx<state::QuillonWindow>& cx);

// An application's display name by its desktop entry id; the stand-in gives the id
// without ".desktop". [DI2]
std::string desktop_app_name(std::string_view app);

// Removes what an incomplete extraction left, in the background. [AR5]
void discard_extract_output(const std::filesystem::path& output);

}  // namespace quillon::app::pending
