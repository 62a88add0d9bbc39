#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// First, before this namespace is declared: inside quillon::app::ai the hub names the
// main window's area as `window::`.
#include "ai/chats/store.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/ai/panel.h"
#include "app/ai/window/knowledge_page/page_view.h"
#include "app/ai/window/state/chats.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/ui/components/fwd.h"
#include "uikit/app.h"
#include "uikit/base/geometry.h"
#include "uikit/element/hover_pause.h"
#include "uikit/element/list.h"
#include "uikit/input/focus.h"

// "Quillon AI": the assistant in a window of its own, at most one. It works for the
// program-wide hub (the newest main window's), which it holds for its whole life; the
// file-manager requests of its chat go to the main window linked to that hub. Here is the
// window's entity with what its listeners change, which the window's source beside this
// folder defines as it opens the window; its pages draw it. Everything here runs on the
// main thread.
namespace quillon::app::ai::window::state {

// The pages of the right side; any number above kPrivacyPage shows the privacy page too.
inline constexpr std::uint8_t kChatPage = 0;
inline constexpr std::uint8_t kKnowledgePage = 1;
inline constexpr std::uint8_t kProvidersPage = 2;
inline constexpr std::uint8_t kPrivacyPage = 3;

inline constexpr uikit::Size<float> kAiWindowSize{1002, 742};
inline constexpr uikit::Size<float> kAiWindowMinSize{720, 520};

// What the chats folder held at the last read of the saved chats: each entry's name,
// size and modification time, in name order.
struct ChatsFolderEntry {
    std::string name;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    friend bool operator==(const ChatsFolderEntry&, const ChatsFolderEntry&) = default;
};
struct ChatsFolderState {
    std::optional<std::filesystem::path> folder;
    std::vector<ChatsFolderEntry> entries;
    friend bool operator==(const ChatsFolderState&, const ChatsFolderState&) = default;
};
// The chats folder as it is now; a missing or unreadable folder has no entries.
ChatsFolderState read_chats_folder_state(const std::optional<std::filesystem::path>& folder);

// The window's root view.
struct AiWindow {
    std::optional<std::uint32_t> highlighted_chat;
    std::vector<::quillon::ai::ChatSummary> saved_chats;
    ChatsFolderState saved_chats_source;  // the chats folder when `saved_chats` was read
    std::optional<std::string> delete_ask;
    std::optional<std::pair<std::string, uikit::Point<float>>> chat_menu;
    std::optional<std::string> renaming;
    uikit::FocusHandle focus_handle;
    settings::CopyCatalog copy;
    hub::HubHandle hub;
    ChatViewHandle chat_view;
    uikit::Handle<ui::components::TextInput> search_input;
    uikit::HoverPause chats_hover_guard;  // the chats list's rows after a wheel
    uikit::Handle<ui::components::TextInput> rename_input;
    bool confirm_clear_all = false;
    // The knowledge page, made with the window and drawn while it is shown.
    uikit::Handle<knowledge_page::KnowledgePage> knowledge_page;
    std::uint8_t page = kChatPage;
    uikit::ScrollHandle page_scroll;
    // The keyboard focus of each button and switch of the providers and privacy pages, by
    // its element id, made at its first drawing; and the one of them the page last scrolled
    // to show.
    std::map<uikit::ElementId, uikit::FocusHandle> page_focus;
    std::optional<uikit::FocusId> revealed_focus;
    uikit::ScrollHandle chats_scroll;
    ChatsListClock chats_clock = system_chats_list_time;  // what the chats list dates by
    uikit::Subscription chat_view_events;
    uikit::Subscription hub_watch;
    uikit::Subscription search_events;

    // Defined where the window is opened, which names its pages' render.
    uikit::Element render(uikit::Window& window, uikit::Ctx<AiWindow>& cx);
};

using AiWindowCx = uikit::Ctx<AiWindow>;

// The folder the main window linked to `hub` shows; none without a linked window, once
// that window has closed, and while it shows search results. Reads the hub, so never
// called from inside an update of it.
std::optional<std::filesystem::path> main_window_folder(const hub::HubHandle& hub, uikit::App& app);

// ---- What the window does with its chat view's requests.
void on_chat_view_event(AiWindow& w, const ChatViewEvent& event, AiWindowCx& cx);

// Pushes the linked main window's suggestion chips, selection and folder and the hub's
// look into the chat view; the palette of that look is the answer.
settings::ExtendedPalette sync_chat_view(AiWindow& w, AiWindowCx& cx);

// The hub changed: the saved chats are read again when the chats folder changed since
// the last read (its entries' names, sizes or times), then the window redraws.
void refresh_saved_chats(AiWindow& w, AiWindowCx& cx);

// ---- Listeners of the pages and the chats list.
void show_page(AiWindow& w, std::uint8_t page, AiWindowCx& cx);
void show_knowledge_page(AiWindow& w, AiWindowCx& cx);
void start_chat_rename(AiWindow& w, const std::string& id, uikit::Window& window, AiWindowCx& cx);
void ask_chat_delete(AiWindow& w, std::string id, AiWindowCx& cx);
void ask_clear_all(AiWindow& w, AiWindowCx& cx);
void cancel_clear_all(AiWindow& w, AiWindowCx& cx);
void clear_all_confirmed(AiWindow& w, AiWindowCx& cx);
// The switches pass the value they showed.
void toggle_privacy(AiWindow& w, bool shown, AiWindowCx& cx);
void toggle_mcp_sharing(AiWindow& w, bool shown, AiWindowCx& cx);
void remove_folder_rule(AiWindow& w, const std::filesystem::path& path, AiWindowCx& cx);

// The keyboard focus of the pages' stop `id`, made at its first drawing: Tab reaches it in
// page order, and Space and Enter click it.
uikit::FocusHandle page_stop(AiWindow& w, const uikit::ElementId& id, uikit::App& app);

}  // namespace quillon::app::ai::window::state
