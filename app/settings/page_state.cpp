#include "app/settings/page_state.h"

#include <string_view>

#include "app/settings/settings_page_record.h"
#include "app/window/state.h"
#include "core/log.h"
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
    w.settings_page->effects.clear_page_search(w, cx, true);
}

}  // namespace

void toggle_settings(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    w.settings_open = !w.settings_open;
    w.settings_page->shortcuts_editor_open = false;
    w.settings_page->shortcut_editing.reset();
    clear_query(w, cx);
    if (!w.settings_open) {
        QLOG_DEBUG(kLog, "settings page closed");
        window.focus(w.focus);
        redraw(w, cx);
        return;
    }
    QLOG_DEBUG(kLog, "settings page opened");
    // Read on the spot, before the page is first drawn: the Open with section shows them.
    w.settings_page->effects.read_desktop_state(w, cx);
    window.focus(w.settings_page->focus);
    redraw(w, cx);
}

void empty_settings_search(QuillonWindow& w, WindowCx& cx) {
    clear_query(w, cx);
}

void leave_shortcuts_editor(QuillonWindow& w, WindowCx& cx) {
    w.settings_page->shortcuts_editor_open = false;
    w.settings_page->shortcut_editing.reset();
    redraw(w, cx);
}

}  // namespace quillon::app::settings
