/*
 * Turns a request to strip picture metadata into one debug line naming the mode and the paths; no
 * picture is opened or written.
 */
#include "app/pending/dialog_pending.h"

#include <atomic>

#include "app/pending/note_once.h"
#include "app/pending/window_pending.h"
#include "app/ui/dialogs/confirmations.h"
#include "app/ui/dialogs/frame.h"
#include "app/ui/dialogs/host.h"
#include "app/ui/dialogs/server_dialogs.h"
#include "app/window/quit.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/element/text.h"

namespace quillon::app::pending {

namespace {

// The card the stand-ins of whole dialogs draw, empty but for its id.
uikit::Element empty_card(std::string_view id, bool dark) {
    const ui::dialogs::DialogColours colours = ui::dialogs::dialog_colours(dark);
    uikit::Box card;
    card.id(uikit::ElementId(id))
        .role(uikit::Role::Dialog)
        .w(uikit::px(440))
        .h(uikit::px(120))
        .rounded(12)
        .border(1)
        .border_color(colours.border)
        .bg(colours.card);
    return uikit::Element(std::move(card));
}

}  // namespace

void start_strip_metadata(state::QuillonWindow&, std::vector<std::filesystem::path> items, bool in_place) {
    // The mode comes first, then each path after a space: two pictures to copy give
    // "start_strip_metadata copies /a.jpg /b.jpg". An empty list logs the mode alone.
    std::string line = in_place ? "start_strip_metadata in place" : "start_strip_metadata copies";
    for (const std::filesystem::path& item : items) line += ' ' + item.string();
    // Passed as an argument, not as the format, so braces in a file name are printed as they are.
    QLOG_DEBUG(kLog, "{}", line);
}

}  // namespace quillon::app::pending
