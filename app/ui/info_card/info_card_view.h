#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/browse/info_card.h"
#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "core/grouping.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"
#include "uikit/platform/decorations.h"

// What the info card says and how it is drawn: the header texts, the rows of facts with
// what a click on each copies, the card's place beside the point it was opened from, and
// the card itself. Everything is computed anew from the window's card on every frame.
namespace quillon::app::ui::info_card {

using InfoCardCx = uikit::Ctx<app::window::QuillonWindow>;

// One row of the card: the value shown, the field key (also the key of its label in the
// catalogue's `info` section) and the text a click copies; an empty copy text makes the
// row not copyable.
struct InfoField {
    std::string display;
    std::string_view key;  // one of the fixed keys, static text
    std::string copy;

    bool operator==(const InfoField&) const = default;
};

// The group a field key belongs to: size and pixels 0; the times 1; where, points to and
// came from 2; tags 4; every other key 3.
std::uint8_t info_field_group(std::string_view key);
// Orders the rows by group, keeping the order of rows within one group.
void sort_info_fields(std::vector<InfoField>& fields);
// The rows of the window's card in their order: Size, Pixels; the times; Where, Points to;
// Permissions, Owner; Tags. Empty without a card.
std::vector<InfoField> collect_info_fields(const app::window::QuillonWindow& w);
// Whether the row is the one copied last from the card.
bool is_copied_field(const browse::InfoCard& card, const InfoField& field);

// The item's final name, or the whole path when it has no plain final name ("/").
std::string card_title(const std::filesystem::path& path);
// "Folder" for a folder; else the upper-cased text after the name's last dot when the dot
// is not its first character (empty after a final dot); else "File".
std::string kind_text(const settings::CopyCatalog& catalog, const std::filesystem::path& path, bool is_dir);
// The kind, with " · " and the size after it when there is one.
std::string card_subtitle(std::string_view kind, std::optional<std::uint64_t> size, const settings::SizeLabels& labels);

// The card's estimated height: from its rows once the facts are loaded, a fixed guess
// before, with room for the separators of `groups` groups.
float info_card_height(const std::optional<browse::InfoFacts>& facts, std::size_t groups);
// The height the card is placed with: that estimate, or more when the `rows_built` rows
// drawn need more.
float info_card_height(const std::optional<browse::InfoFacts>& facts, std::size_t groups, std::size_t rows_built);
// The card's left and top in content coordinates (window pixels less the frame's left and
// top insets): to the right of and below the anchor, to its left and above it where the
// content area leaves no room, raised until it ends at the bottom edge where neither
// side has room, and never above 52 px.
uikit::Point<float> place_info_card(uikit::Point<float> anchor, float height, uikit::Size<float> viewport,
                                    const uikit::Decorations& decorations, settings::ViewMode mode);

// The card over the window, "info-card", or nothing without a card.
uikit::Element render_info_card(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                uikit::Window& window, InfoCardCx& cx);

}  // namespace quillon::app::ui::info_card
