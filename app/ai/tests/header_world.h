#pragma once

// A chat view over a hub in a temp settings folder, with a test window drawing what the
// chat body draws at the top of the view: the header from the body's copy of the hub and,
// while the view's history is open, the list of saved chats under it. Chats are saved in
// the hub's chats folder as the program saves them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/chats/chat.h"
#include "ai/chats/store.h"
#include "ai/config.h"
#include "app/ai/chat_state.h"
#include "app/ai/tests/composer_world.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/chat_header.h"
#include "app/ui/ai_panel/chat_history.h"

namespace quillon::app::ai::testing {

struct HeaderWorld {
    explicit HeaderWorld(std::optional<::quillon::ai::AiSettings> settings = std::nullopt, bool in_ai_window = false)
        : w(std::move(settings), in_ai_window, {640, 400}) {
        w.draw = [](ChatView& v, uikit::Window& window, ChatViewCx& cx) {
            ChatBodySnapshot snap;
            cx.update(v.hub, [&](hub::AiHub& hub, hub::HubCx&) { chat_body_snapshot(hub, snap); });
            // The body keeps the shown chat equal to the hub's open one.
            v.shown_chat_id = snap.chat_id;
            const settings::ExtendedPalette palette = settings::extended_palette(v.dark);
            uikit::Box body;
            body.size_full().flex_col().child(ui::ai_panel::render_chat_header(
                v, palette, snap.answering, snap.model.has_value(), snap.last_failed, window, cx));
            if (v.history) {
                const std::vector<::quillon::ai::ChatSummary> list = *v.history;
                body.child(ui::ai_panel::render_chat_history(v, list, palette, window, cx));
            }
            return uikit::Element(std::move(body));
        };
        w.redraw();
    }

    // Saves a chat asking `question`, last changed at `updated` (seconds), and answers its id.
    std::string save_chat(const std::string& question, std::int64_t updated) {
        ::quillon::ai::Chat chat = ::quillon::ai::new_chat();
        ::quillon::ai::append_chat_message(chat, question);
        chat.updated = updated;
        std::filesystem::create_directories(w.world.chats());
        EXPECT_TRUE(::quillon::ai::write_chat_file(w.world.chats(), chat).has_value());
        return chat.id;
    }
    std::vector<::quillon::ai::ChatSummary> saved() { return ::quillon::ai::list_saved_chats(w.world.chats()); }

    const ChatView& view() { return w.read(); }
    bool list_open() { return view().history.has_value(); }
    std::string open_chat_id() { return w.world.read().chat.id; }

    // Whether a line with exactly this text was laid out since the last `forget_text`.
    bool laid_out(const std::string& text) {
        for (const auto& batch : w.text->line_batches)
            for (const std::string& line : batch)
                if (line == text) return true;
        return false;
    }
    void forget_text() { w.text->line_batches.clear(); }

    ComposerWorld w;
};

}  // namespace quillon::app::ai::testing
