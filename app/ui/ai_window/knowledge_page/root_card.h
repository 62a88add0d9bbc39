#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/ai/knowledge/status.h"
#include "app/ai/window/knowledge_page/page_view.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// One knowledge folder's card on the knowledge page: its gold folder tile, name and place;
// while the folder is read, the amber "Reading files: 10 of 40" chip and a bar, otherwise
// the line of its files, passages and how much of it is learned; the red chip of the
// files that could not be read, which opens their list; and the round Remove button. The
// card keeps nothing between frames but the window's `failed_lists_shown`.
namespace quillon::app::ui::ai_window::knowledge_page {

// The unread files a card lists when its list is open; the rest are counted.
inline constexpr std::size_t kUnreadShown = 6;

// The folder's record in `status`: the first whose path is `root` by its components. None
// when the status has none.
const ai::knowledge::KnowledgeRootStatus* root_record(const ai::knowledge::KnowledgeStatus& status,
                                                      const std::filesystem::path& root);

// Whether the card shows the reading look: the status reads and the folder has files left
// to look at in the running pass.
bool root_being_read(const ai::knowledge::KnowledgeStatus& status, const ai::knowledge::KnowledgeRootStatus& record);

// "1,234 files · 56,789 passages", then " · 75% learned" with an embedding model and
// passages to learn (embedded × 100 ÷ passages, rounded down, not capped).
std::string root_summary_line(const settings::CopyCatalog& copy, const ai::knowledge::KnowledgeRootStatus& record,
                              bool has_embedder);

// The card of the folder at `index` of the page's list. `status` is the page's copy of the
// hub's status for this frame, none when the hub has none; `has_embedder` tells whether
// the AI settings name an embedding model. Ids: "ai-kb-root-{index}" for the card,
// "ai-kb-failed-toggle-{index}" for the unread chip's box (the chip itself "ai-kb-failed-"), "ai-kb-remove-{index}" for
// Remove, and under the card "ai-kb-summary-", "ai-kb-reading-", "ai-kb-progress-" (the bar's track, its fill under the
// key "fill"), "ai-kb-unread-" (the open list), "ai-kb-unread-more-" with the index.
uikit::Box render_knowledge_root_card(ai::window::knowledge_page::KnowledgePage& w, std::size_t index,
                                      std::filesystem::path root,
                                      const std::optional<ai::knowledge::KnowledgeStatus>& status, bool has_embedder,
                                      const settings::ExtendedPalette& palette, uikit::Window& window,
                                      ai::window::knowledge_page::KnowledgePageCx& cx);

}  // namespace quillon::app::ui::ai_window::knowledge_page
