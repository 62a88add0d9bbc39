/*
 * Draws the quick view's card for a folder: a header, three figures and a short list of what is
 * inside. The work is split in two steps: folder_card_texts turns a FolderPeek into finished
 * strings, and render_quick_view lays those strings out with the same peek's children. Both must
 * be given the same peek, or the "more" line will not match the rows above it. The catalogue,
 * theme, palette and time offset all come in as arguments, so nothing is read from the window's
 * state here.
 */
#include "app/ui/quick_view/folder_card.h"

#include <utility>

#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "app/settings/text_shortening.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/quick_view/peek_label.h"
#include "app/ui/quick_view/quick_view_frame.h"
#include "app/window/platform_record.h"
#include "core/datetime.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/icons.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::quick_view {

using uikit::Box;
using uikit::px;
using uikit::rem;
using uikit::Rgba;
using uikit::Text;

namespace {

constexpr float kHeaderTileSize = 88;
constexpr float kChildTileSize = 22;

// While the size is pending, a "counting" text stands in and the number so far is not shown. An
// exact size is shown plain. In the remaining state the sum is a lower bound, so the formatted
// size is set into the catalogue's "at least" text.
std::string size_value(const settings::CopyCatalog& catalog, const browse::FolderPeek& peek) {
    if (peek.size_state == browse::PeekSizeState::pending) return settings::copy_text(catalog, "peek", "counting");
    std::string size = settings::format_size(peek.size, settings::size_labels(catalog), "");
    if (peek.size_state == browse::PeekSizeState::exact) return size;
    return settings::fill_placeholder(settings::copy_str(catalog, "peek", "at_least"), "{size}", size);
}

std::string modified_value(const settings::CopyCatalog& catalog, app::window::UtcOffset utc_offset,
                           const browse::FolderPeek& peek, FileTime now) {
    // The window layer and the formatter use different offset types, so the value crosses over as
    // a number of seconds.
    return settings::relative_time_text(
        peek.modified, now, quillon::UtcOffset::from_seconds(utc_offset.total_seconds()),
        settings::copy_str(catalog, "metadata", "unknown"), settings::relative_time_labels(catalog));
}

Box header(const FolderCardTexts& texts, const settings::ThemePalette& palette, bool dark) {
    // These are the colours of slot 0 in file_peek.cpp's tint table, and the tile below uses slot
    // 0 too. A change to one of them needs the same change in the others.
    const Rgba green_tint = dark ? uikit::rgb8(0x2C3A31) : uikit::rgb8(0xE3EDE6);
    Box tile;
    tile.mb(rem(0.75f)).child(components::kind_tile(0, kHeaderTileSize, dark, fs::Icon::Folder));
    Box head;
    head.id("peek-header")
        .flex_col()
        .items_center()
        .gap(rem(0.25f))
        .padding_x(rem(1.5f))
        .pt(px(28))
        .pb(px(18))
        .rounded_corners({11, 11, 0, 0})
        .bg(uikit::LinearGradient{180, green_tint, 0, palette.surface, 1})
        .child(std::move(tile))
        .child(peek_line(texts.title, 0.875f, 600, 1.125f, palette.text).id("peek-title"));
    if (texts.subtitle) head.child(peek_line(*texts.subtitle, 0.75f, 400, 1, palette.text_muted).id("peek-subtitle"));
    return head;
}

Box facts(const FolderCardTexts& texts, const settings::CopyCatalog& catalog, const settings::ThemePalette& palette) {
    Box row;
    row.id("peek-facts")
        .flex_row()
        .border_t(1)
        .border_b(1)
        .border_color(palette.border)
        .child(peek_label(palette, catalog, "items", texts.items, true))
        .child(peek_label(palette, catalog, "size", texts.size, false))
        .child(peek_label(palette, catalog, "modified", texts.modified, false));
    return row;
}

Box inside(const FolderCardTexts& texts, const browse::FolderPeek& peek, const settings::CopyCatalog& catalog,
           settings::Theme theme, const settings::ThemePalette& palette) {
    Box section;
    section.id("peek-inside").flex_col().gap(px(6)).padding_x(rem(1)).pt(rem(0.75f)).pb(rem(1));
    // With no children the section holds just a centred note, and the early return leaves out the
    // heading and the "more" line.
    if (peek.children.empty()) {
        Box empty = peek_line(settings::copy_text(catalog, "peek", "empty"), 0.8125f, 400, 1.125f, palette.text_muted);
        section.items_center().padding_y(rem(1.25f)).child(std::move(empty.id("peek-empty")));
        return section;
    }
    Box heading = peek_line(unicode::to_upper_full(settings::copy_str(catalog, "peek", "inside")), 0.6875f, 500, 0.875f,
                            palette.text_muted);
    section.child(std::move(heading.id("peek-inside-heading").mb(rem(0.25f))));
    // The index is part of the id because names are not used for it; it tells the rows apart while
    // peek_child_row itself sets no id on the row.
    for (std::size_t i = 0; i < peek.children.size(); ++i)
        section.child(peek_child_row(peek.children[i], theme, palette).id(uikit::ElementId("peek-child", i)));
    if (texts.more) {
        Box more = peek_line(*texts.more, 0.75f, 400, 1, palette.text_muted);
        // The indent lines the text up with the names above: a 22 px tile plus a gap of half a
        // rem, which is 8 px at a rem of 16 px, makes 30.
        section.child(std::move(more.id("peek-more").pl(px(30))));
    }
    return section;
}

}  // namespace

FolderCardTexts folder_card_texts(const settings::CopyCatalog& catalog, const std::filesystem::path& home,
                                  app::window::UtcOffset utc_offset, const std::filesystem::path& path,
                                  const browse::FolderPeek& peek, FileTime now) {
    FolderCardTexts texts;
    texts.title = lossy_utf8(quick_view_title(path));
    const std::filesystem::path parent = path.parent_path();
    // A relative path of one part has an empty parent and the root is its own parent; in both
    // cases the subtitle stays unset and the header leaves the line out.
    if (!parent.empty() && parent != path) {
        const std::string place = settings::middle_ellipsis(settings::tilde_path(parent, home), kPeekPlaceLimit);
        texts.subtitle =
            settings::fill_placeholder(settings::copy_str(catalog, "peek", "in_folder"), "{folder}", place);
    }
    // Counts everything in the folder, not just the children that are listed.
    texts.items = settings::format_count(peek.total);
    texts.size = size_value(catalog, peek);
    texts.modified = modified_value(catalog, utc_offset, peek, now);
    // The test also guards the subtraction, which must not go below zero. With 40 items and 6
    // listed the line speaks of 34 more; with 6 of 6 it stays unset.
    if (peek.children.size() < peek.total)
        texts.more = settings::fill_placeholder(settings::copy_str(catalog, "peek", "more"), "{count}",
                                                settings::format_count(peek.total - peek.children.size()));
    return texts;
}

// The raw name picks the tint and the icon, while the shown name goes through lossy_utf8 first.
// The minimum width of zero and the shrinking name let a long name give way, so that the tile
// keeps its place.
Box peek_child_row(const browse::PeekChild& child, settings::Theme theme, const settings::ThemePalette& palette) {
    const bool dark = theme == settings::Theme::dark;
    const EntryKind kind = child.is_file ? EntryKind::file : EntryKind::directory;
    Box name = peek_line(lossy_utf8(child.name), 0.8125f, 400, 1.125f, palette.text);
    Box row;
    row.flex_row()
        .items_center()
        .gap(rem(0.5f))
        .min_w(px(0))
        .child(components::kind_tile(components::kind_tint_index(child.name, !child.is_file), kChildTileSize, dark,
                                     fs::icon_for_path(child.name, kind))
                   .id("peek-tile"))
        .child(std::move(name.shrink(1)));
    return row;
}

uikit::Element render_quick_view(const settings::CopyCatalog& catalog, settings::Theme theme,
                                 const FolderCardTexts& texts, const browse::FolderPeek& peek,
                                 const settings::ThemePalette& palette, uikit::Window& window, FolderCardCx& cx) {
    const bool dark = theme == settings::Theme::dark;

    Box card;
    card.id("quick-view")
        .role(uikit::Role::Dialog)
        .accessible_name(texts.title)
        .w(px(400))
        .max_w(uikit::frac(1))
        .flex_col()
        .overflow_hidden()
        .rounded(12)
        .bg(palette.surface)
        .border(1)
        .border_color(palette.border)
        .shadow(peek_card_shadows(dark))
        // Presses on the card stop here and never reach the backdrop that closes it.
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); })
        .child(header(texts, palette, dark))
        .child(facts(texts, catalog, palette))
        .child(inside(texts, peek, catalog, theme, palette));

    // The entrance runs on a holder, so the card keeps its own id; the holder takes the
    // card's limit of 90 % of the backdrop.
    Box holder;
    // Only the width is limited here. The card is 400 px wide until 90 % of the backdrop is less:
    // at 400 px it comes down to 360.
    holder.flex_col().max_w(uikit::frac(0.9f)).child(std::move(card));
    uikit::Element rising = peek_entrance(window, std::move(holder), components::anim::folder_peek_in);

    // The backdrop goes around the element that already carries the entrance, so the movement
    // belongs to the card and not to the dimming. The dark look takes the stronger value.
    return quick_view_backdrop(std::move(rising), dark ? 0.4f : 0.2f, window, cx);
}

}  // namespace quillon::app::ui::quick_view
