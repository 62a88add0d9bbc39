#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "ai/config.h"
#include "ai/tasks/answer_filter.h"
#include "app/ai/hub/activity.h"
#include "app/ai/hub/model_lists.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/hub/web_icon_types.h"
#include "app/ai/knowledge/record.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "uikit/app.h"

namespace lumenforge::providers {
struct PrivacyPolicy;
class ProviderRuntime;
class StopSignal;
}  // namespace lumenforge::providers

// The assistant's one entity per main window: the open chat and the stored chats, the
// settings of ai.toml, the provider that answers, the answer in flight, the activity
// lines, the folder-task slot and the redraws that no state change causes. Everything
// here runs on the main thread inside updates of the hub; work elsewhere reaches it only
// through such updates.
namespace quillon::app::ai::hub {

namespace extracted_file {
struct LeftOut;  // extract.h
}  // namespace extracted_file

using HubCx = uikit::Ctx<AiHub>;
using HubHandle = uikit::Handle<AiHub>;

// The stop flag shared by the hub and the answer or folder task it stops: raising it
// sets the flag, then wakes every waiter.
using StopControl = lumenforge::providers::StopSignal;

// ai.toml and its contents, one record for the whole program: every hub holds the same
// one, the first that needs the settings reads the file, and every change edits them here.
struct SharedAiSettings {
    std::optional<std::filesystem::path> path;          // none without a settings file
    std::optional<::quillon::ai::AiSettings> settings;  // absent until first needed
    std::optional<std::filesystem::path> kept_aside;    // the copy of a damaged ai.toml, until a window tells it
    // The hubs that hold the record, each redrawn after a change made through any of them.
    std::vector<uikit::WeakHandle<AiHub>> hubs;
};

// The program's web fetches for the assistant: the icons the sites of the given
// applications offer, each fetched by `worker` through one HTTP client made for the call.
using IconFetcher =
    std::function<std::vector<FetchedIcon>(std::span<const AppSite> items, const SiteIconWorker& worker)>;

// The record for the settings file `settings_path`: ai.toml beside it, nothing read yet.
std::shared_ptr<SharedAiSettings> make_shared_ai_settings(const std::optional<std::filesystem::path>& settings_path);

// The main window a hub acts in: its handle, and what the hub asks of it itself.
struct HubWindowLink {
    uikit::AnyWindowHandle handle;
    // Whether the window holds a setting's value now; false once it has closed.
    std::function<bool(uikit::App&, const settings::SettingChoice&)> holds{};

    uikit::WindowId id() const { return handle.id(); }
};

// Besides its own fields the hub holds its knowledge record: the status it shows, its
// folders' marks and the shared knowledge set-up (app/ai/knowledge/record.h).
struct AiHub : knowledge::KnowledgeRecord {
    ::quillon::ai::Chat chat;
    ::quillon::ai::AnswerTextFilter answer_filter;
    ActivityList activities;
    std::optional<std::filesystem::path> settings_path;
    std::shared_ptr<SharedAiSettings> ai_settings;
    std::optional<std::filesystem::path> chats_dir;
    // "{provider id}/{model}" of the last question sent to a provider.
    std::optional<std::string> answer_model_key;
    std::optional<TaskActivity> task;
    std::optional<uikit::TimePoint> answer_started;
    std::optional<uikit::TimePoint> last_stream_redraw;
    bool stream_redraw_pending = false;
    settings::CopyCatalog copy;
    // Keys of the form of `answer_model_key` of models that refused tool calls.
    std::set<std::string, std::less<>> no_tool_models;
    ModelLists model_lists;
    IconFetcher http_client;                                                   // none: nothing is fetched
    std::shared_ptr<lumenforge::providers::ProviderRuntime> provider_runtime;  // made on first use
    std::shared_ptr<StopControl> answer_control;                               // the answer in flight
    std::shared_ptr<StopControl> task_cancel;                                  // the folder task's token
    std::optional<HubWindowLink> window;
    bool ai_enabled = true;
    bool skip_knowledge_check = false;  // the next question skips the knowledge test once
    bool dark = false;
};

// What the main window gives its hub.
struct AiHubStart {
    std::optional<std::filesystem::path> settings_path;
    settings::CopyCatalog copy;
    std::shared_ptr<SharedAiSettings> ai_settings{};          // none: a record of this hub's own
    std::shared_ptr<knowledge::KnowledgeHookup> knowledge{};  // none: a set-up of this hub's own
    IconFetcher http_client{};
    bool ai_enabled = true;
    bool dark = false;
};

// A hub with a new empty chat (not written until something saves it); nothing is read.
AiHub make_ai_hub(AiHubStart start);

// ---- Settings, provider and privacy.

// The settings of ai.toml, read the first time any hub needs them.
::quillon::ai::AiSettings& ensure_ai_settings(AiHub& hub);

// The copy a damaged ai.toml was kept as when it was read, taken so that one window
// tells it once; none when the file read well or the copy was told already.
std::optional<std::filesystem::path> take_ai_settings_kept_aside(AiHub& hub);

// The provider that answers the open chat, with the chat's model in place of its own.
std::optional<::quillon::ai::ProviderConfig> resolve_chat_provider(AiHub& hub);

// Whether the open chat's answers would leave this computer; true without a provider.
bool chat_provider_is_remote(AiHub& hub);

// The program's own folders, which the assistant never reads: the settings folder, the
// data folder and the log folder, each when it can be told.
std::vector<std::filesystem::path> own_data_folders(const AiHub& hub);

lumenforge::providers::PrivacyPolicy hub_privacy_policy(AiHub& hub);

// ---- The open chat.

// Appends a notice with the text of `key` of section ai; saves and redraws nothing.
void post_notice(AiHub& hub, std::string_view key);

// Appends a notice with `text`; saves and redraws nothing.
void push_notice(AiHub& hub, std::string text);

// Why privacy mode refuses the online `provider` asked for the open chat: the default
// provider is online, or, when the chat chose another, that one is, named.
std::string privacy_refusal(AiHub& hub, const ::quillon::ai::ProviderConfig& provider);

// Writes the open chat; a failure is logged ("chat not saved: …") and the chat stays.
void save_open_chat(AiHub& hub);

// Adds the paths not attached yet, in order.
void attach_files(AiHub& hub, HubCx& cx, const std::vector<std::filesystem::path>& paths);

// Stops the answer in flight, keeping what arrived as the answer.
void stop_answer(AiHub& hub, HubCx& cx);

// Stops the answer and opens a new empty chat.
void start_new_chat(AiHub& hub, HubCx& cx);

void clear_all_chats(AiHub& hub, HubCx& cx);
void delete_chat(AiHub& hub, HubCx& cx, std::string_view id);

// ---- Redraws that no state change causes.

// Redraw interval of a streaming answer.
inline constexpr std::chrono::milliseconds kStreamRedrawInterval{33};
// How long after an activity line expires its redraw comes.
inline constexpr std::chrono::milliseconds kActivitySweepDelay{50};

// Applied after streamed text was added: redraws at once unless the last stream redraw
// was less than 33 ms ago, and then once at the end of those 33 ms.
void throttle_stream_redraw(AiHub& hub, HubCx& cx);

uikit::Task<void> stream_redraw_timer(uikit::WeakHandle<AiHub> hub, uikit::Duration delay, uikit::AsyncCtx acx);
uikit::Task<void> activity_redraw_timer(uikit::WeakHandle<AiHub> hub, std::uint32_t seconds, uikit::AsyncCtx acx);

// ---- Updates from tasks and the window.

void task_stage_asking(AiHub& hub, HubCx& cx);
void task_stage_checking(AiHub& hub, HubCx& cx);
void task_stage_ready(AiHub& hub, HubCx& cx);
// Sets the folder task's progress (at most its total); redraws nothing.
void report_task_progress(AiHub& hub, std::uint64_t count);

// How the picture reading shows its progress.
enum class PictureProgress : std::uint8_t { InChat, InTask };
// After each picture: its step in the answer in flight (done, or failed), or the folder
// task's progress as `done` of `count`.
void report_picture_progress(AiHub& hub, HubCx& cx, PictureProgress where, std::size_t index, bool failed,
                             std::uint64_t done, std::uint64_t count);

void throttled_redraw(AiHub& hub, HubCx& cx);
void activity_sweep_tick(AiHub& hub, HubCx& cx);

// A source the answer reported: a path and an optional heading.
struct ReportedSource {
    std::filesystem::path path;
    std::optional<std::string> heading;
};
// Puts a notice for each left-out file before the answer in flight, and the sources
// into that answer while it still streams.
void add_left_out_and_sources(AiHub& hub, HubCx& cx, const std::vector<extracted_file::LeftOut>& left_out,
                              const std::vector<ReportedSource>& sources);

// The window's AI switch: off stops the answer and drops the provider runtime.
void mirror_ai_enabled(AiHub& hub, HubCx& cx, bool enabled);
void mirror_dark_look(AiHub& hub, HubCx& cx, bool dark);

// ---- Listener operations: each runs one step in an update of the hub.

void on_ask(uikit::App& app, const HubHandle& hub, std::string text, std::string folder,
            std::vector<std::filesystem::path> paths);
void on_retry(uikit::App& app, const HubHandle& hub, std::string folder);
void on_knowledge_ask_choice(uikit::App& app, const HubHandle& hub, bool enable, std::string folder);
void on_menu_ask(uikit::App& app, const HubHandle& hub, std::string question, std::string folder);
void on_new_chat(uikit::App& app, const HubHandle& hub);
void on_new_chat_from_menu(uikit::App& app, const HubHandle& hub);
void on_new_chat_with_files(uikit::App& app, const HubHandle& hub, std::vector<std::filesystem::path> paths);
void on_open_chat(uikit::App& app, const HubHandle& hub, std::string id);
void on_rename_chat(uikit::App& app, const HubHandle& hub, std::string id, std::string title);
void on_delete_chat(uikit::App& app, const HubHandle& hub, std::string id);
void on_clear_all_chats(uikit::App& app, const HubHandle& hub);
void on_stop_answer(uikit::App& app, const HubHandle& hub);
void on_stop_all(uikit::App& app, const HubHandle& hub);
void remove_attachment(uikit::App& app, const HubHandle& hub, std::size_t index);
void set_chat_model(uikit::App& app, const HubHandle& hub, std::optional<std::string> provider,
                    std::optional<std::string> model);
void toggle_chat_knowledge(uikit::App& app, const HubHandle& hub);
// A generated title for the chat `id`; never replaces a title already given.
void apply_generated_title(uikit::App& app, const HubHandle& hub, std::string id, std::string title,
                           std::optional<std::filesystem::path> chats_dir);
void set_proposal_state(uikit::App& app, const HubHandle& hub, ::quillon::ai::ProposalState state);
// Keeps the main window's link and look; no redraw.
void link_hub_window(uikit::App& app, const HubHandle& hub, HubWindowLink window, bool dark);

}  // namespace quillon::app::ai::hub
