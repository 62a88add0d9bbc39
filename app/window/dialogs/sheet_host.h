#pragma once

#include <filesystem>
#include <string>

#include "app/ai/apps_sheet/sheet_host.h"
#include "uikit/app.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"

namespace quillon::app::ai::apps_sheet {
struct AppsSheet;
}  // namespace quillon::app::ai::apps_sheet

namespace quillon::app::window {
class Modal;
class QuillonWindow;
}  // namespace quillon::app::window

// The main window as the apps sheet sees it, for the length of one update of the window:
// callers of the sheet make one from the window, the platform window it is drawn in and
// its context. Beside it, the sheet's look-up in the dialog slot and the call that opens
// the sheet on the window.
namespace quillon::app::window::dialogs {

class WindowSheetHost final : public ai::apps_sheet::SheetHost {
public:
    WindowSheetHost(QuillonWindow& w, uikit::Window& window, uikit::Ctx<QuillonWindow>& cx)
        : w_(w), window_(window), cx_(cx) {}

    uikit::App& app() override;
    ai::apps_sheet::AppsSheet* open_sheet() override;
    void show_sheet(ai::apps_sheet::AppsSheet sheet) override;
    void clear_slot() override;
    const settings::CopyCatalog& catalog() override;
    void set_echo(std::string text) override;
    uikit::Handle<ai::hub::AiHub>* hub() override;
    void redraw() override;
    void focus_window() override;
    ai::apps_sheet::SheetLink link() override;

private:
    QuillonWindow& w_;
    uikit::Window& window_;
    uikit::Ctx<QuillonWindow>& cx_;
};

// The apps sheet the dialog slot holds, if it holds one.
ai::apps_sheet::AppsSheet* apps_sheet_in(Modal& slot);
const ai::apps_sheet::AppsSheet* apps_sheet_in(const Modal& slot);

// Opens the apps sheet for the kind of `file` (app/ai/apps_sheet/sheet.h).
void open_apps_sheet(QuillonWindow& w, const std::filesystem::path& file, uikit::Window& window,
                     uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window::dialogs
