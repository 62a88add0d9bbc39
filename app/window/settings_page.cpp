#include "app/window/settings_page.h"

#include <string_view>

#include "app/desktop/desktop_record.h"
#include "app/desktop/open_with.h"
#include "app/settings/settings_page_record.h"
#include "app/ui/components/text_input.h"
#include "app/window/secondary/default_manager_window.h"
#include "app/window/secondary/ecosystem_window.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::window {
namespace {

constexpr std::string_view kLog = "quillon::settings_page";

void redraw(QuillonWindow& w, WindowCx& cx) {
    w.redraw();
    w.take_redraw();
    cx.notify();
}

// The page's search field is emptied, with its report; when `quiet_when_empty`, a field
// that is empty already is emptied without one.
void clear_page_search(QuillonWindow& w, WindowCx& cx, bool quiet_when_empty) {
    cx.update(w.settings_page->search,
              [quiet_when_empty](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
                  if (quiet_when_empty && input.text.empty())
                      input.clear_text_quietly(icx);
                  else
                      input.clear_text(icx);
              });
}

// Empties the query. An empty field changes nothing that shows, so it reports nothing
// and the body keeps its place.
void clear_query(QuillonWindow& w, WindowCx& cx) {
    clear_page_search(w, cx, true);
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
    // Read on the spot, before the page is first drawn: the Open with section shows the
    // system's default apps and the default-manager state.
    w.desktop->system_default_apps = desktop::system_default_apps();
    window::secondary::refresh_default_manager_state(w, cx);
    window::secondary::detect_tarnwel(w, cx);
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

void show_settings_page(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    // Opened afresh when closed or on the shortcut editor, which always shows the list.
    if (!w.settings_open || w.settings_page->shortcuts_editor_open) {
        w.settings_open = false;
        toggle_settings(w, window, cx);
    }
    clear_page_search(w, cx, false);
    *w.settings_page->section = 4;
    w.settings_page->reveal_ai_request = 4;
    cx.notify();
}

}  // namespace quillon::app::window
