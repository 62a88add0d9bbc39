/*
 * Decides what happens to a question typed in the chat: it is refused with a notice, or it becomes
 * an AnswerJob for a detached answer_task. ask records the question in the open chat first and
 * then goes through provider, privacy and knowledge checks. Word lists tell whether a question is
 * about the user's own things or about settings. hub.answer_control marks a running answer and
 * keeps a second one from starting. Retrying and answering the knowledge card both take the last
 * question out of the chat and pass it to ask again.
 */
#include "app/ai/hub/ask.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ai/chats/store.h"
#include "ai/tasks/question_words.h"
#include "app/ai/hub/answer_task.h"
#include "app/ai/hub/model_lists.h"
#include "app/ai/hub/setting_proposals.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/search.h"
#include "core/path.h"
#include "core/unicode.h"
#include "lumenforge-core/lf-providers/provider_address.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace quillon::app::ai::hub {
namespace {

namespace store = ::quillon::ai;
namespace providers = lumenforge::providers;

// A single one of these words makes is_knowledge_question say no, since the question then asks for
// something to be done to files. Entries in all these lists must be lower case, because the
// question is lower-cased before it is compared.
constexpr std::array<std::string_view, 14> kActionWords = {
    "tidy",  "move",   "sort",   "copy",   "clean",   "trash",    "merge",
    "group", "rename", "delete", "remove", "archive", "organize", "organise",
};

// Phrases are sought anywhere in the text, also inside longer words. The declared size must match
// the entries: a larger one leaves empty phrases at the end, which find reports at position 0, so
// every question would match.
constexpr std::array<std::string_view, 11> kKnowledgePhrases = {
    "knowledge base", "knowledge folder", "what did i write", "what did i save", "what did i say", "did i write",
    "did i save",     "i wrote about",    "i saved about",    "in my notes",     "from my notes",
};

// These count just when they closely follow "my"; see own_thing_after_my.
constexpr std::array<std::string_view, 31> kOwnThings = {
    "notes",   "note",    "files",     "file",      "documents", "document", "docs",    "doc",
    "folders", "folder",  "knowledge", "library",   "notebook",  "resume",   "résumé",  "cv",
    "pdfs",    "pdf",     "papers",    "contracts", "contract",  "invoices", "invoice", "receipts",
    "receipt", "writing", "writings",  "archive",   "downloads", "photos",   "records",
};

// One of these is needed besides the sign of own things, so a plain remark about "my notes" does
// not bring up the knowledge card.
constexpr std::array<std::string_view, 28> kQuestionWords = {
    "what",   "where",     "which",     "who",  "when", "how",  "why",     "find",    "search",    "look",
    "locate", "summarize", "summarise", "tell", "show", "list", "explain", "compare", "according", "based",
    "did",    "do",        "does",      "is",   "are",  "was",  "have",    "has",
};

constexpr std::array<std::string_view, 9> kSettingsWords = {
    "dock", "theme", "themes", "setting", "settings", "sidebar", "preference", "preferences", "appearance",
};

// Kept apart from the single words because a phrase may hold spaces, so it is looked for in the
// whole text and not among the split words.
constexpr std::array<std::string_view, 32> kSettingsPhrases = {
    "dark mode",      "light mode", "night mode",    "hidden files", "show hidden", "hide hidden",      "dotfiles",
    "striped rows",   "icon style", "glass icons",   "flat icons",   "time format", "24-hour",          "24 hour",
    "12-hour",        "12 hour",    "folders first", "folder sizes", "git status",  "swipe navigation", "reopen last",
    "reopen my tabs", "enter key",  "search scope",  "sort order",   "sort by",     "default view",     "details view",
    "compact view",   "grid view",  "preview view",  "list view",
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
    return std::ranges::find(list, word) != list.end();
}

// A question's lower-cased text and its words.
struct QuestionWords {
    // Must stay declared before words: members are initialized in the order of declaration, and
    // words is split from lower.
    std::string lower;
    std::vector<std::string> words;

    explicit QuestionWords(std::string_view question)
        : lower(unicode::to_lower_full(question)), words(store::split_words(lower)) {}

    template <std::size_t N>
    bool has_word(const std::array<std::string_view, N>& list) const {
        return std::ranges::any_of(words, [&](const std::string& word) { return listed(list, word); });
    }
    template <std::size_t N>
    bool has_phrase(const std::array<std::string_view, N>& list) const {
        return std::ranges::any_of(list,
                                   [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; });
    }
};

// Looks at the two words after each "my", which leaves room for one word between. "find my tax
// notes" matches, as "notes" is the second word after it; "find my old tax notes" does not, as
// "notes" is the third.
bool own_thing_after_my(const std::vector<std::string>& words) {
    if (words.size() < 2) return false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "my") continue;
        for (std::size_t ahead = i + 1; ahead <= i + 2 && ahead < words.size(); ++ahead)
            if (listed(kOwnThings, words[ahead])) return true;
    }
    return false;
}

bool has_path(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& path) {
    return std::ranges::any_of(paths, [&](const std::filesystem::path& known) { return same_path(known, path); });
}

// Ends a refused question: its notice after it, saved and shown.
void refuse(AiHub& hub, HubCx& cx, std::string_view notice, bool knowledge_card = false) {
    // The notice has to be the last message when the card flag is set on the next line, and the
    // flag has to be set before the save. continue_after_knowledge_ask looks for it on the last
    // message.
    post_notice(hub, notice);
    hub.chat.messages.back().knowledge_ask = knowledge_card;
    save_open_chat(hub);
    cx.notify();
}

// The last question of the open chat, taken out with everything after it.
std::optional<std::pair<std::string, std::vector<std::filesystem::path>>> take_last_question(AiHub& hub) {
    auto& messages = hub.chat.messages;
    // Searches from the end, so an earlier question with the same text is not mistaken for the
    // last one.
    const auto last =
        std::ranges::find(messages.rbegin(), messages.rend(), store::ChatAuthor::User, &store::ChatMessage::who);
    // Without a question in the chat nothing is removed, and the callers stop there.
    if (last == messages.rend()) return std::nullopt;
    // Text and files are copied out first, as the erase below destroys the message.
    std::pair<std::string, std::vector<std::filesystem::path>> taken{last->text, last->files};
    // base() of a reverse iterator points one past its element, hence the step back. With a
    // question at index 2 of four messages, base() is at 3, and erasing from 2 leaves the first
    // two.
    messages.erase(std::prev(last.base()), messages.end());
    return taken;
}

}  // namespace

// "what did my notes say about rent" is one: "notes" follows "my" and "what" is a question word.
// "move my notes" is not, because of "move".
bool is_knowledge_question(std::string_view question) {
    const QuestionWords q(question);
    if (q.has_word(kActionWords)) return false;
    const bool own_things = q.has_phrase(kKnowledgePhrases) || own_thing_after_my(q.words);
    return own_things && q.has_word(kQuestionWords);
}

// One word or phrase is enough, with no question word needed. A match adds the settings block to
// the prompt and changes nothing else in how ask proceeds.
bool is_settings_question(std::string_view question) {
    const QuestionWords q(question);
    return q.has_word(kSettingsWords) || q.has_phrase(kSettingsPhrases);
}

// The question joins the chat before the checks, so a refused one stays visible with its notice
// after it. answer_control is set after the last refusal, which leaves the hub free for the next
// question.
void ask(AiHub& hub, HubCx& cx, std::string question, std::string folder, std::vector<std::filesystem::path> paths) {
    // While an answer runs, or with AI switched off, the question is dropped without a notice and
    // the hub is left as it was.
    if (hub.answer_control || !hub.ai_enabled) return;
    // Made at the first question and kept in the hub, so later answers share it.
    if (!hub.provider_runtime) hub.provider_runtime = providers::new_provider_runtime();
    // Read and cleared in one step, before any refusal, so the exemption holds for one question
    // and cannot leak into the next.
    const bool skip_check = std::exchange(hub.skip_knowledge_check, false);
    // A new question answers an open setting card with no.
    for (store::ChatMessage& message : hub.chat.messages)
        if (message.settings && message.settings->state == store::ProposalState::Pending)
            message.settings->state = store::ProposalState::Declined;

    // Attached files come first, then the paths not yet in the list. As the list grows during the
    // loop, repeats within paths are dropped too: a.pdf attached with a.pdf, b.png and b.png given
    // makes a.pdf and b.png.
    std::vector<std::filesystem::path> files = hub.chat.attached;
    for (std::filesystem::path& path : paths)
        if (!has_path(files, path)) files.push_back(std::move(path));
    store::append_chat_message(hub.chat, question);
    // Kept with the message so that a retry can send the same files again.
    hub.chat.messages.back().files = files;

    const std::optional<store::ProviderConfig> provider = resolve_chat_provider(hub);
    if (!provider) return refuse(hub, cx, "no_provider");
    providers::ProviderSpec spec = store::resolve_provider_spec(*provider, std::nullopt);
    const store::AiSettings settings = ensure_ai_settings(hub);
    const bool remote = !providers::runs_on_this_machine(spec);
    // Comes before the history and the searches are prepared, so a question refused for privacy
    // gets no further than its notice.
    if (remote && settings.privacy_mode) {
        push_notice(hub, privacy_refusal(hub, *provider));
        save_open_chat(hub);
        return cx.notify();
    }
    providers::PrivacyPolicy policy = hub_privacy_policy(hub);

    // The chat's own choice wins over the default; an unset one follows it.
    const bool switch_on = hub.chat.knowledge.value_or(settings.knowledge_default);
    const bool available =
        hub.knowledge->local_index || hub.knowledge->knowledge_pending || hub.knowledge->shared_knowledge;
    bool knowledge_on = false;
    std::pair<std::optional<lumenforge::agent::KnowledgeSearch>, std::optional<lumenforge::agent::KnowledgeSearch>>
        searches;
    // Three outcomes: knowledge is on and usable, or the question looks like one for knowledge and
    // the user is asked first, or it is answered without knowledge.
    if (switch_on && available) {
        knowledge_on = true;
        // With the index still being set up the answer is grounded on no passages.
        if (hub.knowledge->shared_knowledge || hub.knowledge->local_index)
            searches = knowledge::knowledge_searches(hub, spec);
    } else if (!skip_check && is_knowledge_question(question)) {
        // An index that is available means that just the switch is off, which picks the first
        // notice; the second tells that there is nothing to search yet. Both carry the card flag.
        return refuse(hub, cx, available ? "knowledge_ask" : "knowledge_ask_none", true);
    }

    std::optional<std::string> settings_block;
    if (is_settings_question(question)) settings_block = settings_prompt_block();
    // Built before the placeholder answer is added, so that the question is the last message
    // passed in.
    std::vector<providers::TextMessage> conversation = store::chat_history_messages(hub.chat.messages, policy);
    const bool blind = !model_sees_pictures(hub, provider->id, spec);

    store::ChatMessage answer;
    answer.who = store::ChatAuthor::Assistant;
    answer.streaming = true;
    // An empty answer marked as streaming holds the place in the chat until events arrive.
    hub.chat.messages.push_back(std::move(answer));
    // From here on ask and the two functions below return early. The job gets the same control, so
    // a stop raised by the hub reaches the task and its thread.
    hub.answer_control = StopControl::create();
    hub.answer_started = cx.app().now();
    cx.notify();

    std::string model_key = provider->id + "/" + spec.model;
    // Looked up before the key is moved into the hub. A model listed there gets no tools and so
    // runs as a single turn.
    const bool tools_allowed = !hub.no_tool_models.contains(model_key);
    hub.answer_model_key = std::move(model_key);

    // The spec is copied and not moved, because the model name and the key test further down still
    // read it. The hub handle stays empty until the spawn below supplies it.
    AnswerJob job{
        .question = std::move(question),
        .policy = std::move(policy),
        .provider_id = provider->id,
        .files = std::move(files),
        .knowledge_folders = knowledge_on ? settings.knowledge : std::vector<std::filesystem::path>{},
        .skipped_folders = settings.knowledge_skip,
        .spec = spec,
        .conversation = std::move(conversation),
        .model = spec.model,
        .folder = std::move(folder),
        .settings_block = std::move(settings_block),
        .stop = hub.answer_control,
        .runtime = hub.provider_runtime,
        .search = std::move(searches.first),
        .tool_search = std::move(searches.second),
        .remote = remote,
        .needs_key = !providers::is_local_kind(spec.kind),
        .tools_allowed = tools_allowed,
        .humanize = settings.humanize,
        .knowledge_on = knowledge_on,
        .model_blind = blind,
        .hub = {},
    };
    // The closure passes the job on by value, so the coroutine owns it and does not depend on the
    // closure.
    cx.spawn([job = std::move(job)](uikit::WeakHandle<AiHub> weak, uikit::AsyncCtx acx) mutable {
          job.hub = std::move(weak);
          return answer_task(std::move(job), acx);
      }).detach();
}

void retry_last_question(AiHub& hub, HubCx& cx, std::string folder) {
    // Has to come before the question is taken: that erases messages, and ask would then return
    // without putting them back.
    if (hub.answer_control) return;
    auto taken = take_last_question(hub);
    if (!taken) return;
    // Nothing is saved here: a refusal saves, and so does the answer's end.
    ask(hub, cx, std::move(taken->first), std::move(folder), std::move(taken->second));
}

void continue_after_knowledge_ask(AiHub& hub, HubCx& cx, bool enable, std::string folder) {
    // Acts just while the card is the last message, so a late click after the chat has moved on
    // does nothing.
    if (hub.answer_control || hub.chat.messages.empty() || !hub.chat.messages.back().knowledge_ask) return;
    auto taken = take_last_question(hub);
    if (!taken) return;
    if (enable) {
        const bool by_default = ensure_ai_settings(hub).knowledge_default;
        // Already on means that the card was about missing knowledge, and there is no switch to
        // change. Otherwise a chat that had turned off a default of on goes back to unset, and
        // with a default of off the chat gets its own yes.
        if (!hub.chat.knowledge.value_or(by_default)) {
            // On by default: the chat follows the default again.
            hub.chat.knowledge = by_default ? std::nullopt : std::optional<bool>(true);
            save_open_chat(hub);
            cx.notify();
        }
    } else {
        // Lets the same question through the knowledge check once; ask clears the flag as it
        // starts.
        hub.skip_knowledge_check = true;
    }
    ask(hub, cx, std::move(taken->first), std::move(folder), std::move(taken->second));
}

}  // namespace quillon::app::ai::hub
