/*
 * Builds the panel that shows one file in the quick view from gathered facts and the window's
 * catalogue, theme and settings. render_file_peek is the entry: file_peek_texts turns the facts
 * into strings, then header, figures, fact list and action bar are stacked and wrapped in an
 * entrance holder and a backdrop. The list goes its own way, from peek_fact_rows to peek_fact_row,
 * with shown and copied text travelling as a pair. Scroll position, tag cache and status line live
 * in the window, not here. Click handlers run after drawing is over, so they capture copies of
 * what they need.
 */
#include "app/ui/quick_view/file_peek.h"
#include "app/places/places_record.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/browse/info_facts.h"
#include "app/files/archive_actions.h"
#include "app/files/clipboard.h"
#include "app/places/tag_cache.h"
#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "app/settings/icons/kind_colours.h"
#include "app/settings/text_shortening.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/info_card/info_card_view.h"
#include "app/ui/quick_view/peek_label.h"
#include "app/ui/quick_view/quick_view_frame.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/hosts/files_host.h"
#include "app/window/panes/quick_view_state.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/icons.h"
#include "linux/exec_requests.h"
#include "uikit/assets/assets.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::ui::quick_view {

namespace stdfs = std::filesystem;
using app::window::QuillonWindow;
using uikit::Box;
using uikit::px;
using uikit::rem;
using uikit::Rgba;

namespace {

constexpr float kTileSize = 88;
// These two are limits, not a fixed size: a picture is scaled down by whichever one it breaks
// more, and a smaller one keeps its own size.
constexpr float kThumbnailWidth = 356;
constexpr float kThumbnailHeight = 150;
constexpr float kFactRowHeight = 28;
// Fixed and shared by the fact rows, so that their values start on one line whatever the length of
// the label.
constexpr float kFactLabelWidth = 96;
constexpr float kButtonHeight = 40;
// The panel's inner corner radius: its 12 px corners less its 1 px border.
constexpr float kInnerRadius = 11;

// The header tints by kind slot, light then dark.
constexpr std::array<std::array<std::uint32_t, 2>, settings::icons::kKindSlotCount> kPeekTints = {{
    {0xE3EDE6, 0x2C3A31},
    {0xE3E9F2, 0x2C333F},
    {0xDDEEF0, 0x28393B},
    {0xECE2EE, 0x382E3B},
    {0xF2E2E4, 0x3C2E31},
    {0xF3EAD8, 0x3D3527},
    {0xEFEAE2, 0x35312B},
    {0xF6E4E0, 0x3F2D2A},
    {0xE1E9F5, 0x2B3446},
    {0xE4EFDC, 0x2F3C29},
    {0xF7E7DA, 0x40322A},
    {0xDAEDF5, 0x253842},
    {0xF6EDC8, 0x3F3A22},
    {0xE9EBEE, 0x2E3036},
    {0xF2E5DB, 0x3C3029},
}};

// Rebuilds the platform record's offset from its total seconds, as the type the settings
// formatters take.
UtcOffset window_offset(const QuillonWindow& w) {
    return UtcOffset::from_seconds(w.platform->utc_offset.total_seconds());
}

// A missing time is passed on as it is, together with the catalogue's "unknown" text, so callers
// need no check of their own.
std::string age_text(const QuillonWindow& w, std::optional<FileTime> time, FileTime now) {
    return settings::relative_time_text(time, now, window_offset(w),
                                        settings::copy_str(w.catalog, "metadata", "unknown"),
                                        settings::relative_time_labels(w.catalog));
}

// File names on Linux are plain bytes and need not be valid UTF-8, so the native string goes
// through lossy_utf8 before it is used as text.
std::string path_text(const stdfs::path& path) {
    return lossy_utf8(path.native());
}

// A link is told by its recorded target alone, with no call to the file system. The kind text and
// the kind tile both ask here, so they agree.
bool is_link(const browse::PeekFacts& facts) {
    return facts.info.link_target.has_value();
}

// The picture fitted into its box without growing, when its size is known; else the
// whole box, in which it is drawn contained.
uikit::Size<float> thumbnail_size(const browse::PeekFacts& facts) {
    // Width and height are set together or not at all, and only when both are positive. That lets
    // the single test on the width below stand for "size unknown" and keeps the divisions away
    // from zero.
    uikit::Size<float> natural{0, 0};
    // The thumbnail's own size comes first; the pixel size from the facts stands in when the
    // thumbnail reports none. The caller must have checked that there is a thumbnail.
    if (facts.thumbnail->size.width > 0 && facts.thumbnail->size.height > 0)
        natural = {static_cast<float>(facts.thumbnail->size.width), static_cast<float>(facts.thumbnail->size.height)};
    else if (facts.pixels && facts.pixels->width > 0 && facts.pixels->height > 0)
        natural = {static_cast<float>(facts.pixels->width), static_cast<float>(facts.pixels->height)};
    if (natural.width <= 0) return {kThumbnailWidth, kThumbnailHeight};
    // The 1.0 keeps small pictures from growing. A picture of 712 x 200 gives min(1, 0.5, 0.75) =
    // 0.5 and is drawn at 356 x 100; one of 1000 x 1000 gives 0.15 and is drawn at 150 x 150.
    const float scale = std::min({1.0f, kThumbnailWidth / natural.width, kThumbnailHeight / natural.height});
    // The floor of 1 matters for very long, thin pictures: 10000 x 10 scales by 0.0356, its height
    // of 0.356 rounds to 0, and it would vanish without the floor.
    return {std::max(1.0f, std::round(natural.width * scale)), std::max(1.0f, std::round(natural.height * scale))};
}

// Gives the thumbnail when there is one, else a tile with the icon of the file's kind. The
// thumbnail is tested first, so a link that has one shows it and not the link icon. Both results
// carry the id "peek-picture".
Box picture(const stdfs::path& path, const browse::PeekFacts& facts, const settings::ThemePalette& palette, bool dark) {
    if (facts.thumbnail) {
        const uikit::Size<float> size = thumbnail_size(facts);
        uikit::Img image(facts.thumbnail);
        image.id("peek-thumbnail").object_fit(uikit::ObjectFit::Contain).w(px(size.width)).h(px(size.height));
        // One less than the frame's radius of 8, for the frame's 1 px border, so the two curves
        // run parallel.
        image.rounded(7);
        Box frame;
        frame.id("peek-picture")
            .mb(rem(0.75f))
            .rounded(8)
            .overflow_hidden()
            .border(1)
            .border_color(palette.border)
            .shadow({{Rgba{0, 0, 0, 0.1f}, {0, 1}, 3, 0}, {Rgba{0, 0, 0, 0.1f}, {0, 1}, 2, -1}})
            .child(std::move(image));
        return frame;
    }
    // The tint is chosen from the file name alone, while the icon also depends on whether the item
    // is a link.
    const std::string name = path.filename().native();
    const EntryKind kind = is_link(facts) ? EntryKind::symlink : EntryKind::file;
    Box tile;
    tile.id("peek-picture")
        .mb(rem(0.75f))
        .child(components::kind_tile(components::kind_tint_index(name, false), kTileSize, dark,
                                     fs::icon_for_path(name, kind))
                   .id("peek-kind-tile"));
    return tile;
}

Box header(const stdfs::path& path, const browse::PeekFacts& facts, const FilePeekTexts& texts,
           const settings::ThemePalette& palette, bool dark) {
    // The slot comes from the same call as the kind tile's in picture(), so the tile and the
    // header behind it stay in one colour family. Change the two together.
    const Rgba tint = peek_tint(components::kind_tint_index(path.filename().native(), false), dark);
    Box head;
    // The tint fades into the panel's surface colour, which hides the seam with the rest of the
    // panel. The top corners are rounded to the inner radius so that the gradient follows the
    // border. Like the figures and the action bar, the header refuses to shrink and leaves that to
    // the fact list.
    head.id("peek-header")
        .flex_col()
        .shrink_0()
        .items_center()
        .gap(rem(0.25f))
        .padding_x(rem(1.5f))
        .pt(px(28))
        .pb(px(18))
        .rounded_corners({kInnerRadius, kInnerRadius, 0, 0})
        .bg(uikit::LinearGradient{180, tint, 0, palette.surface, 1})
        .child(picture(path, facts, palette, dark))
        .child(peek_line(texts.name, 0.875f, 600, 1.125f, palette.text).id("peek-title"))
        .child(peek_line(texts.kind, 0.75f, 400, 1, palette.text_muted).id("peek-kind"));
    if (texts.location) head.child(peek_line(*texts.location, 0.75f, 400, 1, palette.text_muted).id("peek-subtitle"));
    return head;
}

Box figures(const QuillonWindow& w, const FilePeekTexts& texts, const settings::ThemePalette& palette) {
    Box row;
    row.id("peek-figures")
        .flex_row()
        .shrink_0()
        .border_t(1)
        .border_b(1)
        .border_color(palette.border)
        .child(peek_label(palette, w.catalog, "size", texts.size, true, LabelCase::upper).id("peek-size"))
        .child(peek_label(palette, w.catalog, "modified", texts.modified, false, LabelCase::upper).id("peek-modified"))
        .child(peek_label(palette, w.catalog, "created", texts.created, false, LabelCase::upper).id("peek-created"));
    return row;
}

// Rows are made afresh on each call, but the scroll state is the one held in the window's quick
// view, so the list keeps its position when it is redrawn.
uikit::Element fact_list(QuillonWindow& w, const stdfs::path& path, const browse::PeekFacts& facts,
                         const settings::ThemePalette& palette, FilePeekCx& cx) {
    const PeekRowColours colours{palette.surface_raised, palette.text, palette.text_muted};
    Box rows;
    rows.flex_col().p(rem(0.5f));
    for (const PeekFactRow& row : peek_fact_rows(w, path, facts)) rows.child(peek_fact_row(row, colours, w, cx));
    components::ScrollBox list("peek-facts", w.browse->quick_view.scroll, std::move(rows));
    // This is the part of the panel that gives way when the window is low. The zero minimum lets
    // it become shorter than its rows, which then scroll.
    list.shrink(1).min_h(px(0));
    return list;
}

// A click body of an action button, holding its own copy of the path.
template <typename F>
auto action(FilePeekCx& cx, stdfs::path path, F body) {
    // Wraps what the three buttons have in common: the body runs first, and the redraw and the
    // notification follow, so that its changes are in place by then. The listener is not mutable,
    // so a body must be callable as const, which a lambda without captures is.
    return cx.listener(
        [path = std::move(path), body](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, FilePeekCx& wcx) {
            body(w, path, wcx);
            w.take_redraw();
            wcx.notify();
        });
}

Box action_bar(const QuillonWindow& w, const stdfs::path& path, const settings::ThemePalette& palette, FilePeekCx& cx) {
    const PeekButtonColours colours{palette.accent_solid, palette.surface_raised, palette.border};
    Box open =
        peek_action_button(colours, "peek-open", settings::copy_text(w.catalog, "actions", "open"), ButtonPlace::first);
    // The quick view is closed before the file is opened. The path comes from the listener's own
    // copy, not from the quick view state that is being closed.
    open.on_click(action(cx, path, [](QuillonWindow& win, const stdfs::path& item, FilePeekCx&) {
        app::window::panes::close_quick_view(win);
        files::open_item(app::window::hosts::files_host(win).ref(), item, files::IsFolder::no);
    }));
    Box reveal = peek_action_button(colours, "peek-reveal", settings::copy_text(w.catalog, "menu", "reveal_finder"),
                                    ButtonPlace::middle);
    // Closes first as "open" does, since attention moves to another window or view.
    reveal.on_click(action(cx, path, [](QuillonWindow& win, const stdfs::path& item, FilePeekCx& wcx) {
        app::window::panes::close_quick_view(win);
        app::window::commands::open_external(win, quillon_linux::OpenReveal{}, item, wcx);
    }));
    Box copy_path = peek_action_button(colours, "peek-copy-path", settings::copy_text(w.catalog, "menu", "copy_path"),
                                       ButtonPlace::last);
    // Unlike the other two, this one leaves the quick view open, so more can be copied from it.
    copy_path.on_click(action(cx, path, [](QuillonWindow& win, const stdfs::path& item, FilePeekCx& wcx) {
        files::copy_name_or_path(win, win.catalog, {item}, files::PathTextKind::path, wcx.app());
    }));
    Box bar;
    bar.id("peek-actions")
        .flex_row()
        .shrink_0()
        .border_t(1)
        .border_color(palette.border)
        .child(std::move(open))
        .child(std::move(reveal))
        .child(std::move(copy_path));
    return bar;
}

}  // namespace

FilePeekTexts file_peek_texts(const QuillonWindow& w, const stdfs::path& path, const browse::PeekFacts& facts,
                              FileTime now) {
    FilePeekTexts texts;
    texts.name = lossy_utf8(quick_view_title(path));
    // Being a link wins over the extension: a link named "photo.png" is described as a link. The
    // false says that the item is not a folder.
    texts.kind = is_link(facts) ? settings::copy_text(w.catalog, "kinds", "symlink")
                                : info_card::kind_text(w.catalog, path, false);
    const stdfs::path parent = path.parent_path();
    // Two cases have no place to name. A bare "notes.txt" has an empty parent, and the root "/" is
    // its own parent, which would otherwise read as lying in itself.
    if (!parent.empty() && parent != path) {
        // The home folder is shortened before the cut, so the limit is spent on the text that will
        // be shown and fewer paths lose their middle.
        const std::string place = settings::middle_ellipsis(settings::tilde_path(parent, w.home), kPeekFolderLimit);
        texts.location =
            settings::fill_placeholder(settings::copy_str(w.catalog, "peek", "in_folder"), "{folder}", place);
    }
    texts.size = settings::format_size(facts.info.size, settings::size_labels(w.catalog),
                                       settings::copy_str(w.catalog, "metadata", "unknown"));
    texts.modified = age_text(w, facts.info.modified, now);
    texts.created = age_text(w, facts.info.created, now);
    return texts;
}

Rgba peek_tint(std::size_t slot, bool dark) {
    // Column 0 is light and column 1 dark, so slot 1 in the dark look gives 0x2C333F. at() checks
    // the range and throws std::out_of_range for a slot past the table, where plain indexing would
    // read beyond it.
    return uikit::rgb8(kPeekTints.at(slot)[dark ? 1 : 0]);
}

// A fact that is not known adds no row rather than an empty one, and the path row is added without
// a condition. The order of the pushes is the order on screen.
std::vector<PeekFactRow> peek_fact_rows(const QuillonWindow& w, const stdfs::path& path,
                                        const browse::PeekFacts& facts) {
    const browse::InfoFacts& info = facts.info;
    const auto label = [&](std::string_view key) { return settings::copy_text(w.catalog, "info", key); };
    // Makes a row that copies exactly what it shows. The copy is taken before the text is moved
    // into the row; the other way round it could come out empty. Rows whose value is shortened are
    // built by hand instead, so that a click still yields the whole value.
    const auto same = [](std::string text, std::string_view label_text, std::string_view key) {
        std::string copy = text;
        return PeekFactRow{std::string(label_text), std::move(text), std::string(key), std::move(copy)};
    };
    std::vector<PeekFactRow> rows;
    if (facts.pixels) {
        // The two placeholders are filled one after the other, the second in the result of the
        // first, so a catalogue text may name them in either order.
        std::string text = settings::fill_placeholder(settings::copy_str(w.catalog, "metadata", "pixels"), "{width}",
                                                      std::to_string(facts.pixels->width));
        text = settings::fill_placeholder(text, "{height}", std::to_string(facts.pixels->height));
        rows.push_back(same(std::move(text), label("dimensions"), "dimensions"));
    }
    // The entry's key does two jobs: it finds the label in the catalogue and becomes part of the
    // row's element ids. It therefore has to differ from the keys of the other rows.
    for (const browse::PeekMetadataEntry& entry : facts.metadata)
        rows.push_back({settings::copy_text(w.catalog, "edit_info", entry.key),
                        settings::middle_ellipsis(entry.value, kPeekValueLimit), entry.key, entry.value});
    // Tags are taken from the cache as it stands. With no tags there is no row; "red" and "work"
    // give "red, work".
    const std::vector<places::ItemTag>& tags = places::cached_tags(w.places->tag_cache, path);
    if (!tags.empty()) {
        std::string names;
        for (const places::ItemTag& tag : tags) {
            if (!names.empty()) names += ", ";
            names += tag.name;
        }
        rows.push_back(same(std::move(names), label("tags"), "tags"));
    }
    // Shown with the home folder shortened and the middle cut, but copied as the full path, so
    // that it can be pasted where "~" is not understood.
    rows.push_back({label("path"), settings::middle_ellipsis(settings::tilde_path(path, w.home), kPeekValueLimit),
                    "path", path_text(path)});
    if (info.link_target) {
        // The target is shown without the home shortening. The cut applies to the shown value
        // only, and the copy stays whole.
        const std::string target = path_text(*info.link_target);
        rows.push_back({label("points_to"), settings::middle_ellipsis(target, kPeekValueLimit), "points_to", target});
    }
    if (info.came_from)
        rows.push_back({label("came_from"), settings::middle_ellipsis(*info.came_from, kPeekValueLimit), "came_from",
                        *info.came_from});
    // The opening time is written as a date and time in the user's chosen format, not as an age
    // like the two times in the figures.
    if (info.opened) {
        const settings::DateTimeLabels dates{settings::copy_str(w.catalog, "metadata", "unknown"),
                                             settings::copy_str(w.catalog, "metadata", "am"),
                                             settings::copy_str(w.catalog, "metadata", "pm")};
        rows.push_back(same(settings::format_datetime(info.opened, w.settings.time_format, window_offset(w), dates),
                            label("opened"), "opened"));
    }
    if (!info.permissions.empty()) rows.push_back(same(info.permissions, label("permissions"), "permissions"));
    // The owner row depends on owner_line giving a result; when it gives none, the row is left
    // out.
    if (const auto owner = app::browse::owner_line(info, settings::copy_str(w.catalog, "info", "owner_group")))
        rows.push_back(same(*owner, label("owner"), "owner"));
    return rows;
}

Box peek_fact_row(const PeekFactRow& row, const PeekRowColours& colours, const QuillonWindow& w, FilePeekCx& cx) {
    // The key makes the hover group unique to its row, for example "peek-fact-row-path". With one
    // shared name, hovering over a row would light up the copy marks of the others too.
    const std::string group = "peek-fact-row-" + row.key;
    const bool dark = w.theme == settings::Theme::dark;

    Box label = peek_line(row.label, 0.75f, 400, 1, colours.text_muted);
    label.w(px(kFactLabelWidth)).shrink_0();
    Box value = peek_line(row.value, 0.8125f, 400, 1.125f, colours.text);
    value.id(uikit::ElementId("peek-value-" + row.key)).flex_1().font_features(components::tabular_figures());
    Box mark;
    // The mark is hidden by opacity and not left out, so it keeps its place and the value does not
    // shift when the pointer arrives.
    mark.id(uikit::ElementId("peek-copy-mark-" + row.key))
        .shrink_0()
        .opacity(0)
        .group_hover(group, [](uikit::StylePatch& s) { s.opacity(1); })
        .child(components::icon(fs::Icon::Copy, fs::IconWeight::Light, uikit::rgb8(dark ? 0xA29A8C : 0x88806F), 12));

    Box line;
    // The whole line is the button, not just the mark. The listener captures the label and the
    // copy text by value, because the row it is built from belongs to a list that is gone once
    // fact_list returns.
    line.id(uikit::ElementId("peek-fact-" + row.key))
        .group(group)
        .role(uikit::Role::Button)
        .accessible_name(row.label + " " + row.value)
        .h(px(kFactRowHeight))
        .shrink_0()
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .gap(rem(0.75f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = colours.hover](uikit::StylePatch& s) { s.bg(fill); })
        .on_click(cx.listener([label_text = row.label, copy = row.copy](QuillonWindow& win, const uikit::ClickEvent&,
                                                                        uikit::EventCx&, FilePeekCx& wcx) {
            copy_fact_value(win, label_text, copy, wcx);
            win.take_redraw();
            wcx.notify();
        }))
        .child(std::move(label))
        .child(std::move(value))
        .child(std::move(mark));
    return line;
}

void copy_fact_value(QuillonWindow& w, std::string_view label, const std::string& copy, FilePeekCx& cx) {
    uikit::clipboard(cx.app()).write_text(copy);
    // The label is lowered with the Unicode-aware function because it comes from the catalogue and
    // may hold letters beyond ASCII. It then stands in the middle of a sentence.
    w.status_message = settings::fill_placeholder(settings::copy_str(w.catalog, "info", "copied"), "{what}",
                                                  unicode::to_lower_full(label));
    w.redraw();
}

Box peek_action_button(const PeekButtonColours& colours, std::string_view id, std::string label, ButtonPlace place) {
    Box button;
    // A zero basis with equal growth gives the buttons equal widths whatever their labels: three
    // in a 420 px panel get about 140 px each. The accessible name reads the label before the last
    // call of the chain moves it away, so that order must stay.
    button.id(uikit::ElementId(std::string(id)))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .flex_row()
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_w(px(0))
        .h(px(kButtonHeight))
        .items_center()
        .justify_center()
        .padding_x(rem(0.5f))
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = colours.hover](uikit::StylePatch& s) { s.bg(fill); })
        .child(peek_line(std::move(label), 0.8125f, 400, 1.125f, colours.label));
    if (place != ButtonPlace::first) button.border_l(1).border_color(colours.divider);
    // The corners run clockwise from the top left, so the fourth is the bottom left and the third
    // the bottom right.
    if (place == ButtonPlace::first) button.rounded_corners({0, 0, 0, kInnerRadius});
    if (place == ButtonPlace::last) button.rounded_corners({0, 0, kInnerRadius, 0});
    return button;
}

uikit::Element render_file_peek(QuillonWindow& w, const stdfs::path& path, const browse::PeekFacts& facts,
                                const settings::ThemePalette& palette, uikit::Window& window, FilePeekCx& cx) {
    const bool dark = w.theme == settings::Theme::dark;
    // The clock is read once, so "modified" and "created" are measured against the same moment.
    const FilePeekTexts texts = file_peek_texts(w, path, facts, settings::wall_clock_now());

    Box panel;
    panel.id("quick-view")
        .role(uikit::Role::Dialog)
        .accessible_name(texts.name)
        .w(px(kFilePeekWidth))
        .max_w(uikit::frac(1))
        .min_h(px(0))
        .shrink(1)
        .flex_col()
        .overflow_hidden()
        .rounded(12)
        .bg(palette.surface)
        .border(1)
        .border_color(palette.border)
        .shadow(peek_card_shadows(dark))
        // Presses on the panel stop here and never reach the dimmed layer that closes it.
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); })
        .child(header(path, facts, texts, palette, dark))
        .child(figures(w, texts, palette))
        .child(fact_list(w, path, facts, palette, cx))
        .child(action_bar(w, path, palette, cx));

    // The entrance runs on a holder, so the panel keeps its own id; the holder takes the
    // panel's limits of 90 % of the window, which the fact list gives way to.
    Box holder;
    // On a backdrop 400 px wide the holder stops at 360 px and the panel, held to the full width
    // of its holder, follows; at 1000 px the limit is 900 and the panel keeps its 420.
    holder.flex_col().max_w(uikit::frac(0.9f)).max_h(uikit::frac(0.9f)).child(std::move(panel));
    return quick_view_backdrop(peek_entrance(window, std::move(holder), components::anim::file_peek_in),
                               dark ? 0.4f : 0.2f, window, cx);
}

}  // namespace quillon::app::ui::quick_view
