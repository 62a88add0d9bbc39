#include "app/window/activation.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/folder_sizes/folder_sizes.h"
#include "app/browse/info_card.h"
#include "app/files/clipboard.h"
#include "app/files/copy_list.h"
#include "app/files/trash.h"
#include "app/places/pins.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/window/hosts/assistant.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "linux/exec.h"

namespace quillon::app::window {

void observe_window_activation(uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx) {
    platform_window.observe_activation([weak = cx.weak_handle()](uikit::Window& changed, bool active) {
        if (auto strong = weak.upgrade())
            changed.app().update(*strong, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& wcx) {
                on_window_activation(w, active, wcx);
            });
    });
}

void on_window_activation(QuillonWindow& w, bool active, uikit::Ctx<QuillonWindow>& cx) {
    if (!active) {
        // A key released while another window had the keyboard never reports its release.
        w.browse->info_card.key_held = false;
        browse::close_info_card(app::window::hosts::browse_host(w).ref());
        if (w.take_redraw()) cx.notify();
        return;
    }
    cx.app()
        .background()
        .spawn([] {
            (void)settings::desktop_animations_enabled(
                [](std::string_view program, std::span<const std::string_view> args) {
                    return quillon_linux::run_capture(std::string(program),
                                                      std::vector<std::string>(args.begin(), args.end()));
                });
        })
        .detach();
    files::clear_cut_marks(w, w.browse->row_data.clipboard, w.catalog, cx.app());
    w.refresh_git_status();
    places::check_pins(hosts::places_host(w, cx).ref());
    files::check_copy_list(app::window::hosts::files_host(w).ref());
    // The full-access dialog never waits here: this platform has no permission that
    // would keep the program from the user's folders, so its access check always grants.
    files::refresh_trash_status(app::window::hosts::files_host(w).ref());
    browse::folder_sizes::refresh_changed_paths(w, w.browse->folder_size_state);
    // The hub draws the assistant's parts in the look of the window that came to the front.
    hosts::hand_look_to_hub(w, cx);
    if (w.take_redraw()) cx.notify();
}

}  // namespace quillon::app::window
