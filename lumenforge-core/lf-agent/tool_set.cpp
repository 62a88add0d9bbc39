/*
 * Decides which paths the agent's tools may touch and passes each call to its tool body.
 * check_tool_path weighs a path against the shared folders, the single files granted so far, the
 * folders removed from Knowledge and the privacy policy; grant_found_path widens the first two as
 * tools find things. Those three lists change while the set is in use, so each has its own mutex,
 * taken by short helpers that never hold two at once. Calls enter through call_agent_tool, which
 * picks the body by name and reads the JSON arguments for it.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/path.h"
#include "lumenforge-core/lf-agent/tool_internal.h"
#include "lumenforge-core/lf-agent/tool_set.h"
#include "lumenforge-core/lf-providers/json_text.h"
#include "lumenforge-core/lf-providers/path_verdict.h"
#include "lumenforge-core/lf-providers/strict_json.h"

namespace lumenforge::agent {
namespace {

using Json = nlohmann::ordered_json;

// The key under which a granted path is kept: the path with repeated and trailing
// separators dropped, so that membership compares whole paths by their components.
std::string granted_key(std::string_view path) {
    std::string key;
    for (std::string_view part : providers::path_components(path)) {
        // A first component "/" already ends in a separator, so none is added after it: "/", "a"
        // and "b" join to "/a/b", not "//a/b".
        if (!key.empty() && key != "/") key += '/';
        key += part;
    }
    return key;
}

Json property(const char* type, const char* description) {
    Json value = Json::object();
    value["type"] = type;
    // A null description leaves the key out altogether.
    if (description != nullptr) value["description"] = description;
    return value;
}

// Takes exactly one required key. The ordered JSON type keeps members as inserted, so the schema
// text comes out the same each time.
ToolDefinition definition(const char* name, const char* description, Json properties, const char* required) {
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    schema["required"] = Json::array({required});
    return ToolDefinition{name, description, providers::compact_json(schema)};
}

std::vector<ToolDefinition> agent_tool_definitions(bool with_search) {
    const Json path = property("string", "An absolute path.");
    std::vector<ToolDefinition> tools;
    tools.push_back(definition("list_folder", "List a folder's entries: name, kind, size and modified date.",
                               Json{{"path", path}}, "path"));
    tools.push_back(definition(
        "read_file", "Read a file's text (documents and PDFs are converted to text). Use start to read further.",
        Json{{"path", path},
             {"start", property("integer", "Character to start from; 0 by default.")},
             {"max_chars", property("integer", "At most 8000.")}},
        "path"));
    tools.push_back(definition("file_info", "A file or folder's size, dates and kind.", Json{{"path", path}}, "path"));
    tools.push_back(definition("find_by_name",
                               "Find files and folders whose name contains the pattern, under a folder.",
                               Json{{"pattern", property("string", nullptr)},
                                    {"scope", property("string", "Folder to search; the folder in view by default.")}},
                               "pattern"));
    // The search tool is offered only when a search exists; call_agent_tool refuses it as well, in
    // case it is called all the same.
    if (with_search)
        tools.push_back(definition(
            "search_files",
            "Search the user's knowledge folders by meaning and keywords. Returns paths, headings and snippets.",
            Json{{"query", property("string", nullptr)}, {"k", property("integer", "At most 10.")}}, "query"));
    return tools;
}

}  // namespace

// ---- arguments ----

std::optional<std::string> ToolArguments::text(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    // A number under this key reads as missing and is not turned into text.
    if (const auto* value = std::get_if<std::string>(&found->second)) return *value;
    return std::nullopt;
}

std::optional<std::uint64_t> ToolArguments::count(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    // A string of digits is not converted: {"k":"5"} has no count, and the tool uses its default.
    if (const auto* value = std::get_if<std::uint64_t>(&found->second)) return *value;
    return std::nullopt;
}

ToolArguments read_tool_arguments(const std::string& json) {
    // The strict reader keeps integers written without fraction or exponent apart from
    // the rest, so 5.0 and 5e0 never pass for a count, and refuses a key given twice.
    const auto parsed = providers::read_strict_json(json);
    // Text that cannot be read is not an error here; the tool body sees every key as missing and
    // answers for that itself.
    if (!parsed) return {};
    const auto* members = parsed->get_if<providers::JsonValue::Object>();
    if (members == nullptr) return {};
    std::map<std::string, ToolArguments::Value, std::less<>> values;
    // Values of other kinds are skipped one by one without failing the call:
    // {"path":"/a","start":-5} keeps the path and loses the start. No key occurs twice at this
    // point, so emplace drops nothing.
    for (const providers::JsonMember& member : *members) {
        if (const auto* text = member.value.get_if<std::string>())
            values.emplace(member.key, *text);
        else if (const auto* count = member.value.get_if<std::uint64_t>())
            values.emplace(member.key, *count);
    }
    return ToolArguments(std::move(values));
}

// ---- paths ----

std::string normalize_path(std::string_view path) {
    return providers::normalize_lexically(std::filesystem::path(std::string(path))).native();
}

std::optional<std::string> canonical_path(const std::string& path) {
    // realpath allocates its result with malloc when given no buffer, so it has to be released
    // with free, not delete.
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    if (path.empty()) return std::nullopt;
    // Fails unless the whole path exists, so a missing file or a dangling link has no canonical
    // form and callers need a fallback.
    const std::unique_ptr<char, Free> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::vector<std::string> path_forms(std::string_view path) {
    std::string normal = normalize_path(path);
    std::optional<std::string> canonical = canonical_path(normal);
    // One form when the path does not resolve or resolves to itself, otherwise both. If
    // /home/u/docs is a link to /data/docs, both spellings are returned, and a path written either
    // way is recognised.
    if (!canonical || quillon::same_path(std::string_view(*canonical), std::string_view(normal))) return {normal};
    return {std::move(normal), std::move(*canonical)};
}

bool lies_inside_any(std::string_view path, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders)
        if (!quillon::same_path(std::string_view(folder), std::string_view()) && quillon::path_within(path, folder))
            return true;
    return false;
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // Keeps "/" and "etc" from becoming "//etc". An empty folder also gets the separator, giving
    // "/etc".
    if (out.empty() || out.back() != '/') out += '/';
    out.append(name);
    return out;
}

std::string system_error_text(int error) {
    // The GNU strerror_r: thread-safe, and it answers a text for unknown numbers too.
    char buffer[256];
    // This form may return a fixed string and leave the buffer untouched, so only the returned
    // pointer may be read.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(error) + ")";
}

// The device and inode that `path` leads to (links followed), if it leads anywhere.
static std::optional<ToolSet::FileIdentity> file_identity(const std::string& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
    return ToolSet::FileIdentity{static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

// ---- the tool set ----

ToolSet::ToolSet(std::vector<std::string> roots, providers::PrivacyPolicy policy, bool online, ReadText read_text,
                 std::optional<KnowledgeSearch> knowledge_search)
    : policy_(std::move(policy)),
      online_(online),
      read_text_(std::move(read_text)),
      knowledge_search_(std::move(knowledge_search)) {
    // Needs no lock, as no other thread can know the set yet. The order of the roots is kept,
    // because the front of the list is the default folder for a search.
    for (const std::string& root : roots)
        for (std::string& form : path_forms(root)) shared_folders_.push_back(std::move(form));
}

std::shared_ptr<ToolSet> new_agent_tools(std::vector<std::string> roots, providers::PrivacyPolicy policy, bool online,
                                         ReadText read_text, std::optional<KnowledgeSearch> knowledge_search) {
    return std::make_shared<ToolSet>(std::move(roots), std::move(policy), online, std::move(read_text),
                                     std::move(knowledge_search));
}

std::vector<ToolDefinition> ToolSet::definitions() const {
    return agent_tool_definitions(has_knowledge_search());
}

ToolCallResult ToolSet::call(const ToolCall& call) {
    return call_agent_tool(*this, call);
}

void ToolSet::set_removed_paths(std::vector<std::string> paths) {
    // The old list is destroyed after the lock is released.
    {
        const std::lock_guard lock(removed_mutex_);
        // Replaces the list as a whole, so the caller must pass every removed folder and not just
        // the new ones.
        removed_paths_.swap(paths);
    }
}

std::vector<std::string> ToolSet::shared_folders() const {
    const std::lock_guard lock(shared_mutex_);
    // A copy, so the caller can go through it without the lock while other calls add folders.
    return shared_folders_;
}

std::vector<std::string> ToolSet::removed_paths() const {
    const std::lock_guard lock(removed_mutex_);
    return removed_paths_;
}

bool ToolSet::is_granted(const std::string& path) const {
    return ToolSetAccess::granted(*this, path);
}

std::optional<std::string> ToolSetAccess::first_shared_folder(const ToolSet& tools) {
    const std::lock_guard lock(tools.shared_mutex_);
    if (tools.shared_folders_.empty()) return std::nullopt;
    return tools.shared_folders_.front();
}

bool ToolSetAccess::inside_shared(const ToolSet& tools, std::string_view path) {
    const std::lock_guard lock(tools.shared_mutex_);
    return lies_inside_any(path, tools.shared_folders_);
}

void ToolSetAccess::append_shared(ToolSet& tools, std::vector<std::string> forms) {
    const std::lock_guard lock(tools.shared_mutex_);
    // Added at the end, which leaves the default search folder at the front unchanged.
    for (std::string& form : forms) tools.shared_folders_.push_back(std::move(form));
}

bool ToolSetAccess::granted(const ToolSet& tools, std::string_view path) {
    const std::string key = granted_key(path);
    const std::lock_guard lock(tools.granted_mutex_);
    return tools.granted_paths_.contains(key);
}

bool ToolSetAccess::granted_same_file(const ToolSet& tools, std::string_view path) {
    const std::string key = granted_key(path);
    ToolSet::FileIdentity recorded;
    {
        const std::lock_guard lock(tools.granted_mutex_);
        const auto found = tools.granted_paths_.find(key);
        if (found == tools.granted_paths_.end()) return false;
        // Copied out, because the entry may be changed by another call once the lock is gone.
        recorded = found->second;
    }
    // The file's facts are read outside the lock.
    const std::optional<ToolSet::FileIdentity> now = file_identity(std::string(path));
    // A path that now leads nowhere has no identity and does not count as granted. Nor does one
    // whose file was replaced by another with a different inode, while a file edited in place
    // still matches.
    return now && *now == recorded;
}

void ToolSetAccess::grant(ToolSet& tools, std::string_view path, ToolSet::FileIdentity file) {
    std::string key = granted_key(path);
    const std::lock_guard lock(tools.granted_mutex_);
    // A path found again records what it leads to now.
    tools.granted_paths_.insert_or_assign(std::move(key), file);
}

bool ToolSetAccess::inside_removed(const ToolSet& tools, std::string_view resolved, std::string_view normal) {
    const std::lock_guard lock(tools.removed_mutex_);
    // Removed paths are kept as they were given, without their other form, so both spellings of
    // the path are tried against them.
    return lies_inside_any(resolved, tools.removed_paths_) || lies_inside_any(normal, tools.removed_paths_);
}

// ---- checks ----

std::expected<std::string, std::string> check_tool_path(const ToolSet& tools, std::string_view path) {
    // Normalised first, so the checks below and the tool work on the same spelling.
    std::string normal = normalize_path(path);
    if (normal.empty() || !normal.starts_with('/')) return std::unexpected("give an absolute path");
    // A path that does not resolve is judged as written, which lets a missing file inside a shared
    // folder reach the tool and get the system's own error.
    const std::string resolved = canonical_path(normal).value_or(normal);

    // Shared folders are compared with the resolved form alone: a link /s/out leading to /data/x
    // counts as /data/x, not as part of /s. A granted file is accepted under either spelling, as
    // long as it is still the same file.
    const bool inside = ToolSetAccess::inside_shared(tools, resolved) ||
                        ToolSetAccess::granted_same_file(tools, normal) ||
                        ToolSetAccess::granted_same_file(tools, resolved);
    if (!inside) return std::unexpected("that path is outside the shared folders");

    // Comes after the sharing check and overrides it, so a removed folder stays closed even inside
    // a shared one or for a file granted earlier.
    if (ToolSetAccess::inside_removed(tools, resolved, normal))
        return std::unexpected("that path was removed from Knowledge");
    if (!tool_path_allowed(tools, normal)) return std::unexpected("the user's privacy rules keep that path from AI");
    // The normalised path is returned, not the resolved one, so a link is still a link for the
    // tool.
    return normal;
}

// Never refuses always, LocalOnly refuses when online, and Allow refuses only when online with
// privacy mode on. Offline, then, only Never keeps a path back.
bool tool_path_allowed(const ToolSet& tools, std::string_view path) {
    const providers::PathVerdict verdict = providers::path_verdict(tools.policy(), std::filesystem::path(path));
    switch (verdict.access) {
        case providers::FolderAccess::Never:
            return false;
        case providers::FolderAccess::LocalOnly:
            return !tools.online();
        case providers::FolderAccess::Allow:
            return !(tools.online() && tools.policy().privacy_mode);
    }
    // Reached only by a value outside the three cases, which is refused.
    return false;
}

void grant_found_path(ToolSet& tools, std::string_view path) {
    const std::string given(path);
    const std::string form = canonical_path(given).value_or(normalize_path(given));
    // Judged by where the path leads, so finding a link in a shared folder grants nothing when its
    // target lies outside.
    if (!ToolSetAccess::inside_shared(tools, form)) return;
    struct stat facts {};
    // Something that has vanished since it was found, or a dangling link, is passed over silently.
    if (::stat(given.c_str(), &facts) != 0) return;
    // A folder opens everything under it and so joins the shared list; anything else is granted
    // singly, tied to its device and inode.
    if (S_ISDIR(facts.st_mode)) {
        // The forms are worked out before taking the lock, so no resolving happens under it.
        ToolSetAccess::append_shared(tools, path_forms(given));
    } else {
        ToolSetAccess::grant(tools, given,
                             {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)});
    }
}

// ---- dispatch ----

ToolCallResult call_agent_tool(ToolSet& tools, const ToolCall& call) {
    using Body = ToolCallResult (*)(ToolSet&, const ToolArguments&);
    // These names must match the ones in agent_tool_definitions; a tool that is defined there but
    // absent here would be answered as unknown.
    static constexpr std::pair<std::string_view, Body> kTools[] = {
        {"list_folder", list_folder_tool},   {"read_file", read_file_tool},       {"file_info", file_info_tool},
        {"find_by_name", find_by_name_tool}, {"search_files", search_files_tool},
    };
    for (const auto& [name, body] : kTools) {
        if (call.name != name) continue;
        // The search tool answers that it is not set up before looking at its arguments.
        if (body == search_files_tool && !tools.has_knowledge_search())
            return std::unexpected("knowledge search is not set up");
        // The arguments are read only once the tool is known, and broken JSON still reaches the
        // body, as an empty set.
        return body(tools, read_tool_arguments(call.arguments.text));
    }
    // Names are compared exactly, so a different letter case ends up here too.
    return std::unexpected("there is no tool named " + call.name);
}

}  // namespace lumenforge::agent
