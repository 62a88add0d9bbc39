#pragma once

// A main window over a temporary work folder with its hub, ai.toml beside the settings
// file and the chats folder beside it, the assistant on, and the assistant's own window
// open on its providers page; provider keys go to a store in memory, on the process's key
// queue, that records what was removed.

#include <gtest/gtest.h>

#include <atomic>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/config.h"
#include "app/ai/hub/providers.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/tests/panel_world.h"
#include "app/ai/window/ai_window.h"
#include "lumenforge-core/lf-providers/key_store.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"

namespace quillon::app::testing {

// Keys in memory; every removal is noted, from whichever thread runs it.
class RemovalRecordingKeys final : public lumenforge::providers::KeyStore {
public:
    lumenforge::providers::KeyRead read(std::string_view account) override {
        std::lock_guard lock(mutex_);
        const auto it = keys_.find(account);
        return it == keys_.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
    }
    std::expected<void, std::string> write(std::string_view account, std::string_view key) override {
        std::lock_guard lock(mutex_);
        keys_.insert_or_assign(std::string(account), std::string(key));
        return {};
    }
    std::expected<void, std::string> remove(std::string_view account) override {
        std::lock_guard lock(mutex_);
        removed_.emplace_back(account);
        keys_.erase(std::string(account));
        return {};
    }
    std::vector<std::string> removed() const {
        std::lock_guard lock(mutex_);
        return removed_;
    }
    bool holds(std::string_view account) const {
        std::lock_guard lock(mutex_);
        return keys_.contains(account);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> keys_;
    std::vector<std::string> removed_;
};

class ProvidersWorld : public PanelWorld {
protected:
    void SetUp() override {
        PanelWorld::SetUp();
        t.app().set_global(ai::hub::ProviderKeyQueue(t.app().background(), [this] { return &keys; }));
    }

    static ::quillon::ai::ProviderConfig provider(std::string id, lumenforge::providers::ProviderKind kind,
                                                  std::string model, std::optional<std::string> base_url = {}) {
        ::quillon::ai::ProviderConfig p;
        p.id = std::move(id);
        p.kind = kind;
        p.model = std::move(model);
        p.base_url = std::move(base_url);
        return p;
    }

    std::filesystem::path ai_toml() const { return dir.path() / "config" / "ai.toml"; }
    void write_ai(const ::quillon::ai::AiSettings& settings) {
        ASSERT_TRUE(::quillon::ai::write_ai_settings(ai_toml(), settings));
    }
    ::quillon::ai::AiSettings saved_ai() const { return ::quillon::ai::read_ai_settings(ai_toml()); }
    ::quillon::ai::AiSettings hub_ai() {
        return t.app().update(hub_handle(),
                              [](ai::hub::AiHub& h, ai::hub::HubCx&) { return ai::hub::read_ai_settings_copy(h); });
    }

    // Waits, up to settle's limit, until every key job queued so far has run.
    [[nodiscard]] ::testing::AssertionResult drain_keys() {
        auto done = std::make_shared<std::atomic<bool>>(false);
        ai::hub::provider_key_queue(t.app()).push([done](lumenforge::providers::KeyStore*) { done->store(true); });
        if (settle([&] { return done->load(); })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the key line did not run";
    }

    // The assistant's window over the main window's hub, on its providers page.
    void open_providers_page() {
        ai::window::open_ai_window(t.app());
        t.run_until_parked();
        ASSERT_TRUE(ai::window::find_ai_window(t.app()));
        in_ai([](ai::window::state::AiWindow& w, uikit::Window&, ai::window::state::AiWindowCx& cx) {
            ai::window::state::show_page(w, ai::window::state::kProvidersPage, cx);
        });
    }
    uikit::WindowId ai_window_id() { return ai::window::find_ai_window(t.app()).value().id(); }
    template <typename F>
    void in_ai(F&& fn) {
        (void)ai::window::find_ai_window(t.app())->update(
            t.app(), [&](ai::window::state::AiWindow& w, uikit::Window& window, ai::window::state::AiWindowCx& cx) {
                fn(w, window, cx);
            });
        t.run_until_parked();
    }
    // The element `id` of a fresh frame of the assistant's window.
    const uikit::FoundElement* on_page(const uikit::ElementId& id) {
        uikit::Window* w = t.app().window(ai_window_id());
        w->request_frame();
        t.run_until_parked();
        return w->frame().find(id);
    }
    // A click on the middle of `id` as the last frame placed it, without drawing again.
    void press(const uikit::ElementId& id) {
        const uikit::FoundElement* element = t.app().window(ai_window_id())->frame().find(id);
        ASSERT_NE(element, nullptr) << id.name;
        const uikit::Bounds<float> b = element->bounds;
        t.platform().system_click(ai_window_id(), {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    }
    void click_on_page(const uikit::ElementId& id) {
        ASSERT_NE(on_page(id), nullptr) << id.name;
        press(id);
        t.run_until_parked();
    }

    RemovalRecordingKeys keys;
};

}  // namespace quillon::app::testing
