/*
 * Builds the floating card of facts about one file or folder and works out where it stands.
 * render_info_card reads the card from the browse state, has collect_info_fields turn it into
 * grouped rows, estimates a height from them, lets place_info_card choose a spot by the anchor and
 * wraps the result in an entry animation. The code keeps no state between draws; clicks and hovers
 * go back to the browse code through listeners. A row's key ties the parts together: its group,
 * catalogue label, element ids and copied state all depend on it.
 */
#include "app/ui/info_card/info_card_view.h"
#include "app/places/places_record.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/browse/info_facts.h"
#include "app/browse/thumbnails/thumbnail_cache.h"
#include "app/places/tag_cache.h"
#include "app/settings/animation.h"
#include "app/settings/settings_ops.h"
#include "app/settings/text_shortening.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/frame.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/tag_ribbons/tag_dots.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/icons.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::info_card {

namespace stdfs = std::filesystem;
using app::window::QuillonWindow;
using uikit::Box;
using uikit::px;
using uikit::rem;

namespace {

// Serves both the box and place_info_card, so the space tested at the right edge is the space the
// card takes up.
constexpr float kCardWidth = 340;
// Rows are drawn at this height and counted with it in info_card_height; a row of another height
// would throw the estimate off.
constexpr float kRowHeight = 26;
constexpr float kLabelWidth = 84;
// Placement: the room kept to the content's edges, the gap beside the anchor, the
// highest top, and the guesses of the height.
constexpr float kEdgeRoom = 12;
constexpr float kBesideAnchor = 18;
constexpr float kHighestTop = 52;
constexpr float kLoadingHeight = 220;
constexpr float kHeightBase = 64;
// Matches separator(): a 1 px line with margins of 4 px above and below. Change the two together.
constexpr float kGroupSeparator = 9;
constexpr float kHeaderAndHint = 48;
// Longer texts of the Where row are cut in the middle.
constexpr std::size_t kWhereLimit = 44;
constexpr std::string_view kJoin = " \u00B7 ";

// The final component when it is a plain name.
std::optional<std::string> plain_name(const stdfs::path& path) {
    // A root path has no final component, so it yields nothing and callers need a fallback. The
    // name is returned as raw bytes, which need not be valid UTF-8; callers that show it convert
    // it first.
    const stdfs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name.native();
}

std::string date_text(const QuillonWindow& w, const FileTime& time) {
    const settings::DateTimeLabels labels{settings::copy_str(w.catalog, "metadata", "unknown"),
                                          settings::copy_str(w.catalog, "metadata", "am"),
                                          settings::copy_str(w.catalog, "metadata", "pm")};
    return settings::format_datetime(time, w.settings.time_format,
                                     UtcOffset::from_seconds(w.platform->utc_offset.total_seconds()), labels);
}

// For rows that copy just what they show. The copy is taken before the text is moved into the
// first member; later it would be empty. The key is only a view, so callers have to pass text that
// outlives the field, such as a literal.
InfoField same_text(std::string_view key, std::string text) {
    std::string copy = text;
    return {std::move(text), key, std::move(copy)};
}

// Picks the best answer known so far: an exact size, then a tally of the contents, then the
// counting text. With an exact size the row shows the rounded size followed by the exact count in
// brackets, but copies the bare digits, so 1536 bytes copies as 1536.
InfoField size_field(const QuillonWindow& w, const browse::InfoCard& card, const settings::SizeLabels& labels) {
    const std::string_view counting = settings::copy_str(w.catalog, "info", "counting");
    if (card.facts && card.facts->size) {
        const std::string digits = std::to_string(*card.facts->size);
        std::string display = settings::format_size(*card.facts->size, labels, counting);
        display += " (";
        display += settings::fill_placeholder(settings::counted_str(w.catalog, "info", "bytes", *card.facts->size),
                                              "{count}", digits);
        display += ')';
        return {std::move(display), "size", digits};
    }
    if (card.contents) {
        std::string text =
            settings::fill_placeholder(settings::counted_str(w.catalog, "info", "contents", card.contents->count),
                                       "{size}", settings::format_size(card.contents->bytes, labels, counting));
        text = settings::fill_placeholder(text, "{count}", std::to_string(card.contents->count));
        // The lower-bound phrase goes on last, so that it wraps the finished sentence with its
        // numbers already filled in.
        if (card.contents->at_least)
            text = settings::fill_placeholder(settings::copy_str(w.catalog, "info", "at_least"), "{what}", text);
        return same_text("size", std::move(text));
    }
    // The empty copy marks the row as having nothing to copy yet; field_row then gives it no click
    // handler.
    return {std::string(counting), "size", {}};
}

// ---- The look.

struct CardLook {
    // A reference, so a look must not outlive the palette. It serves only while the card is being
    // built; handlers that run later capture their colours by value.
    const settings::ThemePalette& palette;
    bool dark = false;
};

// Returns the type it was given, so callers can go on chaining calls of that type, as the label
// does with its width.
template <typename B>
B& text_style(B& b, float size_rem, float line_rem, float weight, uikit::Rgba colour) {
    b.font_family("Inter").text_size(rem(size_rem)).line_height(rem(line_rem)).font_weight(weight).text_color(colour);
    return b;
}

uikit::Rgba light_or_dark(bool dark, std::uint32_t light, std::uint32_t dark_rgb) {
    return uikit::rgb8(dark ? dark_rgb : light);
}

// The box is 48 px square with or without a picture, so the header does not shift when a thumbnail
// turns up in the cache.
uikit::Element picture_box(const QuillonWindow& w, const browse::InfoCard& card, const CardLook& look) {
    const bool dark = look.dark;
    Box box;
    box.id("info-card-picture")
        .size(px(48))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(8)
        .overflow_hidden();
    const browse::thumbnails::ThumbnailEntry* entry =
        browse::thumbnails::cached_thumbnail(w.browse->thumbnail_cache, card.path);
    // Returning early keeps the border and gradient below for the icon alone; a picture fills the
    // box by itself.
    if (entry && entry->picture) {
        box.child(uikit::Img(entry->picture).size_full().rounded(8));
        return box;
    }
    // Until the facts arrive the path counts as a file, so the icon may change once they are
    // there.
    const bool is_dir = card.facts && card.facts->is_dir;
    const std::string name = plain_name(card.path).value_or(std::string());
    box.border(1)
        .border_color(look.palette.border)
        .bg(uikit::LinearGradient{180, light_or_dark(dark, 0xF2ECE2, 0x2E2A25), 0,
                                  light_or_dark(dark, 0xE9E3D9, 0x27241F), 1})
        .child(components::kind_icon(w.theme, fs::icon_for_path(name, is_dir ? EntryKind::directory : EntryKind::file),
                                     false, 26));
    return box;
}

Box tag_dot_row(const QuillonWindow& w, const browse::InfoCard& card, const settings::ThemePalette& palette) {
    Box dots;
    dots.id("info-tag-dots").shrink_0().flex_row().items_center().gap(px(3));
    // Numbers the dots so that their ids stay distinct even when two tags share a colour.
    std::size_t index = 0;
    for (const places::ItemTag& tag : places::cached_tags(w.places->tag_cache, card.path)) {
        const TagColor colour = tag_ribbons::shown_tag_color(w.settings, tag);
        Box dot;
        dot.id(uikit::ElementId("info-tag-dot", index++)).size(px(8)).shrink_0().rounded(9999);
        // A tag without a colour gets an outline instead of a fill, so it still counts as a dot in
        // the row.
        if (colour == TagColor::none)
            dot.border(1).border_color(palette.text_muted);
        else
            dot.bg(uikit::rgb8(tag_display_rgb(colour)));
        dots.child(std::move(dot));
    }
    return dots;
}

// The listener runs after this draw, so it owns its copy of the text. The key is captured as a
// view and has to stay valid until then, which holds for the literals used as keys in this file.
void attach_copy(Box& row, std::string_view key, std::string copy, const settings::ThemePalette& palette,
                 InfoCardCx& cx) {
    row.cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.surface_raised](uikit::StylePatch& s) { s.bg(fill); })
        .on_click(cx.listener([key, copy = std::move(copy)](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&,
                                                            InfoCardCx& wcx) {
            browse::show_copied_notice(app::window::hosts::browse_host(w).ref(), key, copy);
            // Asks for a new draw only when the notice changed something that needs one.
            if (w.take_redraw()) wcx.notify();
        }));
}

Box field_row(const QuillonWindow& w, const browse::InfoCard& card, const InfoField& field, const CardLook& look,
              InfoCardCx& cx) {
    const settings::ThemePalette& palette = look.palette;
    // The key makes the group name unique, so hovering over a row reveals that row's copy mark and
    // not those of the others.
    const std::string group = "info-row-" + std::string(field.key);
    const bool copied = is_copied_field(card, field);
    Box row;
    row.id(uikit::ElementId("info-" + std::string(field.key)))
        .group(group)
        .h(px(kRowHeight))
        .flex_row()
        .items_center()
        .gap(rem(0.75f))
        .padding_x(rem(0.5f))
        .rounded(6);
    // Without a copy text the row gets no hand cursor, highlight or click, and so does not pretend
    // to be a button.
    if (!field.copy.empty()) attach_copy(row, field.key, field.copy, palette, cx);

    Box label;
    text_style(label, 0.75f, 1, 400, palette.text_muted).w(px(kLabelWidth)).shrink_0().whitespace_nowrap();
    // The key doubles as the catalogue key in the info section, so a new kind of row needs an
    // entry there.
    label.child(uikit::Text(std::string(settings::copy_str(w.catalog, "info", field.key))));
    row.child(std::move(label));
    if (field.key == "tags") row.child(tag_dot_row(w, card, palette));

    Box value;
    // The zero minimum width lets the value shrink below the length of its text; without it a long
    // path would push the copy mark out of the row instead of being truncated.
    value.id(uikit::ElementId("info-value-" + std::string(field.key)))
        .flex_1()
        .min_w(px(0))
        .truncate()
        .font_features(components::tabular_figures());
    text_style(value, 0.8125f, 1.125f, 400, copied ? palette.accent_solid : palette.text);
    // After a click the confirmation takes the place of the value. The row still holds its copy
    // text, so it can be clicked again.
    value.child(
        uikit::Text(copied ? std::string(settings::copy_str(w.catalog, "info", "copied_here")) : field.display));
    row.child(std::move(value));

    // The mark is hidden by opacity, not left out, so its width stays reserved and the value does
    // not jump on hover. While the confirmation shows there is no mark.
    if (!field.copy.empty() && !copied) {
        Box mark;
        mark.id(uikit::ElementId("info-copy-mark-" + std::string(field.key)))
            .shrink_0()
            .opacity(0)
            .group_hover(group, [](uikit::StylePatch& s) { s.opacity(1); })
            .child(components::icon(fs::Icon::Copy, fs::IconWeight::Light, light_or_dark(look.dark, 0x88806F, 0xA29A8C),
                                    12));
        row.child(std::move(mark));
    }
    return row;
}

Box separator(const settings::ThemePalette& palette) {
    Box line;
    line.h(px(1)).mt(px(4)).mb(px(4)).ml(rem(0.5f)).mr(rem(0.5f)).shrink_0().bg(palette.border);
    return line;
}

Box card_header(const QuillonWindow& w, const browse::InfoCard& card, const CardLook& look) {
    const std::string kind = kind_text(w.catalog, card.path, card.facts && card.facts->is_dir);
    Box title;
    // Two lines at most, so a long name cannot push the header past its fixed height.
    title.id("info-card-title").line_clamp(2).overflow_hidden();
    text_style(title, 0.875f, 1.125f, 600, look.palette.text);
    title.child(uikit::Text(card_title(card.path)));
    Box subtitle;
    subtitle.id("info-card-subtitle").truncate();
    text_style(subtitle, 0.75f, 1, 400, look.palette.text_muted);
    subtitle.child(uikit::Text(
        card_subtitle(kind, card.facts ? card.facts->size : std::nullopt, settings::size_labels(w.catalog))));
    Box names;
    names.flex_1().min_w(px(0)).flex_col().gap(rem(0.125f)).child(std::move(title)).child(std::move(subtitle));

    Box header;
    header.id("info-card-header").h(px(48)).flex_row().items_center().gap(rem(0.75f));
    header.child(picture_box(w, card, look)).child(std::move(names));
    return header;
}

}  // namespace

// ---- The rows.

std::uint8_t info_field_group(std::string_view key) {
    if (key == "size" || key == "dimensions") return 0;
    if (key == "created" || key == "modified" || key == "opened") return 1;
    if (key == "path" || key == "points_to" || key == "came_from") return 2;
    if (key == "tags") return 4;
    return 3;
}

void sort_info_fields(std::vector<InfoField>& fields) {
    // Stable, so rows of one group keep the order in which they were collected: created, modified,
    // opened.
    std::ranges::stable_sort(fields, {}, [](const InfoField& f) { return info_field_group(f.key); });
}

// Rows are added as their data becomes known. Size and path are there as soon as a card is, while
// most others wait for the facts. Without a card the list is empty.
std::vector<InfoField> collect_info_fields(const QuillonWindow& w) {
    std::vector<InfoField> fields;
    if (!w.browse->info_card.card) return fields;
    const browse::InfoCard& card = *w.browse->info_card.card;
    const std::optional<browse::InfoFacts>& facts = card.facts;
    fields.push_back(size_field(w, card, settings::size_labels(w.catalog)));

    // The dimensions come from the thumbnail cache and not from the facts, so this row can appear
    // before the facts do, or without a picture to show.
    if (const browse::thumbnails::ThumbnailEntry* entry =
            browse::thumbnails::cached_thumbnail(w.browse->thumbnail_cache, card.path);
        entry && entry->pixel_size) {
        std::string text = settings::fill_placeholder(settings::copy_str(w.catalog, "metadata", "pixels"), "{width}",
                                                      std::to_string(entry->pixel_size->first));
        fields.push_back(same_text(
            "dimensions", settings::fill_placeholder(text, "{height}", std::to_string(entry->pixel_size->second))));
    }
    if (facts) {
        if (facts->created) fields.push_back(same_text("created", date_text(w, *facts->created)));
        if (facts->modified) fields.push_back(same_text("modified", date_text(w, *facts->modified)));
        if (facts->opened) fields.push_back(same_text("opened", date_text(w, *facts->opened)));
    }
    // Only the display is shortened, with a tilde for the home directory and a cut in the middle;
    // a click copies the full path.
    fields.push_back({settings::middle_ellipsis(settings::tilde_path(card.path, w.home), kWhereLimit), "path",
                      lossy_utf8(card.path.native())});
    if (facts) {
        if (facts->link_target) fields.push_back(same_text("points_to", lossy_utf8(facts->link_target->native())));
        // Empty permissions count as unknown and give no row, in step with info_card_height, which
        // does not count them either.
        if (!facts->permissions.empty()) fields.push_back(same_text("permissions", facts->permissions));
        if (const auto owner = app::browse::owner_line(*facts, settings::copy_str(w.catalog, "info", "owner_group")))
            fields.push_back(same_text("owner", *owner));
        if (facts->came_from) fields.push_back(same_text("came_from", *facts->came_from));
    }
    const std::vector<places::ItemTag>& tags = places::cached_tags(w.places->tag_cache, card.path);
    if (!tags.empty()) {
        std::string names;
        for (const places::ItemTag& tag : tags) {
            // The comma goes before each name but the first, so two tags read as "one, two" with
            // nothing trailing.
            if (!names.empty()) names += ", ";
            names += tag.name;
        }
        fields.push_back(same_text("tags", std::move(names)));
    }
    // The renderer compares neighbouring rows to place its lines, so each group has to be
    // contiguous. The sort matters for came_from, which is added after permissions and owner but
    // belongs with the path above them.
    if (fields.size() >= 2) sort_info_fields(fields);
    return fields;
}

bool is_copied_field(const browse::InfoCard& card, const InfoField& field) {
    return card.copied_key && *card.copied_key == field.key;
}

// ---- The header.

std::string card_title(const stdfs::path& path) {
    // Without a plain name the whole path is the title, so the root shows as a slash instead of an
    // empty heading.
    return lossy_utf8(plain_name(path).value_or(path.native()));
}

std::string kind_text(const settings::CopyCatalog& catalog, const stdfs::path& path, bool is_dir) {
    if (is_dir) return std::string(settings::copy_str(catalog, "kinds", "directory"));
    if (const std::optional<std::string> name = plain_name(path)) {
        const std::size_t dot = name->rfind('.');
        // A dot at the start marks a hidden name, not an extension: .bashrc falls through to the
        // plain file text, while archive.tar.gz gives GZ from its last dot.
        if (dot != std::string::npos && dot != 0)
            return unicode::to_upper_full(lossy_utf8(std::string_view(*name).substr(dot + 1)));
    }
    return std::string(settings::copy_str(catalog, "kinds", "file"));
}

std::string card_subtitle(std::string_view kind, std::optional<std::uint64_t> size,
                          const settings::SizeLabels& labels) {
    std::string text(kind);
    // Tests whether a size is known, not whether it is above zero, so an empty file still shows
    // its size.
    if (size) {
        text += kJoin;
        text += settings::format_size(*size, labels, {});
    }
    return text;
}

// ---- The place.

float info_card_height(const std::optional<browse::InfoFacts>& facts, std::size_t groups) {
    float height = kLoadingHeight;
    if (facts) {
        // The two rows that need no facts are size and path; the loop adds those that depend on
        // them. With created, modified, owner and permissions known there are 6 rows: 26 * 6 + 64
        // = 220, plus 9 * 4 groups and 48, makes 304.
        int rows = 2;
        for (bool present : {facts->created.has_value(), facts->modified.has_value(), facts->opened.has_value(),
                             facts->link_target.has_value(), facts->owner.has_value(), !facts->permissions.empty()})
            rows += present ? 1 : 0;
        height = kRowHeight * static_cast<float>(rows) + kHeightBase;
    }
    return height + kGroupSeparator * static_cast<float>(groups) + kHeaderAndHint;
}

// Also allows for rows the facts do not reveal, such as dimensions, tags and came_from. Add
// dimensions and tags to the 304 px example and 8 rows in 5 groups give 208 + 64 + 45 + 48 = 365,
// against 313 from the facts alone. While loading, the larger guess wins, leaving room for rows
// still to come.
float info_card_height(const std::optional<browse::InfoFacts>& facts, std::size_t groups, std::size_t rows_built) {
    const float built = kRowHeight * static_cast<float>(rows_built) + kHeightBase +
                        kGroupSeparator * static_cast<float>(groups) + kHeaderAndHint;
    return std::max(info_card_height(facts, groups), built);
}

uikit::Point<float> place_info_card(uikit::Point<float> anchor, float height, uikit::Size<float> viewport,
                                    const uikit::Decorations& decorations, settings::ViewMode mode) {
    // The anchor is in window coordinates and the result is relative to the content area, so the
    // insets come off here and the caller adds them back.
    const uikit::Edges<float> insets = components::frame_insets(decorations);
    const uikit::Size<float> content = components::content_size(viewport, insets);
    const float ax = anchor.x - insets.left;
    const float ay = anchor.y - insets.top;
    // A width below zero is treated as zero, which keeps the limit from sinking below minus
    // kEdgeRoom.
    const float right_limit = content.width > 0 ? content.width - kEdgeRoom : -kEdgeRoom;
    const float bottom_limit = content.height > 0 ? content.height - kEdgeRoom : -kEdgeRoom;

    float x = ax + kBesideAnchor;
    // Right of the anchor first, then left, then against the left edge. In content 1000 wide the
    // limit is 988: an anchor at 700 would end at 1058, so the card goes to 700 - 18 - 340 = 342.
    // In content 600 wide an anchor at 300 would give -58, so it stands at 12.
    if (x + kCardWidth > right_limit) {
        x = ax - kBesideAnchor - kCardWidth;
        if (x <= kEdgeRoom) x = kEdgeRoom;
    }
    // The distance from the anchor depends on the view and is used both below and above it. The
    // starting value covers a mode outside the listed ones.
    float offset = 23;
    switch (mode) {
        case settings::ViewMode::compact:
            offset = 19;
            break;
        case settings::ViewMode::details:
            offset = 23;
            break;
        case settings::ViewMode::preview:
        case settings::ViewMode::grid:
            offset = 36;
            break;
    }
    float y = ay + offset;
    // Below the anchor first, then above. In details view with content 700 high the limit is 688.
    // A 304 px card at anchor 500 would end at 827, so it goes above, to 173. A 450 px card at
    // anchor 400 would start at -73 above, so it is raised to 688 - 450 = 238.
    if (y + height > bottom_limit) {
        const float above = ay - height - offset;
        // Fitting on neither side, the card is raised until its bottom meets the edge.
        if (above >= kHighestTop)
            y = above;
        else if (content.height > 0)
            y = bottom_limit - height;
    }
    // The highest top wins over the bottom edge: a 700 px card against a limit of 688 would start
    // at -12 and is put at 52. It then runs past the bottom, which render_info_card corrects by
    // capping its height.
    return {x, std::max(y, kHighestTop)};
}

// ---- The card.

uikit::Element render_info_card(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                InfoCardCx& cx) {
    // With no card open an empty element is returned, and nothing below needs to check for the
    // card again.
    if (!w.browse->info_card.card) return {};
    const browse::InfoCard& card = *w.browse->info_card.card;
    const CardLook look{palette, w.theme == settings::Theme::dark};
    const std::vector<InfoField> fields = collect_info_fields(w);

    Box rows;
    rows.id("info-card-rows").flex_col();
    // Collects the distinct groups, whose number goes into the height estimate.
    std::set<std::uint8_t> groups;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::uint8_t group = info_field_group(fields[i].key);
        groups.insert(group);
        // The first row has no line above it, and the check on the index keeps the lookup of the
        // previous row in range.
        if (i > 0 && group != info_field_group(fields[i - 1].key)) rows.child(separator(palette));
        rows.child(field_row(w, card, fields[i], look, cx));
    }

    Box divider;
    divider.h(px(1)).shrink_0().bg(palette.border);
    Box hint;
    hint.id("info-card-hint").pt(rem(0.25f)).padding_x(rem(0.5f));
    text_style(hint, 0.75f, 1, 400, palette.text_muted);
    hint.child(uikit::Text(std::string(settings::copy_str(w.catalog, "info", "hint"))));

    Box box;
    box.id("info-card")
        .w(px(kCardWidth))
        .p(rem(0.75f))
        .flex_col()
        .gap(rem(0.5f))
        .rounded(12)
        .bg(light_or_dark(look.dark, 0xFFFDFA, 0x34312B))
        .border(1)
        .border_color(palette.border)
        .shadow({{{0, 0, 0, 0.08f}, {0, 1}, 2, 0}, {{0, 0, 0, 0.14f}, {0, 12}, 32, -4}})
        .occlude()
        .on_hover(
            [listener = cx.listener([](QuillonWindow& win, const bool& hovered, uikit::EventCx&, InfoCardCx& wcx) {
                // Entering and leaving are both passed on, so the browse code knows whether the
                // pointer is on the card itself.
                browse::hover_card(app::window::hosts::browse_host(win).ref(), hovered);
                if (win.take_redraw()) wcx.notify();
            })](bool hovered, uikit::EventCx& event) mutable { listener(hovered, event); })
        .child(card_header(w, card, look))
        .child(std::move(divider))
        .child(std::move(rows))
        .child(std::move(hint));

    const uikit::Decorations decorations = window.decorations();
    const uikit::Edges<float> insets = components::frame_insets(decorations);
    // An estimate, because the box has not been laid out yet when its place is chosen.
    const float height = info_card_height(card.facts, groups.size(), fields.size());
    const uikit::Point<float> at =
        place_info_card(card.anchor, height, window.viewport_size(), decorations, w.view_mode);
    // Taller than the whole content area, the card ends at its bottom edge.
    const float room = components::content_size(window.viewport_size(), insets).height - at.y - kEdgeRoom;
    // In content 400 high a card at 52 has 400 - 52 - 12 = 336 px, so one estimated at 365 is
    // capped there. When no room is left the cap is skipped, as it would be zero or negative.
    if (height > room && room > 0) box.max_h(px(room)).overflow_hidden();
    // The entry runs on a holder, so the card keeps its own id.
    Box holder;
    // Adding the insets turns the place back into window coordinates.
    holder.absolute().left(px(insets.left + at.x)).top(px(insets.top + at.y)).child(std::move(box));
    // The animation's id is made from the path, so a card for another path plays its own entry,
    // while redraws of the same card carry on with the one under way.
    uikit::Element entering = components::animate(
        window, std::move(holder), uikit::ElementId(components::info_card_id(lossy_utf8(card.path.native()))),
        components::anim::info_card.spec, [](Box b, float e) {
            // The rise moves the top margin and leaves left and top alone, so the chosen place
            // holds once the offset has run out.
            const app::settings::FadeOffset f = app::settings::fade_and_rise(e, 4);
            b.opacity(static_cast<float>(f.opacity)).mt(px(static_cast<float>(f.offset)));
            return b;
        });
    // The holder's offsets include the frame insets, so the cover fills all the space it is given,
    // not just the content area.
    Box cover;
    cover.size_full().child(std::move(entering));
    return cover;
}

}  // namespace quillon::app::ui::info_card
