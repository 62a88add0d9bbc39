#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "ai/chats/chat.h"
#include "ai/chats/store.h"
#include "app/ai/hub/hub.h"
#include "app/ai/markdown_blocks.h"
#include "app/settings/copy.h"
#include "app/ui/components/fwd.h"
#include "uikit/app.h"
#include "uikit/element/list.h"

// The chat surface: the entity behind the main window's assistant panel and the AI
// window, with every state only one surface needs, the events it sends its holder, its
// timers and the per-frame copy of the hub the chat body draws from. Everything here
// runs on the main thread inside updates of the view.
namespace quillon::app::ai {

// One suggestion of the holder window: its label, the items it is about (none for the
// folder chips) and its kind (0 ask, 1 organize, 2 tidy, 3 reorganize, 4 clean-up).
struct SuggestionChip {
    std::string label;
    std::vector<std::filesystem::path> paths;
    std::uint8_t kind = 0;
    bool operator==(const SuggestionChip&) const = default;
};

// A hover guard shared with a scrolled list: while `scrolling` is set, rows show no hover
// until the pointer moves away from `pointer`.
struct HoverGuardCell {
    bool scrolling = false;
    uikit::Point<float> pointer{};
};

// The open model switcher: its query field (focused while open), its list's hover guard
// and the highlighted row.
struct ModelSwitcherState {
    uikit::Handle<ui::components::TextInput> query;
    std::shared_ptr<HoverGuardCell> hover_guard = std::make_shared<HoverGuardCell>();
    std::size_t selected = 0;
    uikit::ScrollHandle list_scroll;  // the list's offset while the switcher stays open
};

// Message indices with a hash seed of their own, so that two views never share a layout.
struct SeededIndexHash {
    std::size_t seed = 0;
    std::size_t operator()(std::size_t index) const noexcept;
};
using MessageIndexSet = std::unordered_set<std::size_t, SeededIndexHash>;
MessageIndexSet new_message_index_set();

// What the view asks of its holder.
namespace chat_view_event {
struct Ask {
    std::string text;
    std::vector<std::filesystem::path> paths;
    bool operator==(const Ask&) const = default;
};
struct Retry {
    bool operator==(const Retry&) const = default;
};
struct Close {
    bool operator==(const Close&) const = default;
};
struct Escape {
    bool operator==(const Escape&) const = default;
};
struct OpenSettings {
    bool operator==(const OpenSettings&) const = default;
};
struct KnowledgeSetup {
    bool operator==(const KnowledgeSetup&) const = default;
};
struct KnowledgeChoice {
    bool enable = false;
    bool operator==(const KnowledgeChoice&) const = default;
};
struct AcceptSettingChange {
    bool operator==(const AcceptSettingChange&) const = default;
};
struct DeclineSettingChange {
    bool operator==(const DeclineSettingChange&) const = default;
};
struct UndoSettingChange {
    bool operator==(const UndoSettingChange&) const = default;
};
struct PopOut {
    bool operator==(const PopOut&) const = default;
};
struct ToggleExpand {
    bool operator==(const ToggleExpand&) const = default;
};
// Run the folder task of `kind` on the main window's current folder.
struct StartTask {
    std::uint8_t kind = 0;
    bool operator==(const StartTask&) const = default;
};
struct StartTaskIn {
    std::string folder;
    std::uint8_t kind = 0;
    bool operator==(const StartTaskIn&) const = default;
};
struct OpenPath {
    std::string path;
    bool operator==(const OpenPath&) const = default;
};
}  // namespace chat_view_event

using ChatViewEvent =
    std::variant<chat_view_event::Ask, chat_view_event::Retry, chat_view_event::Close, chat_view_event::Escape,
                 chat_view_event::OpenSettings, chat_view_event::KnowledgeSetup, chat_view_event::KnowledgeChoice,
                 chat_view_event::AcceptSettingChange, chat_view_event::DeclineSettingChange,
                 chat_view_event::UndoSettingChange, chat_view_event::PopOut, chat_view_event::ToggleExpand,
                 chat_view_event::StartTask, chat_view_event::StartTaskIn, chat_view_event::OpenPath>;

// A source of an answer: the message's index and the source's number.
struct FlashedSource {
    std::size_t message = 0;
    std::size_t source = 0;
    bool operator==(const FlashedSource&) const = default;
};

// What the view keeps of one message between frames: the text its blocks were parsed
// from and those blocks (the message list's), and who wrote the message and whether it
// was still arriving when the chat body last saw it.
struct MessageCacheEntry {
    std::string text;
    std::vector<MarkdownBlock> blocks;
    ::quillon::ai::ChatAuthor who = ::quillon::ai::ChatAuthor::User;
    bool streaming = false;
    bool seen = false;  // `who` and `streaming` hold what a frame saw
    // The blocks with their citations linked, made from `text` and `cited_sources`;
    // meaningful while `cited_ready`.
    std::vector<MarkdownBlock> cited;
    std::vector<::quillon::ai::Source> cited_sources;
    bool cited_ready = false;
    // The open reasoning box's own offset.
    uikit::ScrollHandle reasoning_scroll;
    // Where the blocks drawn were laid out; shared with the frame's bounds listeners.
    std::shared_ptr<DrawnBlocks> drawn = std::make_shared<DrawnBlocks>();
};

struct ChatView {
    std::optional<std::size_t> recall_index;
    // What the composer held when the recall of earlier questions began; it comes back
    // when the recall steps past the newest question.
    std::string recall_draft;
    std::optional<FlashedSource> flashed_source;
    std::optional<std::uint64_t> copied_message;
    // Answers whose reasoning block is open; the message list's own.
    std::vector<std::size_t> open_reasoning;
    std::string shown_chat_id;
    // The message list's selectable-text entities, one per message index.
    std::vector<uikit::AnyHandle> selections;
    // One entry per message of the open chat.
    std::vector<MessageCacheEntry> message_cache;
    std::vector<SuggestionChip> suggestions;
    std::vector<std::filesystem::path> listed_paths;
    std::optional<std::filesystem::path> listed_folder;
    std::optional<std::vector<::quillon::ai::ChatSummary>> history;
    std::optional<std::string> history_confirm;
    uikit::FocusHandle view_focus;
    uikit::Task<void> flashed_source_task;
    uikit::Task<void> placeholder_task;
    uikit::Task<void> copied_message_task;
    settings::CopyCatalog catalog;
    hub::HubHandle hub;
    uikit::Handle<ui::components::TextInput> composer;
    uikit::VarListState scroll;
    // The sideways offsets of the answers' code bodies and tables.
    MarkdownScrolls markdown_scrolls;
    MessageIndexSet expanded_steps = new_message_index_set();
    MessageIndexSet raw_selection = new_message_index_set();
    MessageIndexSet expanded_sources = new_message_index_set();
    // Messages the message list, the task card and the body keep open.
    MessageIndexSet open_cards = new_message_index_set();
    // Answers drawn while they waited for their first text: their body fades in.
    MessageIndexSet waited_answers = new_message_index_set();
    std::shared_ptr<std::array<float, 4>> switcher_bounds = std::make_shared<std::array<float, 4>>();
    std::shared_ptr<HoverGuardCell> history_hover_guard = std::make_shared<HoverGuardCell>();
    uikit::ScrollHandle history_scroll;  // the history list's offset; a fresh one at each opening
    std::vector<std::filesystem::path> dismissed_paths;
    std::uint64_t blink_epoch = 0;
    std::uint64_t reset_count = 0;
    std::optional<ModelSwitcherState> model_switcher;
    std::uint64_t placeholder_tick = 0;
    bool in_ai_window = false;
    bool caret_visible = true;
    bool panel_expanded = false;
    bool confirm_clear_all = false;
    bool ticking = false;
    bool about_selection = true;
    bool dark = false;

    uikit::Subscription hub_seen;
    uikit::Subscription composer_focus_in;
    uikit::Subscription composer_blur;
    // The open switcher's query field, whose every change resets the highlight.
    uikit::Subscription switcher_query_seen;

    // Drawn as a window's root: the chat body, by the views' render of the chat view.
    uikit::Element render(uikit::Window& window, uikit::Ctx<ChatView>& cx);
};

using ChatViewCx = uikit::Ctx<ChatView>;
using ChatViewHandle = uikit::Handle<ChatView>;

// Most listed paths a question carries.
inline constexpr std::size_t kQuestionPathLimit = 10;
// How near the message list's bottom a streamed answer is followed, in px.
inline constexpr float kFollowStreamPx = 24;

inline constexpr std::chrono::milliseconds kCaretBlinkPeriod{530};
inline constexpr std::chrono::milliseconds kPlaceholderPeriod{3200};
inline constexpr std::chrono::milliseconds kRunningWorkPeriod{1000};
inline constexpr std::chrono::milliseconds kCopiedMarkShown{1500};
inline constexpr std::chrono::milliseconds kFlashedSourceShown{1800};

// A new view of `hub` for `window`, built inside `cx`, the entity the caller places it in:
// its composer, its hub observation, the composer's focus listeners and the placeholder
// rotation.
ChatView new_chat_view(hub::HubHandle hub, bool in_ai_window, bool dark, uikit::Window& window, ChatViewCx& cx);

// Closes the history, the switcher and every per-message panel, drops the selections and
// the dismissed paths, takes the listed paths off the next question and counts the reset.
void reset_chat_view(ChatView& view, ChatViewCx& cx);

// Gives the keyboard focus to the view's composer.
void focus_chat_composer(const ChatViewHandle& view, uikit::Window& window, uikit::App& app);

// The paths the next question carries: the first ten listed paths the user kept, none
// while the question is not about the selection.
std::vector<std::filesystem::path> question_paths(const ChatView& view);

// The main window's selected paths and folder; a list that differs from the last one
// brings the dismissed paths back.
void set_listed_paths(ChatView& view, std::vector<std::filesystem::path> paths,
                      std::optional<std::filesystem::path> folder);

// After every change of the hub: an answer in flight is followed while the message list
// is near its bottom; the view redraws.
void observe_hub(ChatView& view, const hub::AiHub& hub, ChatViewCx& cx);

// ---- Timers and background tasks.

void on_focus_composer(ChatView& view, ChatViewCx& cx);
void on_blur_composer(ChatView& view, ChatViewCx& cx);

// Whether work runs that the body shows with a running clock: an answer with a start
// time, or else a folder task neither ready nor failed.
bool hub_work_runs(const hub::AiHub& hub);

// Starts the one-second redraw while work runs, unless it is already running.
void start_running_work_ticker(ChatView& view, ChatViewCx& cx);

// Marks message `message` as just copied, for 1.5 s.
void mark_copied_message(ChatView& view, ChatViewCx& cx, std::uint64_t message);

// Highlights source `source` of message `message`, for 1.8 s.
void flash_source(ChatView& view, ChatViewCx& cx, std::size_t message, std::size_t source);

// Asks the desktop for files and folders to attach to the chat open now; the paths go to
// that chat only while it is still the open one.
void prompt_attach_paths(ChatView& view, ChatViewCx& cx);

// ---- The chat body's copy of the hub.

// What the body keeps of one message of the open chat; the texts stay in the hub, where
// the message list reads each row as it lays it out.
struct MessageMark {
    ::quillon::ai::ChatAuthor who{};
    bool streaming = false;
    bool operator==(const MessageMark&) const = default;
};

struct ChatBodySnapshot {
    std::string chat_id;
    std::vector<MessageMark> messages;  // one per message of the open chat, in order
    std::vector<std::filesystem::path> attached;
    std::optional<std::string> knowledge_line;
    // The hub's knowledge status while it reads or learns; none otherwise.
    std::optional<knowledge::KnowledgeStatus> knowledge;
    std::optional<std::string> model;
    std::string provider_name;  // meaningful only with a model
    std::optional<uikit::TimePoint> answer_started;
    bool answering = false;
    bool task_running = false;
    bool last_failed = false;  // the open chat's last answer ended in a failure
};

// The display name of a provider kind.
std::string_view provider_kind_display_name(lumenforge::providers::ProviderKind kind);

// "Knowledge: {count} folders, {state}" for the hub's knowledge status; none without one.
std::optional<std::string> knowledge_line(const settings::CopyCatalog& catalog,
                                          const std::optional<knowledge::KnowledgeStatus>& status);

// Fills `slot` from the hub; the hub itself is not changed.
void chat_body_snapshot(hub::AiHub& hub, ChatBodySnapshot& slot);

}  // namespace quillon::app::ai
