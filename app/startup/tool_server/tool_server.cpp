#include "app/startup/tool_server/tool_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/folder_context.h"
#include "app/ai/knowledge/status.h"
#include "app/desktop/vault.h"
#include "app/settings/settings.h"
#include "app/settings/start_paths.h"
#include "core/ascii.h"
#include "core/sys/system_error.h"
#include "core/sys/unique_fd.h"
#include "core/utf8.h"
#include "fs/regular_file.h"
#include "lumenforge-core/lf-kb/search.h"
#include "lumenforge-core/lf-kb/store.h"
#include "lumenforge-core/lf-providers/key_store.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/strict_json_tree.h"

namespace quillon::app::startup::tool_server {
namespace {

using Json = nlohmann::ordered_json;
using lumenforge::mcp::McpRefused;
using lumenforge::mcp::McpTools;
using lumenforge::providers::ProviderKind;

// The most one read takes in, whatever budget the tool asks for: a client that asks for
// text far into a huge file must not make the server hold all of it.
constexpr std::uint64_t kReadCap = std::uint64_t{64} << 20;

using ai::hub::ai_text;

std::vector<std::string> path_texts(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    for (const std::filesystem::path& path : paths) texts.push_back(path.native());
    return texts;
}

// The knowledge search's one read-only connection and what it embeds questions with.
struct SearchState {
    SearchState(lumenforge::kb::KnowledgeStore opened, std::optional<lumenforge::kb::Embedder> question_embedder,
                bool privacy_mode)
        : store(std::move(opened)), embedder(std::move(question_embedder)), local_only(privacy_mode) {}

    std::mutex mutex;
    lumenforge::kb::KnowledgeStore store;
    const std::optional<lumenforge::kb::Embedder> embedder;
    const bool local_only;  // questions go to an embedder on this machine only
};

// The embedding provider of the settings, as the knowledge index uses it.
std::optional<lumenforge::kb::Embedder> tool_server_embedder(const ::quillon::ai::AiSettings& settings) {
    const ::quillon::ai::ProviderConfig* provider = ::quillon::ai::pick_embedding_provider(settings.providers);
    if (provider == nullptr || !provider->embed_model) return std::nullopt;
    return lumenforge::kb::Embedder{
        ::quillon::ai::resolve_provider_spec(*provider, ai::knowledge::embedding_provider_key(*provider)),
        *provider->embed_model, lumenforge::providers::new_provider_runtime()};
}

void report(int err, std::string_view reason) {
    const std::string line = "quillon --mcp: " + std::string(reason) + "\n";
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(err, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool write_all(int out, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(out, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A reply as one compact line, without its line break.
std::string reply_line(const Json& reply) {
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Writes one reply and its line break; false when that fails, with the reason on `err`.
bool write_reply(int out, int err, std::string_view reply) {
    std::string line;
    line.reserve(reply.size() + 1);
    line.append(reply).push_back('\n');
    if (write_all(out, line)) return true;
    report(err, SystemError::from_errno(errno).text);
    return false;
}

}  // namespace

McpServerState decide_mcp_state(const settings::CopyCatalog& catalog,
                                const std::optional<std::filesystem::path>& settings_file,
                                const std::optional<std::filesystem::path>& home) {
    if (!settings_file || settings_file->empty()) return McpRefused{ai_text(catalog, "mcp_off")};
    settings::Settings settings;
    settings::load_settings(settings, *settings_file);
    if (!settings.ai_enabled) return McpRefused{ai_text(catalog, "mcp_no_ai")};
    const std::filesystem::path folder = settings_file->parent_path();
    const ::quillon::ai::AiSettings ai_settings = ::quillon::ai::read_ai_settings(folder / "ai.toml");
    if (!ai_settings.mcp) return McpRefused{ai_text(catalog, "mcp_off")};

    // The settings folder is the program's own: no tool ever shows it to a client.
    lumenforge::providers::PrivacyPolicy policy =
        ::quillon::ai::privacy_policy_from_settings(ai_settings, home, {folder});
    std::optional<lumenforge::agent::KnowledgeSearch> search = open_tool_server_search(folder, ai_settings);
    // Another program receives every result, so the tools treat them as leaving this
    // machine: local-only folders stay hidden, and everything does in privacy mode.
    // Files are read as the assistant reads them: documents and PDFs turned into text.
    lumenforge::agent::ReadText reader = ai::hub::tool_file_reader(policy, true);
    std::shared_ptr<lumenforge::agent::ToolSet> tools = lumenforge::agent::new_agent_tools(
        path_texts(ai_settings.knowledge), std::move(policy), true, std::move(reader), std::move(search));
    tools->set_removed_paths(path_texts(ai_settings.knowledge_skip));
    return McpTools(std::move(tools));
}

std::expected<std::string, std::string> read_plain_text(const std::string& path, std::uint64_t budget) {
    const auto unreadable = [] { return std::unexpected(std::string(kToolServerUnreadable)); };
    // A few bytes past the budget tell whether the cut falls inside a character.
    const std::uint64_t limit = std::min(budget, kReadCap);
    auto read = fs::read_regular_file(path, static_cast<std::size_t>(limit + 4));
    if (!read) return unreadable();
    std::string bytes = std::move(*read);
    if (bytes.size() > limit) {
        std::size_t cut = static_cast<std::size_t>(limit);
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
        bytes.resize(cut);
    }
    if (bytes.find('\0') != std::string::npos || !is_valid_utf8(bytes)) return unreadable();
    return bytes;
}

std::optional<lumenforge::agent::KnowledgeSearch> open_tool_server_search(const std::filesystem::path& settings_dir,
                                                                          const ::quillon::ai::AiSettings& settings) {
    auto store = lumenforge::kb::open_knowledge_store_read_only(settings_dir / "ai" / "kb" / "index.sqlite");
    if (!store) return std::nullopt;
    auto state =
        std::make_shared<SearchState>(std::move(*store), tool_server_embedder(settings), settings.privacy_mode);
    return [state](const std::string& query, std::size_t count) {
        // One connection for the whole run, held through the embedding request too.
        std::lock_guard lock(state->mutex);
        return lumenforge::kb::search_knowledge_store(state->store, state->embedder, state->local_only, query, count);
    };
}

std::optional<std::string> answer_mcp_line(const McpServerState& state, std::string_view line) {
    line = trim(line);
    if (line.empty()) return std::nullopt;
    const auto message = lumenforge::providers::read_strict_json_tree<Json>(line);
    std::optional<Json> reply =
        message ? lumenforge::mcp::handle_mcp_request(state, *message) : lumenforge::mcp::mcp_parse_error();
    if (!reply) return std::nullopt;
    return reply_line(*reply);
}

int serve_mcp_lines(const McpServerState& state, int in, int out, int err) {
    // The bytes from `start` on are lines not answered yet; [start, scanned) holds no line
    // break, so each byte is searched once however many reads bring its line in.
    std::string pending;
    std::size_t start = 0;
    std::size_t scanned = 0;
    bool skipping = false;  // inside a line over the limit, already answered
    bool at_end = false;
    char buffer[16384];

    // Answers a whole line; false when the reply could not be written, with the reason
    // told on `err`. A line that is not UTF-8 is as unreadable as one that is not JSON: the
    // client's later lines are still answered.
    const auto answer = [&](std::string_view line) {
        if (line.size() > kMcpLineLimit || !is_valid_utf8(line))
            return write_reply(out, err, reply_line(lumenforge::mcp::mcp_parse_error()));
        const auto reply = answer_mcp_line(state, line);
        return !reply || write_reply(out, err, *reply);
    };

    while (true) {
        const std::size_t line_end = pending.find('\n', scanned);
        if (line_end != std::string::npos) {
            const std::string_view line = std::string_view(pending).substr(start, line_end - start);
            start = scanned = line_end + 1;
            if (skipping)
                skipping = false;  // the end of the line already refused
            else if (!answer(line))
                return 1;
            continue;
        }
        scanned = pending.size();
        if (!skipping && pending.size() - start > kMcpLineLimit) {
            // Refused now, without waiting for its end; the rest is dropped as it comes.
            if (!write_reply(out, err, reply_line(lumenforge::mcp::mcp_parse_error()))) return 1;
            skipping = true;
        }
        if (skipping) start = pending.size();
        if (at_end) {
            // The last line, without a final line break.
            if (start < pending.size() && !answer(std::string_view(pending).substr(start))) return 1;
            return 0;
        }
        pending.erase(0, start);
        scanned -= start;
        start = 0;

        ssize_t n = 0;
        do n = ::read(in, buffer, sizeof buffer);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            report(err, SystemError::from_errno(errno).text);
            return 1;
        }
        if (n == 0)
            at_end = true;
        else
            pending.append(buffer, static_cast<std::size_t>(n));
    }
}

int run_tool_server(int in, int out, int err) {
    // SIGPIPE is ignored by the entry, so a reader that went away ends the loop with a
    // message rather than the process.
    // The embedder's key lives in the vault; without the store only its older item is read.
    desktop::register_ai_key_store();
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    std::optional<std::filesystem::path> home;
    if (const char* value = std::getenv("HOME"); value != nullptr && *value != '\0') home = value;
    const McpServerState state = decide_mcp_state(catalog, settings::start_paths().settings_file, home);
    return serve_mcp_lines(state, in, out, err);
}

}  // namespace quillon::app::startup::tool_server
