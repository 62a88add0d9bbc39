#include "app/pending/dialog_pending.h"

#include <atomic>

#include "app/pending/window_pending.h"
#include "app/ui/dialogs/confirmations.h"
#include "app/ui/dialogs/frame.h"
#include "app/ui/dialogs/host.h"
#include "app/window/quit.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/element/text.h"

namespace quillon::app::pending {
namespace {

void note_once(std::atomic<bool>& noted, std::string_view name) {
    if (!noted.exchange(true)) QLOG_DEBUG(kLog, "{}", name);
}

}  // namespace

void confirm_modal(state::QuillonWindow& w, uikit::Window& window, uikit::Ctx<state::QuillonWindow>& cx) {
    QLOG_DEBUG(kLog, "confirm_modal {}", ui::dialogs::kind_name(w.modal.kind()));
    // The quit gate's own dialog already has its confirmed action.
    if (w.modal.kind() == ui::dialogs::ModalKind::QuitWhileBusy) state::confirm_quit_while_busy(w, window, cx);
}

EraseDialog render_erase_dialog(state::QuillonWindow&, const ui::dialogs::EraseConfirmState& state,
                                const CopyCatalog& catalog, bool dark, uikit::Ctx<state::QuillonWindow>& cx) {
    static std::atomic<bool> noted = false;
    note_once(noted, "render_erase_dialog");
    const ui::dialogs::DialogColours colours = ui::dialogs::dialog_colours(dark);
    EraseDialog out;
    out.title = fill_placeholder(ui::dialogs::dialogs_text(catalog, "secure_title"), "{count}",
                                 std::to_string(state.items.size()));
    uikit::Box tick;
    tick.id("secure-delete-understood")
        .role(uikit::Role::CheckBox)
        .cursor(uikit::CursorStyle::PointingHand)
        .text_color(colours.text)
        .on_click(cx.listener([](state::QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&,
                                 uikit::Ctx<state::QuillonWindow>& wcx) { ui::dialogs::toggle_understood(w, wcx); }))
        .child(uikit::Text(ui::dialogs::dialogs_text(catalog, "secure_understood")));
    uikit::Box body;
    body.flex_col().gap(uikit::rem(0.25f)).child(std::move(tick));
    ui::dialogs::body_style(body);
    if (state.understood_needed)
        body.child(ui::dialogs::dialog_note_line(colours.note, catalog, "secure_understood_first")
                       .id("secure-delete-understood-needed"));
    out.body = uikit::Element(std::move(body));
    return out;
}

std::string desktop_app_name(std::string_view app) {
    static std::atomic<bool> noted = false;
    note_once(noted, "desktop_app_name");
    std::string name(app);
    if (name.ends_with(".desktop")) name.resize(name.size() - 8);
    return name;
}

void discard_extract_output(const std::filesystem::path& output) {
    QLOG_DEBUG(kLog, "discard_extract_output {}", output.native());
}

}  // namespace quillon::app::pending
