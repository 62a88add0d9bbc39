/*
 * Answers newline-delimited JSON-RPC on plain file descriptors while offering no tools: requests
 * get a refusal, apart from "ping". The refusal text is picked once, before the loop starts, and
 * stays the same for the whole run. The loop cuts the input into lines, each line is trimmed and
 * parsed, and the reply goes out before the next line is taken. Replies go to the output
 * descriptor only; reasons for a failed run go to the error descriptor, so the two streams don't
 * mix.
 */
#include "app/startup/tool_server.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "app/settings.h"
#include "app/start_paths.h"
#include "core/utf8.h"
#include "fs/error.h"

namespace quillon::app {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kBlank = " \t\r\n\f\v";

// The result is a view into the argument and lives no longer than it. For "\t{}\r\n" the first
// kept index is 1 and the last is 2, so two characters remain; all-blank text gives an empty view.
std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::string catalogue_text(const CopyCatalog& catalog, std::string_view key) {
    return fill_product_name(copy_str(catalog, "ai", key));
}

Json error_reply(Json id, int code, std::string message) {
    Json reply = Json::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = std::move(id);
    Json error = Json::object();
    error["code"] = code;
    error["message"] = std::move(message);
    reply["error"] = std::move(error);
    return reply;
}

// The answers of a server whose tools are not offered: "ping" still answers, so that a
// client sees the server alive; everything else carries the reason.
std::optional<Json> answer_refused(const McpServerState& state, const Json& message) {
    // A message without an id is a notification and gets no reply, and neither does a top-level
    // array. An id that is present but null still counts as a request. This check also makes the
    // const lookup of "id" below valid, since that needs an existing key.
    if (!message.is_object() || !message.contains("id")) return std::nullopt;
    Json id = message["id"];
    const auto method = message.find("method");
    // The type test must come before get_ref, which throws on a non-string. A missing or
    // non-string method is therefore refused like any other request.
    const bool ping = method != message.end() && method->is_string() && method->get_ref<const std::string&>() == "ping";
    if (!ping) return error_reply(std::move(id), -32002, state.refusal);
    Json reply = Json::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = std::move(id);
    reply["result"] = Json::object();
    return reply;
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

// Carries on after partial writes and interrupted calls. On false, errno still holds the write's
// error, which the caller turns into its message.
bool write_all(int out, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(out, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

McpServerState decide_mcp_state(const CopyCatalog& catalog, const std::optional<std::filesystem::path>& settings_file) {
    if (!settings_file || settings_file->empty()) return {catalogue_text(catalog, "mcp_off")};
    Settings settings;
    load_settings(settings, *settings_file);
    if (!settings.ai_enabled) return {catalogue_text(catalog, "mcp_no_ai")};
    // Sharing with other applications is switched on in ai.toml, which this program does
    // not read yet: it counts as off.
    return {catalogue_text(catalog, "mcp_off")};
}

std::optional<std::string> answer_mcp_line(const McpServerState& state, std::string_view line) {
    line = trim(line);
    if (line.empty()) return std::nullopt;
    const Json message = Json::parse(line, nullptr, false);
    // With exceptions off, malformed text comes back as a discarded value. Its id can't be known,
    // so the error carries null.
    std::optional<Json> reply =
        message.is_discarded() ? error_reply(nullptr, -32700, "parse error") : answer_refused(state, message);
    if (!reply) return std::nullopt;
    // Compact output escapes line breaks inside strings, so a reply always stays on one line.
    return reply->dump(-1, ' ', false, Json::error_handler_t::replace);
}

int serve_mcp_lines(const McpServerState& state, int in, int out, int err) {
    std::string pending;
    bool at_end = false;
    char buffer[16384];
    while (true) {
        std::size_t line_end = pending.find('\n');
        // Reads only when no complete line is buffered, so several lines that arrive in one read
        // are all answered first.
        if (line_end == std::string::npos && !at_end) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                report(err, fs::Error::from_errno(errno).text);
                return 1;
            }
            if (n == 0)
                at_end = true;
            else
                pending.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (line_end == std::string::npos) {
            if (pending.empty()) return 0;
            line_end = pending.size();  // the last line, without a final line break
        }
        std::string line = pending.substr(0, line_end);
        // Drops the line and its break. For a last line "{}" without a break, line_end is 2 and
        // min(3, 2) empties the buffer, so the next pass returns 0.
        pending.erase(0, std::min(line_end + 1, pending.size()));
        // Checked on whole lines, because a read may split a character. Unlike malformed JSON,
        // which gets an error reply, this ends the run.
        if (!is_valid_utf8(line)) {
            report(err, "stream did not contain valid UTF-8");
            return 1;
        }
        const auto reply = answer_mcp_line(state, line);
        if (reply && !write_all(out, *reply + "\n")) {
            report(err, fs::Error::from_errno(errno).text);
            return 1;
        }
    }
}

int run_tool_server(int in, int out, int err) {
    // A reader that went away must end the loop with a message, not kill the process.
    ::signal(SIGPIPE, SIG_IGN);
    const CopyCatalog catalog = load_copy_catalog();
    const McpServerState state = decide_mcp_state(catalog, start_paths().settings_file);
    return serve_mcp_lines(state, in, out, err);
}

}  // namespace quillon::app
