#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/hub/task_slot.h"
#include "app/scan/fwd.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"
#include "uikit/fwd.h"

namespace quillon::app::ai {
class AiHost;
}  // namespace quillon::app::ai

// Renaming with AI: the selected items' text (and their pictures' text) goes to the model,
// whose proposed names open for review in the batch-rename dialog. Nothing on disk changes
// here: the user confirms the names in that dialog.
namespace quillon::app::ai::rename {

// The most items of one request; a larger selection is cut.
inline constexpr std::size_t kRenameItemLimit = 50;
// Characters of text shown of one document or picture.
inline constexpr std::size_t kRenameTextLimit = 3000;
// Pictures read of one request.
inline constexpr std::size_t kRenamePictureLimit = 30;

// One selected item as the model sees it.
struct AiRenameItem {
    std::string name;                      // the last component, extension included
    std::optional<std::string> extension;  // none for a folder or a name without one
    std::optional<std::string> content;    // none when nothing could be read
    bool operator==(const AiRenameItem&) const = default;
};
// The items in the order of the selected paths: index i is path i.
using RenameBatch = std::vector<AiRenameItem>;

// The model's whole answer, or why there is none.
using RenameOutcome = std::expected<std::string, std::string>;

// Starts renaming `paths` (the first kRenameItemLimit of those the privacy rules give to
// some provider) with AI as the running folder task: the result line and the task card
// say so, and the task hands its answer to the window. With none left the result line
// says why and nothing is asked. Nothing while the assistant is off.
void start_ai_rename(AiHost& host, std::vector<std::filesystem::path> paths, uikit::Window& window);

// Reads the items' names, extensions and text (a folder's entry names), one item per path.
RenameBatch extract_rename_items(std::vector<std::filesystem::path> paths, lumenforge::providers::PrivacyPolicy policy,
                                 bool provider_is_remote);

// The request's user message: one <file> block per item.
std::string rename_user_message(const RenameBatch& batch);

// The usable, distinct proposals of `answer`, one per item (none where the item keeps
// its name).
std::vector<std::optional<std::string>> rename_suggestions(std::string_view answer, const RenameBatch& batch);

// Shows a failure in the result line, or opens the answer's proposals for review. The
// task card of `token` ends (failed first, for a failure) while it is still that task's.
void apply_rename_answer(AiHost& host, RenameOutcome outcome, std::vector<std::filesystem::path> paths,
                         const RenameBatch& batch, const hub::TaskToken& token, uikit::Window& window);

// Whether `path` is the folder the tab shows, or a folder directly in it by the tab's
// listing (a link is not).
bool names_folder_in_view(const scan::TabState& tab, const std::filesystem::path& path);

// Where the names under review came from: read by a model from the files, or asked for in
// a typed request. The review's note says which.
enum class ReviewedNames { from_content, from_request };

// Opens the batch-rename dialog on `paths` in its Suggested mode, one suggestion per path
// (the current name where there is none).
void open_rename_review(AiHost& host, std::vector<std::filesystem::path> paths,
                        std::vector<std::optional<std::string>> suggestions, ReviewedNames from, uikit::Window& window);

}  // namespace quillon::app::ai::rename
