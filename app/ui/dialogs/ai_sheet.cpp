#include "app/ui/dialogs/ai_sheet.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "app/ai/apps_sheet/view.h"
#include "app/ai/cleanup_sheet_view.h"
#include "app/ai/organize_sheet.h"
#include "app/ai/provider_form_view.h"
#include "app/settings/theme.h"
#include "app/ui/dialogs/frame.h"
#include "app/window/chrome_record.h"
#include "app/window/state.h"
#include "core/utf8.h"
#include "fs/path_key.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::dialogs {

using uikit::px;

namespace {

std::atomic<std::size_t> held{0};

void free_sheet(AiSheetBox* sheet) {
    delete sheet;
}

// One line of the trash sheet: body text on a single line, cut with "…" when too long.
uikit::Element trash_line(uikit::ElementId id, std::string text, uikit::Rgba colour) {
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
    const std::size_t shown = std::min(sheet.paths.size(), kIntentTrashNames);
    for (std::size_t i = 0; i < shown; ++i) {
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

AiSheetBox::AiSheetBox(AiSheetVariant value) : sheet(std::move(value)) {
    held.fetch_add(1, std::memory_order_relaxed);
}

AiSheetBox::~AiSheetBox() {
    held.fetch_sub(1, std::memory_order_relaxed);
}

window::AiSheet make_ai_sheet(AiSheetVariant sheet) {
    window::AiSheet payload;
    payload.sheet = std::unique_ptr<AiSheetBox, window::AiSheetDeleter>(new AiSheetBox(std::move(sheet)),
                                                                        window::AiSheetDeleter{&free_sheet});
    return payload;
}

std::size_t ai_sheets_held() {
    return held.load(std::memory_order_relaxed);
}

ai::AiSheetFrame intent_trash_frame(const IntentTrash& sheet, const settings::CopyCatalog& catalog, bool dark) {
    ai::AiSheetFrame frame;
    frame.title = settings::fill_placeholder(settings::copy_text(catalog, "ai", "intent_trash_title"), "{count}",
                                             std::to_string(sheet.paths.size()));
    frame.confirm_label = settings::copy_text(catalog, "ai", "intent_trash_confirm");
    frame.back_label = settings::copy_text(catalog, "ai", "cancel");
    frame.id = "ai-trash-sheet";
    frame.body = trash_body(sheet, catalog, settings::extended_palette(dark).text_muted);
    frame.width = 440;
    frame.destructive = true;
    frame.confirm_enabled = true;
    frame.body_scroll = sheet.body_scroll;
    return frame;
}

std::optional<uikit::Element> render_ai_sheet(app::window::QuillonWindow& w, uikit::Window& window,
                                              uikit::Ctx<app::window::QuillonWindow>& cx,
                                              uikit::Size<float> content_size) {
    const window::AiSheet* payload = w.modal.get<window::AiSheet>();
    if (!payload) return std::nullopt;
    if (!payload->sheet) return uikit::Element();
    const bool dark = w.theme == settings::Theme::dark;
    const float width = content_size.width;
    const float height = content_size.height;
    return std::visit(
        [&](const auto& sheet) -> uikit::Element {
            using Sheet = std::decay_t<decltype(sheet)>;
            if constexpr (std::is_same_v<Sheet, ProviderForm>)
                return ai::render_provider_form(sheet, w.catalog, dark, w.chrome->caret.visible, content_size, window,
                                                cx);
            else if constexpr (std::is_same_v<Sheet, OrganizePlan>)
                return ai::render_organize_sheet(window, sheet, w.catalog, dark, cx, width, height);
            else if constexpr (std::is_same_v<Sheet, AppsSheet>)
                return ai::apps_sheet::render_apps_sheet(w, sheet, window, cx, dark, content_size);
            else if constexpr (std::is_same_v<Sheet, CleanupSheet>)
                return ai::render_cleanup_sheet(window, sheet, w.catalog, dark, cx, width, height);
            else
                return ai::ai_sheet_frame(content_size, intent_trash_frame(sheet, w.catalog, dark), dark, window, cx);
        },
        payload->sheet->sheet);
}

}  // namespace quillon::app::ui::dialogs
