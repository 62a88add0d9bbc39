/*
 * Records pointer hover for a menu and its submenu, and forwards the storage refresh click.
 */
#include "app/ui/footer_listeners.h"

#include "app/storage/storage.h"
#include "app/window/state.h"

namespace quillon::app::ui::footer {

void menu_hover_listener(state::QuillonWindow& w, bool hovered, bool submenu) {
    (submenu ? w.pointer_in_submenu : w.pointer_in_menu) = hovered;
    // Moving from the menu into its submenu keeps this true while either flag is set.
    w.menu_hovered = w.pointer_in_menu || w.pointer_in_submenu;
}

void refresh_storage_click(state::QuillonWindow& w, uikit::Ctx<state::QuillonWindow>& cx) {
    storage::refresh_network_shares(w, cx);
}

}  // namespace quillon::app::ui::footer
