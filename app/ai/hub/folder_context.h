#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/hub/extract.h"
#include "lumenforge-core/lf-agent/tool_set.h"
#include "lumenforge-core/lf-kb/search.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"

// Everything a question needs from the disk, the secret store and the knowledge index,
// gathered in one background job before the model is asked.
namespace quillon::app::ai::hub {

// What the answer task hands the context job.
struct QuestionContextRequest {
    std::string question;
    lumenforge::providers::PrivacyPolicy policy;
    std::string key_account;  // the provider's entry in the secret store
    std::vector<std::filesystem::path> attachments;
    std::vector<std::filesystem::path> extra_roots;  // further paths the agent tools may read
    std::vector<std::filesystem::path> tool_roots;   // given to the tool set once it is built
    std::optional<std::filesystem::path> folder;     // the folder the user is looking at
    std::optional<lumenforge::agent::KnowledgeSearch> search;
    std::optional<lumenforge::agent::KnowledgeSearch> tool_search;  // passed on to the agent tools
    bool remote = false;                                            // the answering provider is not on this computer
    bool read_key = false;
    bool build_tools = false;
    PictureMode picture_mode = PictureMode::Attach;
};

// What the context job found.
struct QuestionContext {
    std::vector<ExtractedFile> files;  // one per attachment, in their order
    std::optional<std::string> key;
    std::optional<std::string> folder_block;            // absent without a folder or for one no provider may see
    std::shared_ptr<lumenforge::agent::ToolSet> tools;  // null unless tools were asked for
    std::vector<lumenforge::kb::KnowledgeHit> hits;     // those the privacy rules let through
};

// Passages asked of the question's knowledge search.
inline constexpr std::size_t kQuestionHitCount = 6;

// The block that shows the model the folder the user is looking at: its listing (or a
// file's text) in a <folder> element whose path attribute and body cannot end it early.
std::string folder_block_text(const std::filesystem::path& folder, std::string_view listing, bool cut);

// The line that stands for a folder whose contents the model may not see, though it may
// know the folder by name.
std::string private_folder_line(const std::filesystem::path& folder);

// The file reader of the agent tools: the path's text (or the reason phrase as the
// error) with the budget as its character limit, then cut to the budget in bytes between
// characters. Keeps its own copy of the policy.
lumenforge::agent::ReadText tool_file_reader(lumenforge::providers::PrivacyPolicy policy, bool remote);

// Runs the steps of a question's context in order: hits, key, folder block, files, tools.
// Blocks while files are read; reports no failure of its own.
QuestionContext folder_context_worker(QuestionContextRequest request);

}  // namespace quillon::app::ai::hub
