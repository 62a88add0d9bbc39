#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/utf8.h"
#include "lumenforge-core/lf-agent/tool_internal.h"
#include "lumenforge-core/lf-providers/json_text.h"

namespace lumenforge::agent {
namespace {

using Json = nlohmann::ordered_json;

// A listing looks at this many entries of a folder at most.
constexpr std::size_t kListingBudget = 300;

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Whole seconds since 1970 of a file time, or null when the time is missing, invalid or
// lies before 1970.
Json seconds_since_epoch(std::optional<statx_timestamp> time) {
    if (!time || time->tv_nsec >= 1'000'000'000u || time->tv_sec < 0) return nullptr;
    return static_cast<std::uint64_t>(time->tv_sec);
}

std::optional<struct statx> read_facts(int dir_fd, const char* path, bool follow_links) {
    struct statx facts {};
    const int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(dir_fd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &facts) != 0) return std::nullopt;
    return facts;
}

// The kind word of an item's type bits. Pipes, sockets and devices are named as such:
// the text reader refuses them, so calling one a "file" invites a read that fails. A
// symbolic link, met only when links are not followed, is a "file".
const char* kind_word(std::uint16_t mode) {
    if (S_ISDIR(mode)) return "folder";
    if (S_ISFIFO(mode)) return "pipe";
    if (S_ISSOCK(mode)) return "socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
    return "file";
}

std::optional<statx_timestamp> modified_time(const struct statx& facts) {
    if ((facts.stx_mask & STATX_MTIME) == 0) return std::nullopt;
    return facts.stx_mtime;
}

// The kept entries of an open folder, one object each, in the file system's order: the
// first readable entries up to the budget, less those the privacy rule refuses.
std::vector<Json> list_folder_entries(const ToolSet& tools, DIR* dir, const std::string& folder) {
    std::vector<Json> entries;
    std::size_t budget = kListingBudget;
    while (budget > 0) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        --budget;
        if (!tool_path_allowed(tools, join_path(folder, name))) continue;

        Json object = Json::object();
        object["name"] = quillon::lossy_utf8(name);
        const std::optional<struct statx> facts = read_facts(::dirfd(dir), entry->d_name, false);
        if (facts) {
            object["kind"] = kind_word(facts->stx_mode);
            object["size"] = static_cast<std::uint64_t>(facts->stx_size);
            object["modified"] = seconds_since_epoch(modified_time(*facts));
        } else {
            object["kind"] = "file";
            object["size"] = nullptr;
            object["modified"] = nullptr;
        }
        entries.push_back(std::move(object));
    }
    return entries;
}

}  // namespace

ToolCallResult list_folder_tool(ToolSet& tools, const ToolArguments& arguments) {
    const auto path = check_tool_path(tools, arguments.text("path").value_or(""));
    if (!path) return std::unexpected(path.error());

    const std::unique_ptr<DIR, CloseDir> dir(::opendir(path->c_str()));
    if (!dir) return std::unexpected(system_error_text(errno));
    std::vector<Json> entries = list_folder_entries(tools, dir.get(), *path);
    std::ranges::stable_sort(entries, [](const Json& a, const Json& b) {
        return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
    });

    Json answer = Json::object();
    answer["path"] = *path;
    answer["entries"] = Json::array();
    for (Json& entry : entries) answer["entries"].push_back(std::move(entry));
    return ToolOutput{providers::compact_json(answer).text, {}};
}

ToolCallResult file_info_tool(ToolSet& tools, const ToolArguments& arguments) {
    const auto path = check_tool_path(tools, arguments.text("path").value_or(""));
    if (!path) return std::unexpected(path.error());

    const std::optional<struct statx> facts = read_facts(AT_FDCWD, path->c_str(), true);
    if (!facts) return std::unexpected(system_error_text(errno));

    Json answer = Json::object();
    answer["path"] = *path;
    answer["kind"] = kind_word(facts->stx_mode);
    answer["size"] = static_cast<std::uint64_t>(facts->stx_size);
    answer["modified"] = seconds_since_epoch(modified_time(*facts));
    answer["created"] = (facts->stx_mask & STATX_BTIME) != 0 ? seconds_since_epoch(facts->stx_btime)
                                                             : seconds_since_epoch(std::nullopt);
    return ToolOutput{providers::compact_json(answer).text, {}};
}

}  // namespace lumenforge::agent
