/*
 * Lays out the underlined row around the manager's name editor and picks its colours from the
 * palette. Whether the editor holds the keyboard is worked out once and feeds both the underline
 * and the caret, so the two part ways only through the caret's blink. The editor itself is read
 * and handed on, not changed.
 */
#include "app/ui/workspace_manager/name_field.h"

#include <utility>

#include "app/places/workspace_manager.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/text_field.h"
#include "app/ui/components/text_input.h"
#include "app/window/keys/caret_record.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::workspace_manager {

using uikit::px;
using uikit::rem;

uikit::Box render_workspace_name(const settings::CopyCatalog& catalog, const app::window::keys::CaretRecord& caret,
                                 const places::WorkspaceManagerState& m, const settings::ThemePalette& palette,
                                 std::optional<uikit::FocusId> focused, uikit::App& app) {
    // The handle is checked for validity before the read, so a state with no editor yet counts as
    // unfocused.
    const bool has_focus = focused && m.name_field.is_valid() && app.read(m.name_field).focus_handle.id() == *focused;
    uikit::Box row;
    row.id("manager-name")
        .h(px(36))
        .flex_row()
        .items_center()
        .border_b(2)
        .border_color(has_focus ? palette.accent_text() : palette.border)
        .font_family("Inter")
        .text_size(rem(0.875f))
        .font_weight(600)
        .line_height(rem(1.125f))
        .text_color(palette.text);
    // With no editor the row is still returned with its id, height and underline, just without a
    // field in it.
    if (!m.name_field.is_valid()) return row;

    uikit::Box placeholder;
    placeholder.font_family("Inter")
        .text_size(rem(0.875f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(palette.text_muted)
        .child(uikit::Text(settings::copy_text(catalog, "workspaces", "name_placeholder")).truncate());
    row.child(components::text_field(app, m.name_field, has_focus && caret.visible,
                                     uikit::Element(std::move(placeholder)), palette));
    return row;
}

}  // namespace quillon::app::ui::workspace_manager
