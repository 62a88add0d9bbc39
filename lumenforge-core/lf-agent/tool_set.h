#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lumenforge-core/lf-kb/search.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"
#include "lumenforge-core/lf-providers/text_request.h"

// The assistant's read-only file tools as one object. The agent loop and the tool server
// reach them only through `ToolSetInterface`; `ToolSet` is the implementation over the
// user's shared folders, privacy rules, a text reader and an optional knowledge search.
namespace lumenforge::agent {

using providers::ToolCall;
using providers::ToolDefinition;

// One file or passage that a tool result draws on.
struct ToolSource {
    std::string path;
    std::optional<std::string> heading;  // none for a whole file

    bool operator==(const ToolSource&) const = default;
};

// What a tool answers the model: its whole text and the sources it showed.
struct ToolOutput {
    std::string text;
    std::vector<ToolSource> sources;

    bool operator==(const ToolOutput&) const = default;
};

// A tool's output, or a short sentence for the model telling why it failed.
using ToolCallResult = std::expected<ToolOutput, std::string>;

// One part the agent loop adds after a round's tool results (text or a picture).
using ExtraPart = providers::MessagePart;

// The tool-set interface: which tools exist, run a call, name a call's subject, and the
// extra parts that follow a round's results. Callable from any thread.
class ToolSetInterface {
public:
    virtual ~ToolSetInterface() = default;

    virtual std::vector<ToolDefinition> definitions() const = 0;
    virtual ToolCallResult call(const ToolCall& call) = 0;
    // The first of the arguments "path", "pattern" and "query" that holds a string;
    // empty when none does or the arguments are not an object.
    virtual std::string subject(const ToolCall& call) const;
    // Empty unless an implementation has something to add.
    virtual std::vector<ExtraPart> extra_parts() const;
};

// A file's text as a reader gives it: `cut` when the text ends before the file's does,
// whether the budget or a cap of the reader's own stopped it.
struct FileText {
    // From a bare text: a reader that keeps to its budget need not say more.
    FileText(std::string read = {}, bool stopped = false) : text(std::move(read)), cut(stopped) {}
    std::string text;
    bool cut = false;
    bool operator==(const FileText&) const = default;
};

// Reads a file's text (documents and PDFs converted) with a byte budget, or answers a
// short reason for the model. Called from any thread, never under a lock.
using ReadText = std::function<std::expected<FileText, std::string>(const std::string& path, std::uint64_t budget)>;
// Searches the knowledge base for `count` passages, best first. Called from any thread.
using KnowledgeSearch = std::function<std::vector<kb::KnowledgeHit>(const std::string& query, std::size_t count)>;

class ToolSet final : public ToolSetInterface {
public:
    // A file as the system knows it, whatever path leads to it.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };

    ToolSet(std::vector<std::string> roots, providers::PrivacyPolicy policy, bool online, ReadText read_text,
            std::optional<KnowledgeSearch> knowledge_search);

    std::vector<ToolDefinition> definitions() const override;
    ToolCallResult call(const ToolCall& call) override;

    // Replaces the folders removed from Knowledge, taken as given.
    void set_removed_paths(std::vector<std::string> paths);

    const providers::PrivacyPolicy& policy() const { return policy_; }
    bool online() const { return online_; }
    bool has_knowledge_search() const { return knowledge_search_.has_value(); }

    // Snapshots of the three guarded lists, each taken under its own lock.
    std::vector<std::string> shared_folders() const;
    std::vector<std::string> removed_paths() const;
    bool is_granted(const std::string& path) const;

private:
    friend struct ToolSetAccess;  // the tool bodies and path checks

    const providers::PrivacyPolicy policy_;
    const bool online_;
    const ReadText read_text_;
    const std::optional<KnowledgeSearch> knowledge_search_;

    mutable std::mutex shared_mutex_;
    std::vector<std::string> shared_folders_;
    mutable std::mutex granted_mutex_;
    // Keyed with repeated and trailing separators dropped. The grant holds only while the
    // path still leads to the file it led to when it was found, so a link re-pointed
    // later is checked like any other path.
    std::unordered_map<std::string, FileIdentity> granted_paths_;
    mutable std::mutex removed_mutex_;
    std::vector<std::string> removed_paths_;
};

// Builds a tool set; the shared folders are the forms of each root, in the roots' order.
std::shared_ptr<ToolSet> new_agent_tools(std::vector<std::string> roots, providers::PrivacyPolicy policy, bool online,
                                         ReadText read_text, std::optional<KnowledgeSearch> knowledge_search);

// Lexical normalisation: "." dropped, ".." removes the last kept component (nothing at
// the root), single separators, a leading "/" kept; no file-system access.
std::string normalize_path(std::string_view path);

// The forms a folder is kept under: its normalisation, then its canonical form when that
// exists and differs.
std::vector<std::string> path_forms(std::string_view path);

// Runs one call by name; what `ToolSet::call` does.
ToolCallResult call_agent_tool(ToolSet& tools, const ToolCall& call);

// The normalised path when it is absolute, inside the shared folders (or granted and still
// leading to the file it led to when granted), not
// removed from Knowledge and allowed by the privacy rules; else the error for the model.
std::expected<std::string, std::string> check_tool_path(const ToolSet& tools, std::string_view path);

// The privacy rule for one path the tools would show.
bool tool_path_allowed(const ToolSet& tools, std::string_view path);

// Records a path that a search tool found, so later calls may open it while it still
// leads to the same file.
void grant_found_path(ToolSet& tools, std::string_view path);

}  // namespace lumenforge::agent
