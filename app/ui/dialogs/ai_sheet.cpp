/*
 * Turns the assistant's sheet in the window's modal slot into one element. `render_ai_sheet` reads
 * the kind stored in the box, casts the box to the matching type and hands the sheet to its own
 * renderer. The trash sheet is the one composed here: `trash_body` makes the lines,
 * `intent_trash_frame` adds title and buttons, and the shared frame draws them. `make_ai_sheet`
 * works the other way and packs a sheet for the slot.
 */
#include "app/ui/dialogs/ai_sheet.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "app/settings/theme.h"
#include "app/ui/apps_sheet/view.h"
#include "app/ui/cleanup_sheet/cleanup_sheet_view.h"
#include "app/ui/dialogs/frame.h"
#include "app/ui/organize_sheet/organize_sheet.h"
#include "app/ui/provider_form/provider_form_view.h"
#include "app/window/dialogs/sheet_host.h"
#include "app/window/hosts/ai_host.h"
#include "core/utf8.h"
#include "fs/path_key.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::dialogs {

using uikit::px;

namespace {

// One line of the trash sheet: body text on a single line, cut with "…" when too long.
uikit::Element trash_line(uikit::ElementId id, std::string text, uikit::Rgba colour) {
    // The accessible name is copied from `text` before the last call moves it away, so it holds
    // the full name even where the drawn line is cut. The zero minimum width lets the line get
    // narrower than its text, which the cut needs.
    uikit::Box line;
    body_style(line)
        .id(std::move(id))
        .accessible_name(text)
        .text_color(colour)
        .min_w(px(0))
        .truncate()
        .child(uikit::Text(std::move(text)));
    return uikit::Element(std::move(line));
}

uikit::Element trash_body(const IntentTrash& sheet, const settings::CopyCatalog& catalog, uikit::Rgba colour) {
    uikit::Box column;
    column.flex_col().min_w(px(0));
    // With 15 paths this shows 12 names and a last line counting 3; with exactly 12 there is no
    // last line.
    const std::size_t shown = std::min(sheet.paths.size(), kIntentTrashNames);
    for (std::size_t i = 0; i < shown; ++i) {
        // A file name need not be valid UTF-8, so it is converted for display only; the paths in
        // the sheet stay as they are.
        const std::string name = lossy_utf8(fs::final_component(sheet.paths[i].native()));
        column.child(trash_line(uikit::ElementId("ai-trash-line", i), name, colour));
    }
    if (sheet.paths.size() > kIntentTrashNames) {
        const std::string more =
            settings::fill_placeholder(settings::copy_text(catalog, "ai", "intent_more"), "{count}",
                                       std::to_string(sheet.paths.size() - kIntentTrashNames));
        column.child(trash_line(uikit::ElementId("ai-trash-more"), more, colour));
    }
    return uikit::Element(std::move(column));
}

}  // namespace

window::AiSheet make_ai_sheet(AiSheetVariant sheet) {
    // The lambda takes the held sheet by reference and moves it out of this function's own copy of
    // the variant. Every alternative needs an `ai::make_ai_sheet` returning the same type, as
    // `std::visit` demands.
    return std::visit([](auto& held) { return ai::make_ai_sheet(std::move(held)); }, sheet);
}

sheet_frame::AiSheetFrame intent_trash_frame(const IntentTrash& sheet, const settings::CopyCatalog& catalog,
                                             bool dark) {
    sheet_frame::AiSheetFrame frame;
    // The count is used twice, to look up the title and to fill its placeholder, and it covers all
    // the paths, not just the names listed.
    frame.title =
        settings::fill_placeholder(settings::counted_str(catalog, "ai", "intent_trash_title", sheet.paths.size()),
                                   "{count}", std::to_string(sheet.paths.size()));
    frame.confirm_label = settings::copy_text(catalog, "ai", "intent_trash_confirm");
    frame.back_label = settings::copy_text(catalog, "ai", "cancel");
    frame.id = "ai-trash-sheet";
    frame.body = trash_body(sheet, catalog, settings::extended_palette(dark).text_muted);
    frame.width = 440;
    frame.destructive = true;
    frame.confirm_enabled = true;
    // The frame is rebuilt on each draw, so the scroll state is kept in the sheet.
    frame.body_scroll = sheet.body_scroll;
    return frame;
}

std::optional<uikit::Element> render_ai_sheet(app::window::QuillonWindow& w, const app::window::Modal& modal,
                                              const settings::CopyCatalog& catalog, bool dark, bool show_caret,
                                              uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx,
                                              uikit::Size<float> content_size) {
    const window::AiSheet* payload = modal.get<window::AiSheet>();
    // None tells the caller that the slot holds something other than an assistant's sheet; a
    // payload whose pointer is null gives an empty element instead.
    if (!payload) return std::nullopt;
    if (!payload->sheet) return uikit::Element();
    const float width = content_size.width;
    const float height = content_size.height;
    const ai::AiSheetBox& box = *payload->sheet;
    // The casts below are unchecked and rely on `kind` naming the type really held, so a new kind
    // needs a case with its own matching type.
    switch (box.kind) {
        case ai::AiSheetKind::ProviderForm:
            return provider_form::render_provider_form(static_cast<const ai::AiSheetOf<ProviderForm>&>(box).sheet,
                                                       catalog, dark, show_caret, content_size, window, cx);
        case ai::AiSheetKind::OrganizePlan:
            return organize_sheet::render_organize_sheet(
                window, static_cast<const ai::AiSheetOf<OrganizePlan>&>(box).sheet, catalog, dark, cx, width, height);
        case ai::AiSheetKind::AppsSheet:
            return apps_sheet::render_apps_sheet(w, static_cast<const ai::AiSheetOf<AppsSheet>&>(box).sheet, window, cx,
                                                 dark, content_size);
        case ai::AiSheetKind::CleanupSheet:
            return cleanup_sheet::render_cleanup_sheet(
                window, static_cast<const ai::AiSheetOf<CleanupSheet>&>(box).sheet, catalog, dark,
                app::window::hosts::ai_host(w, cx).ref().link(), cx, width, height);
        case ai::AiSheetKind::IntentTrash:
            return sheet_frame::ai_sheet_frame(
                content_size,
                intent_trash_frame(static_cast<const ai::AiSheetOf<IntentTrash>&>(box).sheet, catalog, dark), dark,
                window, cx);
    }
    // Reached only by a kind without a case above, which draws as an empty element.
    return uikit::Element();
}

}  // namespace quillon::app::ui::dialogs
