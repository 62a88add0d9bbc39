/*
 * Changes the state of the assistant's hub: the open chat, the running answer, the current task,
 * the shared settings and the link to the knowledge index. Listener operations take the app and a
 * handle, enter the hub through in_hub and call the functions that work on AiHub directly; those
 * change the state and notify so that the view is drawn again. Timers and the knowledge link hold
 * the hub weakly and do nothing once it is gone. Settings sit behind a shared pointer and are read
 * on first use. Whatever replaces the open chat has to stop the running answer first, because
 * stopping finishes and saves the chat that is open at that moment.
 */
#include "app/ai/hub/hub.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "ai/chats/store.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/answer_chips.h"
#include "app/ai/hub/answer_events.h"
#include "app/ai/hub/ask.h"
#include "app/ai/hub/extract.h"
#include "app/ai/hub/hub_knowledge.h"
#include "app/ai/hub/model_switcher.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/knowledge/hookup.h"
#include "app/settings/logging/log_writer.h"
#include "core/log.h"
#include "core/path.h"
#include "core/sys/environment.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/provider_address.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace quillon::app::ai::hub {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;

constexpr std::string_view kLog = "quillon::ai";

// The listener lambdas capture their arguments by reference and move out of them, so this relies
// on update running the closure before it returns.
template <typename F>
void in_hub(uikit::App& app, const HubHandle& hub, F&& fn) {
    app.update(hub, [&](AiHub& h, HubCx& cx) { fn(h, cx); });
}

// The result points into settings.providers and is valid only until that list changes; null when
// no provider has the id.
const store::ProviderConfig* provider_with_id(const store::AiSettings& settings, std::string_view id) {
    const auto it = std::ranges::find(settings.providers, id, &store::ProviderConfig::id);
    return it == settings.providers.end() ? nullptr : &*it;
}

std::string_view left_out_key(LeftOutReason reason) {
    switch (reason) {
        case LeftOutReason::Never:
            return "left_never";
        case LeftOutReason::LocalOnly:
            return "left_local_only";
        case LeftOutReason::PrivacyMode:
            return "left_privacy";
        case LeftOutReason::NotText:
            return "left_binary";
        case LeftOutReason::Picture:
            return "left_picture";
        case LeftOutReason::Unreadable:
            return "left_unreadable";
        case LeftOutReason::TooLarge:
            return "left_too_large";
    }
    // Reached only by a value outside the enum, which is then told as unreadable.
    return "left_unreadable";
}

// The name a left-out file is told by: its last component, else the whole path.
std::string left_out_name(const stdfs::path& path) {
    // A path that ends in a slash has an empty last component: "/srv/docs" gives "docs", while
    // "/srv/docs/" is told whole.
    const stdfs::path name = path.filename();
    return lossy_utf8(name.empty() ? path.native() : name.native());
}

// Only the last message can be the running answer. Null for an empty chat, when a notice or
// question is last, or once stop_answer has cleared the streaming flag, so progress that arrives
// after a stop finds nothing to change.
store::ChatMessage* answer_in_flight(AiHub& hub) {
    if (hub.chat.messages.empty()) return nullptr;
    store::ChatMessage& last = hub.chat.messages.back();
    return last.who == store::ChatAuthor::Assistant && last.streaming ? &last : nullptr;
}

}  // namespace

std::shared_ptr<SharedAiSettings> make_shared_ai_settings(const std::optional<stdfs::path>& settings_path) {
    auto shared = std::make_shared<SharedAiSettings>();
    // The AI settings lie beside the main settings file: "/cfg/app.toml" leads to "/cfg/ai.toml".
    // Without a settings path the shared path stays empty, and ensure_ai_settings starts from
    // defaults.
    if (settings_path) shared->path = stdfs::path(*settings_path).replace_filename("ai.toml");
    return shared;
}

AiHub make_ai_hub(AiHubStart start) {
    AiHub hub;
    hub.chat = store::new_chat();
    if (start.settings_path && start.settings_path->has_parent_path())
        hub.chats_dir = store::chats_folder_for(*start.settings_path);
    // This must stay above the next line, which moves settings_path out of start while
    // make_shared_ai_settings still needs it.
    hub.ai_settings = start.ai_settings ? std::move(start.ai_settings) : make_shared_ai_settings(start.settings_path);
    hub.settings_path = std::move(start.settings_path);
    hub.copy = std::move(start.copy);
    hub.knowledge = start.knowledge ? std::move(start.knowledge) : knowledge::make_knowledge_hookup();
    hub.http_client = std::move(start.http_client);
    hub.ai_enabled = start.ai_enabled;
    hub.dark = start.dark;
    return hub;
}

// ---- Settings, provider and privacy.

store::AiSettings& ensure_ai_settings(AiHub& hub) {
    if (!hub.ai_settings) hub.ai_settings = make_shared_ai_settings(hub.settings_path);
    SharedAiSettings& shared = *hub.ai_settings;
    // The file is read once, on first use; later calls return the same object, also to other hubs
    // that hold this shared pointer. The read may fill kept_aside, which
    // take_ai_settings_kept_aside then hands out a single time.
    if (!shared.settings)
        shared.settings = shared.path ? store::read_ai_settings(*shared.path, &shared.kept_aside) : store::AiSettings{};
    return *shared.settings;
}

std::optional<stdfs::path> take_ai_settings_kept_aside(AiHub& hub) {
    if (!hub.ai_settings) return std::nullopt;
    return std::exchange(hub.ai_settings->kept_aside, std::nullopt);
}

// Tries the provider the chat names, then the default, then the first in the list. A chat that
// names a provider since removed therefore still gets an answer from one of the others; only an
// empty list gives none. The result is a copy, so setting the chat's model on it leaves the
// settings as they were.
std::optional<store::ProviderConfig> resolve_chat_provider(AiHub& hub) {
    const std::optional<std::string> named = hub.chat.provider;
    const std::optional<std::string> model = hub.chat.model;
    const store::AiSettings& settings = ensure_ai_settings(hub);
    const store::ProviderConfig* chosen = named ? provider_with_id(settings, *named) : nullptr;
    if (!chosen && settings.default_provider) chosen = provider_with_id(settings, *settings.default_provider);
    if (!chosen && !settings.providers.empty()) chosen = &settings.providers.front();
    if (!chosen) return std::nullopt;
    store::ProviderConfig provider = *chosen;
    if (model) provider.model = *model;
    return provider;
}

bool chat_provider_is_remote(AiHub& hub) {
    const std::optional<store::ProviderConfig> provider = resolve_chat_provider(hub);
    // Without a provider the stricter answer is given, so that local-only rules and privacy mode
    // apply.
    if (!provider) return true;
    return !lumenforge::providers::runs_on_this_machine(store::resolve_provider_spec(*provider, std::nullopt));
}

// The folders where the program keeps its own files: settings, data and logs. They go into the
// privacy policy as the program's own. Nothing here checks that they exist.
std::vector<stdfs::path> own_data_folders(const AiHub& hub) {
    std::vector<stdfs::path> folders;
    if (hub.settings_path && hub.settings_path->has_parent_path()) folders.push_back(hub.settings_path->parent_path());
    const std::optional<std::string> data_home = env_value("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask: with the value
    // "data" the folder under the home's .local/share is used instead.
    if (data_home && stdfs::path(*data_home).is_absolute()) {
        folders.push_back(stdfs::path(*data_home) / "Quillon");
    } else if (const std::optional<std::string> home = home_folder()) {
        folders.push_back(stdfs::path(*home) / ".local" / "share" / "Quillon");
    }
    if (std::optional<stdfs::path> logs = settings::logging::logs_dir()) folders.push_back(std::move(*logs));
    return folders;
}

lumenforge::providers::PrivacyPolicy hub_privacy_policy(AiHub& hub) {
    std::optional<stdfs::path> home;
    // An empty HOME counts as unset; otherwise the policy would be given an empty path as the home
    // folder.
    if (const std::optional<std::string> value = env_value("HOME"); value && !value->empty()) home = *value;
    std::vector<stdfs::path> own = own_data_folders(hub);
    return store::privacy_policy_from_settings(ensure_ai_settings(hub), std::move(home), std::move(own));
}

// ---- The open chat.

void push_notice(AiHub& hub, std::string text) {
    store::ChatMessage notice;
    notice.who = store::ChatAuthor::Notice;
    notice.text = std::move(text);
    hub.chat.messages.push_back(std::move(notice));
}

void post_notice(AiHub& hub, std::string_view key) {
    push_notice(hub, ai_text(hub.copy, key));
}

std::string privacy_refusal(AiHub& hub, const store::ProviderConfig& provider) {
    const store::AiSettings& settings = ensure_ai_settings(hub);
    // The fallback is what resolve_chat_provider would pick if the chat named no provider. When
    // the refused provider is that one, the general text is enough; when it differs, the chat's
    // own choice led to it, and the text names its kind.
    const store::ProviderConfig* fallback =
        settings.default_provider ? provider_with_id(settings, *settings.default_provider) : nullptr;
    if (!fallback && !settings.providers.empty()) fallback = &settings.providers.front();
    const auto text = [&](std::string_view key) { return ai_text(hub.copy, key); };
    if (!fallback || fallback->id == provider.id) return text("privacy_blocks");
    return settings::fill_placeholder(text("privacy_blocks_chosen"), "{provider}", provider_kind_label(provider.kind));
}

// A failed write is only logged: the chat stays open and unchanged in memory, and the next save
// tries again.
void save_open_chat(AiHub& hub) {
    if (auto written = store::write_chat_file(hub.chats_dir, hub.chat); !written)
        QLOG_WARN(kLog, "chat not saved: {}", written.error().text);
}

void attach_files(AiHub& hub, HubCx& cx, const std::vector<stdfs::path>& paths) {
    for (const stdfs::path& path : paths) {
        // Each path is compared with the list as it grows, so a path given twice in one call is
        // attached once too.
        const bool known = std::ranges::any_of(hub.chat.attached,
                                               [&](const stdfs::path& attached) { return same_path(attached, path); });
        if (!known) hub.chat.attached.push_back(path);
    }
    cx.notify();
}

// Can be called with no answer running: then it clears the flags and redraws, but writes no file.
// With one running, the control is taken out of the hub before it is raised, the answer's text is
// finished before its tags are applied, and the save comes last so that the file holds the
// finished state.
void stop_answer(AiHub& hub, HubCx& cx) {
    const bool was_answering = hub.answer_control != nullptr;
    if (std::shared_ptr<StopControl> control = std::exchange(hub.answer_control, nullptr)) {
        control->raise();
        control.reset();
        finish_answer_text(hub);
        // A stopped answer proposes no setting changes.
        (void)apply_answer_tags(hub, false);
    }
    // Done with or without a control; from here on answer_in_flight finds no answer.
    if (!hub.chat.messages.empty()) hub.chat.messages.back().streaming = false;
    hub.answer_started.reset();
    if (was_answering) save_open_chat(hub);
    cx.notify();
}

void start_new_chat(AiHub& hub, HubCx& cx) {
    // If the chat were replaced first, the stop would finish and save the new, empty chat, and the
    // partial answer would be lost.
    stop_answer(hub, cx);
    hub.chat = store::new_chat();
    cx.notify();
}

void clear_all_chats(AiHub& hub, HubCx& cx) {
    // The stop saves the open chat: it comes first, so that its file goes with the others.
    stop_answer(hub, cx);
    if (hub.chats_dir) {
        std::error_code error;
        // Errors go into a code instead of an exception: a folder that cannot be opened, such as
        // one not yet created, ends the loop at once. Only plain .json entries are removed, so
        // other files and subfolders stay.
        for (stdfs::directory_iterator it(*hub.chats_dir, error), end; !error && it != end; it.increment(error)) {
            const stdfs::path& path = it->path();
            if (path.extension() != ".json") continue;
            std::error_code kind_error;
            if (it->is_directory(kind_error)) continue;
            std::error_code removed;
            stdfs::remove(path, removed);
            if (removed) break;
        }
    }
    hub.chat = store::new_chat();
    cx.notify();
}

void delete_chat(AiHub& hub, HubCx& cx, std::string_view id) {
    // As in clear_all_chats, the open chat is stopped (and saved) before its file goes.
    const bool open = id == hub.chat.id;
    if (open) stop_answer(hub, cx);
    if (const std::optional<stdfs::path> path = store::chat_file_path(hub.chats_dir, id)) {
        std::error_code ignored;
        // A chat that was never saved has no file, so the outcome of the removal does not matter
        // here.
        stdfs::remove(*path, ignored);
    }
    if (open) hub.chat = store::new_chat();
    cx.notify();
}

// ---- Redraws that no state change causes.

void throttle_stream_redraw(AiHub& hub, HubCx& cx) {
    // Limits redraws while an answer streams in. The first call, or one a full interval after the
    // last redraw, draws at once; an earlier one starts a timer for the rest of the interval. If
    // the interval were 50 ms and the last redraw 20 ms ago, the timer would wait 30 ms. Calls
    // made while it waits return here, since its redraw shows their changes as well.
    if (hub.stream_redraw_pending) return;
    const uikit::TimePoint now = cx.app().now();
    if (hub.last_stream_redraw) {
        const uikit::Duration since = now - *hub.last_stream_redraw;
        if (since < kStreamRedrawInterval) {
            hub.stream_redraw_pending = true;
            const uikit::Duration delay = kStreamRedrawInterval - since;
            // The lambda is not a coroutine itself: it passes the delay on as a parameter, which
            // is kept in the coroutine's own frame and so outlives the lambda.
            cx.spawn([delay](uikit::WeakHandle<AiHub> weak, uikit::AsyncCtx acx) {
                  return stream_redraw_timer(std::move(weak), delay, acx);
              }).detach();
            return;
        }
    }
    hub.last_stream_redraw = now;
    cx.notify();
}

uikit::Task<void> stream_redraw_timer(uikit::WeakHandle<AiHub> hub, uikit::Duration delay, uikit::AsyncCtx acx) {
    // Only a weak handle is held across the wait, so a hub closed meanwhile is not kept alive and
    // the update is simply dropped.
    co_await acx.timer(delay);
    (void)acx.update(hub, [](AiHub& h, HubCx& cx) { throttled_redraw(h, cx); });
}

// Draws once after the given seconds plus a short extra delay and then ends; another redraw needs
// another timer.
uikit::Task<void> activity_redraw_timer(uikit::WeakHandle<AiHub> hub, std::uint32_t seconds, uikit::AsyncCtx acx) {
    co_await acx.timer(std::chrono::seconds(seconds) + kActivitySweepDelay);
    (void)acx.update(hub, [](AiHub& h, HubCx& cx) { activity_sweep_tick(h, cx); });
}

// ---- Updates from tasks and the window.

void task_stage_asking(AiHub& hub, HubCx& cx) {
    // There may be no task when a stage report arrives; then the call only redraws. The same holds
    // for the two stages below.
    if (hub.task) hub.task->stage = TaskStage::Asking;
    cx.notify();
}

void task_stage_checking(AiHub& hub, HubCx& cx) {
    if (hub.task) hub.task->stage = TaskStage::Checking;
    cx.notify();
}

void task_stage_ready(AiHub& hub, HubCx& cx) {
    if (hub.task) hub.task->stage = TaskStage::Ready;
    cx.notify();
}

void report_task_progress(AiHub& hub, std::uint64_t count) {
    // The count is held to the task's total: 12 reported for a total of 10 is stored as 10. No
    // redraw is asked for here, so that is left to the caller.
    if (hub.task) hub.task->planned = std::min(count, hub.task->total);
}

void report_picture_progress(AiHub& hub, HubCx& cx, PictureProgress where, std::size_t index, bool failed,
                             std::uint64_t done, std::uint64_t count) {
    switch (where) {
        case PictureProgress::InChat:
            // The index is checked against the answer's current steps, and a report that comes
            // after the answer has stopped changes nothing.
            if (store::ChatMessage* answer = answer_in_flight(hub); answer && index < answer->tools.size())
                answer->tools[index].state = failed ? store::ToolStepState::Failed : store::ToolStepState::Done;
            break;
        case PictureProgress::InTask:
            // The smallest of the three wins: 9 done of 7 counted, with a total of 8, shows as 7.
            if (hub.task) hub.task->planned = std::min({done, count, hub.task->total});
            break;
    }
    cx.notify();
}

void throttled_redraw(AiHub& hub, HubCx& cx) {
    // Both fields are needed: the time starts the next interval, and clearing the pending flag
    // lets throttle_stream_redraw work again. If the flag stayed set, each later call would return
    // without drawing.
    hub.last_stream_redraw = cx.app().now();
    hub.stream_redraw_pending = false;
    cx.notify();
}

void activity_sweep_tick(AiHub&, HubCx& cx) {
    cx.notify();
}

void add_left_out_and_sources(AiHub& hub, HubCx& cx, const std::vector<ExtractedFile::LeftOut>& left_out,
                              const std::vector<ReportedSource>& sources) {
    // Each notice goes just before the answer, after the notices put there before it.
    auto& messages = hub.chat.messages;
    // Decided once, before the loop: in an empty chat the first notice becomes the last message,
    // and asking again would put the second one in front of it. With a question Q and answer A,
    // notices 1 and 2 give Q, 1, 2, A.
    const bool before_last = !messages.empty();
    for (const ExtractedFile::LeftOut& file : left_out) {
        std::string text = ai_text(hub.copy, left_out_key(file.reason));
        store::ChatMessage notice;
        notice.who = store::ChatAuthor::Notice;
        notice.text = settings::fill_placeholder(text, "{name}", left_out_name(file.path));
        if (before_last)
            messages.insert(messages.end() - 1, std::move(notice));
        else
            messages.push_back(std::move(notice));
    }
    // Looked up only after the notices are in, because inserting them moves the messages and would
    // leave an earlier pointer dangling.
    if (store::ChatMessage* answer = answer_in_flight(hub)) {
        std::uint32_t number = 0;
        for (const ReportedSource& source : sources) {
            // Numbers follow the order of the sources, repeats included, while a path is listed as
            // used once. Passages from a, a and b get the numbers 1, 2 and 3, and the used files
            // are a and b.
            ++number;
            const bool used = std::ranges::any_of(
                answer->used, [&](const stdfs::path& path) { return same_path(path, source.path); });
            if (!used) answer->used.push_back(source.path);
            store::add_message_source(*answer, source.path, source.heading, number);
        }
    }
    cx.notify();
}

void mirror_ai_enabled(AiHub& hub, HubCx& cx, bool enabled) {
    // The old value shows whether this is a real change; a repeated value only redraws. The new
    // one is stored before refresh_knowledge, which can ask through HubKnowledge whether AI is on.
    const bool was = std::exchange(hub.ai_enabled, enabled);
    if (was && !enabled) {
        // The answer is stopped before the runtime is taken from the hub and shut down.
        stop_answer(hub, cx);
        if (std::shared_ptr<lumenforge::providers::ProviderRuntime> runtime =
                std::exchange(hub.provider_runtime, nullptr))
            runtime->shutdown();
        refresh_knowledge(hub, cx);
    } else if (!was && enabled) {
        refresh_knowledge(hub, cx);
    }
    cx.notify();
}

void mirror_dark_look(AiHub& hub, HubCx& cx, bool dark) {
    hub.dark = dark;
    cx.notify();
}

// ---- Listener operations.

void on_ask(uikit::App& app, const HubHandle& hub, std::string text, std::string folder,
            std::vector<stdfs::path> paths) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) { ask(h, cx, std::move(text), std::move(folder), std::move(paths)); });
}

void on_retry(uikit::App& app, const HubHandle& hub, std::string folder) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) { retry_last_question(h, cx, std::move(folder)); });
}

void on_knowledge_ask_choice(uikit::App& app, const HubHandle& hub, bool enable, std::string folder) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) { continue_after_knowledge_ask(h, cx, enable, std::move(folder)); });
}

void on_menu_ask(uikit::App& app, const HubHandle& hub, std::string question, std::string folder) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) { ask(h, cx, std::move(question), std::move(folder), {}); });
}

void on_new_chat(uikit::App& app, const HubHandle& hub) {
    in_hub(app, hub, [](AiHub& h, HubCx& cx) { start_new_chat(h, cx); });
}

void on_new_chat_from_menu(uikit::App& app, const HubHandle& hub) {
    on_new_chat(app, hub);
}

void on_new_chat_with_files(uikit::App& app, const HubHandle& hub, std::vector<stdfs::path> paths) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        // The new chat comes first, since it replaces the whole chat together with its
        // attachments.
        start_new_chat(h, cx);
        attach_files(h, cx, paths);
    });
}

void on_open_chat(uikit::App& app, const HubHandle& hub, std::string id) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        std::optional<store::Chat> loaded = store::load_chat(h.chats_dir, id);
        // A chat that cannot be loaded leaves the open one and its running answer untouched.
        if (!loaded) return;
        stop_answer(h, cx);
        h.chat = std::move(*loaded);
        cx.notify();
    });
}

void on_rename_chat(uikit::App& app, const HubHandle& hub, std::string id, std::string title) {
    const std::string trimmed(unicode::trim_white_space(title));
    if (trimmed.empty()) return;
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        (void)store::rename_chat(h.chats_dir, id, trimmed);
        // The open chat is also held in memory, and its next save would write the old title back
        // over the renamed file. The titled flag keeps a generated title from replacing the one
        // the user chose.
        if (id == h.chat.id) {
            h.chat.title = trimmed;
            h.chat.titled = true;
            save_open_chat(h);
        }
        cx.notify();
    });
}

void on_delete_chat(uikit::App& app, const HubHandle& hub, std::string id) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) { delete_chat(h, cx, id); });
}

void on_clear_all_chats(uikit::App& app, const HubHandle& hub) {
    in_hub(app, hub, [](AiHub& h, HubCx& cx) { clear_all_chats(h, cx); });
}

void on_stop_answer(uikit::App& app, const HubHandle& hub) {
    in_hub(app, hub, [](AiHub& h, HubCx& cx) { stop_answer(h, cx); });
}

void on_stop_all(uikit::App& app, const HubHandle& hub) {
    in_hub(app, hub, [](AiHub& h, HubCx& cx) {
        stop_answer(h, cx);
        cancel_task(h, cx);
    });
}

void remove_attachment(uikit::App& app, const HubHandle& hub, std::size_t index) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        auto& attached = h.chat.attached;
        // The index is checked because the list may have become shorter since the caller took it.
        if (index < attached.size()) attached.erase(attached.begin() + static_cast<std::ptrdiff_t>(index));
        cx.notify();
    });
}

void set_chat_model(uikit::App& app, const HubHandle& hub, std::optional<std::string> provider,
                    std::optional<std::string> model) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        // An empty provider or model returns the chat to the choice made in resolve_chat_provider.
        h.chat.provider = std::move(provider);
        h.chat.model = std::move(model);
        save_open_chat(h);
        cx.notify();
    });
}

void toggle_chat_knowledge(uikit::App& app, const HubHandle& hub) {
    in_hub(app, hub, [](AiHub& h, HubCx& cx) {
        const bool by_default = ensure_ai_settings(h).knowledge_default;
        const bool wanted = !h.chat.knowledge.value_or(by_default);
        // A choice equal to the default is stored as none, so the chat follows later changes of
        // the default. With a default of on, the first toggle stores off and the second stores
        // none.
        h.chat.knowledge = wanted == by_default ? std::nullopt : std::optional<bool>(wanted);
        save_open_chat(h);
        cx.notify();
    });
}

void apply_generated_title(uikit::App& app, const HubHandle& hub, std::string id, std::string title,
                           std::optional<stdfs::path> chats_dir) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        // The title is made while the user may move on, so the chat is found by its id: the open
        // one is changed in memory and on disk, another one on disk only.
        const bool open = id == h.chat.id;
        if (open) {
            if (h.chat.titled) return;
            h.chat.title = title;
            h.chat.titled = true;
        }
        if (chats_dir) {
            if (!open) {
                // A title already given to a closed chat is known only from its file, so it is
                // read before anything is renamed.
                const std::optional<store::Chat> stored = store::load_chat(chats_dir, id);
                if (stored && stored->titled) return;
            }
            (void)store::rename_chat(chats_dir, id, title);
        }
        cx.notify();
    });
}

void set_proposal_state(uikit::App& app, const HubHandle& hub, store::ProposalState state) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        // Only a proposal on the last message can change state; with a later message after it, the
        // call just redraws.
        if (!h.chat.messages.empty() && h.chat.messages.back().settings) {
            h.chat.messages.back().settings->state = state;
            save_open_chat(h);
        }
        cx.notify();
    });
}

void link_hub_window(uikit::App& app, const HubHandle& hub, HubWindowLink window, bool dark) {
    in_hub(app, hub, [&](AiHub& h, HubCx&) {
        h.window = std::move(window);
        h.dark = dark;
    });
}

// ---- The hub as knowledge sees it (hub_knowledge.h).

knowledge::HubLink HubKnowledge::hub_link() {
    // The link can outlive this object, so it captures the app and a weak handle instead of
    // `this`. The app itself must outlive the link.
    uikit::App* app = &cx_.app();
    uikit::WeakHandle<AiHub> weak = cx_.weak_handle();
    return knowledge::HubLink(
        weak.id(), [weak] { return weak.upgrade().has_value(); },
        [app, weak](const std::function<void(knowledge::KnowledgeRecord&, knowledge::KnowledgeHost&)>& fn) {
            std::optional<HubHandle> strong = weak.upgrade();
            if (!strong) return false;
            app->update(*strong, [&](AiHub& hub, HubCx& cx) {
                // The host is built anew for each call and ends with it, so fn must not keep a
                // reference to it. False tells the caller that the hub is gone and fn did not run.
                HubKnowledge host(hub, cx);
                fn(hub, host);
            });
            return true;
        });
}

::quillon::ai::AiSettings& HubKnowledge::ai_settings() {
    return ensure_ai_settings(hub_);
}

void HubKnowledge::change_ai_settings(const std::function<void(::quillon::ai::AiSettings&)>& change) {
    // The qualified name is needed: inside the class the plain name would find this member, not
    // the free function.
    ai::hub::change_ai_settings(hub_, cx_, change);
}

// Knowledge is shared by the hubs that share the settings, so one hub with AI on is enough: with
// this one off and another on, the result is true. Closed hubs are passed over.
bool HubKnowledge::ai_enabled() const {
    if (hub_.ai_enabled) return true;
    if (!hub_.ai_settings) return false;
    for (const uikit::WeakHandle<AiHub>& other : hub_.ai_settings->hubs) {
        if (other.id() == cx_.entity_id()) continue;
        if (const std::optional<HubHandle> open = other.upgrade(); open && cx_.app().read(*open).ai_enabled)
            return true;
    }
    return false;
}

lumenforge::providers::PrivacyPolicy HubKnowledge::privacy_policy() {
    return hub_privacy_policy(hub_);
}

std::shared_ptr<lumenforge::providers::ProviderRuntime> HubKnowledge::provider_runtime() {
    return hub_provider_runtime(hub_);
}

lumenforge::kb::TextExtractor HubKnowledge::index_text_reader(lumenforge::providers::PrivacyPolicy policy) {
    // The indexer keeps its own copy of the privacy rules.
    return [policy = std::move(policy)](const stdfs::path& path, std::size_t budget) {
        // Indexing reads as a local provider, so a never rule still withholds a file, but
        // local-only rules and privacy mode do not. Hits from such files are checked again in
        // folder_context_worker before they join a question.
        return why_file_not_readable(path, policy, false, budget);
    };
}

void HubKnowledge::add_activity(std::string text, bool failed) {
    ai::hub::add_activity(hub_, cx_, ActivityKind::Knowledge, failed ? ActivityState::Failed : ActivityState::Done,
                          std::move(text));
}

void refresh_knowledge(AiHub& hub, HubCx& cx) {
    HubKnowledge host(hub, cx);
    knowledge::refresh_knowledge(hub, host);
}

}  // namespace quillon::app::ai::hub
