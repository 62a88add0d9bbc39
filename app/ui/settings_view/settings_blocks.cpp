/*
 * Turns the search text into words and uses them twice: to decide which rows of a section stay and
 * to mark the matches in those that do. A caller makes `SettingsRowEntry` values, may extend their
 * search text, and hands them to `settings_section`, which tests each against the words and calls
 * `render` for the kept ones. Titles and controls are moved along this path, so an entry can be
 * drawn once and has to be built again for the next frame.
 */
#include "app/ui/settings_view/settings_blocks.h"

#include <algorithm>
#include <utility>

#include "app/settings/theme.h"
#include "core/unicode.h"

namespace quillon::app::ui::settings_view {
namespace {

using uikit::px;

// UTF-8 continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80. In "é" (C3
// A9) offset 0 is a boundary and offset 1 is not; the end of the text counts as one.
bool on_char_boundary(std::string_view text, std::size_t at) {
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// Expects text that is already in lower case, as the words are. Each word may occur anywhere and
// in any order, and an empty list matches.
bool lowered_matches(std::string_view lowered, const SearchWords& words) {
    return std::ranges::all_of(words,
                               [&](const std::string& word) { return lowered.find(word) != std::string_view::npos; });
}

uikit::Box row_element(RowTitle title, const std::string& search_title, std::optional<std::string> note,
                       uikit::Element control, const SearchWords& words, uikit::Rgba highlight, uikit::Rgba text,
                       uikit::Rgba muted) {
    uikit::Box label_column;
    // The zero minimum width lets a long label or note give way, while the control's box below
    // refuses to shrink.
    label_column.flex_col().min_w(px(0));
    if (std::holds_alternative<std::string>(title)) {
        uikit::Text label = highlight_matches(std::get<std::string>(std::move(title)), words, highlight);
        label.id(uikit::ElementId("settings-row-label", search_title))
            .text_size(px(13))
            .font_weight(400)
            .line_height(px(18))
            .text_color(text);
        label_column.child(std::move(label));
    } else {
        label_column.child(std::get<uikit::Element>(std::move(title)));
    }
    if (note) {
        uikit::Text line = highlight_matches(std::move(*note), words, highlight);
        line.id(uikit::ElementId("settings-row-note", search_title))
            .text_size(px(12))
            .font_weight(400)
            .line_height(px(16))
            .text_color(muted);
        label_column.child(std::move(line));
    }
    uikit::Box row;
    row.id(uikit::ElementId("settings-row", search_title))
        .flex_row()
        .items_center()
        .justify_between()
        .gap(px(16))
        .padding_y(px(12))
        .padding_x(px(16))
        .child(std::move(label_column))
        .child(uikit::Box().flex_row().shrink_0().child(std::move(control)));
    return row;
}

}  // namespace

SearchWords query_words(std::string_view text) {
    SearchWords words;
    for (std::string_view word : unicode::split_at_white_space(text)) words.push_back(unicode::to_lower_full(word));
    return words;
}

bool matches_words(std::string_view text, const SearchWords& words) {
    if (words.empty()) return true;
    return lowered_matches(unicode::to_lower_full(text), words);
}

// Searches the lower-case form and returns byte offsets into the text as shown. "İ" takes 2 bytes
// but 3 in lower case, so a text holding it can match in the filter and still get no ranges here.
std::vector<uikit::ByteRange> match_ranges(std::string_view text, const SearchWords& words) {
    std::vector<uikit::ByteRange> found;
    if (words.empty()) return found;
    const std::string lowered = unicode::to_lower_full(text);
    // Offsets in the lower-case form only line up with the shown text at equal lengths.
    if (lowered.size() != text.size()) return found;
    for (const std::string& word : words) {
        if (word.empty()) continue;
        // Stepping by one byte and not by the word's length also finds overlapping matches: "ana"
        // in "banana" gives [1, 4) and [3, 6), merged below into [1, 6).
        for (std::size_t at = lowered.find(word); at != std::string::npos; at = lowered.find(word, at + 1)) {
            const std::size_t end = at + word.size();
            if (on_char_boundary(text, at) && on_char_boundary(text, end)) found.push_back({at, end});
        }
    }
    // Ranges arrive grouped by word, and the merging pass compares a range with the last merged
    // one alone, so it needs them ordered by start.
    std::ranges::sort(found, {}, &uikit::ByteRange::start);
    std::vector<uikit::ByteRange> merged;
    for (const uikit::ByteRange& range : found) {
        // Equality joins touching ranges, [0, 2) and [2, 4) into [0, 4). The maximum keeps the
        // longer end when a range lies inside the one before it.
        if (!merged.empty() && range.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }
    return merged;
}

uikit::Text highlight_matches(std::string text, const SearchWords& words, uikit::Rgba colour) {
    std::vector<std::pair<uikit::ByteRange, uikit::HighlightStyle>> highlights;
    for (const uikit::ByteRange& range : match_ranges(text, words)) {
        uikit::HighlightStyle look;
        look.background = settings::with_alpha(colour, colour.a * 0.28f);
        highlights.emplace_back(range, look);
    }
    // The ranges are offsets computed above, so they still hold after the text is moved.
    return uikit::StyledText(std::move(text), std::move(highlights));
}

SettingsRowEntry make_settings_row(RowTitle title, std::string search_title, std::optional<std::string> note,
                                   uikit::Element control, const settings::ThemePalette& palette) {
    SettingsRowEntry entry;
    // Has to be put together before the title and note are moved into the closure below.
    entry.search_text = note ? search_title + " " + *note : search_title;
    // The closure is mutable because it gives its title, note and control away when called; a
    // second call would find them moved from.
    entry.render = [title = std::move(title), search_title = std::move(search_title), note = std::move(note),
                    control = std::move(control), highlight = palette.accent_text(), text = palette.text,
                    muted = palette.text_muted](const SearchWords& words) mutable -> uikit::Element {
        return row_element(std::move(title), search_title, std::move(note), std::move(control), words, highlight, text,
                           muted);
    };
    return entry;
}

SettingsRowEntry settings_row(std::string title, std::optional<std::string> note, uikit::Element control,
                              const settings::ThemePalette& palette) {
    // Copied in a statement of its own, because the title is moved in the same call that takes the
    // copy and the order of evaluating arguments is not fixed.
    std::string search_title = title;
    return make_settings_row(RowTitle(std::move(title)), std::move(search_title), std::move(note), std::move(control),
                             palette);
}

uikit::Element settings_section(std::string_view title, std::vector<SettingsRowEntry> rows, const SearchWords& words,
                                const settings::ThemePalette& palette, std::optional<SectionTone> tone) {
    const uikit::Rgba border = tone ? tone->border : palette.border;
    uikit::Box card;
    card.flex_col().border(1).border_color(border).rounded(12).bg(tone ? tone->background : palette.surface);
    bool first = true;
    for (SettingsRowEntry& row : rows) {
        // The section's title is part of what is searched, so a word from it keeps all rows. In a
        // section "Open with", the words "open term" keep a row "Terminal", each word matching a
        // different part.
        std::string key(title);
        key += ' ';
        key += row.search_text;
        if (!lowered_matches(unicode::to_lower_full(key), words)) continue;
        uikit::Box wrapper;
        // The divider above every row but the first.
        wrapper.id(uikit::ElementId("settings-row-frame", row.key.empty() ? row.search_text : row.key)).flex_col();
        // `first` turns false at the first kept row, not the first row of the list, so filtering
        // leaves no divider at the card's top. Still true after the loop, it means that no row was
        // kept.
        if (!first) wrapper.border_t(1).border_color(border);
        first = false;
        card.child(wrapper.child(row.render(words)));
    }
    if (first) return {};

    const std::string shown(title);
    // The heading is matched in its upper-case form; `match_ranges` lowers it again and compares
    // lengths with that form.
    uikit::Text heading = highlight_matches(unicode::to_upper_full(shown), words, palette.accent_text());
    heading.id(uikit::ElementId("settings-section-title", shown))
        .text_size(px(11))
        .font_weight(500)
        .line_height(px(14))
        .text_color(tone ? tone->title : palette.text_muted);
    uikit::Box title_row;
    title_row.flex_row().items_center().gap(px(6)).padding_x(px(4));
    if (tone) title_row.child(std::move(tone->leading));
    title_row.child(std::move(heading));

    uikit::Box section;
    section.id(uikit::ElementId("settings-section", shown))
        .flex_col()
        .gap(px(8))
        .child(std::move(title_row))
        .child(std::move(card));
    return section;
}

}  // namespace quillon::app::ui::settings_view
