#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

#include "app/ai/window/knowledge_page/page_view.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The knowledge page's "Left out ({count})" section: the items the user removed from
// Knowledge. Closed it is one header line; open it lists them, the first eight unless the
// window's `excluded_show_all` is set, each with "Include again", and "Show all {n}" under
// a list that hides some. Drawn every frame from the page's copy of the skip list and the
// window's `excluded_open` and `excluded_show_all`.
namespace quillon::app::ui::ai_window::knowledge_page {

// The entries an open list shows until "Show all {n}" is pressed.
inline constexpr std::size_t kLeftOutShown = 8;

// The section for `entries`, the skip list in its own order (the page draws it only when
// the list is not empty). Ids: "ai-kb-excluded-info" for the info tip,
// "ai-kb-excluded-toggle" for "Hide" / "Show", "ai-kb-skip-{i}" and "ai-kb-include-{i}"
// for the row of entry i and its button, "ai-kb-excluded-all" for "Show all {n}".
uikit::Box render_excluded_folders(ai::window::knowledge_page::KnowledgePage& w,
                                   std::span<const std::filesystem::path> entries,
                                   const settings::ExtendedPalette& palette, uikit::Window& window,
                                   ai::window::knowledge_page::KnowledgePageCx& cx);

}  // namespace quillon::app::ui::ai_window::knowledge_page
