/*
 * Implements the chat surface's state: building and resetting a view, choosing the paths a
 * question carries, its timers, and the snapshot the chat body draws from. Changes reach the
 * screen through cx.notify, called by the hub observer and by the timers when they alter something
 * visible. The timers are coroutines that hold the view weakly, wait, and then update it if it
 * still exists. A loop that must stop earlier is told so by state in the view: blink_epoch for the
 * caret, and the hub's work for the running clock.
 */
#include "app/ai/chat_state.h"

#include <algorithm>
#include <random>
#include <utility>

#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/model_switcher.h"
#include "app/ai/provider_form/form.h"
#include "app/ui/components/text_input.h"
#include "core/path.h"

namespace quillon::app::ai {

// The seed is added to the index, so the same index hashes differently in sets with different
// seeds. The steps that follow are reversible on 64 bits, so where std::size_t is that wide, two
// indices in one set cannot share a hash; they can still share a bucket.
std::size_t SeededIndexHash::operator()(std::size_t index) const noexcept {
    // A 64-bit mix of the index and the seed (splitmix64's finaliser).
    std::uint64_t z = static_cast<std::uint64_t>(index) + static_cast<std::uint64_t>(seed) + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(z ^ (z >> 31));
}

MessageIndexSet new_message_index_set() {
    // Seeded from the random device once per thread; later calls only draw the next number.
    static thread_local std::mt19937_64 seeds{std::random_device{}()};
    return MessageIndexSet(0, SeededIndexHash{static_cast<std::size_t>(seeds())});
}

namespace {

// Declared ahead because new_chat_view starts it, while its body stands with the other timers
// below.
uikit::Task<void> rotate_placeholder(uikit::WeakHandle<ChatView> weak, uikit::AsyncCtx acx);

}  // namespace

ChatView new_chat_view(hub::HubHandle hub, bool in_ai_window, bool dark, uikit::Window& window, ChatViewCx& cx) {
    uikit::App& app = cx.app();
    ChatView view;
    view.composer = ui::components::new_multiline_text_input(app);
    view.hub_seen = cx.observe(
        hub, [](ChatView& self, hub::HubHandle seen, ChatViewCx& vcx) { observe_hub(self, vcx.read(seen), vcx); });

    const uikit::FocusHandle composer_focus = app.read(view.composer).focus_handle;
    // The focus listeners capture a weak handle: the view owns their subscriptions, and a strong
    // one would let the view keep itself alive.
    const uikit::WeakHandle<ChatView> weak = cx.weak_handle();
    view.composer_focus_in = window.on_focus_in(composer_focus, [weak](uikit::Window& w) {
        if (auto strong = weak.upgrade())
            w.app().update(*strong, [](ChatView& self, ChatViewCx& vcx) { on_focus_composer(self, vcx); });
    });
    view.composer_blur = window.on_blur(composer_focus, [weak](uikit::Window& w) {
        if (auto strong = weak.upgrade())
            w.app().update(*strong, [](ChatView& self, ChatViewCx& vcx) { on_blur_composer(self, vcx); });
    });

    view.view_focus = app.focus_handle();
    view.catalog = settings::load_copy_catalog();
    // Moved only now, since the observation above still needed the handle.
    view.hub = std::move(hub);
    view.in_ai_window = in_ai_window;
    view.dark = dark;
    view.placeholder_task = cx.spawn(
        [](uikit::WeakHandle<ChatView> self, uikit::AsyncCtx acx) { return rotate_placeholder(std::move(self), acx); });
    return view;
}

// The composer's text, the listed paths and message_cache are left as they are. The paths stay
// known, but question_paths answers none until about_selection is set again.
void reset_chat_view(ChatView& view, ChatViewCx& cx) {
    view.history.reset();
    view.recall_index.reset();
    view.history_confirm.reset();
    view.confirm_clear_all = false;
    view.model_switcher.reset();
    view.expanded_steps.clear();
    view.raw_selection.clear();
    view.expanded_sources.clear();
    view.open_cards.clear();
    view.open_reasoning.clear();
    view.waited_answers.clear();
    view.flashed_source.reset();
    view.selections.clear();
    view.markdown_scrolls.clear();
    view.dismissed_paths.clear();
    view.about_selection = false;
    ++view.reset_count;
    cx.notify();
}

void focus_chat_composer(const ChatViewHandle& view, uikit::Window& window, uikit::App& app) {
    ui::components::focus_search_input(window, app.read(view).composer);
}

std::vector<std::filesystem::path> question_paths(const ChatView& view) {
    std::vector<std::filesystem::path> paths;
    if (!view.about_selection) return paths;
    // The limit applies before the dismissed paths are taken out, so a dismissal does not pull a
    // later path in: with 12 listed and 2 of the first ten dismissed, the question carries 8.
    const std::size_t count = std::min(view.listed_paths.size(), kQuestionPathLimit);
    for (std::size_t i = 0; i < count; ++i) {
        const std::filesystem::path& path = view.listed_paths[i];
        const bool dismissed = std::ranges::any_of(
            view.dismissed_paths, [&](const std::filesystem::path& gone) { return same_path(gone, path); });
        if (!dismissed) paths.push_back(path);
    }
    return paths;
}

void set_listed_paths(ChatView& view, std::vector<std::filesystem::path> paths,
                      std::optional<std::filesystem::path> folder) {
    // Compared before the new list is moved in, and in order: the same paths in another order
    // count as a different list. A change of folder alone keeps the dismissals.
    const bool same =
        paths.size() == view.listed_paths.size() &&
        std::ranges::equal(paths, view.listed_paths, [](const auto& a, const auto& b) { return same_path(a, b); });
    if (!same) view.dismissed_paths.clear();
    view.listed_paths = std::move(paths);
    view.listed_folder = std::move(folder);
}

void observe_hub(ChatView& view, const hub::AiHub& hub, ChatViewCx& cx) {
    // Followed only from near the bottom, so a reader who has scrolled up is not pulled back down:
    // with a maximum offset of 1000, an offset of 980 is 20 px away and follows, while 970 is 30
    // px away and stays.
    if (hub.answer_control && view.scroll.max_offset() - view.scroll.offset() <= kFollowStreamPx) {
        // Past the end: the next layout clamps it to the bottom.
        view.scroll.set_offset(view.scroll.content_height() + 1);
    }
    cx.notify();
}

// ---- Timers and background tasks.

namespace {

uikit::Task<void> rotate_placeholder(uikit::WeakHandle<ChatView> weak, uikit::AsyncCtx acx) {
    for (;;) {
        co_await acx.timer(kPlaceholderPeriod);
        // The early returns only skip this turn and the loop goes on; it ends when the update
        // finds no view any more.
        const auto alive = acx.update(weak, [](ChatView& view, ChatViewCx& cx) {
            // One suggestion has nothing to alternate with, and text in the composer holds the
            // rotation where it is.
            if (view.suggestions.size() < 2) return;
            if (!cx.read(view.composer).text.empty()) return;
            ++view.placeholder_tick;
            cx.notify();
        });
        if (!alive) co_return;
    }
}

uikit::Task<void> blink_caret(uikit::WeakHandle<ChatView> weak, std::uint64_t epoch, uikit::AsyncCtx acx) {
    for (;;) {
        co_await acx.timer(kCaretBlinkPeriod);
        const auto going = acx.update(weak, [epoch](ChatView& view, ChatViewCx& cx) {
            // Focus and blur both raise the epoch, so a loop from an earlier focus stops at its
            // next wake. If focus made it 1, blur 2 and a quick refocus 3, the loop holding 1 ends
            // and does not toggle the caret alongside the one holding 3.
            if (view.blink_epoch != epoch) return false;
            view.caret_visible = !view.caret_visible;
            cx.notify();
            return true;
        });
        // Two ways to end: no value when the view is gone, and false when a newer epoch has taken
        // over.
        if (!going || !*going) co_return;
    }
}

uikit::Task<void> tick_running_work(uikit::WeakHandle<ChatView> weak, uikit::AsyncCtx acx) {
    for (;;) {
        co_await acx.timer(kRunningWorkPeriod);
        const auto going = acx.update(weak, [](ChatView& view, ChatViewCx& cx) {
            if (hub_work_runs(cx.read(view.hub))) {
                cx.notify();
                return true;
            }
            // Cleared in the same update that ends the loop, so the next start_running_work_ticker
            // can start a new one.
            view.ticking = false;
            return false;
        });
        if (!going || !*going) co_return;
    }
}

uikit::Task<void> expire_copied_message(uikit::WeakHandle<ChatView> weak, std::uint64_t message, uikit::AsyncCtx acx) {
    co_await acx.timer(kCopiedMarkShown);
    (void)acx.update(weak, [message](ChatView& view, ChatViewCx& cx) {
        // The mark may have moved on: if message 7 was copied while the timer for message 4 ran,
        // the mark on 7 stays.
        if (view.copied_message != message) return;
        view.copied_message.reset();
        cx.notify();
    });
}

uikit::Task<void> expire_flashed_source(uikit::WeakHandle<ChatView> weak, FlashedSource flashed, uikit::AsyncCtx acx) {
    co_await acx.timer(kFlashedSourceShown);
    (void)acx.update(weak, [flashed](ChatView& view, ChatViewCx& cx) {
        // Message and source must both match, so a highlight that has since moved to another
        // source of the same answer is kept.
        if (view.flashed_source != flashed) return;
        view.flashed_source.reset();
        cx.notify();
    });
}

uikit::Task<void> await_path_prompt(uikit::WeakHandle<ChatView> weak, std::string chat_id, uikit::AsyncCtx acx) {
    const uikit::PathPromptAnswer answer =
        co_await acx.app().prompt_for_paths({.files = true, .dirs = true, .multiple = true});
    // A failed chooser is logged; an answer without paths, tested next, ends quietly.
    if (!answer) {
        QLOG_WARN("quillon::ai", "no files attached: the file chooser failed: {}", answer.error());
        co_return;
    }
    if (!*answer || (*answer)->empty()) co_return;
    (void)acx.update(weak, [&](ChatView& view, ChatViewCx& cx) {
        cx.update(view.hub, [&](hub::AiHub& hub, hub::HubCx& hcx) {
            // The paths were chosen for the chat open when the chooser opened; another
            // chat opened since must not get them.
            if (hub.chat.id != chat_id) {
                QLOG_INFO("quillon::ai", "chosen files not attached: another chat was opened meanwhile");
                return;
            }
            hub::attach_files(hub, hcx, **answer);
        });
    });
}

}  // namespace

void on_focus_composer(ChatView& view, ChatViewCx& cx) {
    // Raised before the loop is spawned, so that the loop carries the current epoch and any
    // earlier one is out of date. The caret is shown at once and first toggles after a full
    // period.
    const std::uint64_t epoch = ++view.blink_epoch;
    view.caret_visible = true;
    cx.spawn([epoch](uikit::WeakHandle<ChatView> self, uikit::AsyncCtx acx) {
          return blink_caret(std::move(self), epoch, acx);
      }).detach();
    cx.notify();
}

void on_blur_composer(ChatView& view, ChatViewCx&) {
    ++view.blink_epoch;
}

bool hub_work_runs(const hub::AiHub& hub) {
    // An answer in flight decides alone: without a start time the result is false, even if a
    // folder task is running.
    if (hub.answer_control) return hub.answer_started.has_value();
    return hub.task && hub.task->stage != hub::TaskStage::Ready && hub.task->stage != hub::TaskStage::Failed;
}

void start_running_work_ticker(ChatView& view, ChatViewCx& cx) {
    // The flag allows one loop at a time; a second would double the redraws.
    if (view.ticking) return;
    view.ticking = true;
    cx.spawn([](uikit::WeakHandle<ChatView> self, uikit::AsyncCtx acx) {
          return tick_running_work(std::move(self), acx);
      }).detach();
}

void mark_copied_message(ChatView& view, ChatViewCx& cx, std::uint64_t message) {
    view.copied_message = message;
    // Kept in the view, not detached, so the view holds one such task and a new copy replaces the
    // previous one.
    view.copied_message_task = cx.spawn([message](uikit::WeakHandle<ChatView> self, uikit::AsyncCtx acx) {
        return expire_copied_message(std::move(self), message, acx);
    });
    cx.notify();
}

void flash_source(ChatView& view, ChatViewCx& cx, std::size_t message, std::size_t source) {
    const FlashedSource flashed{message, source};
    view.flashed_source = flashed;
    view.flashed_source_task = cx.spawn([flashed](uikit::WeakHandle<ChatView> self, uikit::AsyncCtx acx) {
        return expire_flashed_source(std::move(self), flashed, acx);
    });
    cx.notify();
}

void prompt_attach_paths(ChatView& view, ChatViewCx& cx) {
    std::string chat_id = cx.read(view.hub).chat.id;
    // The chat's id is read now, before the chooser opens, so it can later be compared with the
    // chat open by then. The lambda is mutable so that it can move the id out of its capture.
    cx.spawn([chat_id = std::move(chat_id)](uikit::WeakHandle<ChatView> self, uikit::AsyncCtx acx) mutable {
          return await_path_prompt(std::move(self), std::move(chat_id), acx);
      }).detach();
}

// ---- The chat body's copy of the hub.

std::string_view provider_kind_display_name(lumenforge::providers::ProviderKind kind) {
    return hub::provider_kind_label(kind);
}

std::optional<std::string> knowledge_line(const settings::CopyCatalog& catalog,
                                          const std::optional<knowledge::KnowledgeStatus>& status) {
    if (!status) return std::nullopt;
    std::string_view key;
    switch (knowledge::knowledge_state(*status)) {
        case knowledge::KnowledgeState::None:
            key = "kb_waiting";
            break;
        case knowledge::KnowledgeState::Reading:
            key = "kb_reading";
            break;
        case knowledge::KnowledgeState::Embedding:
            key = "kb_embedding";
            break;
        case knowledge::KnowledgeState::Paused:
            key = "kb_paused";
            break;
        case knowledge::KnowledgeState::Ready:
            // A ready index is worded by whether the status names a model.
            key = status->model ? "kb_ready" : "kb_keywords";
            break;
    }
    const std::string state = hub::ai_text(catalog, key);
    // The number of folders is used twice: counted_str picks the wording for it, and {count} is
    // then filled with it. For three ready folders with a model, {count} becomes 3 and {state} the
    // text of kb_ready.
    std::string line =
        settings::fill_product_name(settings::counted_str(catalog, "ai", "kb_line", status->roots.size()));
    line = settings::fill_placeholder(line, "{count}", std::to_string(status->roots.size()));
    return settings::fill_placeholder(line, "{state}", state);
}

void chat_body_snapshot(hub::AiHub& hub, ChatBodySnapshot& slot) {
    // Emptied first, so that optional fields not filled below hold nothing from the previous
    // frame.
    slot = ChatBodySnapshot{};
    slot.chat_id = hub.chat.id;
    slot.messages.reserve(hub.chat.messages.size());
    for (const ::quillon::ai::ChatMessage& message : hub.chat.messages)
        slot.messages.push_back({.who = message.who, .streaming = message.streaming});
    slot.attached = hub.chat.attached;
    slot.knowledge_line = knowledge_line(hub.copy, hub.knowledge_status);
    if (hub.knowledge_status && knowledge::is_knowledge_busy(*hub.knowledge_status))
        slot.knowledge = hub.knowledge_status;
    // Without a resolved provider the model stays empty, which tells the reader of the snapshot to
    // ignore provider_name.
    if (const std::optional<::quillon::ai::ProviderConfig> provider = hub::resolve_chat_provider(hub)) {
        slot.model = provider->model;
        slot.provider_name = std::string(provider_kind_display_name(provider->kind));
    }
    slot.answer_started = hub.answer_started;
    slot.answering = hub.answer_control != nullptr;
    // Searched from the end for the assistant's latest message, so a question asked after a failed
    // answer does not hide the failure. A chat without answers gives false.
    const auto answers = std::ranges::find(hub.chat.messages.rbegin(), hub.chat.messages.rend(),
                                           ::quillon::ai::ChatAuthor::Assistant, &::quillon::ai::ChatMessage::who);
    slot.last_failed = answers != hub.chat.messages.rend() && answers->failed.has_value();
    // Unlike hub_work_runs, this reports the folder task even while an answer is in flight.
    slot.task_running =
        hub.task && hub.task->stage != hub::TaskStage::Ready && hub.task->stage != hub::TaskStage::Failed;
}

}  // namespace quillon::app::ai
