#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/ai/hub/knowledge_actions.h"
#include "app/ai/knowledge/status.h"
#include "app/ai/window/knowledge_page/page_view.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "uikit/base/color.h"
#include "uikit/base/element_id.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The knowledge page of the assistant's window: the "Knowledge" title with its hint, the
// commands that add folders, check them again and pause or resume indexing; then the
// welcome card while nothing is in Knowledge, "Indexing…" until the index first reports,
// or the card of the index's status; the folders' cards, the sibling application's card
// and the "Left out" list. Every frame reads the hub afresh; nothing is kept between
// frames but the window's own view flags.
namespace quillon::app::ui::ai_window::knowledge_page {

// The accent of the page's welcome card and ready badge, one per look.
inline constexpr std::uint32_t kKnowledgeBlueDark = 0x62AECD;
inline constexpr std::uint32_t kKnowledgeBlueLight = 0x1C5C7A;
uikit::Rgba knowledge_blue(bool dark);

// The numbers a status card shows, summed over the status's folders. Sums stop at the
// largest 64-bit count instead of wrapping.
struct KnowledgeTotals {
    std::uint64_t folders = 0;
    std::uint64_t files = 0;
    std::uint64_t passages = 0;
    std::uint64_t reading_done = 0;  // files looked at in the running pass
    std::uint64_t reading_total = 0;
    std::uint64_t embedding_done = 0;  // passages with meaning vectors
    std::uint64_t embedding_total = 0;

    // Done over total, between 0 and 1 whatever the report says; 0 without a total.
    float reading_fraction() const;
    float embedding_fraction() const;

    friend bool operator==(const KnowledgeTotals&, const KnowledgeTotals&) = default;
};
KnowledgeTotals knowledge_totals(const ai::knowledge::KnowledgeStatus& status);

// "Searches by meaning and keywords, using {model}." with the model (an empty name is
// still one); without a model, the keywords-only sentence.
std::string search_mode_text(const settings::CopyCatalog& copy, const std::optional<std::string>& model);

// The page hint's text: the page's note, a space, and the search mode of the status's
// model, else of the model the providers name, else of keywords only.
std::string knowledge_hint_text(const settings::CopyCatalog& copy, const ai::hub::KnowledgePageSnapshot& snapshot);

// The slow-down line for a wait, in whole seconds rounded up and never grouped.
std::string slow_down_text(const settings::CopyCatalog& copy, std::chrono::milliseconds wait);

// The page's filled button: a 30 px row with 8 px corners, the "folder plus" icon and
// `label` in the window background's colour on the accent; 90 % opaque under the
// pointer, a button named by its label. The click is the caller's.
uikit::Box add_folder_button(uikit::ElementId id, std::string label, const settings::ThemePalette& palette);

// The card of the index's status: the summary of folders, files and passages with the
// state's badge ("ai-kb-state", its tooltip the search mode of the status's model), then
// while reading or learning with something to do the progress text and bar
// ("ai-kb-progress"), the slow-down line ("ai-kb-limited") and the error line
// ("ai-kb-error"). `has_embedder`: the providers name an embedding model.
uikit::Box render_knowledge_status_card(const ai::window::knowledge_page::KnowledgePage& w,
                                        const ai::knowledge::KnowledgeStatus& status, bool has_embedder,
                                        const settings::ExtendedPalette& palette, uikit::Window& window,
                                        ai::window::knowledge_page::KnowledgePageCx& cx);

// The whole page for one frame. Ids: "ai-kb-info" for the title's hint, "ai-kb-add",
// "ai-kb-add-current", "ai-kb-rebuild-all" and "ai-kb-pause-all" for the commands,
// "ai-kb-empty" with "ai-kb-add-first" for the welcome card, "ai-kb-indexing",
// "ai-kb-status" for the status card, "ai-kb-empty-error" for an error shown under the
// welcome card and "ai-kb-roots" for the folders' list.
uikit::Element render_knowledge_page(ai::window::knowledge_page::KnowledgePage& w, uikit::Window& window,
                                     const settings::ExtendedPalette& palette,
                                     ai::window::knowledge_page::KnowledgePageCx& cx);

}  // namespace quillon::app::ui::ai_window::knowledge_page
