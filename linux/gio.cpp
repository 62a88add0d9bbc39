#include "linux/gio.h"

#include <chrono>
#include <thread>

#include "core/unicode.h"
#include "core/utf8.h"
#include "linux/exec.h"
#include "linux/process.h"
#include "core/ascii.h"

namespace quillon_linux {
namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 10ms;

struct Phrases {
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

bool is_blank(std::string_view text) { return quillon::unicode::trim_white_space(text).empty(); }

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
    command.set_env("LC_ALL", "C");
    command.in = Stdio::Null;
    command.out = Stdio::Pipe;
    command.err = Stdio::Pipe;
    auto child = spawn_retrying_busy(command);
    if (!child) return std::unexpected(child.error());

    auto out = read_in_background(child->take_stdout());
    auto err = read_in_background(child->take_stderr());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    for (;;) {
        const auto polled = child->try_wait();
        if (!polled) return std::unexpected(polled.error());
        if (*polled) {
            const std::string out_text = quillon::lossy_utf8(out.get());
            const std::string err_text = quillon::lossy_utf8(err.get());
            if ((*polled)->success()) return out_text;
            return std::unexpected(classify_gio_error(err_text, out_text));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            (void)child->kill();
            (void)child->wait();
            return std::unexpected(SystemError::make(ErrorKind::TimedOut, "no answer in time"));
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

SystemError classify_gio_error(std::string_view error_text, std::string_view output_text) {
    const std::string_view text = is_blank(error_text) ? output_text : error_text;

    ErrorKind kind = ErrorKind::Other;
    const std::string lower = quillon::ascii_lower(text);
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
