/*
 * Turns a server or share URI into a local folder by holding a dialogue with gio's mount command
 * over pipes. gio_mount starts gio, receives its output from a reader thread through a channel,
 * takes unfinished text ending in ": " for a prompt and answers it from the login. Once gio has
 * succeeded, a share is looked up as a local path, while a server is listed, and a lone share
 * found there goes through gio_mount again. Returns from inside the dialogue loop stop gio first;
 * leaving it by `break` leads to the normal wait.
 */
#include "linux/gio_mount.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>

#include "core/ascii.h"
#include "core/channel.h"
#include "core/percent.h"
#include "core/sys/thread.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "linux/exec.h"
#include "linux/gio.h"
#include "linux/network_places.h"
#include "linux/process.h"

namespace quillon_linux {
namespace {

namespace unicode = quillon::unicode;
using Clock = std::chrono::steady_clock;

// Covers the "list" run alone, which is not counted against the dialogue's limit.
constexpr unsigned kListLimitSeconds = 15;
constexpr std::size_t kReadBlock = 512;
// Six prompts are answered; a seventh ends the dialogue as a refused login, so a gio that keeps
// asking cannot hold it until the time limit.
constexpr int kMostPrompts = 6;
// The same login would give the same password again, so a second password prompt is taken as a
// refusal of the first.
constexpr int kMostPasswordPrompts = 1;

SystemError refused_login() {
    return SystemError::make(ErrorKind::PermissionDenied, "wrong user name or password");
}

std::string_view without_trailing_slashes(std::string_view text) {
    while (text.ends_with('/')) text.remove_suffix(1);
    return text;
}

// Builds the prompt from its own text and the lines printed before it. "Domain [WORKGROUP]: "
// gives kind Domain and default "WORKGROUP"; a first word that is not known leaves the kind at
// Other.
GioPrompt read_prompt(std::string_view pending, std::vector<std::string>& context) {
    GioPrompt prompt;
    const std::string text(unicode::trim_white_space(pending));
    const std::string lower = quillon::ascii_lower(text);
    if (lower.starts_with("user")) {
        prompt.kind = GioPromptKind::User;
    } else if (lower.starts_with("domain")) {
        prompt.kind = GioPromptKind::Domain;
    } else if (lower.starts_with("password")) {
        prompt.kind = GioPromptKind::Password;
    }
    const std::size_t open = text.find('[');
    if (open != std::string::npos) {
        const std::size_t close = text.find(']', open + 1);
        // Empty brackets, or a bracket that is not closed, leave the default absent rather than
        // empty.
        if (close != std::string::npos && close > open + 1)
            prompt.default_value = text.substr(open + 1, close - open - 1);
    }
    for (std::size_t i = 0; i < context.size(); ++i) {
        if (i > 0) prompt.message.push_back(' ');
        prompt.message += context[i];
    }
    // Emptied so that the next prompt's message holds only what gio prints after this one.
    context.clear();
    return prompt;
}

void write_answer(const UniqueFd& in, std::string answer) {
    if (!in) return;
    // The newline completes the answer; an empty answer is sent as a bare newline.
    answer.push_back('\n');
    std::string_view rest = answer;
    while (!rest.empty()) {
        const ssize_t written = ::write(in.get(), rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // gio's own reaction decides what happens next
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Sends what gio prints, as it arrives, in blocks of at most 512 bytes. Ends by itself
// once the pipe closes or nobody receives any more.
void start_output_reader(UniqueFd out, quillon::Sender<std::string> blocks) {
    auto thread = quillon::try_spawn_named_thread(
        "quillon-gio-out", [out = std::move(out), blocks = std::move(blocks)]() mutable {
            char buffer[kReadBlock];
            for (;;) {
                const ssize_t got = ::read(out.get(), buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) continue;
                // End of stream and a failed read are treated alike. The sender is destroyed with
                // the lambda, and the dialogue sees that as the end of gio's output.
                if (got <= 0) break;
                if (!blocks.send(std::string(buffer, static_cast<std::size_t>(got)))) break;
            }
        });
    // Without a reader the sender is gone with the lambda: the dialogue sees gio's
    // output end at once and goes on to the finish.
    if (thread) thread->detach();
}

// Ends a dialogue that must not go on: gio is killed and reaped, its input closed.
void stop_gio(Child& child, UniqueFd& in) {
    (void)child.kill();
    (void)child.wait();
    in.reset();
}

// Runs after the server itself is mounted. The number of distinct shares decides the answer: none
// is an error, one is mounted at once, and more are handed back for a choice.
std::expected<MountOutcome, SystemError> list_shares(const std::string& gio, const std::string& uri,
                                                     const std::optional<MountLogin>& login,
                                                     const MountTimings& timings) {
    auto listing = run_with_timeout(gio, {"list", uri}, kListLimitSeconds);
    if (!listing) return std::unexpected(listing.error());
    // Trailing slashes must go first, because parse_share_listing puts its own "/" between server
    // and name.
    std::vector<NetworkShare> shares = parse_share_listing(without_trailing_slashes(uri), *listing);

    std::vector<std::pair<std::string, NetworkShare>> keyed;
    // The lower-cased key is complete before the share is moved from: std::move is only a cast,
    // and the move happens inside emplace_back.
    for (NetworkShare& share : shares) keyed.emplace_back(unicode::to_lower_full(share.name), std::move(share));
    // Stable, so names that differ only in case keep the order of the listing.
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, NetworkShare>::first);
    shares.clear();
    for (auto& [lower, share] : keyed) {
        // Compares the exact name with the last one kept: a repeated "docs" is dropped, while
        // "Docs" and "docs" both stay.
        if (!shares.empty() && shares.back().name == share.name) continue;
        shares.push_back(std::move(share));
    }

    if (shares.empty()) return std::unexpected(SystemError::make(ErrorKind::NotFound, "the server offers no shares"));
    // The share's URI has a path after the host, so names_server is false for it and this
    // recursion goes one level deep. The second mount gets a dialogue limit of its own.
    if (shares.size() == 1) return gio_mount(gio, shares.front().uri, login, timings);
    return Shares{std::move(shares)};
}

}  // namespace

std::string normalize_mount_uri(std::string_view uri) {
    const std::string_view text = unicode::trim_white_space(uri);
    const std::size_t separator = text.find("://");
    // Without a scheme there is no default port to look for, so the text is only trimmed.
    if (separator == std::string_view::npos) return std::string(text);
    const std::string_view scheme = text.substr(0, separator);
    const std::string_view rest = text.substr(separator + 3);
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    // Searched in the authority only, so an "@" in the path is not taken for the end of a user
    // name.
    const std::size_t at = authority.find('@');
    // Keeps the "@" itself, so that joining the parts restores it.
    const std::string_view user_part = at == std::string_view::npos ? std::string_view{} : authority.substr(0, at + 1);
    const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);

    std::string normalized;
    normalized.append(scheme).append("://").append(user_part).append(strip_default_port(scheme, host)).append(path);
    return normalized;
}

bool names_server(std::string_view uri) {
    const std::size_t separator = uri.find("://");
    if (separator == std::string_view::npos) return false;
    const std::string_view scheme = uri.substr(0, separator);
    if (scheme != "smb" && scheme != "afp") return false;
    return without_trailing_slashes(uri.substr(separator + 3)).find('/') == std::string_view::npos;
}

std::vector<NetworkShare> parse_share_listing(std::string_view server_uri, std::string_view listing) {
    std::vector<NetworkShare> shares;
    while (!listing.empty()) {
        const std::size_t end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = unicode::trim_white_space(line);
        if (!line.empty() && !line.ends_with('$') && line.find('/') == std::string_view::npos) {
            std::string uri(server_uri);
            uri.push_back('/');
            uri += quillon::percent_encode(line, quillon::kUnreservedBytes);
            shares.push_back({std::string(line), std::move(uri)});
        }
        if (end == std::string_view::npos) break;
        listing.remove_prefix(end + 1);
    }
    return shares;
}

std::expected<MountOutcome, SystemError> gio_mount(const std::string& gio, std::string_view given_uri,
                                                   const std::optional<MountLogin>& login,
                                                   const MountTimings& timings) {
    const std::string uri = normalize_mount_uri(given_uri);
    const bool server = names_server(uri);
    // A server gets no early look-up, because its answer is a list of shares and not a folder. If
    // it is mounted already, gio says so below and that counts as success.
    if (!server) {
        if (auto path = gio_local_path(gio, uri)) return Mounted{std::move(*path)};
    }

    Command command(gio);
    command.arg("mount");
    if (login && login->anonymous) command.arg("-a");
    command.arg(uri);
    // The prompt words and the "already mounted" text are matched in English.
    command.set_env("LC_ALL", "C");
    command.in = Stdio::Pipe;
    command.out = Stdio::Pipe;
    command.err = Stdio::Pipe;
    auto started = spawn_retrying_busy(command);
    if (!started) return std::unexpected(started.error());
    Child child = std::move(*started);
    UniqueFd in = child.take_stdin();

    auto [block_sender, blocks] = quillon::make_channel<std::string>(0);
    start_output_reader(child.take_stdout(), std::move(block_sender));
    // Read alongside the dialogue, since gio would block once an unread error pipe filled up. The
    // text is collected after gio has ended.
    std::future<std::string> error_text = read_in_background(child.take_stderr());
    const auto deadline = Clock::now() + timings.dialogue;

    // Holds output not yet ended by a newline, while `context` holds the finished lines since the
    // last prompt.
    std::string buffer;
    std::vector<std::string> context;
    int prompts = 0;
    int password_prompts = 0;
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) {
            stop_gio(child, in);
            return std::unexpected(SystemError::make(ErrorKind::TimedOut, "no answer in time"));
        }
        // Waits for the shorter of the time left and `longest_wait`: with 50 ms left and a longest
        // wait of 200 ms it waits 50 ms. A timeout here only leads back to the deadline check.
        const auto wait = std::min<Clock::duration>(deadline - now, timings.longest_wait);
        auto block = blocks.receive_for(wait);
        if (!block) {
            if (block.error() == quillon::ReceiveError::Timeout) continue;
            break;  // the reader has ended: gio closed its output
        }

        // Blocks end anywhere, so "Passw" and "ord: " may arrive apart and become a prompt only
        // once joined.
        buffer += quillon::lossy_utf8(*block);
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            const std::string_view line = unicode::trim_white_space(std::string_view(buffer).substr(0, end + 1));
            // Copies the line, which is a view into `buffer` and is invalid after the erase below.
            if (!line.empty()) context.emplace_back(line);
            buffer.erase(0, end + 1);
        }

        // Trimmed at the start only: the blank at the end is part of the ": " that marks a prompt.
        const std::string_view pending = unicode::trim_white_space_start(buffer);
        if (pending.size() < 2 || !pending.ends_with(": ")) continue;

        GioPrompt prompt = read_prompt(pending, context);
        // Must follow read_prompt, because `pending` points into `buffer`.
        buffer.clear();

        // The first prompt is enough to know that a login is needed. gio is stopped rather than
        // kept waiting, and the caller starts afresh with a login.
        if (!login) {
            stop_gio(child, in);
            NeedsLogin needs{std::move(prompt.message), std::nullopt, prompt.kind == GioPromptKind::User,
                             uri.starts_with("smb://")};
            // A bracketed default from another prompt, such as a domain, must not be offered as a
            // user name.
            if (needs.asks_user) needs.default_user = std::move(prompt.default_value);
            return needs;
        }
        // An anonymous login has nothing to answer with, so a prompt means that gio did not accept
        // it.
        if (login->anonymous) {
            stop_gio(child, in);
            return std::unexpected(refused_login());
        }
        // The counter rises for password prompts only, as && skips the increment for the other
        // kinds.
        if (prompt.kind == GioPromptKind::Password && ++password_prompts > kMostPasswordPrompts) {
            stop_gio(child, in);
            return std::unexpected(refused_login());
        }
        if (++prompts > kMostPrompts) {
            stop_gio(child, in);
            return std::unexpected(refused_login());
        }
        switch (prompt.kind) {
            case GioPromptKind::User:
                write_answer(in, login->user.value_or(""));
                break;
            case GioPromptKind::Domain:
                write_answer(in, login->domain.value_or(""));
                break;
            case GioPromptKind::Password:
                write_answer(in, login->password);
                break;
            case GioPromptKind::Other:
                write_answer(in, "");
                break;
        }
    }

    // Comes before the wait: a gio still reading its input gets end of file instead of waiting for
    // an answer that will not come.
    in.reset();
    auto status = child.wait();
    if (!status) return std::unexpected(status.error());
    const std::string errors = quillon::lossy_utf8(error_text.get());
    // gio reports an existing mount as a failure, yet the location is usable.
    const bool mounted = status->success() || quillon::ascii_lower(errors).find("already mounted") != std::string::npos;
    // Standard output was used up by the dialogue, so only the error text is left to classify.
    if (!mounted) return std::unexpected(classify_gio_error(errors, ""));

    if (server) return list_shares(gio, uri, login, timings);
    // gio's success does not tell where the share appeared, so the folder is looked up once more.
    if (auto path = gio_local_path(gio, uri)) return Mounted{std::move(*path)};
    return std::unexpected(
        SystemError::make(ErrorKind::NotFound, "connected, but the share did not appear as a folder"));
}

}  // namespace quillon_linux
