#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "ai/chats/chat.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/model_lists.h"
#include "app/ai/hub/task_slot.h"
#include "uikit/element/element.h"
#include "uikit/input/events.h"

// What the user does inside a chat view: the composer's keys, sending a question, the
// model switcher's opening, keys, choice and dismissal, and one operation per button of
// the chat's renders. Each runs as an update of the view and redraws it when it changed
// something. The key and press handlers have the shape of `cx.listener`; a render wraps a
// click handler in a listener with the values it captured. A handler inside a clickable
// row does not stop the click itself: the row's render stops it.
namespace quillon::app::ui::ai_panel {

// ---- The composer.

// Sends the composer's text as a question: trimmed, refused when empty or while an answer
// runs (the text stays), else the composer empties, recall ends, the message list scrolls
// to its bottom at the next layout and `Ask` leaves with the text and `question_paths`.
void submit_composer(ai::ChatView& view, ai::ChatViewCx& cx);

// The composer's key-down: Up and Down move the caret a row, then step through the open
// chat's questions; Enter sends, Shift+Enter breaks the line, Control or Alt+Enter go to
// the field; Escape closes the clear-all question, then the history, then tells the
// holder; other keys go to the field.
void on_composer_key_down(ai::ChatView& view, const uikit::KeyDownEvent& event, uikit::EventCx& ecx,
                          ai::ChatViewCx& cx);

// ---- The model switcher.

// Opens the switcher (the hub refreshes its model lists, the new query field takes the
// focus, the first row is highlighted), or closes it and focuses the composer.
void toggle_model_switcher(ai::ChatView& view, uikit::Window& window, ai::ChatViewCx& cx);

// The switcher's key-down, with the focus in its query field: Up and Down move the
// highlight, Enter picks, Escape closes; other keys go to the query field. Nothing while
// the switcher is closed.
void on_switcher_key_down(ai::ChatView& view, const uikit::KeyDownEvent& event, uikit::EventCx& ecx,
                          ai::ChatViewCx& cx);

// A press outside the switcher's popup: outside the model pill too it closes the switcher
// and focuses the composer; on the pill it is left to the pill's click.
void on_switcher_mouse_down(ai::ChatView& view, const uikit::MouseDownEvent& event, uikit::EventCx& ecx,
                            ai::ChatViewCx& cx);

// Closes the switcher, makes `choice` the open chat's provider and model (saved), and
// focuses the composer.
void pick_switcher_model(ai::ChatView& view, const ai::hub::ModelRow& choice, uikit::Window& window,
                         ai::ChatViewCx& cx);

// ---- Composer buttons. The attach button runs `prompt_attach_paths`, the model pill
// `toggle_model_switcher`.

void on_remove_attachment(ai::ChatView& view, ai::ChatViewCx& cx, std::size_t index);
// The send button's flags as its render saw them: with an answer running it stops it,
// else with text in the composer it sends.
void on_send_or_stop(ai::ChatView& view, ai::ChatViewCx& cx, bool answering, bool has_text);
void on_knowledge_chip(ai::ChatView& view, ai::ChatViewCx& cx);

// ---- Header.

// A new empty chat, and the view reset.
void on_new_chat_click(ai::ChatView& view, ai::ChatViewCx& cx);
// Opens the list of saved chats (newest first) or closes it; both questions close.
void toggle_history(ai::ChatView& view, ai::ChatViewCx& cx);
void on_open_settings(ai::ChatView& view, ai::ChatViewCx& cx);
void on_pop_out(ai::ChatView& view, ai::ChatViewCx& cx);
void on_toggle_expand(ai::ChatView& view, ai::ChatViewCx& cx);
void on_close_view(ai::ChatView& view, ai::ChatViewCx& cx);

// ---- History list.

void open_history_chat(ai::ChatView& view, ai::ChatViewCx& cx, std::string id);
// The row's delete button: asks whether chat `id` is to go.
void ask_delete_chat(ai::ChatView& view, ai::ChatViewCx& cx, std::string id);
// Deletes chat `id` and lists the saved chats again; the list stays open.
void confirm_delete_chat(ai::ChatView& view, ai::ChatViewCx& cx, std::string id);
void cancel_delete_chat(ai::ChatView& view, ai::ChatViewCx& cx);
void ask_clear_all(ai::ChatView& view, ai::ChatViewCx& cx);
// Deletes every chat and closes the list.
void confirm_clear_all_chats(ai::ChatView& view, ai::ChatViewCx& cx);
void cancel_clear_all(ai::ChatView& view, ai::ChatViewCx& cx);

// ---- Messages, sources and chips.

// A source row or the focus-folder line.
void on_open_path(ai::ChatView& view, ai::ChatViewCx& cx, std::string path);
void toggle_sources(ai::ChatView& view, ai::ChatViewCx& cx, std::size_t message);
// A citation: the message's sources open and source `source` flashes.
void on_cite_click(ai::ChatView& view, ai::ChatViewCx& cx, std::size_t message, std::size_t source);
void toggle_steps(ai::ChatView& view, ai::ChatViewCx& cx, std::size_t message);
void expand_steps(ai::ChatView& view, ai::ChatViewCx& cx, std::size_t message);
// Puts `text`, the message's text, on the clipboard and marks message `message` copied.
void on_copy_message(ai::ChatView& view, ai::ChatViewCx& cx, std::size_t message, const std::string& text);
void on_save_text(ai::ChatView& view, ai::ChatViewCx& cx, std::size_t message);
void on_retry_answer(ai::ChatView& view, ai::ChatViewCx& cx);
void on_accept_setting_change(ai::ChatView& view, ai::ChatViewCx& cx);
void on_decline_setting_change(ai::ChatView& view, ai::ChatViewCx& cx);
void on_undo_setting_change(ai::ChatView& view, ai::ChatViewCx& cx);

// The knowledge question's first button: it enables Knowledge, or leads to its set-up.
enum class KnowledgeAskMode : std::uint8_t { Setup, Enable };
void on_knowledge_ask(ai::ChatView& view, ai::ChatViewCx& cx, KnowledgeAskMode mode);
void on_knowledge_ask_skip(ai::ChatView& view, ai::ChatViewCx& cx);

// A follow-up chip under an answer: a question, or a folder task (in its folder when it
// names one).
void on_follow_up_chip(ai::ChatView& view, ai::ChatViewCx& cx, const ::quillon::ai::FollowUp& chip);
// A starter of the empty chat: its task, or its question about its paths.
void on_starter_chip(ai::ChatView& view, ai::ChatViewCx& cx, const ai::SuggestionChip& chip);
// A context chip's remove: the path leaves the next questions; the composer takes the focus.
void on_dismiss_context_path(ai::ChatView& view, uikit::Window& window, ai::ChatViewCx& cx, std::filesystem::path path);
void on_pause_knowledge(ai::ChatView& view, ai::ChatViewCx& cx);

// ---- The task card.

void on_task_cancel(ai::ChatView& view, ai::ChatViewCx& cx);
void on_task_dismiss(ai::ChatView& view, ai::ChatViewCx& cx);
// The card goes, and the task of `kind` starts again in `folder`.
void on_task_retry(ai::ChatView& view, ai::ChatViewCx& cx, std::filesystem::path folder, ai::hub::FolderTaskKind kind);
// Brings the main window forward when there is one, and takes the card away.
void on_task_review(ai::ChatView& view, ai::ChatViewCx& cx);

}  // namespace quillon::app::ui::ai_panel
