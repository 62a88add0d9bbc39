#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "ai/tags/answer_tags.h"
#include "app/ai/hub/hub.h"

// What a finished answer ends with: the tagged blocks the model may write after its text
// are cut out, and become chips under the answer (follow-up questions, a clarifying
// question's options, or the folder tasks for an answer about a folder) and the setting
// changes the caller checks.
namespace quillon::app::ai::hub {

// The three folder chips' labels, as the catalogue gives them.
struct FolderChipTexts {
    std::string organize;
    std::string tidy;
    std::string cleanup;
};

// Gives an answer with text, without chips of its own and not failed the organize, tidy
// and clean-up chips for `folder`; anything else changes nothing.
void add_folder_chips(::quillon::ai::ChatMessage& message, const std::optional<std::filesystem::path>& folder,
                      const FolderChipTexts& texts);

// Cuts the tags out of the open chat's last message when it is an answer. A text without
// any "<" stays exactly as it is, chips and all; otherwise the text loses its blocks and
// its trailing white space, and its chips become its follow-ups. A clarifying question
// fills an empty answer and its options become the chips. With `extras_allowed`, an
// answer without chips about a folder (the first folder among the files of the question)
// gets the folder chips. Answers the proposed setting changes in the order written.
std::vector<::quillon::ai::IdValue> apply_answer_tags(AiHub& hub, bool extras_allowed);

}  // namespace quillon::app::ai::hub
