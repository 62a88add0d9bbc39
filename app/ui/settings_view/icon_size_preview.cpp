/*
 * Lays out the sample items for one view mode, as a line of cards for the grid and as a column of
 * rows for the other modes, and sets a caption below them. The icon size is looked up once and
 * handed to the samples and the caption, so the picture and the number agree. Icons, name parts,
 * cells and cards come from the file list's builders, so a change to those shows here as well.
 */
#include "app/ui/settings_view/icon_size_preview.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/settings/copy.h"
#include "app/settings/icon_sizes.h"
#include "app/settings/icons/icon_preparation.h"
#include "app/settings/settings_types.h"
#include "app/settings/theme.h"
#include "app/ui/components/card_panel.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/file_list/card.h"
#include "app/ui/file_list/file_list.h"
#include "app/ui/file_list/icon_box.h"
#include "app/ui/file_list/row_content.h"
#include "app/ui/settings_view/icon_size_card.h"
#include "fs/icons.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::settings_view {
namespace {

using app::window::QuillonWindow;
using uikit::px;

// The sample items, the same in every language: name, kind, kind colour slot, icon and
// size text.
struct Sample {
    // The texts are views of string literals, which live as long as the program. They are copied
    // into strings where a builder is given one.
    std::string_view name;
    std::string_view kind;
    std::uint8_t tint;
    fs::Icon icon;
    // An item count for the folder, a file size for the others. It appears in the second line of
    // the preview view and on the glass folder card; compact and details rows and the other cards
    // leave it out.
    std::string_view size;
};
constexpr std::array<Sample, 3> kSamples = {{
    {"Projects", "Folder", 0, fs::Icon::Folder, "12 items"},
    {"photo.jpg", "JPEG image", 2, fs::Icon::FileImage, "2.4 MB"},
    {"notes.md", "Document", 1, fs::Icon::FileText, "8 KB"},
}};

// The list's own row height; the details rows keep 38 px at the smallest size too.
float sample_row_height(settings::ViewMode mode, std::uint16_t size) {
    // If the list gave 34 px for a details row, the sample would be 38 px high, while 44 px would
    // stay 44. The other modes take the list's value as it is.
    const float height = file_list::row_height(mode, size);
    return mode == settings::ViewMode::details ? std::max(height, 38.0f) : height;
}

// One sample as a row of the compact, details or preview view: the list's icon box, its
// name part (in the preview view with the kind and size under the name) and, in the
// details view, the kind cell.
uikit::Element sample_row(const settings::Settings& settings, settings::Theme theme,
                          const settings::icons::IconImages& icons, std::size_t index, settings::ViewMode mode,
                          std::uint16_t size, const settings::ThemePalette& palette) {
    // The index is not checked here; the loops that call this stay within the sample array.
    const Sample& sample = kSamples[index];
    uikit::Box icon =
        file_list::item_icon(theme, settings.icon_style, icons,
                             file_list::ItemIcon{palette.accent_text(), nullptr, static_cast<float>(size), std::nullopt,
                                                 sample.icon, sample.tint, mode, false, false});
    icon.id(uikit::ElementId("preview-" + std::to_string(index)));
    std::optional<std::string> meta;
    // Without this second line the name stands alone. For the photo it reads "JPEG image · 2.4
    // MB".
    if (mode == settings::ViewMode::preview) meta = std::string(sample.kind) + " · " + std::string(sample.size);
    // The row keeps its full height even when the samples are taller than the frame, so at large
    // sizes the last row is cut off instead of all rows being squeezed together.
    uikit::Box row;
    row.id(uikit::ElementId("preview-row", index))
        .w(uikit::frac(1))
        .h(px(sample_row_height(mode, size)))
        .shrink_0()
        .padding_x(px(8))
        .flex_row()
        .items_center()
        .text_size(px(14))
        .font_weight(400)
        .line_height(px(18))
        .child(std::move(icon))
        .child(file_list::row_name_part(std::string(sample.name), palette.text, std::move(meta), palette));
    // Added after the name part, so it stands to the right of it, and kept from shrinking, so that
    // a tight row takes the room from elsewhere.
    if (mode == settings::ViewMode::details) {
        uikit::Box kind = file_list::row_cell(std::string(sample.kind), palette, false);
        row.child(std::move(kind.id(uikit::ElementId("preview-kind", index)).shrink_0()));
    }
    return row;
}

// One sample as a card of the grid: the glass style draws the folder as its folder card
// with the item count and the files as tiles; the flat style draws line icons.
uikit::Element sample_cell(QuillonWindow& w, const settings::Settings& settings, settings::Theme theme,
                           std::size_t index, std::uint16_t size, const settings::ThemePalette& palette,
                           uikit::Window& window, uikit::Ctx<QuillonWindow>& cx) {
    const Sample& sample = kSamples[index];
    file_list::CardData card;
    card.base.id(uikit::ElementId("preview-cell", index));
    card.index = index;
    card.name = std::string(sample.name);
    card.icon = sample.icon;
    card.tint = sample.tint;
    card.icon_size = static_cast<float>(size);
    // Both conditions must hold. The files, and the folder in the flat style, keep the lift and
    // count that a fresh CardData has, so "12 items" shows on the glass folder card alone.
    if (sample.icon == fs::Icon::Folder && settings.icon_style == settings::IconStyle::glass) {
        card.lift = components::PanelLift{};
        card.count_text = std::string(sample.size);
    }
    return file_list::render_card(w, std::move(card), theme, settings.icon_style, palette,
                                  file_list::danger_colour(theme == settings::Theme::dark), window, cx);
}

}  // namespace

uikit::Element render_icon_size_preview(QuillonWindow& w, const settings::Settings& settings, settings::Theme theme,
                                        const settings::icons::IconImages& icons, const settings::CopyCatalog& catalog,
                                        const settings::ThemePalette& palette, settings::ViewMode mode,
                                        uikit::Window& window, uikit::Ctx<QuillonWindow>& cx) {
    // Read from the settings at each draw and for the previewed mode, which need not be the
    // window's own view mode.
    const std::uint16_t size = settings.icon_size.of(mode);
    uikit::Box samples;
    // With the mode's word in the id, each view mode has an element of its own, so state kept
    // under one mode's id is not taken over by the next.
    samples.id(uikit::ElementId("icon-preview-" + std::string(settings::setting_word(mode)))).w(uikit::frac(1));
    if (mode == settings::ViewMode::grid) {
        // The cards are aligned at their tops, so cards of unequal height still start on one line.
        samples.flex_row().items_start().gap(px(4));
        for (std::size_t i = 0; i < kSamples.size(); ++i)
            samples.child(sample_cell(w, settings, theme, i, size, palette, window, cx));
    } else {
        samples.flex_col();
        // The preview view's rows are tall: two of them show it.
        const std::size_t count = mode == settings::ViewMode::preview ? 2 : kSamples.size();
        for (std::size_t i = 0; i < count; ++i)
            samples.child(sample_row(settings, theme, icons, i, mode, size, palette));
    }

    // Filled in two passes, so a translation may put the mode's name and the size in either order.
    std::string caption = settings::fill_placeholder(settings::copy_text(catalog, "settings", "icon_preview"), "{view}",
                                                     view_mode_label(catalog, mode));
    caption = settings::fill_placeholder(caption, "{size}", std::to_string(size));

    // Padding of 12 px and a border of 1 px on both sides leave 234 of the 260 px for the samples.
    // Their box takes the height the caption leaves over and, with a minimum of zero, may be
    // smaller than its content; it clips the rest, so tall samples cannot push the caption out of
    // the frame.
    uikit::Box frame;
    frame.id("icon-size-preview")
        .w(px(260))
        .min_h(px(168))
        .shrink_0()
        .flex_col()
        .gap(px(8))
        .p(px(12))
        .rounded(8)
        .overflow_hidden()
        .bg(palette.background)
        .border(1)
        .border_color(palette.border)
        .child(uikit::Box().flex_1().min_h(px(0)).overflow_hidden().child(std::move(samples)))
        .child(uikit::Text(std::move(caption))
                   .id("icon-preview-caption")
                   .text_size(px(12))
                   .font_weight(400)
                   .line_height(px(16))
                   .font_features(components::tabular_figures())
                   .text_color(palette.text_muted));
    return frame;
}

}  // namespace quillon::app::ui::settings_view
