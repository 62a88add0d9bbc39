/*
 * Builds dialog bodies from plain data and draws them. The `typed_content` overloads assemble
 * `BodyPart` values with the builders here, `typed_dialog_content` picks the overload for the open
 * modal, and `typed_dialog_body` draws the parts by kind. Parts name a `BodyAction` instead of
 * holding a callback; a click on a link or row hands it to `run_action`, which calls the host.
 * Four modals bypass the parts and are drawn whole by `render_own_dialog`.
 */
#include "app/ui/dialogs/typed_dialog.h"

#include <utility>
#include <variant>

#include "app/ui/batch_rename/batch_rename_dialog.h"
#include "app/ui/dialogs/archive_dialogs.h"
#include "app/ui/dialogs/checksum_dialog.h"
#include "app/ui/dialogs/confirmations.h"
#include "app/ui/dialogs/edit_info_dialog.h"
#include "app/ui/dialogs/host.h"
#include "app/ui/dialogs/name_dialogs.h"
#include "app/ui/dialogs/server_dialogs.h"
#include "app/ui/dialogs/tool_dialogs.h"
#include "app/window/fwd.h"
#include "app/window/modal.h"
#include "core/categories.h"
#include "core/utf8.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::dialogs {

using uikit::px;
using uikit::rem;

namespace {

uikit::Box text_piece(const BodyPart& part, const DialogColours& colours) {
    uikit::Box box;
    switch (part.kind) {
        case PartKind::small:
            note_style(box);
            break;
        case PartKind::heading:
            box.font_family("Inter").text_size(rem(0.6875f)).font_weight(500).line_height(rem(0.875f));
            break;
        default:
            body_style(box);
            break;
    }
    // Set after the style so that the muted colour replaces one the style may have chosen.
    if (part.muted) box.text_color(colours.muted);
    box.child(uikit::Text(part.text));
    return box;
}

// The one place where an action becomes a call on the window. `index` matters only to
// `connect_recent`. There is no default label, so a compiler that checks enum switches can report
// an action added without a case.
void run_action(BodyAction action, std::size_t index, app::window::QuillonWindow& w, uikit::Window& window,
                WindowCx& cx) {
    switch (action) {
        case BodyAction::reveal_archive_password:
            toggle_password_shown(w, cx);
            break;
        case BodyAction::reveal_password:
            toggle_password_reveal(w, cx);
            break;
        case BodyAction::connect_as_guest:
            connect_as_guest(w, window, cx);
            break;
        case BodyAction::connect_recent:
            connect_recent_server(w, index, window, cx);
            break;
        case BodyAction::none:
            break;
    }
}

uikit::Box link_piece(const BodyPart& part, const DialogColours& colours, WindowCx& cx) {
    uikit::Box link;
    // The click handler copies the action, since the part may no longer exist when the click
    // arrives. Links have no position in a list, so they pass index 0.
    note_style(link)
        .id(uikit::ElementId(part.id))
        .text_color(colours.confirm)
        .cursor(uikit::CursorStyle::PointingHand)
        .role(uikit::Role::Button)
        .accessible_name(part.text)
        .on_click(
            window_click(cx, [action = part.action](app::window::QuillonWindow& w, uikit::EventCx& ecx,
                                                    WindowCx& wcx) { run_action(action, 0, w, ecx.window(), wcx); }))
        .child(uikit::Text(part.text));
    return link;
}

uikit::Box row_piece(const BodyPart& part, bool dark, WindowCx& cx) {
    const uikit::Rgba hover = uikit::rgb8(dark ? 0x2A2622 : 0xEAE6DF);
    uikit::Box row;
    // The index serves twice: it keeps the row's id distinct and tells the host which server to
    // connect. A part with index 2 gets the id "recent-server" with 2 and connects recent server
    // 2, so rows in one dialog need different indexes.
    body_style(row)
        .id(uikit::ElementId("recent-server", part.index))
        .padding_x(rem(0.5f))
        .rounded(6)
        .whitespace_nowrap()
        .truncate()
        .cursor(uikit::CursorStyle::PointingHand)
        .role(uikit::Role::Button)
        .accessible_name(part.text)
        .hover([hover](uikit::StylePatch& p) { p.bg(hover); })
        .on_click(window_click(cx, [action = part.action, index = part.index](
                                       app::window::QuillonWindow& w, uikit::EventCx& ecx,
                                       WindowCx& wcx) { run_action(action, index, w, ecx.window(), wcx); }))
        .child(uikit::Text(part.text));
    return row;
}

uikit::Element field_piece(const BodyPart& part, bool dark, bool show_caret, WindowCx& cx) {
    uikit::Box block = field_block(cx.app(), part.input, part.note, dark, show_caret);
    // Without a label the block is returned bare; wrapping it anyway would add an empty line and a
    // gap above the field.
    if (part.text.empty()) return uikit::Element(std::move(block));
    uikit::Box label;
    note_style(label).child(uikit::Text(part.text));
    uikit::Box labelled;
    labelled.flex_col().gap(rem(0.25f)).child(std::move(label)).child(std::move(block));
    return uikit::Element(std::move(labelled));
}

}  // namespace

// Leaves `kind` at the default of `BodyPart`. The other builders start from this one and then
// overwrite the kind, so a change here reaches them too.
BodyPart text_part(std::string text, bool muted) {
    BodyPart part;
    part.text = std::move(text);
    part.muted = muted;
    return part;
}

BodyPart small_part(std::string text) {
    BodyPart part = text_part(std::move(text));
    part.kind = PartKind::small;
    return part;
}

BodyPart heading_part(std::string text) {
    BodyPart part = text_part(std::move(text));
    part.kind = PartKind::heading;
    return part;
}

// The label is stored in `text`, where `field_piece` looks for it; an empty one means no label.
// The note is kept even when the handle is invalid, and `field_block` still shows it.
BodyPart field_part(uikit::Handle<components::TextInput> input, std::optional<std::string> note, std::string label) {
    BodyPart part = text_part(std::move(label));
    part.kind = PartKind::field;
    part.input = std::move(input);
    part.note = std::move(note);
    return part;
}

BodyPart link_part(std::string id, std::string text, BodyAction action) {
    BodyPart part = text_part(std::move(text));
    part.kind = PartKind::link;
    part.id = std::move(id);
    part.action = action;
    return part;
}

BodyPart row_part(std::string text, BodyAction action, std::size_t index) {
    BodyPart part = text_part(std::move(text), false);
    part.kind = PartKind::row;
    part.action = action;
    part.index = index;
    return part;
}

std::optional<TypedDialog> typed_dialog_content(const app::window::Modal& modal, const settings::CopyCatalog& catalog) {
    std::optional<TypedDialog> out = std::visit(
        [&](const auto& payload) -> std::optional<TypedDialog> {
            // Asks at compile time whether an overload accepts this payload. An overload must be
            // declared in a header included above, because a payload without a visible one still
            // compiles and just yields nullopt. The lambda's explicit return type is needed since
            // `std::visit` wants the same type from every alternative.
            if constexpr (requires { typed_content(payload, catalog); })
                return typed_content(payload, catalog);
            else
                return std::nullopt;
        },
        modal.value());
    // Set here for all typed dialogs, so a value an overload put in `cancel_label` would be
    // overwritten.
    if (out) out->cancel_label = cancel_label_for(modal.kind(), catalog);
    return out;
}

uikit::Element typed_dialog_body(const std::vector<BodyPart>& parts, float gap_rem, bool dark, bool show_caret,
                                 WindowCx& cx) {
    const DialogColours colours = dialog_colours(dark);
    uikit::Box column;
    // The zero minimum width lets the column shrink below its content's natural width in a flex
    // layout; otherwise a long unwrapped row could widen the dialog instead of being truncated.
    column.flex_col().gap(rem(gap_rem)).min_w(px(0));
    for (const BodyPart& part : parts) {
        switch (part.kind) {
            case PartKind::field:
                column.child(field_piece(part, dark, show_caret, cx));
                break;
            case PartKind::link:
                column.child(link_piece(part, colours, cx));
                break;
            case PartKind::row:
                column.child(row_piece(part, dark, cx));
                break;
            // Plain, small and heading parts share this branch; `text_piece` tells them apart.
            default:
                column.child(text_piece(part, colours));
                break;
        }
    }
    return uikit::Element(std::move(column));
}

// The two kinds of nothing differ. An empty element means the modal is one of these four but its
// state is null, so there is nothing to draw; nullopt means the modal is of another kind and the
// caller has to draw it some other way. The content size is used only for the batch rename.
std::optional<uikit::Element> render_own_dialog(const app::window::Modal& modal, const settings::CopyCatalog& catalog,
                                                bool dark, bool show_caret, WindowCx& cx,
                                                uikit::Size<float> content_size) {
    if (const app::window::Checksum* checksum = modal.get<app::window::Checksum>())
        return checksum->state ? render_checksum_dialog(*checksum->state, catalog, dark, show_caret, cx)
                               : uikit::Element();
    if (const app::window::EditInfo* edit = modal.get<app::window::EditInfo>())
        return edit->state ? render_edit_info_dialog(*edit->state, catalog, dark, show_caret, cx) : uikit::Element();
    if (const app::window::BatchRename* rename = modal.get<app::window::BatchRename>())
        return rename->state ? batch_rename::batch_mode_tabs(*rename->state, catalog, dark, show_caret, cx,
                                                             content_size.width, content_size.height)
                             : uikit::Element();
    if (const app::window::StripMetadata* strip = modal.get<app::window::StripMetadata>())
        return strip->request ? render_strip_dialog(*strip->request, catalog, dark, cx) : uikit::Element();
    return std::nullopt;
}

std::string file_stem(const std::filesystem::path& path) {
    const std::string_view component = name_component(path.native());
    const std::optional<std::string_view> extension = name_extension(component);
    // The extension comes without its dot, hence the extra 1: "report.pdf" has 10 bytes and "pdf"
    // has 3, so the first 6 remain, "report". A name without an extension is kept whole.
    const std::string_view stem = extension ? component.substr(0, component.size() - extension->size() - 1) : component;
    // Native path bytes need not be valid UTF-8, so the result is meant for display and may not
    // lead back to the file.
    return lossy_utf8(stem);
}

uikit::Box field_block(uikit::App& app, const uikit::Handle<components::TextInput>& input,
                       std::optional<std::string> note, bool dark, bool show_caret) {
    // Moving the note is fine here because this branch returns at once; the code below still finds
    // it intact.
    if (input.is_valid()) return dialog_field(app, input, std::move(note), dark, show_caret);
    // Without an input there is still a block to embed, holding the note if there is one and
    // otherwise empty, so callers need no check of their own.
    uikit::Box block;
    block.flex_col();
    if (note) {
        uikit::Box line;
        note_style(line).id("dialog-field-note").text_color(dialog_colours(dark).note).child(uikit::Text(*note));
        block.child(std::move(line));
    }
    return block;
}

}  // namespace quillon::app::ui::dialogs
