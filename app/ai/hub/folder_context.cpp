/*
 * Gathers the material for one question on the calling thread and turns the folder the user is
 * looking at into text for the model. The request's privacy policy and remote flag go with the
 * file reads: knowledge hits are filtered by them, the folder and the attachments pass through the
 * same extraction, and the agent tools get a reader that applies them later. The request is taken
 * by value, so its tool search can be moved into the tool set at the end.
 */
#include "app/ai/hub/folder_context.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/utf8.h"
#include "lumenforge-core/lf-agent/untrusted_text.h"
#include "lumenforge-core/lf-providers/key_store.h"

namespace quillon::app::ai::hub {
namespace {

std::vector<std::string> path_texts(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    for (const std::filesystem::path& path : paths) texts.push_back(path.native());
    return texts;
}

// Gives one of three results: nothing for a folder under a never rule or a secret path, the
// listing block when the extraction returns text, and otherwise the private line. A local-only
// folder with a remote provider takes the last way: it is named, but nothing in it is listed.
std::optional<std::string> folder_block(const QuestionContextRequest& request) {
    if (!request.folder) return std::nullopt;
    const std::filesystem::path& folder = *request.folder;
    // A folder no provider may see is not named to one either.
    if (privacy_reason(request.policy, folder, request.remote) == LeftOutReason::Never) return std::nullopt;
    // This is an extraction call of its own, so the listing does not use up the text budget of the
    // attachments read later.
    const std::vector<ExtractedFile> read = start_text_extraction(std::span(&folder, 1), request.policy, request.remote,
                                                                  kQuestionTextLimit, PictureMode::None);
    if (!read.empty()) {
        if (const auto* text = std::get_if<ExtractedFile::Text>(&read.front().value))
            return folder_block_text(folder, text->text, text->cut);
    }
    return private_folder_line(folder);
}

}  // namespace

std::string folder_block_text(const std::filesystem::path& folder, std::string_view listing, bool cut) {
    const std::string path = lossy_utf8(folder.native());
    std::string block = "The user is looking at the folder " + path + ". It contains";
    if (cut) block += " (first names only)";
    block += ":\n<folder path=\"";
    block += lumenforge::agent::escape_attribute(path);
    block += "\">\n";
    block += lumenforge::agent::defuse_closing_tag(listing, "folder");
    block += "\n</folder>\n";
    return block;
}

std::string private_folder_line(const std::filesystem::path& folder) {
    return "The user is looking at the folder " + lossy_utf8(folder.native()) + "; its contents are private.\n";
}

lumenforge::agent::ReadText tool_file_reader(lumenforge::providers::PrivacyPolicy policy, bool remote) {
    return
        [policy = std::move(policy), remote](
            const std::string& path, std::uint64_t budget) -> std::expected<lumenforge::agent::FileText, std::string> {
            const std::size_t limit =
                static_cast<std::size_t>(std::min<std::uint64_t>(budget, std::numeric_limits<std::size_t>::max()));
            auto read = read_for_tools(path, policy, remote, limit);
            if (!read) return std::unexpected(std::move(read.error()));
            std::string& text = read->text;
            // The read was limited in characters, while this budget counts bytes: with a budget of
            // 10, ten characters of three bytes arrive as 30 bytes and are cut to 9, three whole
            // characters.
            const bool over = text.size() > limit;
            if (over) text.resize(utf8_prefix(text, limit).size());
            return lumenforge::agent::FileText(std::move(text), read->cut || over);
        };
}

QuestionContext folder_context_worker(QuestionContextRequest request) {
    QuestionContext context;
    if (request.search) {
        for (lumenforge::kb::KnowledgeHit& hit : (*request.search)(request.question, kQuestionHitCount)) {
            // The hits are filtered after the search, so fewer than kQuestionHitCount can remain.
            if (!privacy_reason(request.policy, hit.path, request.remote)) context.hits.push_back(std::move(hit));
        }
    }
    if (request.read_key) {
        lumenforge::providers::KeyRead key = lumenforge::providers::provider_key_entry(request.key_account);
        // A failed read and a missing entry look alike to the caller: the key stays absent in both
        // cases.
        if (key && *key) context.key = std::move(**key);
    }
    context.folder_block = folder_block(request);
    context.files = start_text_extraction(request.attachments, request.policy, request.remote, kQuestionTextLimit,
                                          request.picture_mode);
    if (request.build_tools) {
        std::vector<std::string> roots;
        if (request.folder) roots.push_back(request.folder->native());
        for (const std::filesystem::path& path : request.attachments) roots.push_back(path.native());
        for (const std::filesystem::path& path : request.extra_roots) roots.push_back(path.native());
        context.tools = lumenforge::agent::new_agent_tools(std::move(roots), request.policy, request.remote,
                                                           tool_file_reader(request.policy, request.remote),
                                                           std::move(request.tool_search));
        context.tools->set_removed_paths(path_texts(request.tool_roots));
    }
    return context;
}

}  // namespace quillon::app::ai::hub
