#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/places/virtual_view.h"
#include "app/settings/fwd.h"
#include "app/ui/sidebar/sidebar_row.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/fwd.h"
#include "fs/icons.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// What the sidebar's own files share: the listener wrapper, the look's small facts and
// the bodies of the drive, storage and tag sections that the frame places.
namespace quillon::app::ui::sidebar {

// Runs `fn` on the window while it lives and redraws it when asked. A template on the
// window's type only so that the window's members are looked up where it is used.
template <typename W, typename F>
void with_window(const uikit::WeakHandle<W>& weak, uikit::EventCx& ecx, F&& fn) {
    auto strong = weak.upgrade();
    if (!strong) return;
    ecx.app().update(*strong, [&](W& w, uikit::Ctx<W>& cx) {
        fn(w, cx);
        if (w.take_redraw()) cx.notify();
    });
}

// Whether the window is drawn in the dark look.
bool dark_look(const app::window::QuillonWindow& w);

// The virtual view the active tab shows, if any.
const places::VirtualView* shown_view(const app::window::QuillonWindow& w);

// The colour of the 14 px icons of the header buttons and the eject button.
uikit::Rgba muted_icon(bool dark);

// The small square button of a header; the caller attaches the click.
uikit::Box sidebar_icon_button(const settings::ThemePalette& palette, std::string id, fs::Icon icon,
                               const std::string& tip, bool dark, uikit::Window& window);

// The section bodies: the mounted volumes (or the note of a failed discovery), the drives
// that can be mounted, the connected storage (or the note of its state) and the tags.
uikit::Element devices_body(app::window::QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                            WindowCx& cx);
uikit::Element not_mounted_body(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                uikit::Window& window, WindowCx& cx);
uikit::Element storage_body(app::window::QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                            WindowCx& cx);
uikit::Element tags_body(const settings::Settings& settings, const places::VirtualView* view,
                         const settings::ThemePalette& palette, WindowCx& cx);

// The listeners of the shared row builder, made where the window is known: a press
// outside a name field commits the workspace's or the place's rename; the eject button's
// click ejects the volume at `path`; a row's press opens its menu at the press, or opens
// `folder` in a new tab; a row's click runs `open_row`; items dropped on a row go into
// `folder` by the drop rules and the keys held at the drop.
using RowDropListener =
    uikit::UniqueFunction<void(const std::vector<std::filesystem::path>& paths, uikit::Modifiers, uikit::EventCx&)>;
uikit::Listener<uikit::MouseDownEvent> name_field_outside_listener(WindowCx& cx);
uikit::Listener<uikit::ClickEvent> eject_listener(std::string path, WindowCx& cx);
uikit::Listener<uikit::MouseDownEvent> row_menu_listener(std::vector<app::window::commands::OverlayMenuItem> menu,
                                                         WindowCx& cx);
uikit::Listener<uikit::MouseDownEvent> row_new_tab_listener(std::filesystem::path folder, WindowCx& cx);
uikit::Listener<uikit::ClickEvent> row_open_listener(RowOpen open, WindowCx& cx);
RowDropListener row_drop_listener(std::filesystem::path folder, WindowCx& cx);

// What a click on a row runs.
void open_row(app::window::QuillonWindow& w, const RowOpen& open, WindowCx& cx);

// A tag row's listeners: a click opens the view of the items that carry tag `name`, the
// settings page giving way to it (the row lets only the left button's through); a press
// opens the tag's menu at the press.
uikit::Listener<uikit::ClickEvent> tag_row_click_listener(std::string name, WindowCx& cx);
uikit::Listener<uikit::MouseDownEvent> tag_row_menu_listener(std::string name, WindowCx& cx);

// The Storage header's Refresh button, which lists the connected storage again.
uikit::Element refresh_storage_button(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                      uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::ui::sidebar
