/*
 * Turns the keys, presses and clicks of a chat view into changes of the view's own fields, calls
 * on the hub it holds, and events for whoever holds the view. Fields such as `model_switcher`,
 * `history` and `history_confirm` are set while their part of the view is open and reset to close
 * it, so several handlers share them and must leave them consistent. Enter and the send button
 * meet in `submit_composer`, which hands the question on as an `Ask` event. A handler that edits
 * the view's fields itself asks for the redraw with `cx.notify`, and a key the view has used ends
 * in `stop_key`.
 */
#include "app/ui/ai_panel/chat_view_handlers.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ai/chats/store.h"
#include "app/ai/knowledge/folders.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ui/ai_panel/sources.h"
#include "app/ui/components/text_input.h"
#include "core/log.h"
#include "core/unicode.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::ui::ai_panel {

namespace chat_view_event = ai::chat_view_event;
namespace hub = ai::hub;
namespace knowledge = ai::knowledge;
using ai::ChatView;
using ai::ChatViewCx;
using ai::ChatViewEvent;
using ai::flash_source;
using ai::HoverGuardCell;
using ai::mark_copied_message;
using ai::ModelSwitcherState;
using ai::question_paths;
using ai::reset_chat_view;
using ai::SuggestionChip;

namespace {

using ui::components::LineDirection;
using ui::components::TextInput;

// A key the view used: no other handler sees it, the caret shows at once.
void stop_key(ChatView& view, uikit::EventCx& ecx, ChatViewCx& cx) {
    ecx.stop_propagation();
    view.caret_visible = true;
    cx.notify();
}

void focus_composer(ChatView& view, uikit::Window& window) {
    ui::components::focus_search_input(window, view.composer);
}

void set_composer_text(ChatView& view, ChatViewCx& cx, std::string_view text) {
    // The caret ends after the text.
    cx.update(view.composer, [&](TextInput& input, TextInput::Cx& icx) { input.set_text(text, icx); });
}

// The open chat's questions, oldest first.
std::vector<std::string> earlier_questions(ChatView& view, ChatViewCx& cx) {
    std::vector<std::string> questions;
    for (const ::quillon::ai::ChatMessage& message : cx.read(view.hub).chat.messages)
        if (message.who == ::quillon::ai::ChatAuthor::User) questions.push_back(message.text);
    return questions;
}

// Up or Down on the composer's first or last row: the next earlier question, or back to
// what the user had typed before recall began.
void step_recall(ChatView& view, ChatViewCx& cx, LineDirection direction) {
    // The questions are copied afresh from the hub's chat at each step, so `recall_index` is only
    // a position in a list that may have changed since the last key. With three questions, Up
    // gives index 2, then 1; Down gives 2 again, and one more Down brings the draft back.
    const std::vector<std::string> questions = earlier_questions(view, cx);
    if (questions.empty()) return;
    std::size_t chosen = 0;
    if (view.recall_index) {
        // Clamped because the chat may now hold fewer questions: a remembered 4 with two questions
        // left counts as 1. The subtraction cannot wrap, as an empty list has returned above.
        const std::size_t at = std::min(*view.recall_index, questions.size() - 1);
        if (direction == LineDirection::Up) {
            chosen = at == 0 ? 0 : at - 1;
        } else if (at + 1 >= questions.size()) {
            // Down past the newest question ends recall. With the index gone, the next Up saves a
            // new draft and starts at the newest question again.
            view.recall_index.reset();
            set_composer_text(view, cx, view.recall_draft);
            view.recall_draft.clear();
            return;
        } else {
            chosen = at + 1;
        }
    } else {
        // Down with no recall under way leaves the text as typed.
        if (direction == LineDirection::Down) return;
        // Saved only on the step that begins recall. Saving it on later steps would overwrite the
        // user's own text with a recalled question.
        view.recall_draft = cx.read(view.composer).text;
        chosen = questions.size() - 1;
    }
    view.recall_index = chosen;
    set_composer_text(view, cx, questions[chosen]);
}

void emit(ChatViewCx& cx, ChatViewEvent event) {
    cx.emit(std::move(event));
}

// A chip's kind byte as the number of the folder task it starts: organize 1, tidy 2, and
// every later kind the clean-up, 4.
std::uint8_t chip_task_number(std::uint8_t kind) {
    // Kind 0 is a plain question and is handled by `on_follow_up_chip` before this is called.
    // Kinds 3 and 5 both give 4, so a follow-up chip never starts task 3.
    return kind >= 3 ? std::uint8_t{4} : kind;
}

}  // namespace

// ---- The composer.

void submit_composer(ChatView& view, ChatViewCx& cx) {
    // An owned copy of the trimmed text: the composer is emptied below, before the text goes into
    // the event.
    const std::string text(unicode::trim_white_space(cx.read(view.composer).text));
    if (text.empty()) return;
    // Tested before anything is changed, so a refused question leaves the text, the recall
    // position and the draft as they were.
    if (cx.read(view.hub).answer_control) return;
    cx.update(view.composer, [](TextInput& input, TextInput::Cx& icx) { input.clear_text(icx); });
    // Without this the next Up would go on from the question recalled last instead of starting at
    // the newest one.
    view.recall_index.reset();
    view.recall_draft.clear();
    // Past the end: the next layout clamps it to the bottom.
    view.scroll.set_offset(view.scroll.content_height() + 1);
    emit(cx, chat_view_event::Ask{.text = text, .paths = question_paths(view)});
    cx.notify();
}

void on_composer_key_down(ChatView& view, const uikit::KeyDownEvent& event, uikit::EventCx& ecx, ChatViewCx& cx) {
    const std::string& key = event.key;
    if (key == "up" || key == "down") {
        const LineDirection direction = key == "up" ? LineDirection::Up : LineDirection::Down;
        // The caret has the first claim on the key: in a text of several rows Up climbs row by
        // row, and recall begins only when the field reports that it could not move. The key is
        // stopped in both cases, even if there is no question to recall.
        const bool moved = cx.update(view.composer, [&](TextInput& input, TextInput::Cx& icx) {
            return input.move_line(direction, event.modifiers.shift, icx);
        });
        if (!moved) step_recall(view, cx, direction);
        stop_key(view, ecx, cx);
        return;
    }
    // Has to come before the plain Enter test, which does not look at Shift and would send the
    // question.
    if (key == "enter" && event.modifiers.shift) {
        cx.update(view.composer, [](TextInput& input, TextInput::Cx& icx) { input.insert_newline(icx); });
        stop_key(view, ecx, cx);
        return;
    }
    // The key is used up even when `submit_composer` refuses the text, so Enter on an empty
    // composer does not reach another handler.
    if (key == "enter" && !event.modifiers.ctrl && !event.modifiers.alt) {
        submit_composer(view, cx);
        stop_key(view, ecx, cx);
        return;
    }
    if (key == "escape") {
        // One press closes one layer. With the clear-all question showing over the history, the
        // first Escape takes the question away, the second the history, and only the third is
        // passed on as an event.
        if (view.confirm_clear_all)
            view.confirm_clear_all = false;
        else if (view.history)
            view.history.reset();
        else
            emit(cx, chat_view_event::Escape{});
        stop_key(view, ecx, cx);
        return;
    }
    // A key the field has no use for is not stopped, so enclosing handlers still get it.
    if (ui::components::input_key_down(cx.app(), view.composer, event)) stop_key(view, ecx, cx);
}

// ---- The model switcher.

void toggle_model_switcher(ChatView& view, uikit::Window& window, ChatViewCx& cx) {
    if (view.model_switcher) {
        view.model_switcher.reset();
        focus_composer(view, window);
        cx.notify();
        return;
    }
    cx.update(view.hub, [](hub::AiHub& hub, hub::HubCx& hcx) { hub::refresh_model_lists(hub, hcx); });
    ModelSwitcherState state;
    state.query = ui::components::new_text_input(cx.app());
    state.selected = 0;
    // Typing in the filter brings the highlight back to the first row and the hover back.
    view.switcher_query_seen = cx.observe(state.query, [](ChatView& self, uikit::Handle<TextInput>, ChatViewCx& vcx) {
        // Closing the switcher does not clear `switcher_query_seen`, so this callback must not
        // assume that the switcher is still there.
        if (self.model_switcher) {
            // A row number means nothing once the filter changes the list: row 5 may be another
            // model, or past the end.
            self.model_switcher->selected = 0;
            *self.model_switcher->hover_guard = HoverGuardCell{};
        }
        vcx.notify();
    });
    // Taken before `state` is moved into the view, since the focus call below still needs the
    // field's handle.
    const uikit::Handle<TextInput> query = state.query;
    view.model_switcher = std::move(state);
    ui::components::focus_search_input(window, query);
    cx.notify();
}

void on_switcher_key_down(ChatView& view, const uikit::KeyDownEvent& event, uikit::EventCx& ecx, ChatViewCx& cx) {
    if (!view.model_switcher) return;
    const std::string query = cx.read(view.model_switcher->query).text;
    std::vector<hub::ModelRow> choices;
    // The rows are read again for every key, so the highlight moves within what the current query
    // matches. The highlighted number can therefore lie beyond the list, which is why Enter clamps
    // it.
    cx.update(view.hub,
              [&](hub::AiHub& hub, hub::HubCx& hcx) { hub::read_switcher_choices(hub, hcx, query, choices); });
    // A reference into the open switcher. Picking a model and Escape both reset the switcher, so
    // `selected` must not be touched after those calls.
    std::size_t& selected = view.model_switcher->selected;
    const std::string& key = event.key;
    if (key == "up") {
        if (!choices.empty()) selected = selected == 0 ? 0 : selected - 1;
    } else if (key == "down") {
        // On the last of three rows, min(2 + 1, 2) stays at 2. The empty test matters because
        // `size() - 1` would wrap to a huge number for an empty list.
        if (!choices.empty()) selected = std::min(selected + 1, choices.size() - 1);
    } else if (key == "enter") {
        // The chosen row lives in the local `choices`, so it stays valid while
        // `pick_switcher_model` resets the switcher. With no match Enter does nothing, but is
        // still stopped below.
        if (!choices.empty())
            pick_switcher_model(view, choices[std::min(selected, choices.size() - 1)], ecx.window(), cx);
    } else if (key == "escape") {
        // This can only close the switcher, because a closed one has returned at the top.
        toggle_model_switcher(view, ecx.window(), cx);
    } else {
        if (ui::components::input_key_down(cx.app(), view.model_switcher->query, event)) stop_key(view, ecx, cx);
        return;
    }
    stop_key(view, ecx, cx);
}

void on_switcher_mouse_down(ChatView& view, const uikit::MouseDownEvent& event, uikit::EventCx& ecx, ChatViewCx& cx) {
    if (!view.model_switcher) return;
    // The pill's bounds: x, y, width, height. A press on it is the pill's own click.
    const auto [x, y, width, height] = *view.switcher_bounds;
    const uikit::Point<float> at = event.position;
    // Left and top edges belong to the pill, right and bottom do not: x 100 and width 80 cover 100
    // up to just under 180. Closing here as well would let the pill's click find the switcher
    // closed and open it again.
    if (at.x >= x && at.x < x + width && at.y >= y && at.y < y + height) return;
    view.model_switcher.reset();
    focus_composer(view, ecx.window());
    cx.notify();
}

void pick_switcher_model(ChatView& view, const hub::ModelRow& choice, uikit::Window& window, ChatViewCx& cx) {
    // The switcher goes before `choice` is read, so `choice` must not refer to anything the
    // switcher owns.
    view.model_switcher.reset();
    hub::set_chat_model(cx.app(), view.hub, choice.provider, choice.model);
    focus_composer(view, window);
    cx.notify();
}

// ---- Composer buttons.

void on_remove_attachment(ChatView& view, ChatViewCx& cx, std::size_t index) {
    hub::remove_attachment(cx.app(), view.hub, index);
}

// The flags may be out of date by the time of the click; `submit_composer` checks the text and the
// running answer again for itself.
void on_send_or_stop(ChatView& view, ChatViewCx& cx, bool answering, bool has_text) {
    if (answering)
        hub::on_stop_answer(cx.app(), view.hub);
    else if (has_text)
        submit_composer(view, cx);
}

void on_knowledge_chip(ChatView& view, ChatViewCx& cx) {
    hub::toggle_chat_knowledge(cx.app(), view.hub);
}

// ---- Header.

void on_new_chat_click(ChatView& view, ChatViewCx& cx) {
    hub::on_new_chat(cx.app(), view.hub);
    reset_chat_view(view, cx);
}

void toggle_history(ChatView& view, ChatViewCx& cx) {
    // Both questions are dropped whichever way the list goes, so a list never opens with a
    // question left from last time.
    view.confirm_clear_all = false;
    view.history_confirm.reset();
    if (view.history) {
        view.history.reset();
    } else {
        // The list is a snapshot taken on opening. It is read again after a deletion, not when a
        // chat is saved meanwhile.
        view.history = ::quillon::ai::list_saved_chats(cx.read(view.hub).chats_dir);
        view.history_scroll = uikit::ScrollHandle();
    }
    cx.notify();
}

void on_open_settings(ChatView&, ChatViewCx& cx) {
    emit(cx, chat_view_event::OpenSettings{});
}

void on_pop_out(ChatView&, ChatViewCx& cx) {
    emit(cx, chat_view_event::PopOut{});
}

void on_toggle_expand(ChatView&, ChatViewCx& cx) {
    emit(cx, chat_view_event::ToggleExpand{});
}

void on_close_view(ChatView&, ChatViewCx& cx) {
    emit(cx, chat_view_event::Close{});
}

// ---- History list.

void open_history_chat(ChatView& view, ChatViewCx& cx, std::string id) {
    view.history.reset();
    view.history_confirm.reset();
    hub::on_open_chat(cx.app(), view.hub, std::move(id));
    cx.notify();
}

void ask_delete_chat(ChatView& view, ChatViewCx& cx, std::string id) {
    // There is one slot for all rows, so asking about a second chat withdraws the question on the
    // first.
    view.history_confirm = std::move(id);
    cx.notify();
}

void confirm_delete_chat(ChatView& view, ChatViewCx& cx, std::string id) {
    // `id` is this function's own copy, so clearing the field that held the same id does not
    // affect it. The deletion must come before the list is read again, or the deleted chat would
    // still be in it.
    view.history_confirm.reset();
    hub::on_delete_chat(cx.app(), view.hub, std::move(id));
    view.history = ::quillon::ai::list_saved_chats(cx.read(view.hub).chats_dir);
    cx.notify();
}

void cancel_delete_chat(ChatView& view, ChatViewCx& cx) {
    view.history_confirm.reset();
    cx.notify();
}

void ask_clear_all(ChatView& view, ChatViewCx& cx) {
    view.confirm_clear_all = true;
    cx.notify();
}

void confirm_clear_all_chats(ChatView& view, ChatViewCx& cx) {
    view.confirm_clear_all = false;
    hub::on_clear_all_chats(cx.app(), view.hub);
    view.history.reset();
    cx.notify();
}

void cancel_clear_all(ChatView& view, ChatViewCx& cx) {
    view.confirm_clear_all = false;
    cx.notify();
}

// ---- Messages, sources and chips.

void on_open_path(ChatView&, ChatViewCx& cx, std::string path) {
    emit(cx, chat_view_event::OpenPath{.path = std::move(path)});
}

void toggle_sources(ChatView& view, ChatViewCx& cx, std::size_t message) {
    // `erase` returns how many entries it removed: 1 means the sources were open and are now
    // closed, 0 means they were closed and are inserted. `toggle_steps` works the same way.
    if (!view.expanded_sources.erase(message)) view.expanded_sources.insert(message);
    cx.notify();
}

void on_cite_click(ChatView& view, ChatViewCx& cx, std::size_t message, std::size_t source) {
    // Inserted rather than toggled, so a second click on a citation keeps the sources open. They
    // are opened before the flash so that the flashing row is one the user can see.
    view.expanded_sources.insert(message);
    flash_source(view, cx, message, source);
}

void toggle_steps(ChatView& view, ChatViewCx& cx, std::size_t message) {
    if (!view.expanded_steps.erase(message)) view.expanded_steps.insert(message);
    cx.notify();
}

void expand_steps(ChatView& view, ChatViewCx& cx, std::size_t message) {
    view.expanded_steps.insert(message);
    cx.notify();
}

void on_copy_message(ChatView& view, ChatViewCx& cx, std::size_t message, const std::string& text) {
    uikit::clipboard(cx.app()).write_text(text);
    mark_copied_message(view, cx, message);
}

void on_save_text(ChatView& view, ChatViewCx& cx, std::size_t message) {
    cx.update(view.hub, [&](hub::AiHub& hub, hub::HubCx& hcx) { save_answer_text(hub, hcx, message); });
}

void on_retry_answer(ChatView&, ChatViewCx& cx) {
    emit(cx, chat_view_event::Retry{});
}

// No value says which change is meant, here or in the decline and undo events, so the receiver has
// to know it.
void on_accept_setting_change(ChatView&, ChatViewCx& cx) {
    emit(cx, chat_view_event::AcceptSettingChange{});
}

void on_decline_setting_change(ChatView&, ChatViewCx& cx) {
    emit(cx, chat_view_event::DeclineSettingChange{});
}

void on_undo_setting_change(ChatView&, ChatViewCx& cx) {
    emit(cx, chat_view_event::UndoSettingChange{});
}

void on_knowledge_ask(ChatView&, ChatViewCx& cx, KnowledgeAskMode mode) {
    // There is no default case: a mode added later emits nothing until it gets its own case.
    switch (mode) {
        case KnowledgeAskMode::Enable:
            emit(cx, chat_view_event::KnowledgeChoice{.enable = true});
            return;
        case KnowledgeAskMode::Setup:
            emit(cx, chat_view_event::KnowledgeSetup{});
            return;
    }
}

void on_knowledge_ask_skip(ChatView&, ChatViewCx& cx) {
    // The same event as the enabling button with the flag turned round, so one receiver handles
    // both answers.
    emit(cx, chat_view_event::KnowledgeChoice{.enable = false});
}

void on_follow_up_chip(ChatView&, ChatViewCx& cx, const ::quillon::ai::FollowUp& chip) {
    const auto kind = static_cast<std::uint8_t>(chip.kind);
    if (kind == 0) {
        // The label itself is the question, and it goes without paths, unlike a starter chip's
        // question, which brings its own.
        emit(cx, chat_view_event::Ask{.text = chip.label, .paths = {}});
        return;
    }
    const std::uint8_t task = chip_task_number(kind);
    if (chip.target)
        emit(cx, chat_view_event::StartTaskIn{.folder = chip.target->string(), .kind = task});
    else
        emit(cx, chat_view_event::StartTask{.kind = task});
}

void on_starter_chip(ChatView&, ChatViewCx& cx, const SuggestionChip& chip) {
    // A starter's kind is already the task number and passes unchanged: 3 starts task 3 here,
    // while a follow-up chip of kind 3 starts task 4.
    if (chip.kind != 0)
        emit(cx, chat_view_event::StartTask{.kind = chip.kind});
    else
        emit(cx, chat_view_event::Ask{.text = chip.label, .paths = chip.paths});
}

void on_dismiss_context_path(ChatView& view, uikit::Window& window, ChatViewCx& cx, std::filesystem::path path) {
    view.dismissed_paths.push_back(std::move(path));
    focus_composer(view, window);
    cx.notify();
}

void on_pause_knowledge(ChatView& view, ChatViewCx& cx) {
    const std::shared_ptr<knowledge::KnowledgeHookup>& hookup = cx.read(view.hub).knowledge;
    // The hub may have no Knowledge attached; then there is nothing to pause and the click has no
    // effect.
    if (!hookup) return;
    knowledge::pause_knowledge(cx.app().background(), hookup->local_index, hookup->shared_knowledge, true);
}

// ---- The task card.

void on_task_cancel(ChatView& view, ChatViewCx& cx) {
    // Cancel goes through the hub's stop-all, whereas dismiss, retry and review use
    // `on_cancel_task`.
    hub::on_stop_all(cx.app(), view.hub);
}

void on_task_dismiss(ChatView& view, ChatViewCx& cx) {
    hub::on_cancel_task(cx.app(), view.hub);
}

void on_task_retry(ChatView& view, ChatViewCx& cx, std::filesystem::path folder, hub::FolderTaskKind kind) {
    // Done before the kind is looked at, so the card goes for a rename too, and before the event,
    // so the old task is cleared when the new one is requested.
    hub::on_cancel_task(cx.app(), view.hub);
    // The folder tasks' numbers: organize 1, tidy 2, reorganize 3, clean-up 4. A rename
    // has none, and its card offers no retry.
    if (kind == hub::FolderTaskKind::Rename) return;
    // The number is the enum's value plus one, so reordering the enum would start the wrong task:
    // value 3 becomes 4, the clean-up. The sum is an int, which the braces would refuse to narrow,
    // hence the outer cast.
    emit(cx, chat_view_event::StartTaskIn{.folder = folder.string(),
                                          .kind = static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) + 1)});
}

void on_task_review(ChatView& view, ChatViewCx& cx) {
    uikit::App& app = cx.app();
    if (const std::optional<hub::HubWindowLink>& main = cx.read(view.hub).window) {
        const uikit::WindowId id = main->id();
        // The link only gives an id, and its window may be gone by now, so the app is asked for it
        // before it is activated. The card is taken away in either case.
        if (app.window(id)) app.platform().activate(id);
    }
    hub::on_cancel_task(app, view.hub);
}

}  // namespace quillon::app::ui::ai_panel
