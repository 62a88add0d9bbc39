#include "app/ui/footer/footer_listeners.h"

#include "app/places/storage/storage.h"
#include "app/window/chrome_record.h"
#include "app/window/state.h"
#include "app/window/storage_host.h"

namespace quillon::app::ui::footer {

void menu_hover_listener(app::window::QuillonWindow& w, bool hovered, bool submenu) {
    (submenu ? w.chrome->menu.pointer_in_submenu : w.chrome->menu.pointer_in_menu) = hovered;
    w.chrome->menu.hovered = w.chrome->menu.pointer_in_menu || w.chrome->menu.pointer_in_submenu;
}

void refresh_storage_click(app::window::QuillonWindow& w, uikit::Ctx<app::window::QuillonWindow>& cx) {
    app::window::WindowStorageHost host(w, cx);
    places::storage::refresh_network_shares(host);
}

}  // namespace quillon::app::ui::footer
