#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "ai/config.h"
#include "app/ai/hub/hub.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/window/knowledge_page/page_view.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The knowledge page's card about the sibling application's knowledge service: before the
// two applications share, the offer "Tarnwel is on this computer" with "Share with
// Tarnwel" and "Not now"; once they share, "Shared with Tarnwel" with the chip counting
// the sibling's folders (its tooltip names them), "Open in Tarnwel" and "Stop sharing".
// Drawn every frame from the hub's snapshot of the service; it keeps nothing of its own.
namespace quillon::app::ui::ai_window::knowledge_page {

// The sibling's folders the chip's tooltip names; the rest are counted.
inline constexpr std::size_t kSharedFoldersNamed = 6;

// What the card shows this frame: the hub's snapshot of its service while a service is
// connected and either the two applications share or the offer was not put off; none
// otherwise.
std::optional<ai::knowledge::SharedKnowledge> shared_knowledge_card_snapshot(const ai::hub::AiHub& hub,
                                                                             const ::quillon::ai::AiSettings& settings);

// The card's note, shown in its info tip: the offer, or once shared how many folders
// come from the sibling (the singular for one) followed by where they are managed.
std::string shared_knowledge_note(const settings::CopyCatalog& copy, const ai::knowledge::SharedKnowledge& snapshot);

// The chip's tooltip: the names of the first six folders, in the snapshot's order, then
// "and {n} more" for the rest; one per line, joined by line feeds.
std::string shared_folders_tip(const settings::CopyCatalog& copy, std::span<const std::filesystem::path> folders);

// The card for one frame. Ids: "ai-kb-tarnwel-share" and "ai-kb-tarnwel-later" in the
// offer, "ai-kb-open-tarnwel" and "ai-kb-tarnwel-stop" once shared, "ai-kb-tarnwel-info"
// for the info tip and "ai-kb-tarnwel-folders" for the chip's box.
uikit::Box render_shared_knowledge_card(ai::window::knowledge_page::KnowledgePage& w,
                                        const ai::knowledge::SharedKnowledge& snapshot,
                                        const settings::ExtendedPalette& palette, uikit::Window& window,
                                        ai::window::knowledge_page::KnowledgePageCx& cx);

}  // namespace quillon::app::ui::ai_window::knowledge_page
