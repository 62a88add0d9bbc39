#pragma once

#include <string_view>
#include <vector>

#include "app/ai/hub/model_lists.h"
#include "app/settings/copy.h"
#include "lumenforge-core/lf-providers/provider_spec.h"

// The model switcher: the groups of rows it offers for the open chat, one per configured
// provider, built from the AI settings, the hub's model lists and the filter text.
namespace quillon::app::ai::hub {

struct AiHub;

// ---- Rows.

// The switcher's groups for the filter `query`, in the order of the configured providers,
// with labels through `text`. Reads the settings and the model lists and changes nothing:
// it runs while the hub is being read.
std::vector<ModelSwitcherGroup> model_switcher_list(AiHub& hub, std::string_view query, const CopyLookup& text);

// A provider kind's display name ("OpenAI", "LM Studio").
std::string_view provider_kind_label(lumenforge::providers::ProviderKind kind);

// A lookup of section ai of `catalog` with "{product_name}" filled; a missing key stops
// the program. The catalogue (the chat view's) outlives the lookup.
CopyLookup ai_copy_text(const settings::CopyCatalog& catalog);

}  // namespace quillon::app::ai::hub
