#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/chats/store.h"
#include "ai/config.h"
#include "app/ai/hub/hub.h"
#include "app/settings/copy.h"
#include "app/tests/test_support.h"
#include "uikit/platform/test/test_platform.h"

namespace quillon::app::ai::testing {

// Counts the hub's redraws and when they came.
struct HubWatch {
    std::vector<uikit::TimePoint> redraws;
    uikit::Subscription seen;
};

// A hub of its own on the test platform's clock, with its settings file in a temp folder.
class HubWorld {
public:
    explicit HubWorld(std::optional<::quillon::ai::AiSettings> settings = std::nullopt) {
        if (settings) {
            EXPECT_TRUE(::quillon::ai::write_ai_settings(dir.path() / "ai.toml", *settings).has_value());
        }
        hub.emplace(app().create<hub::AiHub>([&](hub::HubCx&) {
            return hub::make_ai_hub(hub::AiHubStart{
                .settings_path = settings_file(),
                .copy = catalog(),
                .ai_settings = nullptr,
                .knowledge = nullptr,
                .ai_enabled = true,
                .dark = false,
            });
        }));
        watch.emplace(app().create<HubWatch>([&](uikit::Ctx<HubWatch>& cx) {
            HubWatch w;
            w.seen = cx.observe(*hub, [](HubWatch& self, hub::HubHandle, uikit::Ctx<HubWatch>& wcx) {
                self.redraws.push_back(wcx.app().now());
            });
            return w;
        }));
    }

    uikit::App& app() { return test.app(); }
    std::filesystem::path settings_file() const { return dir.path() / "settings.toml"; }
    std::filesystem::path chats() const { return dir.path() / "ai" / "chats"; }

    const hub::AiHub& read() { return app().read(*hub); }
    template <typename F>
    decltype(auto) in_hub(F&& fn) {
        return app().update(*hub, [&](hub::AiHub& h, hub::HubCx& cx) { return fn(h, cx); });
    }
    std::size_t redraws() { return app().read(*watch).redraws.size(); }
    const std::vector<uikit::TimePoint>& redraw_times() { return app().read(*watch).redraws; }

    // The catalogue is loaded once for the whole test program.
    static const settings::CopyCatalog& catalog() {
        static const settings::CopyCatalog loaded = settings::load_copy_catalog();
        return loaded;
    }

    // Declared first, so that it goes after the app: the app's end waits for the work its
    // pool runs, which may still write into the folder (the emptying of the knowledge index).
    app::testing::TempDir dir;
    uikit::TestApp test;
    std::optional<hub::HubHandle> hub;
    std::optional<uikit::Handle<HubWatch>> watch;
};

// A chat holding one question and, when `answering`, an answer in flight after it.
inline ::quillon::ai::Chat chat_with_question(std::string question, bool answering) {
    ::quillon::ai::Chat chat = ::quillon::ai::new_chat();
    ::quillon::ai::append_chat_message(chat, std::move(question));
    if (answering) {
        ::quillon::ai::ChatMessage answer;
        answer.who = ::quillon::ai::ChatAuthor::Assistant;
        answer.text = "So far";
        answer.streaming = true;
        chat.messages.push_back(std::move(answer));
    }
    return chat;
}

}  // namespace quillon::app::ai::testing
