#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/ai/hub/extract.h"
#include "app/ai/hub/hub.h"
#include "core/channel.h"
#include "lumenforge-core/lf-agent/agent_events.h"
#include "lumenforge-core/lf-agent/tool_set.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "lumenforge-core/lf-providers/text_request.h"
#include "uikit/app.h"

// The answer of one accepted question, from its context to the end of the run: the
// context job on the background executor, the system and context texts of the request,
// the pictures, the left-out notices, the agent run on a thread of its own and every
// event it reports, applied to the hub in order on the main thread.
namespace quillon::app::ai::hub {

using AnswerEvent = lumenforge::agent::AgentEvent;

// Everything an accepted question takes into its answer task; only the stop control and
// the runtime are shared with the hub.
struct AnswerJob {
    std::string question;
    lumenforge::providers::PrivacyPolicy policy;
    std::string provider_id;  // also the key account of its API key
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> knowledge_folders;  // empty when knowledge is not used
    std::vector<std::filesystem::path> skipped_folders;
    lumenforge::providers::ProviderSpec spec;  // no key yet
    std::vector<lumenforge::providers::TextMessage> conversation;
    std::string model;
    std::string folder;
    std::optional<std::string> settings_block;  // only for a question about settings
    std::shared_ptr<StopControl> stop;
    std::shared_ptr<lumenforge::providers::ProviderRuntime> runtime;
    std::optional<lumenforge::agent::KnowledgeSearch> search;
    std::optional<lumenforge::agent::KnowledgeSearch> tool_search;
    bool remote = false;
    bool needs_key = false;
    bool tools_allowed = false;
    bool humanize = false;
    bool knowledge_on = false;
    bool model_blind = false;
    uikit::WeakHandle<AiHub> hub;
};

// The name of the thread each answer's agent run goes on.
inline constexpr std::string_view kAnswerThreadName = "quillon-ai-answer";
// The phrase of an answer whose thread could not be made, and of a run that ended with
// neither a stop reason nor a failure.
inline constexpr std::string_view kAnswerNotStarted = "the answer could not start";
inline constexpr std::string_view kAnswerEndedEarly = "the answer ended early";
// The temperature of chat answers.
inline constexpr float kAnswerTemperature = 0.4F;

// The assistant's instructions, the platform note, then the style text (when asked and
// knowledge is not used) and the settings block, each after a blank line.
std::string answer_system_text(bool with_style, const std::optional<std::string>& settings_block);

// The note that the conversation goes on, the knowledge grounding, the folder block and
// the file bodies, each present under its condition; empty when none is.
std::string answer_context_text(bool continues, const std::optional<std::string>& grounding,
                                const std::optional<std::string>& folder_block,
                                const std::vector<ExtractedFile::Text>& files);

// One file's text for the model; its path is an escaped attribute and its text cannot
// close the element.
std::string answer_file_body(const ExtractedFile::Text& file);

// The token counts a run reported last.
struct AnswerUsage {
    std::uint64_t input = 0;
    std::uint64_t output = 0;
};

// "{model} · {seconds with one decimal} s", then " · {tokens} tokens" when counted.
std::string answer_meta_line(std::string_view model, uikit::Duration elapsed, std::optional<AnswerUsage> usage);

// The catalogue key that closes an answer after stop reason `code`: none for an
// ordinary end, `cut_short` at the length limit, `blocked` above it.
std::optional<std::string_view> closing_notice_key(lumenforge::providers::StopReason code);

// What the task keeps of the events it hands on: the last usage, the last stop reason and
// whether the run failed.
struct AnswerRun {
    std::optional<AnswerUsage> usage;
    std::optional<lumenforge::providers::StopReason> reason;
    bool failed = false;

    void note(const AnswerEvent& event);
};

// How the answer closes once its run is over: nothing more (stopped, or the failure
// already closed it), the finish update with its closing key and meta line, or the
// ended-early failure.
struct AnswerFinish {
    std::optional<std::string_view> notice;
    std::string meta;
    bool operator==(const AnswerFinish&) const = default;
};
struct AnswerEndedEarly {
    bool operator==(const AnswerEndedEarly&) const = default;
};
using AnswerClosing = std::variant<std::monostate, AnswerFinish, AnswerEndedEarly>;
AnswerClosing answer_closing(const AnswerRun& run, bool stopped, std::string_view model, uikit::Duration elapsed);

// What the agent's thread and the answer task share for one run: the task clears
// `wanted` once the hub no longer takes its events.
struct AnswerLine {
    quillon::Sender<AnswerEvent> events;
    std::shared_ptr<StopControl> stop;
    std::shared_ptr<std::atomic<bool>> wanted;
};

// The agent's sink: never waits for the main thread. Sends the event on to the task and
// answers true, or answers false once the stop is raised, the task no longer wants
// events or the task is gone.
bool forward_agent_event(AnswerLine& line, AnswerEvent event);

// Runs one accepted question to the end of its answer. Started detached by `ask`; ends
// by itself, through the stop control, or when the hub is gone (raising the stop).
uikit::Task<void> answer_task(AnswerJob job, uikit::AsyncCtx acx);

}  // namespace quillon::app::ai::hub
