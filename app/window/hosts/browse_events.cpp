/*
 * Routes one file-list event to the browse function that handles it, picking the branch at compile
 * time from the event's type.
 */
#include "app/window/hosts/browse_events.h"

#include <type_traits>
#include <variant>

#include "app/browse/browse_host.h"
#include "app/browse/folder_menu.h"
#include "app/browse/folder_size_tasks.h"
#include "app/browse/info_card.h"
#include "app/browse/quick_view.h"

namespace quillon::app::window::hosts {

void on_browse_event(browse::BrowseHost& host, const browse::BrowseEvent& event) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            namespace ev = browse::browse_event;
            if constexpr (std::is_same_v<E, ev::FolderSizeMeasured>) {
                browse::folder_sizes::store_folder_sizes(host, e.result);
            } else if constexpr (std::is_same_v<E, ev::InfoCardSettleDue>) {
                browse::settle_info_card(host);
            } else if constexpr (std::is_same_v<E, ev::PasteAvailable>) {
                // Redraws only when the call reports true, so an event whose anchor led to no
                // change costs no repaint.
                if (browse::enable_menu_paste(host, e.anchor)) host.redraw();
            } else {
                // The last branch takes what is left, and the assert stops the build if a new
                // event type would land here unhandled.
                static_assert(std::is_same_v<E, ev::QuickViewGone>);
                browse::quick_view_gone(host, e.path);
            }
        },
        event);
}

}  // namespace quillon::app::window::hosts
