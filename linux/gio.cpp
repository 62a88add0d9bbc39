/*
 * Runs helper processes under a time limit and turns a failed run into a SystemError. Both public
 * runners fill a Command and hand it to run_reading, which spawns it, drains its streams and polls
 * until it ends or its time is up. They differ in what they do with the result: run_with_timeout
 * makes text of it and passes failures to classify_gio_error, while run_with_timeout_exact leaves
 * the bytes alone and reports standard error or the exit status. The phrase matching depends on
 * the C locale that run_reading sets.
 */
#include "linux/gio.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "core/ascii.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "linux/exec.h"
#include "linux/process.h"

namespace quillon_linux {
namespace {

using namespace std::chrono_literals;

// A helper's end is noticed up to about this much late, as is the limit.
constexpr auto kPollInterval = 10ms;

struct Phrases {
    // Must be lower case: they are searched for in text that has been lower-cased.
    std::initializer_list<std::string_view> needles;
    ErrorKind kind;
};

// Checked in order; the first phrase found decides.
const Phrases kPhraseTable[] = {
    {{"password", "permission denied", "access denied", "logon failure", "authentication"},
     ErrorKind::PermissionDenied},
    {{"timed out", "timeout"}, ErrorKind::TimedOut},
    {{"not found", "no such", "doesn't exist", "does not exist"}, ErrorKind::NotFound},
};

bool is_blank(std::string_view text) {
    return quillon::unicode::trim_white_space(text).empty();
}

// How a helper that ended within its limit ended, and what it wrote.
struct Ended {
    ExitStatus status;
    std::string out;
    std::string err;
};

// Writes `input` to `fd` on a thread of its own, then closes it. A helper that ends
// without reading all of it must not take this process down with SIGPIPE, so the writer
// blocks that signal, and takes back the one its failed write raised.
void write_in_background(UniqueFd fd, std::string input) {
    // The detached thread owns both captures, so the caller never waits for a helper that is slow
    // to read. The descriptor closes when the captures are destroyed, which gives the helper its
    // end of input.
    std::thread([fd = std::move(fd), input = std::move(input)] {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        std::string_view rest = input;
        while (!rest.empty()) {
            const ssize_t written = ::write(fd.get(), rest.data(), rest.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                if (errno == EPIPE) {
                    // A zero timeout fetches the pending signal without waiting for one.
                    const timespec now{};
                    (void)sigtimedwait(&pipe_signal, nullptr, &now);
                }
                break;
            }
            // A pipe may take only part of the data, so the loop goes on with what is left.
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    }).detach();
}

// Starts `command` in the C locale with its output streams piped (and its input when
// `input` is not empty), reads both while it runs, and kills and reaps it at `limit`.
std::expected<Ended, SystemError> run_reading(Command& command, std::chrono::milliseconds limit, std::string input) {
    command.set_env("LC_ALL", "C");
    command.in = input.empty() ? Stdio::Null : Stdio::Pipe;
    command.out = Stdio::Pipe;
    command.err = Stdio::Pipe;
    auto child = spawn_retrying_busy(command);
    if (!child) return std::unexpected(child.error());

    // Uses the same emptiness test as the choice of `command.in` above; the two must agree, since
    // only a piped input can be taken.
    if (!input.empty()) write_in_background(child->take_stdin(), std::move(input));
    // Both readers must run before the wait below: a helper that fills a pipe nobody empties
    // blocks in its write and would never end.
    auto out = read_in_background(child->take_stdout());
    auto err = read_in_background(child->take_stderr());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Two layers: the outer one fails when waiting itself failed, the inner one is empty while
        // the helper still runs. Polling comes before the deadline check, so a helper that has
        // already ended counts as ended even at the limit.
        const auto polled = child->try_wait();
        if (!polled) return std::unexpected(polled.error());
        if (*polled) return Ended{**polled, out.get(), err.get()};
        if (std::chrono::steady_clock::now() >= deadline) {
            (void)child->kill();
            (void)child->wait();
            return std::unexpected(SystemError::make(ErrorKind::TimedOut, "no answer in time"));
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

// The answer is a view into `text` and lives no longer than it. For "\r\n  gio: x\n" the first
// line trims to nothing and the second gives "gio: x".
std::string_view first_filled_line(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = quillon::unicode::trim_white_space(line);
        if (!line.empty()) return line;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace

std::expected<std::string, SystemError> run_with_timeout(std::string program, std::vector<std::string> args,
                                                         unsigned limit_seconds) {
    Command command(std::move(program));
    command.args = std::move(args);
    auto ended = run_reading(command, std::chrono::seconds(limit_seconds), {});
    if (!ended) return std::unexpected(ended.error());
    const std::string out_text = quillon::lossy_utf8(ended->out);
    if (ended->status.success()) return out_text;
    // Standard output goes along because some failures leave standard error blank.
    return std::unexpected(classify_gio_error(quillon::lossy_utf8(ended->err), out_text));
}

std::expected<std::string, SystemError> run_with_timeout_exact(ExactRun run) {
    Command command(std::move(run.program));
    command.args = std::move(run.args);
    command.working_dir = std::move(run.working_dir);
    auto ended = run_reading(command, run.limit, std::move(run.input));
    if (!ended) return std::unexpected(ended.error());
    if (ended->status.success()) return std::move(ended->out);
    std::string reason = quillon::lossy_utf8(ended->err);
    if (is_blank(reason)) {
        // A helper ended by a signal has no exit code: signal 9 gives "ended by signal 9".
        reason = ended->status.code ? "exited with status " + std::to_string(*ended->status.code)
                                    : "ended by signal " + std::to_string(ended->status.signal.value_or(0));
    }
    return std::unexpected(SystemError::make(ErrorKind::Other, std::move(reason)));
}

SystemError classify_gio_error(std::string_view error_text, std::string_view output_text) {
    const std::string_view text = is_blank(error_text) ? output_text : error_text;

    ErrorKind kind = ErrorKind::Other;
    const std::string lower = quillon::ascii_lower(text);
    // "Password request timed out" matches the first row, so it is PermissionDenied and the later
    // timeout row is not tried.
    for (const Phrases& row : kPhraseTable) {
        bool found = false;
        for (std::string_view needle : row.needles) found = found || lower.find(needle) != std::string::npos;
        if (found) {
            kind = row.kind;
            break;
        }
    }

    std::string_view message = first_filled_line(text);
    if (message.starts_with("gio: ")) message.remove_prefix(5);
    if (message.starts_with("Error mounting location: ")) message.remove_prefix(25);
    const std::size_t separator = message.find(": ");
    if (separator != std::string_view::npos && message.substr(0, separator).find("://") != std::string_view::npos) {
        message.remove_prefix(separator + 2);
    }
    return SystemError::make(kind, std::string(message));
}

}  // namespace quillon_linux
