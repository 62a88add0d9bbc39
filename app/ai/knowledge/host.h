#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "ai/config.h"
#include "app/ai/knowledge/record.h"
#include "app/settings/copy.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"
#include "uikit/app.h"

namespace lumenforge::providers {
class ProviderRuntime;
}  // namespace lumenforge::providers

// How knowledge reaches the hub it works for: what the hub gives during one of its
// updates, and the way back to a hub that tasks and the shared set-up keep.
namespace quillon::app::ai::knowledge {

class KnowledgeHost;

// A way back to a hub, kept by tasks across suspensions and by the shared set-up; it
// does not keep the hub alive. One made by default reaches no hub.
class HubLink {
public:
    // Runs the function given in an update of the hub; false when the hub is gone.
    using Reach = std::function<bool(const std::function<void(KnowledgeRecord&, KnowledgeHost&)>&)>;

    HubLink() = default;
    HubLink(uikit::EntityId id, std::function<bool()> alive, Reach reach)
        : id_(id), alive_(std::move(alive)), reach_(std::move(reach)) {}

    uikit::EntityId id() const { return id_; }
    bool alive() const { return alive_ && alive_(); }

    // Runs `fn(KnowledgeRecord&, KnowledgeHost&)` in an update of the hub while it lives.
    template <typename F>
    auto update(F&& fn) const {
        using R = std::invoke_result_t<F&, KnowledgeRecord&, KnowledgeHost&>;
        using Result = std::expected<R, uikit::EntityReleased>;
        if constexpr (std::is_void_v<R>) {
            if (!reach_ || !reach_([&](KnowledgeRecord& record, KnowledgeHost& host) { fn(record, host); }))
                return Result(std::unexpected(uikit::EntityReleased{}));
            return Result();
        } else {
            std::optional<R> value;
            if (!reach_ ||
                !reach_([&](KnowledgeRecord& record, KnowledgeHost& host) { value.emplace(fn(record, host)); }))
                return Result(std::unexpected(uikit::EntityReleased{}));
            return Result(std::move(*value));
        }
    }

private:
    uikit::EntityId id_;
    std::function<bool()> alive_;
    Reach reach_;
};

// What a hub gives knowledge while one of its updates runs: the way back to it, its
// redraw, its settings, its provider runtime and privacy rules, its copy and its
// activity lines. Made by the hub for the update; never kept beyond it.
class KnowledgeHost {
public:
    virtual ~KnowledgeHost() = default;

    virtual uikit::App& app() = 0;
    // This hub, for tasks and for the set-up's list of hubs.
    virtual HubLink hub_link() = 0;
    // Redraws what shows the hub.
    virtual void notify() = 0;

    // The settings of ai.toml, read the first time any hub needs them.
    virtual ::quillon::ai::AiSettings& ai_settings() = 0;
    // Changes the settings: written to ai.toml, every hub holding them redrawn and the
    // knowledge set-up looked at again.
    virtual void change_ai_settings(const std::function<void(::quillon::ai::AiSettings&)>& change) = 0;
    // The settings file beside which the local index lives; none without one.
    virtual const std::optional<std::filesystem::path>& settings_path() const = 0;
    // The window's AI switch.
    virtual bool ai_enabled() const = 0;

    virtual lumenforge::providers::PrivacyPolicy privacy_policy() = 0;
    // The provider runtime the embedders share, made on first use.
    virtual std::shared_ptr<lumenforge::providers::ProviderRuntime> provider_runtime() = 0;
    // How the local indexer reads a file: as the assistant reads files for a provider,
    // under `policy`. Called from the indexer's thread.
    virtual lumenforge::kb::TextExtractor index_text_reader(lumenforge::providers::PrivacyPolicy policy) = 0;

    virtual const settings::CopyCatalog& copy() const = 0;
    // A knowledge activity line with `text`, finished or failed.
    virtual void add_activity(std::string text, bool failed) = 0;
};

}  // namespace quillon::app::ai::knowledge
