/*
 * Turns the payload in the window's modal slot into an element, and holds the handlers that change
 * that payload or act on it. Rendering tries the specialised dialogs first and falls back to the
 * shared card with a title, a body and a button row. Handlers look the payload up again at each
 * click, because the slot may hold another kind by then, and they ask for a redraw through notify.
 * Those that close the dialog must get what they need out of the payload before the slot is
 * emptied, and they give the keyboard back to w.focus.
 */
#include "app/ui/dialogs/host.h"

#include <string>
#include <utility>

#include "app/files/archive_actions.h"
#include "app/files/checksum_dialog.h"
#include "app/files/convert.h"
#include "app/places/network/servers.h"

#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/ui/dialogs/confirmations.h"
#include "app/ui/dialogs/conflict_dialog.h"
#include "app/ui/dialogs/erase_dialog.h"
#include "app/ui/dialogs/tool_dialogs.h"
#include "app/ui/dialogs/typed_dialog.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/server_host.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::dialogs {

using uikit::px;
using uikit::rem;

namespace {

constexpr std::string_view kLog = "quillon::dialogs";

// The card every dialog of the host sits in: 440 px wide, 1.25 rem padding, 0.75 rem
// between children, a medium two-layer shadow.
uikit::Box dialog_card(const DialogColours& colours) {
    // Told apart from the dialog_card of frame.h by taking no width. The accessible name is left
    // to the caller, which knows the title.
    uikit::Box card;
    card.id("dialog-card")
        .role(uikit::Role::Dialog)
        .flex_col()
        .w(px(440))
        .p(rem(1.25f))
        .gap(rem(0.75f))
        .rounded(12)
        .border(1)
        .border_color(colours.border)
        .bg(colours.card)
        .shadow(components::medium_shadow());
    return card;
}

// Handler of the link in the run-program dialog: closes the dialog and hands the file to the
// system's opener. With another kind in the slot it does nothing, not even a redraw.
void open_as_document(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    const app::window::RunProgram* run = w.modal->get<app::window::RunProgram>();
    if (!run) return;
    // Copied, not referenced: clear() destroys the RunProgram payload that `run` points into, and
    // the path is still needed for opening and for the messages.
    const std::filesystem::path path = run->path;
    w.modal->clear();
    window.focus(w.focus);
    // Opened with its default application: the link never runs the program.
    if (auto opened = cx.app().open_with_system(path); !opened) {
        // The log line gets the full path, while the status message shows name_text's form of it
        // in place of "{item}".
        QLOG_WARN(kLog, "opening {} failed: {}", path_text(path), opened.error());
        w.status_message = settings::fill_placeholder(settings::copy_text(w.catalog, "errors", "external_open_failed"),
                                                      "{item}", name_text(path));
    }
    cx.notify();
}

void set_masked(uikit::App& app, const uikit::Handle<components::TextInput>& input, bool masked) {
    // A payload may hold a handle with no input behind it yet; there is then nothing to mask, and
    // the caller's own flag keeps its new value.
    if (!input.is_valid()) return;
    app.update(input,
               [masked](components::TextInput& in, components::TextInput::Cx& icx) { in.set_masked(masked, icx); });
}

uikit::Element body_line(const BodyLine& line, const DialogColours& colours, WindowCx& cx) {
    uikit::Box box;
    switch (line.kind) {
        case LineKind::text:
            box.text_color(colours.muted);
            break;
        case LineKind::name:
            // A flex child does not shrink below its content's width by default; the zero minimum
            // lets a long name be cut off instead of widening the card.
            box.text_color(colours.muted).min_w(px(0)).truncate();
            break;
        case LineKind::facts:
            // Tabular figures give each digit the same width, so the line does not shift sideways
            // when its numbers change.
            box.text_color(colours.text).font_features(components::tabular_figures());
            break;
        case LineKind::link:
            box.id("run-open-as-text")
                .text_color(colours.confirm)
                .cursor(uikit::CursorStyle::PointingHand)
                .role(uikit::Role::Button)
                .accessible_name(line.text)
                .on_click(cx.listener([](app::window::QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx& ecx,
                                         WindowCx& wcx) { open_as_document(w, ecx.window(), wcx); }));
            break;
    }
    box.child(uikit::Text(line.text));
    return uikit::Element(std::move(box));
}

// Lays the body lines out in a column and, when the content asks for the Trash tile, puts that
// column to the right of it. Font settings go on the column once and the lines add only their
// colour.
uikit::Element content_body(const DialogContent& content, const DialogColours& colours, WindowCx& cx) {
    uikit::Box column;
    column.flex_col().gap(rem(0.25f)).padding_y(rem(0.25f)).min_w(px(0));
    body_style(column);
    for (const BodyLine& line : content.body) column.child(body_line(line, colours, cx));
    // `column` is moved out here, so the statements below run only for a content with the tile.
    if (!content.trash_tile) return uikit::Element(std::move(column));
    // The Trash tile beside the facts: the column may shrink below its text's width.
    column.flex_1();
    uikit::Box tile;
    tile.id("empty-trash-tile")
        .size(px(36))
        .shrink(0)
        .rounded(8)
        .border(1)
        .border_color(colours.border)
        .bg(colours.tile)
        .flex_row()
        .items_center()
        .justify_center()
        .child(components::icon(fs::Icon::Trash, fs::IconWeight::Light, colours.muted, 20));
    uikit::Box row;
    row.flex_row().items_center().gap(rem(0.75f)).child(std::move(tile)).child(std::move(column));
    return uikit::Element(std::move(row));
}

// The shared card of a kind with typed input: the lead (the recent servers), the title,
// the body and the button row.
uikit::Element typed_card(TypedDialog dialog, app::window::QuillonWindow& w, WindowCx& cx) {
    const bool dark = w.theme == settings::Theme::dark;
    uikit::Box card = dialog_card(dialog_colours(dark));
    // The lead goes in before the title, so it stands at the top of the card. An empty one is
    // skipped, since an empty child would still take up one of the card's gaps.
    if (!dialog.lead.empty()) card.child(typed_dialog_body(dialog.lead, 0.25f, dark, w.chrome->caret.visible, cx));
    // Compress draws its body straight from its payload, so dialog.body and dialog.gap_rem are not
    // used for it; the title and button labels still come from `dialog`.
    uikit::Element body =
        w.modal->kind() == app::window::ModalKind::Compress
            ? compress_body(*w.modal->get<app::window::Compress>(), w.catalog, dark, w.chrome->caret.visible, cx)
            : typed_dialog_body(dialog.body, dialog.gap_rem, dark, w.chrome->caret.visible, cx);
    // The title is used twice, as the accessible name and as the visible text, so it is copied.
    // The labels are used once and moved. The final `true` keeps the confirm button enabled, where
    // render_dialog passes the content's own flag.
    card.accessible_name(dialog.title)
        .font_family("Inter")
        .text_size(rem(0.6875f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .child(uikit::Box().id("dialog-title").child(uikit::Text(dialog.title)))
        .child(std::move(body))
        .child(dialog_buttons(dark, std::move(dialog.confirm_label), std::move(dialog.cancel_label), dialog.destructive,
                              true, cx));
    return uikit::Element(std::move(card));
}

}  // namespace

// Works as a chain in which the first renderer that returns a value wins: conflict, assistant
// sheet, own dialog, typed card, then confirmation. A kind that none of them takes gives an empty
// element. Content is built anew on each call, so a change to the payload shows up at the next
// draw without further syncing.
uikit::Element render_dialog(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx,
                             uikit::Size<float> content_size) {
    // The conflict question draws its own panel with its own buttons.
    if (const app::window::ConflictPrompt* prompt = w.modal->get<app::window::ConflictPrompt>())
        return render_conflict_dialog(*prompt, w.modal->serial(), w.catalog, w.theme == settings::Theme::dark, cx);
    const bool dark = w.theme == settings::Theme::dark;
    const bool show_caret = w.chrome->caret.visible;
    // The assistant's sheets, each in its own frame.
    if (std::optional<uikit::Element> sheet =
            render_ai_sheet(w, *w.modal, w.catalog, dark, show_caret, window, cx, content_size))
        return std::move(*sheet);
    // The kinds with typed input or links, and those drawn by renders of their own.
    if (std::optional<uikit::Element> own = render_own_dialog(*w.modal, w.catalog, dark, show_caret, cx, content_size))
        return std::move(*own);
    if (std::optional<TypedDialog> typed = typed_dialog_content(*w.modal, w.catalog))
        return typed_card(std::move(*typed), w, cx);
    std::optional<DialogContent> content = confirmation_content(*w.modal, w.catalog);
    if (!content) return {};
    const DialogColours colours = dialog_colours(dark);
    uikit::Element body;
    // Secure erase replaces only the title and the body; the labels, the destructive flag and the
    // enabled flag still come from confirmation_content. The title has to be replaced before the
    // card below reads it.
    if (app::window::SecureErase* erase = w.modal->get<app::window::SecureErase>()) {
        EraseDialog parts = render_erase_dialog(*erase->state, w.catalog, dark, cx);
        content->title = std::move(parts.title);
        body = std::move(parts.body);
    } else {
        body = content_body(*content, colours, cx);
    }
    uikit::Box card = dialog_card(colours);
    card.accessible_name(content->title)
        .font_family("Inter")
        .text_size(rem(0.6875f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .child(uikit::Box().id("dialog-title").child(uikit::Text(content->title)))
        .child(std::move(body))
        .child(dialog_buttons(dark, std::move(content->confirm_label), std::move(content->cancel_label),
                              content->destructive, content->enabled, cx));
    return uikit::Element(std::move(card));
}

uikit::Listener<uikit::ClickEvent> window_click(
    WindowCx& cx, std::function<void(app::window::QuillonWindow&, uikit::EventCx&, WindowCx&)> action) {
    // The action is moved into the listener, which owns it from then on, so whatever it captures
    // must stay valid until the click and not just until this call returns.
    return cx.listener([action = std::move(action)](app::window::QuillonWindow& w, const uikit::ClickEvent&,
                                                    uikit::EventCx& ecx, WindowCx& wcx) { action(w, ecx, wcx); });
}

void toggle_password_shown(app::window::QuillonWindow& w, WindowCx& cx) {
    if (app::window::ArchivePassword* dialog = w.modal->get<app::window::ArchivePassword>()) {
        // The flag is flipped first and its new value is captured: going from false to true calls
        // set_masked(false), which shows the text.
        dialog->password_shown = !dialog->password_shown;
        if (dialog->password_input.is_valid())
            cx.app().update(dialog->password_input, [shown = dialog->password_shown](components::TextInput& input,
                                                                                     components::TextInput::Cx& icx) {
                input.set_masked(!shown, icx);
            });
    }
    cx.notify();
}

void after_conflict_click(app::window::QuillonWindow& w, uikit::EventCx& event, WindowCx& cx) {
    // An answer may bring up the next dialog straight away; the keyboard is then left alone so
    // that it is not taken from that dialog.
    if (!w.modal->holds_dialog()) event.window().focus(w.focus);
    (void)w.take_redraw();
    // Notifies whatever take_redraw reported, since an answer can change the slot itself.
    cx.notify();
}

// Ties a control to one question through the serial that both listeners capture. Suppose a press
// on question 7 stores 7, and question 8 then replaces it under the pointer: the release reaches a
// control made for 8, finds 7 stored and is ignored. Without this, one click could answer a
// question the user had not seen.
void conflict_control(uikit::Box& target, std::uint64_t serial, WindowCx& cx,
                      std::function<void(app::window::QuillonWindow&)> action) {
    target.on_mouse_down(uikit::MouseButton::Left,
                         cx.listener([serial](app::window::QuillonWindow& w, const uikit::MouseDownEvent&,
                                              uikit::EventCx&, WindowCx&) { w.chrome->dialog_press_serial = serial; }));
    target.on_click(
        cx.listener([serial, action = std::move(action)](app::window::QuillonWindow& w, const uikit::ClickEvent& click,
                                                         uikit::EventCx& event, WindowCx& wcx) {
            // A press begun on another dialog, since replaced in the same place, does nothing.
            if (!click.keyboard && w.chrome->dialog_press_serial != serial) return;
            action(w);
            // Must follow the action, because it decides on the focus by what the slot holds after
            // the answer.
            after_conflict_click(w, event, wcx);
        }));
}

void toggle_understood(app::window::QuillonWindow& w, WindowCx& cx) {
    app::window::SecureErase* erase = w.modal->get<app::window::SecureErase>();
    if (!erase || !erase->state) return;
    erase->state->understood = !erase->state->understood;
    // The hint goes away when the box is unticked as well as when it is ticked.
    erase->state->understood_needed = false;
    cx.notify();
}

void connect_recent_server(app::window::QuillonWindow& w, std::size_t index, uikit::Window& window, WindowCx& cx) {
    const app::window::ConnectServer* dialog = w.modal->get<app::window::ConnectServer>();
    // The row's index is checked against the present list: with three recent servers, 0 to 2
    // connect and 3 is ignored.
    if (!dialog || index >= dialog->recent.size()) return;
    // A copy, because clear() destroys the list it comes from. Clearing comes before connecting,
    // so that anything connect_server might put in the slot is not wiped.
    const std::string address = dialog->recent[index];
    w.modal->clear();
    window.focus(w.focus);
    app::window::hosts::WindowServerHost host(w, cx);
    places::network::connect_server(host, address);
    cx.notify();
}

void connect_as_guest(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    if (!w.modal->get<app::window::NetworkCredentials>()) return;
    // take() empties the slot and leaves the prompt in `taken`. The kind was checked just above,
    // so the get on `taken` cannot be null, and the address can be moved out instead of copied.
    app::window::Modal taken = w.modal->take();
    const std::string address = std::move(taken.get<app::window::NetworkCredentials>()->address);
    window.focus(w.focus);
    app::window::hosts::WindowServerHost host(w, cx);
    places::network::connect_server(
        host, address, quillon_linux::MountLogin{std::nullopt, std::nullopt, std::string(), true}, std::nullopt);
    cx.notify();
}

void toggle_password_reveal(app::window::QuillonWindow& w, WindowCx& cx) {
    // The slot holds one payload at a time, so at most one branch runs. Each dialog keeps its own
    // `reveal`, and the mask is set to its opposite after the flip.
    if (app::window::NetworkCredentials* login = w.modal->get<app::window::NetworkCredentials>()) {
        login->reveal = !login->reveal;
        set_masked(cx.app(), login->password, !login->reveal);
    } else if (app::window::UnlockDisk* unlock = w.modal->get<app::window::UnlockDisk>()) {
        unlock->reveal = !unlock->reveal;
        set_masked(cx.app(), unlock->passphrase, !unlock->reveal);
    }
    cx.notify();
}

void strip_in_place(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    const app::window::StripMetadata* strip = w.modal->get<app::window::StripMetadata>();
    // The count is tested before anything is taken: with a count of 0 the dialog stays in the
    // slot, though the focus still goes back to the window.
    if (strip && strip->request && strip->request->in_place_count != 0) {
        app::window::Modal taken = w.modal->take();
        files::start_strip_metadata(app::window::hosts::files_host(w).ref(),
                                    std::move(taken.get<app::window::StripMetadata>()->request->items), true);
    }
    window.focus(w.focus);
    cx.notify();
}

void choose_checksum_algorithm(app::window::QuillonWindow& w, std::uint8_t algorithm, WindowCx& cx) {
    app::window::Checksum* checksum = w.modal->get<app::window::Checksum>();
    if (checksum && checksum->state && checksum->state->algorithm != algorithm) {
        // Stored before the start, because start_checksum_task is given only the files host and no
        // algorithm. Choosing the algorithm already shown skips both steps, so a computation under
        // way is not started over.
        checksum->state->algorithm = algorithm;
        files::start_checksum_task(app::window::hosts::files_host(w).ref());
    }
    w.redraw();
    cx.notify();
}

void choose_compress_format(app::window::QuillonWindow& w, archive::ArchiveFormat format, uikit::Window& window,
                            WindowCx& cx) {
    if (app::window::Compress* dialog = w.modal->get<app::window::Compress>()) {
        dialog->format = static_cast<std::uint8_t>(format);
        const uikit::App& app = cx.app();
        // The focus moves only if the password field has it now; a user typing in the name field
        // or elsewhere is not disturbed. Both handles are checked before they are read, and the
        // order of the conditions matters for that.
        if (!files::format_takes_password(format) && dialog->password_input.is_valid() &&
            dialog->name_input.is_valid() && app.read(dialog->password_input).focus_handle.is_focused(window))
            window.focus(app.read(dialog->name_input).focus_handle);
    }
    w.redraw();
    cx.notify();
}

void choose_compress_level(app::window::QuillonWindow& w, archive::CompressLevel level, WindowCx& cx) {
    if (app::window::Compress* dialog = w.modal->get<app::window::Compress>())
        dialog->level = static_cast<std::uint8_t>(level);
    w.redraw();
    cx.notify();
}

void copy_checksum_values(app::window::QuillonWindow& w, WindowCx& cx) {
    files::copy_checksums(app::window::hosts::files_host(w).ref());
    // Unlike the chip handlers above, this notifies only if copying asked for a redraw.
    if (w.take_redraw()) cx.notify();
}

}  // namespace quillon::app::ui::dialogs
