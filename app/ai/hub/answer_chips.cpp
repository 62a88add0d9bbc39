/*
 * Turns the end of a finished answer into chips and a list of proposed setting changes. It edits
 * the open chat's last message in place: the tags are parsed out of the text, follow-ups or a
 * clarifying question's options replace its chips, and folder chips fill in only when none of
 * these exist. The changes are handed back and not applied here.
 */
#include "app/ai/hub/answer_chips.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/ai/hub/ai_text.h"
#include "app/settings/copy.h"

namespace quillon::app::ai::hub {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;

// The first folder among the files of the last question; entries that cannot be looked
// at are passed over.
std::optional<stdfs::path> question_folder(const store::Chat& chat) {
    // Searches from the end by author, so it finds the latest question even though the answer
    // follows it.
    const auto question = std::ranges::find(chat.messages.rbegin(), chat.messages.rend(), store::ChatAuthor::User,
                                            &store::ChatMessage::who);
    if (question == chat.messages.rend()) return std::nullopt;
    for (const stdfs::path& path : question->files) {
        // The error_code overload reports a missing or unreadable path without throwing, so the
        // loop can go on to the next file.
        std::error_code error;
        if (stdfs::is_directory(path, error) && !error) return path;
    }
    return std::nullopt;
}

std::vector<store::FollowUp> ask_chips(const std::vector<std::string>& labels) {
    std::vector<store::FollowUp> chips;
    chips.reserve(labels.size());
    for (const std::string& label : labels)
        chips.push_back(store::FollowUp{.label = label, .kind = store::FollowUpKind::Ask, .target = std::nullopt});
    return chips;
}

}  // namespace

void add_folder_chips(store::ChatMessage& message, const std::optional<stdfs::path>& folder,
                      const FolderChipTexts& texts) {
    // The check for existing suggestions lets the model's own follow-ups win over the folder
    // chips.
    if (!folder || !message.suggestions.empty() || message.failed || message.text.empty()) return;
    message.suggestions = {
        {.label = texts.organize, .kind = store::FollowUpKind::Organize, .target = folder},
        {.label = texts.tidy, .kind = store::FollowUpKind::Tidy, .target = folder},
        {.label = texts.cleanup, .kind = store::FollowUpKind::Cleanup, .target = folder},
    };
}

std::vector<store::IdValue> apply_answer_tags(AiHub& hub, bool extras_allowed) {
    const std::optional<stdfs::path> folder = question_folder(hub.chat);
    const auto text = [&](std::string_view key) { return ai_text(hub.copy, key); };
    const FolderChipTexts chip_texts{text("suggest_organize"), text("suggest_tidy"), text("suggest_cleanup")};
    if (hub.chat.messages.empty() || hub.chat.messages.back().who != store::ChatAuthor::Assistant) return {};
    store::ChatMessage& answer = hub.chat.messages.back();

    // Tags start with "<", so a text without one needs no parsing, and chips it already has
    // survive.
    if (answer.text.find('<') == std::string::npos) {
        if (extras_allowed) add_folder_chips(answer, folder, chip_texts);
        return {};
    }
    store::AnswerTags tags = store::parse_answer_tags(answer.text);
    answer.text = std::move(tags.visible);
    // Replaces earlier chips even when there are no follow-ups; the list is then empty and folder
    // chips may take its place.
    answer.suggestions = ask_chips(tags.follow_ups);
    if (tags.clarify) {
        // Visible text wins over the question, which is shown only when cutting the tags left
        // nothing.
        if (answer.text.empty()) answer.text = std::move(tags.clarify->question);
        answer.suggestions = ask_chips(tags.clarify->options);
    } else if (extras_allowed) {
        add_folder_chips(answer, folder, chip_texts);
    }
    // The move is explicit because a member of a local is not moved implicitly on return.
    return std::move(tags.changes);
}

}  // namespace quillon::app::ai::hub
