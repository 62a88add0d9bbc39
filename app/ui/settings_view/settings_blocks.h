#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/settings/fwd.h"
#include "app/ui/components/surfaces.h"
#include "uikit/base/color.h"
#include "uikit/base/unique_function.h"
#include "uikit/element/element.h"
#include "uikit/element/text.h"

// The settings page's building blocks: the query words of its search, the section card
// with its upper-case title that drops the rows the words do not match, the row (label,
// optional note, one control), the outlined button, and the highlighting of matches.
// Nothing here keeps state between frames.
namespace quillon::app::ui::settings_view {

// The search field's text split at Unicode white space, each word in full Unicode lower
// case, in the order typed; empty for an empty or blank text.
using SearchWords = std::vector<std::string>;
SearchWords query_words(std::string_view text);

// Whether every word occurs in the text's full lower-case form (an empty list matches).
bool matches_words(std::string_view text, const SearchWords& words);

// Where the words occur in `text` as shown: every occurrence starting and ending on
// character boundaries, sorted, with overlapping or touching ones merged. None without
// words, or when the lower-case form is not as long in bytes as the text.
std::vector<uikit::ByteRange> match_ranges(std::string_view text, const SearchWords& words);

// The text with its matches laid on `colour` at its alpha × 0.28.
uikit::Text highlight_matches(std::string text, const SearchWords& words, uikit::Rgba colour);

// One row before filtering: what the search reads and how to draw the row when it is
// kept. Callers may append words to the search text after making it. The row's frame is
// named by `key`, or by its search text when the key is empty: rows that can read alike
// (two providers of one kind and model) are keyed by what they stand for.
struct SettingsRowEntry {
    std::string search_text;
    std::string key;
    uikit::UniqueFunction<uikit::Element(const SearchWords&)> render;
};

// A plain title is highlighted by the words; a ready-made title element is shown as it is.
using RowTitle = std::variant<std::string, uikit::Element>;

SettingsRowEntry make_settings_row(RowTitle title, std::string search_title, std::optional<std::string> note,
                                   uikit::Element control, const settings::ThemePalette& palette);
SettingsRowEntry settings_row(std::string title, std::optional<std::string> note, uikit::Element control,
                              const settings::ThemePalette& palette);

// A section's own look: a leading element of its title row and its colours.
struct SectionTone {
    uikit::Element leading;
    uikit::Rgba title;
    uikit::Rgba border;
    uikit::Rgba background;
};

// The section with the rows whose "title, space, search text" the words match, in
// order, each drawn once; an empty element when none is kept.
uikit::Element settings_section(std::string_view title, std::vector<SettingsRowEntry> rows, const SearchWords& words,
                                const settings::ThemePalette& palette, std::optional<SectionTone> tone = std::nullopt);

// The small outlined button of rows is the shared components' own.
using components::outline_button;

}  // namespace quillon::app::ui::settings_view
