#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lumenforge-core/lf-agent/tool_set.h"

// What the tool bodies share with the dispatch, kept out of the public header: the call's
// arguments as the tools read them, the guarded parts of the tool set, and path helpers.
namespace lumenforge::agent {

// The arguments of one call, reduced to what the tools can take: a key counts only when it
// holds a string or a non-negative integer (written without fraction or exponent);
// anything else reads as missing, as does every key when the arguments are not an object.
class ToolArguments {
public:
    using Value = std::variant<std::string, std::uint64_t>;

    ToolArguments() = default;
    explicit ToolArguments(std::map<std::string, Value, std::less<>> values) : values_(std::move(values)) {}

    std::optional<std::string> text(std::string_view key) const;
    std::optional<std::uint64_t> count(std::string_view key) const;

private:
    std::map<std::string, Value, std::less<>> values_;
};

// Reads the serialised arguments of a call; text that is not a JSON object gives none.
ToolArguments read_tool_arguments(const std::string& json);

struct ToolSetAccess {
    static const ReadText& read_text(const ToolSet& tools) { return tools.read_text_; }
    static const std::optional<KnowledgeSearch>& knowledge_search(const ToolSet& tools) {
        return tools.knowledge_search_;
    }
    // The default folder of a search: the first shared folder, if any.
    static std::optional<std::string> first_shared_folder(const ToolSet& tools);
    // Whether `path` lies inside any shared folder (one scan under the list's lock).
    static bool inside_shared(const ToolSet& tools, std::string_view path);
    static void append_shared(ToolSet& tools, std::vector<std::string> forms);
    // Whether `path` was granted (by its components), whatever it leads to now.
    static bool granted(const ToolSet& tools, std::string_view path);
    // Whether `path` was granted and still leads to the file it led to then.
    static bool granted_same_file(const ToolSet& tools, std::string_view path);
    static void grant(ToolSet& tools, std::string_view path, ToolSet::FileIdentity file);
    // Whether either form of a path lies inside a folder removed from Knowledge.
    static bool inside_removed(const ToolSet& tools, std::string_view resolved, std::string_view normal);
};

// Whether `path` is one of `folders` or lies inside one, component by component; repeated
// and trailing separators do not count. A folder without components holds nothing, so an
// empty or relative-to-nothing root never shares the whole file system.
bool lies_inside_any(std::string_view path, const std::vector<std::string>& folders);

// The operating system's canonical form of `path` (symbolic links followed), if it resolves.
std::optional<std::string> canonical_path(const std::string& path);

// `folder` and `name` joined by one separator.
std::string join_path(std::string_view folder, std::string_view name);

// The platform's text for an error number, then " (os error N)".
std::string system_error_text(int error);

// The tool bodies, dispatched by `call_agent_tool`.
ToolCallResult list_folder_tool(ToolSet& tools, const ToolArguments& arguments);
ToolCallResult file_info_tool(ToolSet& tools, const ToolArguments& arguments);
ToolCallResult read_file_tool(ToolSet& tools, const ToolArguments& arguments);
ToolCallResult find_by_name_tool(ToolSet& tools, const ToolArguments& arguments);
ToolCallResult search_files_tool(ToolSet& tools, const ToolArguments& arguments);

}  // namespace lumenforge::agent
