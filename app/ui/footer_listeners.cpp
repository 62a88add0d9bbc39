#include "app/ui/footer_listeners.h"

#include "app/storage/storage.h"

namespace quillon::app::ui::footer {

void refresh_storage_click(state::QuillonWindow& w, uikit::Ctx<state::QuillonWindow>& cx) {
    storage::refresh_network_shares(w, cx);
}

}  // namespace quillon::app::ui::footer
