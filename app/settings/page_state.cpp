#include "app/settings/page_state.h"

#include <filesystem>
#include <map>
#include <string_view>

#include "app/desktop/default_manager_window.h"
#include "app/desktop/ecosystem_window.h"
#include "app/desktop/open_with.h"
#include "app/ui/components/text_input.h"
#include "app/window/state.h"
#include "core/log.h"
#include "linux/default_apps.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::settings {
namespace {

using window::QuillonWindow;

constexpr std::string_view kLog = "quillon::settings_page";

void redraw(QuillonWindow& w, WindowCx& cx) {
    w.redraw();
    w.take_redraw();
    cx.notify();
}

// Empties the query. An empty field changes nothing that shows, so it reports nothing
// and the body keeps its place.
void clear_query(QuillonWindow& w, WindowCx& cx) {
    cx.update(w.settings_page.search, [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
        if (input.text.empty())
            input.clear_text_quietly(icx);
        else
            input.clear_text(icx);
    });
}

std::map<desktop::AppKind, std::optional<std::filesystem::path>> default_apps() {
    std::map<desktop::AppKind, std::optional<std::filesystem::path>> apps;
    for (desktop::AppKind kind : desktop::kAppKinds)
        apps[kind] = quillon_linux::default_app_for_mime(desktop::kind_mime_type(kind));
    return apps;
}

}  // namespace

void toggle_settings(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    w.settings_open = !w.settings_open;
    w.settings_page.shortcuts_editor_open = false;
    w.settings_page.shortcut_editing.reset();
    clear_query(w, cx);
    if (!w.settings_open) {
        QLOG_DEBUG(kLog, "settings page closed");
        window.focus(w.focus);
        redraw(w, cx);
        return;
    }
    QLOG_DEBUG(kLog, "settings page opened");
    // Read on the spot, before the page is first drawn: the Open with section shows them.
    w.desktop.system_default_apps = default_apps();
    desktop::refresh_default_manager_state(w, cx);
    desktop::detect_tarnwel(w, cx);
    window.focus(w.settings_page.focus);
    redraw(w, cx);
}

void empty_settings_search(QuillonWindow& w, WindowCx& cx) {
    clear_query(w, cx);
}

bool settings_search_focused(const QuillonWindow& w, uikit::App& app, std::optional<uikit::FocusId> focused) {
    return w.settings_open && focused && w.settings_page.search.is_valid() &&
           app.read(w.settings_page.search).focus_handle.id() == *focused;
}

void leave_shortcuts_editor(QuillonWindow& w, WindowCx& cx) {
    w.settings_page.shortcuts_editor_open = false;
    w.settings_page.shortcut_editing.reset();
    redraw(w, cx);
}

}  // namespace quillon::app::settings
