#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/unicode.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-agent/tool_internal.h"
#include "lumenforge-core/lf-providers/json_text.h"

namespace lumenforge::agent {
namespace {

constexpr std::size_t kMaxMatches = 50;
constexpr std::size_t kMaxEntries = 20000;

// Build output, caches and tool folders: large, rarely what is asked for. They can still
// match by name; they are only not entered.
constexpr std::array<std::string_view, 8> kNotEntered = {
    ".git", "dist", ".venv", "build", "target", ".cache", "__pycache__", "node_modules",
};

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool is_ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The name as the pattern is compared with: invalid UTF-8 as U+FFFD, lower case. Most
// names are ASCII, whose lower case needs no trip to the Unicode database.
std::string lower_name(std::string_view name) {
    if (!is_ascii(name)) return quillon::unicode::to_lower_full(quillon::lossy_utf8(name));
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool entered(std::string_view lower) {
    for (std::string_view skipped : kNotEntered)
        if (lower == skipped) return false;
    return true;
}

// A folder by the type the folder read reports, without following links; the entry's own
// facts only when the type is unknown.
bool is_folder(DIR* dir, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    struct stat facts {};
    if (::fstatat(::dirfd(dir), entry.d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISDIR(facts.st_mode);
}

// Breadth first from `start`, the matching paths in the order found, within the limits.
std::vector<std::string> walk_for_matches(const std::string& start, const std::string& pattern) {
    std::vector<std::string> matches;
    std::size_t looked_at = 0;
    std::deque<std::string> queue{start};
    while (!queue.empty()) {
        const std::string folder = std::move(queue.front());
        queue.pop_front();
        const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            const bool folder_entry = is_folder(dir.get(), *entry);
            const std::string lower = lower_name(name);
            if (lower.find(pattern) != std::string::npos) {
                matches.push_back(join_path(folder, name));
                if (matches.size() == kMaxMatches) return matches;
            }
            ++looked_at;
            if (folder_entry && entered(lower)) queue.push_back(join_path(folder, name));
            if (looked_at == kMaxEntries) return matches;
        }
    }
    return matches;
}

}  // namespace

ToolCallResult find_by_name_tool(ToolSet& tools, const ToolArguments& arguments) {
    const std::string pattern = quillon::unicode::to_lower_full(arguments.text("pattern").value_or(""));
    if (quillon::unicode::trim_white_space(pattern).empty()) return std::unexpected("give a name pattern");

    std::string start;
    if (const std::optional<std::string> scope = arguments.text("scope")) {
        auto checked = check_tool_path(tools, *scope);
        if (!checked) return std::unexpected(checked.error());
        start = std::move(*checked);
    } else if (std::optional<std::string> first = ToolSetAccess::first_shared_folder(tools)) {
        start = std::move(*first);
    } else {
        return std::unexpected("no folder is shared");
    }
    const std::vector<std::string> removed = tools.removed_paths();

    nlohmann::ordered_json found = nlohmann::ordered_json::array();
    for (const std::string& match : walk_for_matches(start, pattern)) {
        if (!tool_path_allowed(tools, match) || lies_inside_any(match, removed)) continue;
        grant_found_path(tools, match);
        found.push_back(quillon::lossy_utf8(match));
    }
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    answer["matches"] = std::move(found);
    return ToolOutput{providers::compact_json(answer).text, {}};
}

}  // namespace lumenforge::agent
