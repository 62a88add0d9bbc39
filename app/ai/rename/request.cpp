/*
 * Turns selected paths into name proposals for review. start_ai_rename filters and cuts the paths,
 * registers the task with the hub and launches rename_task, which reads text in the background,
 * has pictures read, sends one request and emits the outcome as an event. apply_rename_answer
 * takes such an outcome, ends the task card and hands parsed, distinct names to
 * open_rename_review, which fills the batch-rename dialog. Paths, batch and suggestions are
 * parallel lists joined by index, so their order must hold from start to end.
 */
#include "app/ai/rename/request.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

#include "ai/plan.h"
#include "ai/tasks/answer_json.h"
#include "ai/tasks/named_answer.h"
#include "ai/tasks/pictures.h"
#include "app/ai/ai_events.h"
#include "app/ai/ai_host.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/extract.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/one_shot.h"
#include "app/ai/hub/picture_text.h"
#include "app/ai/hub/settings_changes.h"
#include "app/files/batch_rename.h"
#include "app/scan/tab.h"
#include "app/settings/copy.h"
#include "core/categories.h"
#include "core/entry.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/path_verdict.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "lumenforge-core/lf-providers/text_request.h"
#include "uikit/app.h"
#include "uikit/exec/task.h"
#include "uikit/frame/window.h"

namespace quillon::app::ai::rename {
namespace {

namespace stdfs = std::filesystem;
namespace providers = lumenforge::providers;
using Suggestions = std::vector<std::optional<std::string>>;

// The body of an item the model gets nothing of.
constexpr std::string_view kNoContentMarker = "(content not available: suggest from the current name, or keep it)";
// Numbers tried after a colliding proposal; the last one is taken untested.
constexpr int kLastTestedNumber = 98;
constexpr int kUntestedNumber = 99;

// What the task starts from; it owns all of it.
struct RenameStart {
    // Already filtered by the privacy rules and cut to the item limit.
    std::vector<stdfs::path> paths;
    providers::PrivacyPolicy policy;
    bool remote = true;
    AiLink link;
    // An id rather than a reference: the window may close while the task is suspended, so it is
    // looked up again before pictures are read and before the request is sent.
    uikit::WindowId window;
    hub::TaskToken token;
};

// The last component when it is a name, as text; empty for a root, "." or "..".
std::string item_name(const stdfs::path& path) {
    const stdfs::path last = path.filename();
    // A path ending in a slash has an empty filename too, so it also gives no name.
    if (last.empty() || last == "." || last == "..") return {};
    return lossy_utf8(last.native());
}

// A name without its extension: up to its last dot, unless that dot opens the name.
std::string_view name_stem(std::string_view name) {
    // The last dot of ".." is at position 1, so without this check the stem would come out as ".".
    if (name == "..") return name;
    const std::size_t dot = name.rfind('.');
    // ".bashrc" stays whole because its only dot is at 0; "archive.tar.gz" becomes "archive.tar"
    // and "a." becomes "a".
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// Follows links, so a link to a folder counts as a folder here, unlike in names_folder_in_view. A
// path that cannot be examined answers false instead of throwing.
bool is_folder_path(const stdfs::path& path) {
    std::error_code error;
    return stdfs::is_directory(path, error);
}

// The dot is added even without an extension, so both sides of a comparison are built alike.
// "Notes" with "TXT" gives "notes.txt", which differs from the key of "Notes" with "md".
std::string name_key(std::string_view stem, std::string_view extension) {
    std::string key = unicode::to_lower_full(stem);
    key += '.';
    key += unicode::to_lower_full(extension);
    return key;
}

// `entry` followed by a blank and `number`, cleaned as a name with `extension` and cut
// back to its stem; uncleaned when the cleaning refuses it.
std::string numbered(std::string_view entry, int number, const std::optional<std::string>& extension) {
    std::string candidate = std::string(entry) + " " + std::to_string(number);
    const std::string_view ext = extension ? std::string_view(*extension) : std::string_view();
    std::expected<std::string, ::quillon::ai::PlanNameError> cleaned =
        ::quillon::ai::normalize_plan_name(candidate, ext);
    if (!cleaned) return candidate;
    // "Report 2.pdf" has 12 bytes and "pdf" has 3, so 12 - 3 - 1 = 8 leaves "Report 2". The size
    // test keeps the unsigned subtraction from wrapping.
    if (!ext.empty() && cleaned->size() > ext.size()) cleaned->resize(cleaned->size() - ext.size() - 1);
    return *std::move(cleaned);
}

// Makes the proposals distinct from each other and from the names kept, letter case
// and extension counted as the file system's users see them.
void make_distinct(Suggestions& suggestions, const RenameBatch& batch) {
    std::set<std::string> keys;
    auto extension_of = [&](std::size_t i) {
        return batch[i].extension ? std::string_view(*batch[i].extension) : std::string_view();
    };
    // Kept names go in first, so they win over proposals wherever they stand in the batch: a kept
    // "SCAN1.PDF" forces a proposed "scan1" for another PDF to take a number.
    for (std::size_t i = 0; i < batch.size(); ++i)
        if (!suggestions[i]) keys.insert(name_key(name_stem(batch[i].name), extension_of(i)));
    // Proposals are settled in batch order, so the first of two equal ones keeps its plain form
    // and the later one is numbered.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (!suggestions[i]) continue;
        std::string chosen = *suggestions[i];
        if (keys.contains(name_key(chosen, extension_of(i)))) {
            // The fallback is set before the search and replaced by the first free number from 2
            // to 98.
            chosen = numbered(*suggestions[i], kUntestedNumber, batch[i].extension);
            for (int n = 2; n <= kLastTestedNumber; ++n) {
                // Numbers are added to the original proposal, not to the last candidate, so the
                // result is "Report 3" and not "Report 2 3".
                std::string candidate = numbered(*suggestions[i], n, batch[i].extension);
                if (!keys.contains(name_key(candidate, extension_of(i)))) {
                    chosen = std::move(candidate);
                    break;
                }
            }
        }
        // Recorded after the choice, so later items are tested against the numbered form.
        keys.insert(name_key(chosen, extension_of(i)));
        suggestions[i] = std::move(chosen);
    }
}

// Copies in one pass from left to right and goes on behind each match, so inserted text is not
// searched again. `from` must not be empty, since an empty match would not move the position
// forward.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find(from, at);
        if (found == std::string_view::npos) break;
        out.append(text.substr(at, found - at));
        out.append(to);
        at = found + from.size();
    }
    out.append(text.substr(at));
    return out;
}

providers::TextRequest rename_request(const RenameBatch& batch) {
    providers::TextRequest request;
    request.system = std::string(::quillon::ai::rename_system_prompt());
    request.messages.push_back(
        providers::TextMessage{providers::MessageRole::User, {providers::TextPart{rename_user_message(batch)}}});
    request.temperature = 0.2F;
    // The answer is taken as free text; rename_suggestions finds the JSON in it, with or without
    // prose around it.
    request.json_answer = false;
    request.thinking = providers::Thinking::Unset;
    return request;
}

// Runs `update` on the hub's running task while it is still this rename's.
template <typename F>
void in_own_task(AiHost& host, const hub::TaskToken& token, F&& update) {
    if (!host.record().hub) return;
    host.app().update(*host.record().hub,
                      [&](hub::AiHub& h, hub::HubCx& hcx) { hub::with_own_task(h, token, [&] { update(h, hcx); }); });
}

// Starts reading the text of the pictures at `paths` and answers its task; none when the
// window has no assistant.
std::optional<uikit::Task<std::vector<hub::PictureText>>> read_rename_pictures(AssistantRecord& record,
                                                                               AiLink::RecordCx& cx,
                                                                               std::vector<stdfs::path> pictures,
                                                                               const stdfs::path& folder,
                                                                               const hub::TaskToken& token) {
    if (!record.hub) return std::nullopt;
    // Taken before the list is moved away. At this stage the card counts pictures, not selected
    // items.
    const std::uint64_t total = pictures.size();
    return cx.app().update(*record.hub, [&](hub::AiHub& h, hub::HubCx& hcx) {
        // Only the card update depends on the token still owning the task. The reading is created
        // either way and receives the token itself.
        hub::with_own_task(h, token, [&] {
            hub::begin_task(h, hcx, hub::FolderTaskKind::Rename, folder, total, hub::TaskStage::Pictures);
        });
        return hub::picture_text_privacy(h, hcx, std::move(pictures), false, false, token);
    });
}

// Moves the card to its asking stage and sends the request; none when the window has
// no assistant.
std::optional<hub::RequestTask> build_rename_request(AssistantRecord& record, AiLink::RecordCx& cx,
                                                     const RenameBatch& batch, const hub::TaskToken& token) {
    if (!record.hub) return std::nullopt;
    providers::TextRequest request = rename_request(batch);
    return cx.app().update(*record.hub, [&](hub::AiHub& h, hub::HubCx& hcx) {
        // The guard covers the stage change alone; the request below is started regardless, so
        // rename_task tests the token before it gets here.
        hub::with_own_task(h, token, [&] { hub::task_stage_asking(h, hcx); });
        return hub::start_ai_request(h, hcx, std::move(request));
    });
}

// Stands for the whole selection on the task card, even when later paths lie in other folders.
stdfs::path first_parent(const std::vector<stdfs::path>& paths) {
    return paths.empty() ? stdfs::path() : paths.front().parent_path();
}

// Takes `start` by value so that it lives in the coroutine frame across each suspension. Leaving
// early emits no event, so the window then gets neither a dialog nor a message from this task.
uikit::Task<void> rename_task(uikit::App& app, RenameStart start) {
    const hub::TaskToken token = start.token;
    // Named: a task made inside the co_await expression does not survive it with this compiler.
    auto reading = app.background().spawn([paths = start.paths, policy = start.policy, remote = start.remote] {
        // Works on the lambda's own copies, because the coroutine still needs its paths after the
        // background run.
        return extract_rename_items(paths, policy, remote);
    });
    RenameBatch batch = co_await reading;

    // Batch positions of the pictures, needed to put the texts back. With pictures at items 0 and
    // 3 this holds {0, 3}, and texts[1] goes to item 3.
    std::vector<std::size_t> picture_items;
    // The limit counts pictures, not items, so documents in between do not use it up. Pictures
    // beyond it stay without content and are sent with the marker.
    for (std::size_t i = 0; i < batch.size() && picture_items.size() < kRenamePictureLimit; ++i)
        if (!batch[i].content && ::quillon::ai::picture_mime_type(start.paths[i])) picture_items.push_back(i);

    if (!picture_items.empty()) {
        std::vector<stdfs::path> pictures;
        pictures.reserve(picture_items.size());
        for (const std::size_t i : picture_items) pictures.push_back(start.paths[i]);
        std::optional<uikit::Task<std::vector<hub::PictureText>>> reading_pictures;
        // Stays false when the window is gone and the callback returns early; the task then ends.
        bool started = false;
        (void)start.link.update([&](AssistantRecord& record, AiLink::RecordCx& cx) {
            // Only while the platform window it was started in is open.
            if (!app.window(start.window)) return;
            started = true;
            reading_pictures = read_rename_pictures(record, cx, std::move(pictures), first_parent(start.paths), token);
        });
        if (!started || !reading_pictures) co_return;
        std::vector<hub::PictureText> texts = co_await std::move(*reading_pictures);
        if (token->is_stopped()) co_return;
        for (std::size_t k = 0; k < picture_items.size() && k < texts.size(); ++k) {
            // Other kinds leave the content empty, so the model is asked to go by the current
            // name.
            if (texts[k].kind != hub::PictureText::Kind::Text) continue;
            batch[picture_items[k]].content = std::string(unicode::first_scalars(texts[k].text, kRenameTextLimit));
        }
    }
    // Needed here too, since a batch without pictures skips the check above. This is the last
    // point where a stop prevents the request.
    if (token->is_stopped()) co_return;

    std::optional<hub::RequestTask> asking;
    bool sent = false;
    (void)start.link.update([&](AssistantRecord& record, AiLink::RecordCx& cx) {
        if (!app.window(start.window)) return;
        sent = true;
        asking = build_rename_request(record, cx, batch, token);
    });
    if (!sent || !asking) co_return;
    // Once asked, the outcome is always handed over, cancelled or not.
    RenameOutcome outcome = co_await std::move(*asking);
    // A window closed meanwhile drops the outcome without a message.
    (void)start.link.update([&](AssistantRecord&, AiLink::RecordCx& cx) {
        // The last use of the paths and the batch, so both are moved into the event. The token
        // goes along so that the receiver can tell whether the card is still this task's.
        cx.emit(AiEvent{ai_event::RenameAnswered{std::move(outcome), std::move(start.paths), std::move(batch), token,
                                                 start.window}});
    });
}

}  // namespace

void start_ai_rename(AiHost& host, std::vector<stdfs::path> paths, uikit::Window& window) {
    if (host.record().status.state != kAssistantOn || !host.record().hub) return;
    if (paths.empty()) return;
    const hub::HubHandle hub = *host.record().hub;
    uikit::App& app = host.app();

    RenameStart start;
    // Reads the policy and the provider's remoteness in one update, so the two belong to the same
    // state of the hub.
    app.update(hub, [&](hub::AiHub& h, hub::HubCx&) {
        hub::PrivacyInputs inputs = hub::privacy_inputs(h);
        start.policy = std::move(inputs.policy);
        start.remote = inputs.provider_is_remote;
    });
    // An item no provider may see is not offered even by its name; it keeps its own.
    std::erase_if(paths, [&](const stdfs::path& path) {
        // Only this verdict removes a path. For the others the policy is passed on to the text
        // extraction.
        return providers::path_verdict(start.policy, path).access == providers::FolderAccess::Never;
    });
    if (paths.empty()) {
        // The hub has not been told of a task yet, so there is no card to end on this way out.
        host.echo(settings::fill_placeholder(settings::copy_text(host.catalog(), "ai", "rename_failed"), "{error}",
                                             hub::left_out_phrase(hub::LeftOutReason::Never)));
        host.redraw();
        host.notify();
        return;
    }
    // Cut after the filter, so left-out items take no places: of 60 paths with 15 left out, all 45
    // others go.
    if (paths.size() > kRenameItemLimit) paths.resize(kRenameItemLimit);
    host.echo(settings::copy_text(host.catalog(), "ai", "rename_asking"));
    // Reads the paths, so it must come before they are moved into `start`.
    hub::on_rename_started(app, hub, first_parent(paths), paths.size());
    start.token = hub::StopControl::create();
    // The hub gets the token before the task runs, because the task's card updates are matched
    // against it.
    hub::on_rename_token(app, hub, start.token);
    start.paths = std::move(paths);
    start.link = host.link();
    start.window = window.id();
    host.redraw();
    host.notify();
    // Detached, so nothing here waits for it or holds it; the outcome comes back through the
    // emitted event.
    rename_task(app, std::move(start)).start_on(app.foreground()).detach();
}

RenameBatch extract_rename_items(std::vector<stdfs::path> paths, providers::PrivacyPolicy policy,
                                 bool provider_is_remote) {
    // Pictures are not read in this step; rename_task fills in their text afterwards.
    const std::vector<hub::ExtractedFile> answers =
        hub::start_text_extraction(paths, policy, provider_is_remote, kRenameTextLimit, hub::PictureMode::None);
    RenameBatch batch;
    // Guards the indexing of both lists; items keep the order of the paths.
    const std::size_t count = std::min(paths.size(), answers.size());
    batch.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        AiRenameItem item;
        item.name = item_name(paths[i]);
        // A folder gets no extension even when its name has a dot: for "Photos 2024.old" all of it
        // is the name.
        if (!is_folder_path(paths[i]))
            if (const std::optional<std::string_view> ext = name_extension(item.name))
                item.extension = std::string(*ext);
        // An empty text still counts as content, so an empty file sends an empty body, while an
        // unreadable one sends the marker.
        if (const auto* text = std::get_if<hub::ExtractedFile::Text>(&answers[i].value)) item.content = text->text;
        batch.push_back(std::move(item));
    }
    return batch;
}

std::string rename_user_message(const RenameBatch& batch) {
    std::string message;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const AiRenameItem& item = batch[i];
        message += "<file index=\"";
        // The batch index is what the model's answer refers to, so blocks must be numbered exactly
        // as the batch is.
        message += std::to_string(i);
        message += "\" name=\"";
        // A double quote would end the attribute early, so Q3 "final".txt is sent as Q3
        // 'final'.txt. The item's own name is unchanged.
        message += replaced(item.name, "\"", "'");
        message += "\">\n";
        // A closing tag inside the text would end the block early; the added space keeps it
        // readable without matching the tag.
        message += item.content ? replaced(*item.content, "</file>", "</ file>") : std::string(kNoContentMarker);
        message += "\n</file>\n";
    }
    return message;
}

Suggestions rename_suggestions(std::string_view answer, const RenameBatch& batch) {
    // Starts with every item keeping its name, which is also the result when no JSON is found or
    // it does not parse.
    Suggestions suggestions(batch.size());
    if (const std::optional<std::string_view> json = ::quillon::ai::extract_answer_json(answer)) {
        if (const auto named = ::quillon::ai::parse_named_answer(*json)) {
            for (const ::quillon::ai::Named& entry : *named) {
                // The index comes from the model, so it is checked before it reaches the batch.
                if (entry.index >= batch.size()) continue;
                const std::optional<std::string>& ext = batch[entry.index].extension;
                auto stem = ::quillon::ai::normalize_plan_stem(entry.name, ext ? std::string_view(*ext) : "");
                // The last entry for an index wins, even when it is refused: "Good" followed by
                // "/" leaves the item with its current name.
                suggestions[entry.index] = stem ? std::optional<std::string>(*std::move(stem)) : std::nullopt;
            }
        }
    }
    make_distinct(suggestions, batch);
    return suggestions;
}

void apply_rename_answer(AiHost& host, RenameOutcome outcome, std::vector<stdfs::path> paths, const RenameBatch& batch,
                         const hub::TaskToken& token, uikit::Window& window) {
    if (!outcome) {
        const std::string& error = outcome.error();
        // The hub is told first, with the token, so the failure is recorded while the card still
        // belongs to this task.
        if (host.record().hub) hub::on_rename_failed(host.app(), *host.record().hub, token, error);
        host.echo(
            settings::fill_placeholder(settings::copy_text(host.catalog(), "ai", "rename_failed"), "{error}", error));
        host.redraw();
        host.notify();
        return;
    }
    // Ends the card on success as well. If another task has taken over meanwhile, its card is left
    // alone.
    in_own_task(host, token, [](hub::AiHub& h, hub::HubCx& hcx) { hub::cancel_task(h, hcx); });
    Suggestions suggestions = rename_suggestions(*outcome, batch);
    open_rename_review(host, std::move(paths), std::move(suggestions), ReviewedNames::from_content, window);
}

bool names_folder_in_view(const scan::TabState& tab, const stdfs::path& path) {
    // Compared separately because the folder shown is not an entry of its own listing.
    if (same_path(path, tab.folder)) return true;
    // The listing is searched by name alone, so a file of the same name in another folder would
    // match without this test.
    if (!same_path(path.parent_path(), tab.folder)) return false;
    // The listing's own kind: a link to a folder is a link.
    const FileEntry* entry = tab.model.find_entry(path.filename().native());
    return entry && entry->kind == EntryKind::directory;
}

void open_rename_review(AiHost& host, std::vector<stdfs::path> paths, Suggestions suggestions, ReviewedNames from,
                        uikit::Window& window) {
    std::vector<std::string> names;
    const std::size_t count = std::min(paths.size(), suggestions.size());
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (suggestions[i]) {
            names.push_back(*std::move(suggestions[i]));
            continue;
        }
        // Must outlive the next line, where string views point into it.
        const std::string name = lossy_utf8(paths[i].filename().native());
        // With no proposal "notes.txt" is offered as "notes", but a listed folder "Photos
        // 2024.old" is offered whole.
        names.emplace_back(names_folder_in_view(host.tab(), paths[i]) ? std::string_view(name) : name_stem(name));
    }
    // Removes the asking message, which would otherwise stay behind the open review.
    host.tabs().status_message.clear();
    // A null dialog drops the names; the window is still focused and redrawn below.
    if (files::BatchRenameState* dialog = host.open_batch_rename(std::move(paths), window)) {
        dialog->ai_names = std::move(names);
        dialog->ai_names_asked = from == ReviewedNames::from_request;
        dialog->mode = files::RenameMode::suggested;
        // No text field holds the focus, so the keyboard can go to the window with focus_window
        // below.
        dialog->focused_field.reset();
    }
    host.focus_window(window);
    host.redraw();
    host.notify();
}

}  // namespace quillon::app::ai::rename
