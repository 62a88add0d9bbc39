#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lumenforge-core/lf-providers/model_capabilities.h"
#include "lumenforge-core/lf-providers/model_list.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "uikit/app.h"

namespace lumenforge::providers {
class ProviderRuntime;
}  // namespace lumenforge::providers

// The models each configured provider serves, fetched when the chat's model switcher
// opens and kept for ten minutes, with the picture capabilities the local servers report;
// and the rule that decides whether a model takes pictures.
namespace quillon::app::ai::hub {

struct AiHub;

// How long a provider's list is used before the next opening fetches it again.
inline constexpr std::chrono::seconds kModelListFresh{600};

// The server a list or capability answer came from: the same provider id may be
// pointed at another server, whose models these are not.
struct ModelSource {
    lumenforge::providers::ProviderKind kind = lumenforge::providers::ProviderKind::Ollama;
    std::string base_url;  // resolved: the configured address or the kind's default

    bool operator==(const ModelSource&) const = default;
};

// The source of a resolved provider.
ModelSource model_source(const lumenforge::providers::ProviderSpec& spec);

// The cached state of one provider.
struct ModelListEntry {
    std::vector<std::string> models;   // as listed; kept by a failed fetch
    std::optional<std::string> error;  // of the last fetch
    std::optional<uikit::TimePoint> fetched_at;
    lumenforge::providers::CapabilityTable capabilities;  // model name to its vision flag
    std::optional<ModelSource> fetched_from;              // what `models` was listed by
    std::optional<ModelSource> capabilities_from;         // what `capabilities` came from
    bool loading = false;
};

// Provider id (exact text) to its entry; entries are never dropped.
using ModelLists = std::unordered_map<std::string, ModelListEntry>;

// Starts a fetch for every provider whose list is missing, older than ten minutes or
// from another server, and not loading; each runs under a "Loading models…" line. Nothing
// is fetched while the assistant is off.
void refresh_model_lists(AiHub& hub, uikit::Ctx<AiHub>& cx);

// One provider's fetch: the key for an online provider, the listing, then the
// capabilities of a listing that is not empty.
uikit::Task<void> model_lists_task(std::string provider_id, lumenforge::providers::ProviderSpec spec,
                                   std::shared_ptr<lumenforge::providers::ProviderRuntime> runtime,
                                   std::uint64_t activity_id, bool online, uikit::WeakHandle<AiHub> hub,
                                   uikit::AsyncCtx acx);

// Keeps a listing (or its failure) of `source` and ends its activity line.
void store_model_list(AiHub& hub, uikit::Ctx<AiHub>& cx, std::string_view provider_id, ModelSource source,
                      lumenforge::providers::ModelListResult result, std::uint64_t activity_id);

// Replaces the provider's capability table; no redraw.
void store_model_capabilities(AiHub& hub, std::string_view provider_id, ModelSource source,
                              lumenforge::providers::CapabilityTable table);

// Whether the model of `spec`, a provider of id `provider_id`, takes pictures: what its
// server reported for that exact name when the cache holds it, else the name rule.
bool model_sees_pictures(const AiHub& hub, std::string_view provider_id,
                         const lumenforge::providers::ProviderSpec& spec);

// The name rule of a kind, on the name with A–Z lower-cased.
bool model_name_sees_pictures(lumenforge::providers::ProviderKind kind, std::string_view model);

// ---- What the model switcher reads.

// One choice of the switcher: a provider and one of its models.
struct ModelRow {
    std::string provider;  // the provider's id
    std::string model;

    bool operator==(const ModelRow&) const = default;
};

// One provider's group of rows.
struct ModelSwitcherGroup {
    std::string kind_label;
    std::string locality;
    std::vector<ModelRow> rows;
    std::optional<std::string> status;  // loading or failure line

    bool operator==(const ModelSwitcherGroup&) const = default;
};

// A catalogue key of section ai to its text.
using CopyLookup = std::function<std::string(std::string_view key)>;

// The switcher's rows for the filter `query`, put in `rows` (what was there is dropped).
void read_switcher_rows(AiHub& hub, uikit::Ctx<AiHub>& cx, std::string_view query, const CopyLookup& text,
                        std::vector<ModelSwitcherGroup>& rows);
// The same rows as one list of choices, in row order, put in `choices`.
void read_switcher_choices(AiHub& hub, uikit::Ctx<AiHub>& cx, std::string_view query, std::vector<ModelRow>& choices);

// The groups' rows one after the other.
std::vector<ModelRow> flatten_switcher_rows(const std::vector<ModelSwitcherGroup>& groups);

}  // namespace quillon::app::ai::hub
