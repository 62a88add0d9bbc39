#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/window/result_bar.h"
#include "uikit/input/focus.h"

namespace quillon::app::window {

// The keyboard focus stops of the status bar's items: the jobs chip and its stop button,
// the copy-list pill, the folded crumbs' "…" button and the crumbs by their number less 1.
struct FooterFocus {
    uikit::FocusHandle job_chip;
    uikit::FocusHandle job_stop;
    uikit::FocusHandle copy_list_pill;
    uikit::FocusHandle update_chip;
    uikit::FocusHandle crumb_more;
    std::vector<uikit::FocusHandle> crumbs;
};

// The status bar (app/ui/footer): the room its breadcrumbs had in the last frame (0: not
// measured yet), the crumb under the pointer by its number in the row (from 1), its focus
// stops (made on first use), its memory of the result line and the selection size, and
// whether the result line holds a progress message (emptying the trash, a mount, a
// connection) that stays until its outcome replaces it: the timed clearing leaves it.
struct FooterRecord {
    float crumbs_width = 0;
    std::optional<std::uint64_t> crumb_hover;
    FooterFocus focus;
    ResultBar result_bar;
    bool echo_keep = false;
};

}  // namespace quillon::app::window
