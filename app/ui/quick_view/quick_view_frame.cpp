#include "app/ui/quick_view/quick_view_frame.h"

#include <utility>

#include "app/browse/browse_record.h"
#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "app/settings/settings_ops.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/quick_view/file_peek.h"
#include "app/ui/quick_view/folder_card.h"
#include "app/ui/scrollbar/scrollbar.h"
#include "app/window/keys/key_routing.h"
#include "app/window/panes/quick_view_state.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "fs/icons.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::quick_view {
namespace {

using app::window::QuillonWindow;
using uikit::Box;
using uikit::px;
using uikit::rem;
using uikit::Text;

// The dimmed window behind the card: black at 64/255.
constexpr float kDimAlpha = 64.0f / 255.0f;
constexpr float kPlainIconSize = 96;

// Presses inside stop here and never reach the dimmed layer that closes the view.
void keep_presses(Box& box) {
    box.on_mouse_down(uikit::MouseButton::Left,
                      [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); });
}

uikit::Element text_preview(QuillonWindow& w, const QuickViewText& loaded, const settings::ThemePalette& palette,
                            uikit::Window& window) {
    Box text;
    text.p(rem(0.75f))
        .font_family("DejaVu Sans Mono")
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1))
        .text_color(palette.text)
        .child(Text(loaded.text));
    components::ScrollBox scroll("quick-view-text", w.browse->quick_view.scroll, std::move(text));
    scroll.size_full();
    Box area;
    area.relative()
        .size_full()
        .child(std::move(scroll))
        .child(scrollbar::rail(window, "quick-view-text-rail", w.browse->quick_view.scroll, w.browse->quick_view.rail,
                               palette));
    return area;
}

std::string size_text(const QuillonWindow& w, std::uint64_t bytes) {
    const settings::SizeLabels labels{
        settings::copy_str(w.catalog, "metadata", "bytes"), settings::copy_str(w.catalog, "metadata", "kib"),
        settings::copy_str(w.catalog, "metadata", "mib"), settings::copy_str(w.catalog, "metadata", "gib"),
        settings::copy_str(w.catalog, "metadata", "tib")};
    return settings::format_size(bytes, labels, "");
}

uikit::Element plain_preview(const QuillonWindow& w, const std::filesystem::path& path,
                             const settings::ThemePalette& palette) {
    const EntryKind kind = w.browse->quick_view.is_folder ? EntryKind::directory : EntryKind::file;
    const fs::Icon icon = fs::icon_for_path(path.filename().native(), kind);
    const auto label = w.labels.kinds.find(w.browse->quick_view.is_folder ? "directory" : "file");
    Box column;
    column.id("quick-view-plain")
        .flex_col()
        .items_center()
        .gap(rem(0.5f))
        .font_family("Inter")
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1))
        .text_color(palette.text_muted)
        .child(components::kind_icon(w.theme, icon, false, kPlainIconSize))
        .child(Text(label == w.labels.kinds.end() ? std::string() : label->second).id("quick-view-kind"));
    if (w.browse->quick_view.size) column.child(Text(size_text(w, *w.browse->quick_view.size)).id("quick-view-size"));
    return column;
}

uikit::Element preview(QuillonWindow& w, const std::filesystem::path& path, const settings::ThemePalette& palette,
                       uikit::Window& window) {
    if (const auto* picture = std::get_if<QuickViewPicture>(&w.browse->quick_view.content)) {
        if (!picture->image) return {};
        uikit::Img image(picture->image);
        image.id("quick-view-picture").object_fit(uikit::ObjectFit::Contain).size_full();
        image.max_w(uikit::frac(1)).max_h(uikit::frac(1));
        return image;
    }
    if (const auto* text = std::get_if<QuickViewText>(&w.browse->quick_view.content))
        return text_preview(w, *text, palette, window);
    return plain_preview(w, path, palette);
}

uikit::Element quick_view_card(QuillonWindow& w, const std::filesystem::path& path,
                               const settings::ThemePalette& palette, uikit::Window& window) {
    const std::string title = quick_view_title(path);
    Box title_bar;
    title_bar.id("quick-view-title")
        .shrink_0()
        .padding_x(rem(1))
        .padding_y(rem(0.5f))
        .border_b(1)
        .border_color(palette.border)
        .font_family("Inter")
        .text_size(rem(0.875f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(palette.text)
        .child(Text(title).truncate());

    Box body;
    body.id("quick-view-body")
        .flex_col()
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_h(px(0))
        .p(rem(0.75f))
        .items_center()
        .justify_center()
        .child(preview(w, path, palette, window));

    Box card;
    card.id("quick-view")
        .role(uikit::Role::Dialog)
        .accessible_name(title)
        .w(uikit::frac(0.7f))
        .h(uikit::frac(0.8f))
        .flex_col()
        .rounded(8)
        .overflow_hidden()
        .bg(palette.surface)
        .border(1)
        .border_color(palette.border)
        .shadow(components::large_shadow())
        .child(std::move(title_bar))
        .child(std::move(body));
    keep_presses(card);
    return card;
}

}  // namespace

std::string quick_view_title(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return path.native();
    return name.native();
}

uikit::Element quick_view_backdrop(uikit::Element card, float alpha, uikit::Window& window, QuickViewCx& cx) {
    Box dim = components::round_corners(components::reported_tiling(window.decorations()));
    dim.id("quick-view-dim")
        .flex_row()
        .items_center()
        .justify_center()
        .bg(uikit::Rgba{0, 0, 0, alpha})
        .occlude()
        .on_mouse_down(uikit::MouseButton::Left, cx.listener([](QuillonWindow& win, const uikit::MouseDownEvent&,
                                                                uikit::EventCx&, QuickViewCx& wcx) {
            app::window::panes::close_quick_view(win);
            win.take_redraw();
            wcx.notify();
        }))
        .on_mouse_up(uikit::MouseButton::Left,
                     cx.listener([](QuillonWindow& win, const uikit::MouseUpEvent&, uikit::EventCx& event,
                                    QuickViewCx& wcx) { app::window::keys::refocus_window(win, event.window(), wcx); }))
        .child(std::move(card));
    Box cover;
    cover.size_full().child(std::move(dim));
    return cover;
}

uikit::Element render_quick_view_layer(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                       QuickViewCx& cx) {
    if (!w.browse->quick_view.path || std::holds_alternative<QuickViewLoading>(w.browse->quick_view.content)) return {};
    const std::filesystem::path path = *w.browse->quick_view.path;
    if (const auto* folder = std::get_if<browse::FolderPeek>(&w.browse->quick_view.content)) {
        const FolderCardTexts texts =
            folder_card_texts(w.catalog, w.home, w.platform->utc_offset, path, *folder, settings::wall_clock_now());
        return render_quick_view(w.catalog, w.theme, texts, *folder, palette, window, cx);
    }
    if (const auto* facts = std::get_if<browse::PeekFacts>(&w.browse->quick_view.content))
        return render_file_peek(w, path, *facts, palette, window, cx);
    return quick_view_backdrop(quick_view_card(w, path, palette, window), kDimAlpha, window, cx);
}

}  // namespace quillon::app::ui::quick_view
