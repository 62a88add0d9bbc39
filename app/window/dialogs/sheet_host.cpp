/*
 * Lets the apps sheet act on the main window through a small host object, and opens that sheet.
 * The host only borrows the window, the platform window and the context, so it must not outlive
 * the update it was made in. Work that comes back later goes through the link, which builds a new
 * host inside a new update. The sheet itself lives in the window's one dialog slot, so showing it
 * replaces whatever stood there.
 */
#include "app/window/dialogs/sheet_host.h"

#include <utility>

#include "app/ai/apps_sheet/sheet.h"
#include "app/ai/assistant_record.h"
#include "app/ai/sheet_slot.h"
#include "app/window/modal.h"
#include "app/window/state.h"

namespace quillon::app::window::dialogs {

namespace apps_sheet = ai::apps_sheet;
using WindowCx = uikit::Ctx<QuillonWindow>;

uikit::App& WindowSheetHost::app() {
    return cx_.app();
}

apps_sheet::AppsSheet* WindowSheetHost::open_sheet() {
    return apps_sheet_in(*w_.modal);
}

void WindowSheetHost::show_sheet(apps_sheet::AppsSheet sheet) {
    *w_.modal = ai::make_ai_sheet(std::move(sheet));
}

void WindowSheetHost::clear_slot() {
    w_.modal->clear();
}

const settings::CopyCatalog& WindowSheetHost::catalog() {
    return w_.catalog;
}

void WindowSheetHost::set_echo(std::string text) {
    w_.status_message = std::move(text);
}

uikit::Handle<ai::hub::AiHub>* WindowSheetHost::hub() {
    // Null stands for a window that has no hub yet. The pointer reaches into the record's own
    // member, so use it before that member changes.
    return w_.assistant->hub ? &*w_.assistant->hub : nullptr;
}

void WindowSheetHost::redraw() {
    // The notify goes out here because the link's callbacks below do not look at take_redraw after
    // running their function.
    w_.redraw();
    cx_.notify();
}

void WindowSheetHost::focus_window() {
    window_.focus(w_.focus);
}

apps_sheet::SheetLink WindowSheetHost::link() {
    apps_sheet::SheetLink link;
    link.app = &cx_.app();
    // Captures the app and the window's id, not this host, which is gone by the time the link
    // runs. An update that yields no value answers false.
    link.run = [app = &cx_.app(), id = window_.id()](const std::function<void(apps_sheet::SheetHost&)>& fn) {
        const auto reach = uikit::WindowHandle<QuillonWindow>(id).update(
            *app, [&](QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
                WindowSheetHost host(w, window, cx);
                fn(host);
            });
        return reach.has_value();
    };
    // For callers that already have the platform window at hand. The weak handle does not keep the
    // main window alive; once it is gone, the answer is false and fn is not run.
    link.run_in = [app = &cx_.app(), weak = cx_.weak_handle()](uikit::Window& window,
                                                               const std::function<void(apps_sheet::SheetHost&)>& fn) {
        const auto strong = weak.upgrade();
        if (!strong) return false;
        app->update(*strong, [&](QuillonWindow& w, WindowCx& cx) {
            WindowSheetHost host(w, window, cx);
            fn(host);
        });
        return true;
    };
    return link;
}

apps_sheet::AppsSheet* apps_sheet_in(Modal& slot) {
    return ai::open_ai_sheet<apps_sheet::AppsSheet>(slot);
}

const apps_sheet::AppsSheet* apps_sheet_in(const Modal& slot) {
    return ai::open_ai_sheet<apps_sheet::AppsSheet>(slot);
}

void open_apps_sheet(QuillonWindow& w, const std::filesystem::path& file, uikit::Window& window, WindowCx& cx) {
    WindowSheetHost host(w, window, cx);
    apps_sheet::open_apps_sheet(host, file);
}

}  // namespace quillon::app::window::dialogs
