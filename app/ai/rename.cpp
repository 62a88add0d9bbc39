/*
 * Gives each rename entry point a neutral result: starting, applying and reviewing do nothing,
 * extraction yields an empty batch and the message is an empty string. None of these calls touches
 * the window it is given.
 */
#include "app/ai/rename.h"

#include <utility>

namespace quillon::app::ai {

void start_ai_rename(window::QuillonWindow&, std::vector<std::filesystem::path>, uikit::Window&,
                     uikit::Ctx<window::QuillonWindow>&) {}

RenameBatch extract_rename_items(std::vector<std::filesystem::path>, lumenforge::providers::PrivacyPolicy, bool) {
    return {};
}

std::string rename_user_message(const RenameBatch&) { return {}; }

std::vector<std::optional<std::string>> rename_suggestions(std::string_view, const RenameBatch& batch) {
    // One empty slot per item, so the list can be indexed like the batch.
    return std::vector<std::optional<std::string>>(batch.size());
}

void apply_rename_answer(window::QuillonWindow&, RenameOutcome, std::vector<std::filesystem::path>, const RenameBatch&,
                         const TaskToken&, uikit::Window&, uikit::Ctx<window::QuillonWindow>&) {}

void open_rename_review(window::QuillonWindow&, std::vector<std::filesystem::path>,
                        std::vector<std::optional<std::string>>, uikit::Window&, uikit::Ctx<window::QuillonWindow>&) {}

}  // namespace quillon::app::ai
