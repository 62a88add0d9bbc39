#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/browse/quick_view.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/settings_types.h"
#include "app/window/fwd.h"
#include "app/window/platform_record.h"
#include "core/entry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The quick view's card for a folder: its name and place over a tinted header, its item
// count, size and age, and its first children, over the dimmed window. Drawn from the
// loader's `FolderPeek` on every frame, so a refined size shows at once.
namespace quillon::app::ui::quick_view {

using FolderCardCx = uikit::Ctx<app::window::QuillonWindow>;

// How far a parent's place is written before it is cut in the middle.
inline constexpr std::size_t kPeekPlaceLimit = 46;

// The card's texts.
struct FolderCardTexts {
    std::string title;                    // the folder's name, or the whole path for "/"
    std::optional<std::string> subtitle;  // "in {folder}", only when the path has a parent
    std::string items;
    std::string size;
    std::string modified;
    std::optional<std::string> more;  // "and {count} more", when not every entry is listed
};

// The texts of the folder at `path` for the catalogue, the home folder and the local
// offset from UTC, with the ages counted back from `now`.
FolderCardTexts folder_card_texts(const settings::CopyCatalog& catalog, const std::filesystem::path& home,
                                  app::window::UtcOffset utc_offset, const std::filesystem::path& path,
                                  const browse::FolderPeek& peek, FileTime now);

// One child's line: its kind tile and its name. Not clickable.
uikit::Box peek_child_row(const browse::PeekChild& child, settings::Theme theme, const settings::ThemePalette& palette);

// The card of the folder `peek` with its `texts` on its backdrop "quick-view-dim": a left
// press on the backdrop closes the quick view, one on the card "quick-view" stays there.
// The card fades in while rising 10 px each time it is shown.
uikit::Element render_quick_view(const settings::CopyCatalog& catalog, settings::Theme theme,
                                 const FolderCardTexts& texts, const browse::FolderPeek& peek,
                                 const settings::ThemePalette& palette, uikit::Window& window, FolderCardCx& cx);

}  // namespace quillon::app::ui::quick_view
