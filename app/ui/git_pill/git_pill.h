#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The git pill beside the active tab's title and the small marker beside the title of
// every tab whose folder lies in a working copy; the short age texts the card uses.
namespace quillon::app::ui::git_pill {

// The pill of the active tab: branch or detached commit, a dot for uncommitted changes;
// the git card rests on it and a click copies the branch. None when there is nothing
// to show or the window is narrow.
uikit::Element git_pill(app::window::QuillonWindow& w, std::uint64_t tab_id, const settings::ThemePalette& palette,
                        uikit::Window& window);
// The marker beside a tab's title.
uikit::Element git_superscript(uikit::Window& window, std::uint64_t tab_id);
// The pill's click: the head's text to the clipboard and the result line.
void copy_branch_name(app::window::QuillonWindow& w, uikit::App& app);

// `text` whole up to 24 characters, else its first 23 and "…".
std::string shorten_label(std::string_view text);
// The short age of `past` at `now` (Unix seconds): "now", "5m", "3h", "2d", "1w", "4mo", "1y".
std::string format_age(std::int64_t past, std::int64_t now, const settings::CopyCatalog& catalog);

}  // namespace quillon::app::ui::git_pill
