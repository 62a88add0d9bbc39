#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ai/hub/hub.h"
#include "app/ai/knowledge/host.h"

// The hub as knowledge sees it: its settings, provider runtime, privacy rules, copy and
// activity lines for the length of one update, and a link back to it for later.
namespace quillon::app::ai::hub {

class HubKnowledge final : public knowledge::KnowledgeHost {
public:
    HubKnowledge(AiHub& hub, HubCx& cx) : hub_(hub), cx_(cx) {}

    uikit::App& app() override { return cx_.app(); }
    knowledge::HubLink hub_link() override;
    void notify() override { cx_.notify(); }

    ::quillon::ai::AiSettings& ai_settings() override;
    void change_ai_settings(const std::function<void(::quillon::ai::AiSettings&)>& change) override;
    const std::optional<std::filesystem::path>& settings_path() const override { return hub_.settings_path; }
    // Knowledge is the program's: on while the assistant is on in any window that shares
    // these settings, whatever one window chose for itself.
    bool ai_enabled() const override;

    lumenforge::providers::PrivacyPolicy privacy_policy() override;
    std::shared_ptr<lumenforge::providers::ProviderRuntime> provider_runtime() override;
    lumenforge::kb::TextExtractor index_text_reader(lumenforge::providers::PrivacyPolicy policy) override;

    const settings::CopyCatalog& copy() const override { return hub_.copy; }
    void add_activity(std::string text, bool failed) override;

private:
    AiHub& hub_;
    HubCx& cx_;
};

// Looks at the hub's knowledge set-up again (app/ai/knowledge/hookup.h).
void refresh_knowledge(AiHub& hub, HubCx& cx);

}  // namespace quillon::app::ai::hub
