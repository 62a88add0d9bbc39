/*
 * Keeps the list of the open main windows' hubs and the program-wide hub that goes with it.
 * list_window_hub adds a hub and makes it current, and the HubListing it returns undoes both when
 * destroyed. The list holds weak handles, so lookups upgrade an entry first and skip it when that
 * fails. Shared settings and knowledge are searched from the oldest window on, successors from the
 * newest back.
 */
#include "app/ai/assistant_record.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/ai/ai_host.h"
#include "app/ai/hub/hub.h"
#include "core/path.h"
#include "uikit/app.h"

namespace quillon::app::ai {
namespace {

// The open main windows' hubs, in the order the windows opened.
struct OpenWindowHubs {
    std::vector<uikit::WeakHandle<hub::AiHub>> hubs;
};

// Two absent paths count as the same file, an absent and a present one do not, and two present
// ones are left to same_path.
bool same_settings_file(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
    if (!a || !b) return !a && !b;
    return same_path(*a, *b);
}

}  // namespace

HubListing::~HubListing() {
    // The program's globals go after its windows: when they are gone, nothing is left to hand on.
    if (!app_->has_global<OpenWindowHubs>()) return;
    std::vector<uikit::WeakHandle<hub::AiHub>>& open = app_->global<OpenWindowHubs>().hubs;
    // Taken off before the search below, so that the closing window's own hub cannot be picked as
    // its successor.
    std::erase(open, hub_);
    if (!app_->has_global<AiHubGlobal>()) return;
    const std::optional<hub::HubHandle>& current = app_->global<AiHubGlobal>().hub;
    // Only the program-wide hub needs a successor: with A, B and C opened in that order, closing A
    // leaves C in place, while closing C hands on to B.
    if (!current || current->id() != hub_.id()) return;
    std::optional<hub::HubHandle> next;
    for (auto it = open.rbegin(); it != open.rend() && !next; ++it) next = it->upgrade();
    // Replaced in place: a window goes while the program's windows are being dropped, when
    // nothing may run in its wake (a set global would run the pending notifications).
    app_->global<AiHubGlobal>() = AiHubGlobal{std::move(next)};
}

// The validity test comes first because tabs_.app() is reached only once it has passed. The answer
// is true only when the record's update gave a value.
bool AiLink::update(const std::function<void(AssistantRecord&, RecordCx&)>& fn) const {
    return tabs_.is_valid() && uikit::AsyncCtx(tabs_.app())
                                   .update(record_, [&](AssistantRecord& record, RecordCx& cx) { fn(record, cx); })
                                   .has_value();
}

std::optional<hub::HubHandle> global_ai_hub(uikit::App& app) {
    if (!app.has_global<AiHubGlobal>()) return std::nullopt;
    return app.global<AiHubGlobal>().hub;
}

std::shared_ptr<hub::SharedAiSettings> open_hubs_settings(uikit::App& app,
                                                          const std::optional<std::filesystem::path>& settings_path) {
    if (!app.has_global<OpenWindowHubs>()) return nullptr;
    for (const uikit::WeakHandle<hub::AiHub>& weak : app.global<OpenWindowHubs>().hubs) {
        const std::optional<hub::HubHandle> open = weak.upgrade();
        if (!open) continue;
        const hub::AiHub& hub = app.read(*open);
        if (hub.ai_settings && same_settings_file(hub.settings_path, settings_path)) return hub.ai_settings;
    }
    return nullptr;
}

std::shared_ptr<knowledge::KnowledgeHookup> open_hubs_knowledge(
    uikit::App& app, const std::optional<std::filesystem::path>& settings_path) {
    if (!app.has_global<OpenWindowHubs>()) return nullptr;
    for (const uikit::WeakHandle<hub::AiHub>& weak : app.global<OpenWindowHubs>().hubs) {
        const std::optional<hub::HubHandle> open = weak.upgrade();
        if (!open) continue;
        const hub::AiHub& hub = app.read(*open);
        if (hub.knowledge && same_settings_file(hub.settings_path, settings_path)) return hub.knowledge;
    }
    return nullptr;
}

std::optional<hub::HubWindowLink> live_hub_window(uikit::App& app, const hub::HubHandle& hub) {
    const std::optional<hub::HubWindowLink>& own = app.read(hub).window;
    // A link can outlive its window, so having one is not enough: the app is asked whether that
    // window still exists.
    if (own && app.window(own->id())) return own;
    std::optional<hub::HubWindowLink> moved;
    if (app.has_global<OpenWindowHubs>()) {
        const std::vector<uikit::WeakHandle<hub::AiHub>>& open = app.global<OpenWindowHubs>().hubs;
        for (auto it = open.rbegin(); it != open.rend() && !moved; ++it) {
            const std::optional<hub::HubHandle> other = it->upgrade();
            if (!other || other->id() == hub.id()) continue;
            const std::optional<hub::HubWindowLink>& link = app.read(*other).window;
            if (link && app.window(link->id())) moved = link;
        }
    }
    if (!moved) return own;  // no window left: the closed one, through which nothing runs
    // Stored in the hub, so that the next call succeeds at the first check without searching
    // again.
    app.update(hub, [&](hub::AiHub& h, hub::HubCx&) { h.window = moved; });
    return moved;
}

std::unique_ptr<HubListing> list_window_hub(uikit::App& app, const hub::HubHandle& hub) {
    // Set only when absent: setting it again would replace the list and lose the hubs already in
    // it.
    if (!app.has_global<OpenWindowHubs>()) app.set_global(OpenWindowHubs{});
    app.global<OpenWindowHubs>().hubs.push_back(hub.downgrade());
    auto listing = std::make_unique<HubListing>(app, hub.downgrade());
    // Set last, because setting a global can run pending notifications, and what they call then
    // finds the hub already listed.
    app.set_global(AiHubGlobal{hub});
    return listing;
}

}  // namespace quillon::app::ai
