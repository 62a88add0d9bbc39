/*
 * Turns pictures into text in two passes: a pool on the background executor reads them locally and
 * sends outcomes through a channel, then one coroutine collects these and hands the pictures left
 * over to the model in small groups. Results are kept by picture index, so the output matches the
 * input order whatever order the work ends in. The chat entry point first puts the prompt and a
 * streaming answer with one step per picture into the chat, then starts the reading and a second
 * task that writes the finished text. The hub is touched only in its updates, and the tasks reach
 * it through a weak handle. A shared stop token ties a reading to the answer it was started for.
 */
#include "app/ai/hub/picture_text.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "ai/chats/store.h"
#include "ai/config.h"
#include "ai/tasks/ocr.h"
#include "ai/tasks/pictures.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/answer_events.h"
#include "app/ai/hub/one_shot.h"
#include "app/settings/copy.h"
#include "core/unicode.h"
#include "fs/parallel_walk.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "uikit/exec/channel.h"

namespace quillon::app::ai::hub {

namespace {

namespace providers = lumenforge::providers;
namespace store = ::quillon::ai;

constexpr std::string_view kPictureTextSystem =
    "You transcribe text from pictures, screenshots, scans and photos of documents. Reply with the text exactly as "
    "written and in reading order, keeping the language, spelling, numbers, line breaks and headings. Keep columns "
    "separate: finish one column before the next. Put tables in Markdown tables, source code in fenced code blocks, "
    "and receipts or forms as one \"label: value\" per line. Do not translate, summarize, correct or explain. Add no "
    "introduction. Reply with exactly \"No text found.\" when there is none.";
constexpr std::string_view kPictureTextAsk = "Transcribe the text in this picture.";

// Guards `processor_seam`, which is both set and read through functions that take this lock.
std::mutex processor_seam_mutex;
// The outer optional says whether a replacement is set, the inner one is the count it reports. An
// outer value holding an empty inner one therefore stands for a system that does not know its
// processor count.
std::optional<std::optional<std::size_t>> processor_seam;

// The lock covers only the look at the replacement and is released before the system is asked.
std::optional<std::size_t> processor_count() {
    {
        std::lock_guard lock(processor_seam_mutex);
        if (processor_seam) return *processor_seam;
    }
    return fs::available_processors();
}

std::string picture_name(const std::filesystem::path& path) {
    // A path without a last component, such as "/" or one ending in a separator, has an empty
    // filename; the whole path is then shown.
    std::string name = path.filename().string();
    return name.empty() ? path.string() : name;
}

// What one reading needs beyond its pictures.
struct PictureReading {
    // Sizes the result list and is the total that progress is reported against, so it must equal
    // the number of paths.
    std::size_t count = 0;
    // Both texts are taken from the hub's copy before the task starts, since the task does not
    // hold the hub.
    std::string private_text;
    std::string blind_text;
    std::shared_ptr<StopControl> token;
    // Empty until the spawn callback in `picture_text_privacy` fills it in.
    uikit::WeakHandle<AiHub> hub;
    bool try_model_always = false;
    bool progress_in_chat = false;
    bool sees_pictures = false;
};

// The pool's run on the background executor; not a coroutine, so the job owns its inputs.
uikit::Task<void> start_pool(uikit::BackgroundExecutor& background, std::vector<std::filesystem::path> paths,
                             providers::PrivacyPolicy policy, bool remote, std::shared_ptr<StopControl> token,
                             quillon::Sender<PictureTextResult> sender, std::size_t workers) {
    // Everything is moved into the job, including the only sender: once the pool has let go of it,
    // the collecting loop can see the end of the channel.
    return background.spawn([paths = std::move(paths), policy = std::move(policy), remote, token = std::move(token),
                             sender = std::move(sender), workers]() mutable {
        picture_text_pool(std::move(paths), std::move(policy), remote, std::move(token), std::move(sender), workers);
    });
}

// Loading and building the request happen off the hub's thread; the job keeps its own path because
// the caller's list may be gone before it runs.
uikit::Task<std::expected<providers::TextRequest, std::string>> start_prompt_worker(
    uikit::BackgroundExecutor& background, std::filesystem::path path) {
    return background.spawn([path = std::move(path)] { return ocr_prompt_worker(path); });
}

// One picture ended: its step, or the folder task's progress. False once the hub is gone.
bool report(const PictureReading& reading, uikit::AsyncCtx& acx, std::size_t index, bool failed, std::uint64_t done) {
    // Both callers ignore the answer: with the hub gone the reading still runs on to its end.
    const PictureProgress where = reading.progress_in_chat ? PictureProgress::InChat : PictureProgress::InTask;
    return acx
        .update(reading.hub,
                [&](AiHub& h, HubCx& cx) { report_picture_progress(h, cx, where, index, failed, done, reading.count); })
        .has_value();
}

// Starts the model's request in an update of the hub; none once the hub is gone.
std::optional<RequestTask> start_model_request(const PictureReading& reading, uikit::AsyncCtx& acx,
                                               providers::TextRequest request) {
    // Stays empty when the update does not run, which is how the caller learns that the hub is
    // gone. A refused request is different: it gives a task that ends with the refusal text.
    std::optional<RequestTask> answer;
    (void)acx.update(reading.hub,
                     [&](AiHub& h, HubCx& cx) { answer.emplace(start_ai_request(h, cx, std::move(request))); });
    return answer;
}

PictureText failed_with(std::string text) {
    return PictureText{.kind = PictureText::Kind::Failed, .text = std::move(text)};
}

// Takes its inputs by value so that they live in the coroutine's frame across every suspension.
uikit::Task<std::vector<PictureText>> pictures_text_task(PictureReading reading,
                                                         std::vector<std::filesystem::path> paths,
                                                         uikit::Task<void> pool,
                                                         uikit::Receiver<PictureTextResult> outcomes,
                                                         uikit::AsyncCtx acx) {
    // An empty slot means the picture has not ended yet, unlike a filled one of kind NoText.
    std::vector<std::optional<PictureText>> results(reading.count);
    std::vector<std::size_t> for_model;
    std::uint64_t done = 0;

    // Everything read on this computer comes first.
    while (std::optional<PictureTextResult> got = co_await outcomes.recv()) {
        const std::size_t index = got->index;
        // The index is used below on both `results` and `paths`, so one outside the list is
        // dropped here.
        if (index >= results.size()) continue;
        std::optional<PictureText> result;
        if (std::holds_alternative<PictureTextOutcome::Refused>(got->outcome.value)) {
            // A refused picture ends here and never goes on to the model.
            result = failed_with(reading.private_text);
        } else if (const auto* text = std::get_if<PictureTextOutcome::Text>(&got->outcome.value)) {
            result = PictureText{.kind = PictureText::Kind::Text, .text = text->text};
        } else if (std::holds_alternative<PictureTextOutcome::NoText>(got->outcome.value) &&
                   !reading.try_model_always) {
            result = PictureText{.kind = PictureText::Kind::NoText, .text = {}};
        } else {
            // Reached by a picture without text when the model is to be tried regardless, and by
            // each outcome not named above. Its slot stays empty and it is not yet counted as
            // done.
            for_model.push_back(index);
        }
        if (!result) continue;
        const bool failed = result->kind == PictureText::Kind::Failed;
        results[index] = std::move(*result);
        ++done;
        (void)report(reading, acx, index, failed, done);
    }
    // The channel has ended by now; awaiting the pool keeps the second pass from starting before
    // the job itself has finished.
    co_await std::move(pool);

    // Outcomes arrive in the order the readers finish; sorting makes the model groups follow the
    // order of the pictures.
    std::ranges::sort(for_model);
    // With 7 pictures left and groups of 3, the ranges are 0 to 2, 3 to 5 and 6 alone.
    for (std::size_t first = 0; first < for_model.size(); first += kPictureModelGroup) {
        // A stop is looked at only between groups: requests of a group already begun are still
        // awaited, and the later groups are never started.
        if (reading.token && reading.token->is_stopped()) break;
        const std::size_t last = std::min(for_model.size(), first + kPictureModelGroup);
        const bool ask_model = reading.sees_pictures || reading.try_model_always;
        // All loads of the group are started before the first is awaited, so they can run side by
        // side.
        std::vector<std::pair<std::size_t, uikit::Task<std::expected<providers::TextRequest, std::string>>>> loads;
        // Indices whose slot has been filled in this group. An index goes in only after its result
        // is set, which the report loop relies on when it reads the slot.
        std::vector<std::size_t> ended;
        for (std::size_t at = first; at < last; ++at) {
            const std::size_t index = for_model[at];
            if (ask_model) {
                loads.emplace_back(index, start_prompt_worker(acx.background(), paths[index]));
            } else {
                results[index] = failed_with(reading.blind_text);
                ended.push_back(index);
            }
        }
        std::vector<std::pair<std::size_t, RequestTask>> answers;
        // Awaited in order, each one starting its request as soon as it is loaded; the answers
        // wait until the whole group has been sent.
        for (auto& [index, load] : loads) {
            std::expected<providers::TextRequest, std::string> request = co_await std::move(load);
            if (!request) {
                results[index] = failed_with(std::move(request.error()));
                ended.push_back(index);
                continue;
            }
            std::optional<RequestTask> answer = start_model_request(reading, acx, std::move(*request));
            if (!answer) {
                // No hub, no request: the default result counts as a picture without text, not as
                // a failure.
                results[index] = PictureText{};
                ended.push_back(index);
                continue;
            }
            answers.emplace_back(index, std::move(*answer));
        }
        for (auto& [index, answer] : answers) {
            RequestResult got = co_await std::move(answer);
            if (!got) {
                // A model not known to see pictures was asked only because of `try_model_always`,
                // so its own error is replaced by the text saying that it cannot see them.
                results[index] = failed_with(reading.sees_pictures ? std::move(got.error()) : reading.blind_text);
            } else if (::quillon::ai::is_readable_text(*got)) {
                results[index] =
                    PictureText{.kind = PictureText::Kind::Text, .text = std::string(unicode::trim_white_space(*got))};
            } else {
                // An answer that does not pass as readable text is treated as no text rather than
                // shown.
                results[index] = PictureText{};
            }
            ended.push_back(index);
        }
        // Progress moves on only when the whole group has ended: pictures that failed to load are
        // reported first, then the answered ones.
        for (const std::size_t index : ended) {
            ++done;
            (void)report(reading, acx, index, results[index]->kind == PictureText::Kind::Failed, done);
        }
    }

    std::vector<PictureText> out;
    out.reserve(results.size());
    // Slots left empty by a stop come out as NoText, so the list still has one entry per picture.
    // A caller that must tell the two apart has to ask the token.
    for (std::optional<PictureText>& result : results) out.push_back(result ? std::move(*result) : PictureText{});
    co_return out;
}

// Awaits the chat's reading and writes its answer, unless it was stopped.
uikit::Task<void> await_pictures_text(uikit::Task<std::vector<PictureText>> reading, uikit::WeakHandle<AiHub> hub,
                                      std::vector<std::string> names, std::string no_text,
                                      std::shared_ptr<StopControl> token, uikit::AsyncCtx acx) {
    std::vector<PictureText> results = co_await std::move(reading);
    // Nothing is written after a stop, not even the texts already read.
    if (token->is_stopped()) co_return;
    (void)acx.update(hub, [&](AiHub& h, HubCx& cx) {
        // The answer in flight may have changed while the pictures were read. Comparing the token
        // itself, not just whether there is one, keeps this text out of a later answer.
        if (h.answer_control != token) return;
        // The text goes into the last message, which must still be the open one.
        if (h.chat.messages.empty() || !h.chat.messages.back().streaming) return;
        // The text must be in the message before the answer is finished.
        write_pictures_text(h.chat.messages.back(), names, results, no_text);
        finish_answer(h, cx, std::nullopt, std::nullopt);
    });
}

}  // namespace

std::size_t picture_reader_count(std::optional<std::size_t> processors) {
    if (!processors) return kFewestPictureReaders;
    // 4 processors give 2, raised to 3; 10 give 5; 16 give 8, cut to 6.
    return std::clamp(*processors / 2, kFewestPictureReaders, kMostPictureReaders);
}

void set_processor_count_for_testing(std::optional<std::optional<std::size_t>> processors) {
    std::lock_guard lock(processor_seam_mutex);
    processor_seam = processors;
}

providers::TextRequest picture_text_request(providers::Picture picture) {
    providers::TextRequest request;
    request.system = std::string(kPictureTextSystem);
    providers::TextMessage message;
    message.role = providers::MessageRole::User;
    // The instruction comes before the picture in the same user message.
    message.parts.emplace_back(providers::TextPart{std::string(kPictureTextAsk)});
    message.parts.emplace_back(std::move(picture));
    request.messages.push_back(std::move(message));
    // Zero keeps the sampling variation low, as a transcription should not be inventive.
    request.temperature = 0.0F;
    request.thinking = providers::Thinking::Unset;
    return request;
}

std::expected<providers::TextRequest, std::string> ocr_prompt_worker(const std::filesystem::path& path) {
    std::expected<store::AiPicture, std::string> picture = store::load_picture_for_ai(path);
    if (!picture) return std::unexpected(std::move(picture.error()));
    return picture_text_request(std::move(*picture));
}

// Everything that needs the hub is settled here, while it is at hand: privacy policy, provider,
// texts. A later change of these settings does not alter the local pass, though each model request
// is checked again when it starts.
uikit::Task<std::vector<PictureText>> picture_text_privacy(AiHub& hub, HubCx& cx,
                                                           std::vector<std::filesystem::path> paths,
                                                           bool try_model_always, bool progress_in_chat,
                                                           std::shared_ptr<StopControl> token) {
    const std::size_t workers = picture_reader_count(processor_count());
    providers::PrivacyPolicy policy = hub_privacy_policy(hub);
    const bool remote = chat_provider_is_remote(hub);
    // Stays false without a provider, so pictures left over end with the blind text unless the
    // model is to be tried anyway.
    bool sees = false;
    if (const std::optional<store::ProviderConfig> provider = resolve_chat_provider(hub))
        sees = model_sees_pictures(hub, provider->id, store::resolve_provider_spec(*provider, std::nullopt));

    PictureReading reading{
        .count = paths.size(),
        .private_text = ai_text(hub.copy, "ocr_private"),
        .blind_text = ai_text(hub.copy, "ocr_blind"),
        .token = token,
        .hub = {},
        .try_model_always = try_model_always,
        .progress_in_chat = progress_in_chat,
        .sees_pictures = sees,
    };
    auto [sender, outcomes] = uikit::make_channel<PictureTextResult>(0);
    // The pool gets its own copy of the paths, because the collecting task needs them again to
    // load pictures for the model.
    uikit::Task<void> pool =
        start_pool(cx.app().background(), paths, std::move(policy), remote, token, std::move(sender), workers);
    // The lambda is no coroutine itself: it moves its captures into the parameters of
    // `pictures_text_task`, so nothing refers back to it once it has returned.
    return cx.spawn([reading = std::move(reading), paths = std::move(paths), pool = std::move(pool),
                     outcomes = std::move(outcomes)](uikit::WeakHandle<AiHub> weak, uikit::AsyncCtx acx) mutable {
        reading.hub = std::move(weak);
        return pictures_text_task(std::move(reading), std::move(paths), std::move(pool), std::move(outcomes), acx);
    });
}

void read_pictures_text(AiHub& hub, HubCx& cx, std::vector<std::filesystem::path> paths) {
    if (paths.empty() || hub.answer_control || !hub.ai_enabled) return;
    if (!hub.provider_runtime) hub.provider_runtime = providers::new_provider_runtime();

    // Names are taken now, as the paths are moved into the reading further down.
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const std::filesystem::path& path : paths) names.push_back(picture_name(path));
    // One picture is named in the prompt; several are given by their number only.
    const std::string prompt =
        paths.size() == 1
            ? settings::fill_placeholder(ai_text(hub.copy, "ocr_prompt"), "{name}", names.front())
            : settings::fill_placeholder(ai_text(hub.copy, "ocr_prompt_many"), "{count}", std::to_string(paths.size()));
    store::append_chat_message(hub.chat, prompt);

    store::ChatMessage answer;
    answer.who = store::ChatAuthor::Assistant;
    answer.streaming = true;
    const std::string reading_label = ai_text(hub.copy, "ocr_reading");
    // Step i belongs to picture i, with ids "ocr-0", "ocr-1" and so on; progress in the chat is
    // reported by the same index.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        answer.tools.push_back(store::ToolStep{
            .id = "ocr-" + std::to_string(i),
            .name = "ocr",
            .label = settings::fill_placeholder(reading_label, "{name}", names[i]),
            .state = store::ToolStepState::Running,
            .detail = {},
        });
    }
    // Set only for a single picture; an answer about several leaves it unset.
    if (paths.size() == 1) answer.ocr = paths.front();
    hub.chat.messages.push_back(std::move(answer));
    // From here on an answer counts as in flight, and the check at the top drops further readings.
    hub.answer_control = StopControl::create();
    hub.answer_started = cx.app().now();
    cx.notify();

    std::shared_ptr<StopControl> token = hub.answer_control;
    // Started only after the message and its steps are in the chat, as the reading reports into
    // them.
    uikit::Task<std::vector<PictureText>> reading = picture_text_privacy(hub, cx, std::move(paths), true, true, token);
    std::string no_text = ai_text(hub.copy, "ocr_no_text");
    // Detached, so nobody has to hold the task; the token decides at the end whether its text is
    // still wanted.
    cx.spawn([reading = std::move(reading), names = std::move(names), no_text = std::move(no_text),
              token = std::move(token)](uikit::WeakHandle<AiHub> weak, uikit::AsyncCtx acx) mutable {
          return await_pictures_text(std::move(reading), std::move(weak), std::move(names), std::move(no_text),
                                     std::move(token), acx);
      }).detach();
}

void write_pictures_text(store::ChatMessage& answer, const std::vector<std::string>& names,
                         const std::vector<PictureText>& results, std::string_view no_text) {
    // One result gets no heading.
    if (results.size() == 1) {
        const PictureText& only = results.front();
        switch (only.kind) {
            case PictureText::Kind::Text:
                answer.text = only.text;
                break;
            case PictureText::Kind::NoText:
                answer.text = std::string(no_text);
                break;
            case PictureText::Kind::Failed:
                // The failure text is kept apart from the answer text, which must not show
                // anything beside it.
                answer.text.clear();
                answer.failed = only.text;
                break;
        }
        return;
    }
    std::string text;
    // Two pictures give "### a.png", a blank line, the first text, a blank line, "### b.png" and
    // so on.
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i > 0) text += "\n\n";
        text += "### ";
        // With fewer names than results the heading stays empty instead of reading past the list.
        text += i < names.size() ? names[i] : std::string();
        text += "\n\n";
        switch (results[i].kind) {
            case PictureText::Kind::Text:
                text += results[i].text;
                break;
            case PictureText::Kind::NoText:
                text += no_text;
                break;
            case PictureText::Kind::Failed:
                // Among several pictures a failure is shown in italics under its own heading, and
                // `failed` is left alone, so one bad picture does not fail the whole answer.
                text += "_" + results[i].text + "_";
                break;
        }
    }
    answer.text = std::move(text);
}

void on_extract_text(uikit::App& app, const HubHandle& hub, std::filesystem::path path) {
    app.update(hub, [&](AiHub& h, HubCx& cx) { read_pictures_text(h, cx, {std::move(path)}); });
}

void on_extract_text_many(uikit::App& app, const HubHandle& hub, std::vector<std::filesystem::path> paths) {
    app.update(hub, [&](AiHub& h, HubCx& cx) { read_pictures_text(h, cx, std::move(paths)); });
}

}  // namespace quillon::app::ai::hub
