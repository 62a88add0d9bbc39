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

void discard_extract_output(const std::filesystem::path& output) {
    QLOG_DEBUG(kLog, "discard_extract_output {}", output.native());
}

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

uikit::Element render_compress_dialog(uikit::Element name_field, uikit::Element password_field, std::uint8_t,
                                      std::uint8_t, bool, const CopyCatalog&, bool, uikit::Ctx<state::QuillonWindow>&) {
    static std::atomic<bool> noted = false;
    note_once(noted, "render_compress_dialog");
    uikit::Box body;
    body.flex_col().gap(uikit::rem(0.5f)).child(std::move(name_field)).child(std::move(password_field));
    return uikit::Element(std::move(body));
}

}  // namespace quillon::app::pending
