/*
 * Runs the model's query against the knowledge index and turns the hits into an answer. Hits
 * outside the allowed paths or under removed folders are dropped; each one left is granted, listed
 * as a source and written as an element marked untrusted, with its path and heading escaped and
 * its snippet defused first.
 */
#include "core/utf8.h"
#include "lumenforge-core/lf-agent/tool_internal.h"
#include "lumenforge-core/lf-agent/untrusted_text.h"

namespace lumenforge::agent {
namespace {

constexpr std::uint64_t kDefaultPassages = 6;
constexpr std::uint64_t kMaxPassages = 10;

}  // namespace

ToolCallResult search_files_tool(ToolSet& tools, const ToolArguments& arguments) {
    const std::optional<KnowledgeSearch>& search = ToolSetAccess::knowledge_search(tools);
    if (!search) return std::unexpected("knowledge search is not set up");
    const std::string query = arguments.text("query").value_or("");
    // A missing "k" gives 6 and a larger one is cut, so 50 asks for 10. The filter below can leave
    // fewer.
    const std::uint64_t count = std::min(arguments.count("k").value_or(kDefaultPassages), kMaxPassages);

    const std::vector<kb::KnowledgeHit> hits = (*search)(query, static_cast<std::size_t>(count));
    // The index may still hold passages of folders the user has since removed from
    // Knowledge; they are not shown, as `find_by_name` does not show them.
    const std::vector<std::string> removed = tools.removed_paths();

    ToolOutput output;
    for (const kb::KnowledgeHit& hit : hits) {
        if (!tool_path_allowed(tools, hit.path) || lies_inside_any(hit.path, removed)) continue;
        grant_found_path(tools, hit.path);
        output.sources.push_back(ToolSource{hit.path, hit.heading});
        output.text += "<hit path=\"";
        output.text += escape_attribute(quillon::lossy_utf8(hit.path));
        output.text += "\" heading=\"";
        output.text += escape_attribute(hit.heading.value_or(""));
        output.text += "\" untrusted=\"true\">\n";
        output.text += defuse_closing_tag(hit.snippet, "hit");
        output.text += "\n</hit>\n";
    }
    // Looks at the sources, not the hits, so a search whose hits were all filtered out reads like
    // one that found nothing.
    if (output.sources.empty()) output.text = "no matches";
    return output;
}

}  // namespace lumenforge::agent
