/*
 * Applies the events of a streamed answer to the open chat's last message and brings that answer
 * to its end. Text passes through a filter that can hold some of it back, so each ending first
 * flushes the filter and only then cuts the tags, clears the streaming flag and saves. That flag
 * decides whether an event still has a message to go to. A failure event closes the answer here at
 * once, while finish_answer handles the other endings and may start a separate request for the
 * chat's title.
 */
#include "app/ai/hub/answer_events.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "ai/chats/store.h"
#include "ai/tasks/answer_filter.h"
#include "app/ai/hub/activity.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/answer_chips.h"
#include "app/ai/hub/chat_title.h"
#include "app/ai/hub/one_shot.h"
#include "app/ai/hub/setting_proposals.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"

namespace quillon::app::ai::hub {
namespace {

namespace store = ::quillon::ai;
using lumenforge::providers::ProviderError;

constexpr std::string_view kHubLog = "quillon::ai::hub";
constexpr std::string_view kEllipsis = "\u2026";
// 32 characters, one for the ellipsis and 15 more make 48, so a shortened target is exactly
// kToolTargetLimit long.
constexpr std::size_t kTargetHead = 32;
constexpr std::size_t kTargetTail = 15;

constexpr std::string_view kTitleSystem =
    "Name this conversation. Reply with a title of 3 to 6 words, as a short noun phrase in the language the user "
    "wrote in. No quotes, no trailing punctuation, no prefix like \"Title:\". Reply with the title only.";
constexpr float kTitleTemperature = 0.3F;

// The byte offsets of each character of `text`.
std::vector<std::size_t> char_starts(std::string_view text) {
    // The number of offsets is the character count, and cutting at one of them never splits a
    // character.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); at += decode_utf8(text, at).length) starts.push_back(at);
    return starts;
}

// The target's last component when it is a plain name, else the whole target.
std::string_view target_name(std::string_view target) {
    std::string_view last;
    std::size_t at = 0;
    // After the last piece `end` is the text's size, so `at` becomes size + 1 and the loop stops.
    // "docs/a.txt/" yields "docs", "a.txt" and an empty piece that is passed over, leaving
    // "a.txt".
    while (at <= target.size()) {
        const std::size_t end = std::min(target.find('/', at), target.size());
        const std::string_view piece = target.substr(at, end - at);
        if (!piece.empty() && piece != ".") last = piece;
        at = end + 1;
    }
    // "/" has no named component, and ".." alone would tell the reader nothing, so such targets
    // are shown whole.
    if (last.empty() || last == "..") return target;
    return last;
}

std::string shorten_target(std::string_view text) {
    const std::vector<std::size_t> starts = char_starts(text);
    // A target of 60 characters keeps characters 0 to 31 and 45 to 59, and the 13 between them
    // give way to the ellipsis.
    if (starts.size() <= kToolTargetLimit) return std::string(text);
    std::string shown(text.substr(0, starts[kTargetHead]));
    shown += kEllipsis;
    shown += text.substr(starts[starts.size() - kTargetTail]);
    return shown;
}

// A tool not named here gets the general text, where the {name} placeholder can show which tool it
// was.
std::string_view tool_label_key(std::string_view tool) {
    if (tool == "read_file") return "tool_read_file";
    if (tool == "file_info") return "tool_file_info";
    if (tool == "find_by_name") return "tool_find_by_name";
    if (tool == "search_files") return "tool_search_files";
    if (tool == "list_folder") return "tool_list_folder";
    return "tool_other";
}

// The pointer leads into the message vector, so it must not be used after a message is added or
// the chat is replaced.
store::ChatMessage* streaming_answer(AiHub& hub) {
    if (hub.chat.messages.empty()) return nullptr;
    store::ChatMessage& last = hub.chat.messages.back();
    return last.streaming ? &last : nullptr;
}

void apply_tool_finished(store::ChatMessage& answer, const AnswerEvent::ToolFinished& finished) {
    const auto step = std::ranges::find(answer.tools, finished.id, &store::ToolStep::id);
    // When no step has this id, no state changes, but the sources below are still recorded.
    if (step != answer.tools.end()) {
        step->state = finished.ok ? store::ToolStepState::Done : store::ToolStepState::Failed;
        step->detail = finished.error;
    }
    for (const lumenforge::agent::ToolSource& source : finished.sources) {
        const std::filesystem::path path(source.path);
        // Compared with same_path, so a file read by several steps is listed once in `used`;
        // add_message_source still gets every source with its heading.
        const bool used =
            std::ranges::any_of(answer.used, [&](const std::filesystem::path& seen) { return same_path(seen, path); });
        if (!used) answer.used.push_back(path);
        store::add_message_source(answer, path, source.heading, std::nullopt);
    }
}

// Needs a last message, which on_answer_event has made sure of through streaming_answer. The false
// it returns is passed on to say that the answer is over.
bool apply_failure(AiHub& hub, HubCx& cx, const ProviderError& error) {
    store::ChatMessage& answer = hub.chat.messages.back();
    answer.streaming = false;
    if (!error.is<ProviderError::Stopped>()) QLOG_WARN(kHubLog, "ai: the answer failed: {}", error.text());
    answer.failed = error.is<ProviderError::ToolCallsAsText>() ? ai_text(hub.copy, "answer_tool_markup") : error.text();
    // The held text must be back in the message before the tags are cut, or a tag whose end was
    // held back would be parsed incomplete.
    finish_answer_text(hub);
    // A failed answer proposes nothing.
    (void)apply_answer_tags(hub, false);
    hub.answer_control.reset();
    hub.answer_started.reset();
    save_open_chat(hub);
    cx.notify();
    return false;
}

// Whether the open chat should get a title now: its last message is the first good
// answer, and no title was chosen.
bool title_wanted(const AiHub& hub) {
    const auto& messages = hub.chat.messages;
    if (hub.chat.titled || messages.empty()) return false;
    const store::ChatMessage& last = messages.back();
    if (last.who != store::ChatAuthor::Assistant || last.ocr) return false;
    // Failed answers do not count: a failed answer followed by a good one gives 1 and asks for a
    // title, while a second good answer gives 2 and does not.
    return std::ranges::count_if(messages, [](const store::ChatMessage& message) {
               return message.who == store::ChatAuthor::Assistant && !message.failed;
           }) == 1;
}

void request_chat_title(AiHub& hub, HubCx& cx) {
    std::optional<lumenforge::providers::TextRequest> request = chat_title_request(hub);
    if (!request) return;
    RequestTask reply = begin_labelled_request(hub, cx, ActivityKind::ChatTitle, ai_text(hub.copy, "activity_title"),
                                               std::move(*request));
    // The chat's id and folder are copied now, because the hub may have another chat open by the
    // time the reply arrives.
    cx.spawn([id = hub.chat.id, folder = hub.chats_dir, reply = std::move(reply)](uikit::WeakHandle<AiHub> weak,
                                                                                  uikit::AsyncCtx acx) mutable {
          return chat_title_task(std::move(id), std::move(folder), std::move(reply), std::move(weak), acx);
      }).detach();
}

}  // namespace

std::string tool_step_label(const AiHub& hub, std::string_view tool, std::string_view target) {
    const std::string shown = shorten_target(target_name(target));
    std::string text = ai_text(hub.copy, tool_label_key(tool));
    text = settings::fill_placeholder(text, "{target}", shown);
    return settings::fill_placeholder(text, "{name}", tool);
}

bool on_answer_event(AiHub& hub, HubCx& cx, AnswerEvent event) {
    // Built before the event is taken apart, since adding the step below moves the tool's name out
    // of it.
    std::optional<std::string> label;
    if (const auto* started = std::get_if<AnswerEvent::ToolStarted>(&event.value))
        label = tool_step_label(hub, started->name, started->subject);
    // Handled before the check for a streaming answer, so the model is remembered as one without
    // tools even when the event is otherwise dropped.
    if (std::holds_alternative<AnswerEvent::ToolsRefused>(event.value) && hub.answer_model_key)
        hub.no_tool_models.insert(*hub.answer_model_key);

    store::ChatMessage* answer = streaming_answer(hub);
    if (!answer) return false;

    bool throttled = false;
    if (auto* piece = std::get_if<AnswerEvent::Text>(&event.value)) {
        // The filter may keep back the end of a piece until more text comes; finish_answer_text
        // collects whatever is left. `out` is emptied once its text has been taken over.
        store::filter_answer_piece(hub.answer_filter, piece->text);
        answer->text += hub.answer_filter.out;
        hub.answer_filter.out.clear();
        // Text and reasoning arrive in many small pieces, so their redraws are throttled; other
        // events redraw at once.
        throttled = true;
    } else if (auto* thought = std::get_if<AnswerEvent::Reasoning>(&event.value)) {
        answer->reasoning += thought->text;
        throttled = true;
    } else if (auto* started = std::get_if<AnswerEvent::ToolStarted>(&event.value)) {
        answer->tools.push_back(store::ToolStep{
            .id = std::move(started->id),
            .name = std::move(started->name),
            .label = std::move(*label),
            .state = store::ToolStepState::Running,
            .detail = {},
        });
    } else if (const auto* finished = std::get_if<AnswerEvent::ToolFinished>(&event.value)) {
        apply_tool_finished(*answer, *finished);
    } else if (const auto* failure = std::get_if<AnswerEvent::Failed>(&event.value)) {
        return apply_failure(hub, cx, failure->error);
    }
    // Refused tools were remembered above; usage and the stop reason are the task's.
    if (throttled)
        throttle_stream_redraw(hub, cx);
    else
        cx.notify();
    return true;
}

void finish_answer_text(AiHub& hub) {
    std::string held;
    store::finish_answer_filter(hub.answer_filter, held);
    if (hub.chat.messages.empty()) return;
    std::string& text = hub.chat.messages.back().text;
    // The held text belongs after everything already streamed, so it is appended before the whole
    // text is filtered again.
    text += held;
    if (!text.empty()) store::filter_answer_text(text);
}

void finish_answer(AiHub& hub, HubCx& cx, std::optional<std::string_view> notice, std::optional<std::string> meta) {
    const std::optional<std::string> notice_text =
        notice ? std::optional<std::string>(ai_text(hub.copy, *notice)) : std::nullopt;
    hub.answer_control.reset();
    hub.answer_started.reset();
    finish_answer_text(hub);
    // With a notice, folder chips are turned off here because last.failed is set only further
    // down, too late for add_folder_chips to see it. The changes found are then not used either.
    const auto changes = apply_answer_tags(hub, !notice);

    if (notice_text) {
        if (!hub.chat.messages.empty()) {
            store::ChatMessage& last = hub.chat.messages.back();
            last.streaming = false;
            last.meta = std::move(meta);
            // A failure already recorded says more than the closing notice, so it is kept.
            if (!last.failed) last.failed = *notice_text;
        }
        save_open_chat(hub);
        cx.notify();
        return;
    }

    if (!changes.empty()) check_setting_changes(hub, cx, changes);
    const bool wants_title = title_wanted(hub);
    if (!hub.chat.messages.empty()) {
        store::ChatMessage& last = hub.chat.messages.back();
        // From here on streaming_answer finds nothing, so late events are dropped; clearing the
        // flag before the save also keeps it out of the saved chat.
        last.streaming = false;
        last.meta = std::move(meta);
    }
    // Saved before the title is requested, so the answer does not wait for that second reply.
    save_open_chat(hub);
    if (wants_title) request_chat_title(hub, cx);
    cx.notify();
}

std::optional<lumenforge::providers::TextRequest> chat_title_request(const AiHub& hub) {
    const auto& messages = hub.chat.messages;
    const auto question = std::ranges::find(messages, store::ChatAuthor::User, &store::ChatMessage::who);
    // Looked up apart from the question: if the first answer failed, the first question is paired
    // with the later good answer.
    const auto answer = std::ranges::find_if(messages, [](const store::ChatMessage& message) {
        return message.who == store::ChatAuthor::Assistant && !message.failed;
    });
    if (question == messages.end() || answer == messages.end()) return std::nullopt;
    std::string prompt = "Question:\n";
    // Both texts are cut by characters, which bounds the request: at most 500 of the question and
    // 400 of the answer, plus the fixed headings.
    prompt += truncate_chars(question->text, kTitleQuestionLimit).text;
    prompt += "\n\nAnswer (start):\n";
    prompt += truncate_chars(answer->text, kTitleAnswerLimit).text;

    lumenforge::providers::TextRequest request;
    request.system = std::string(kTitleSystem);
    request.messages.push_back(lumenforge::providers::TextMessage{
        lumenforge::providers::MessageRole::User, {lumenforge::providers::TextPart{std::move(prompt)}}});
    request.temperature = kTitleTemperature;
    return request;
}

}  // namespace quillon::app::ai::hub
