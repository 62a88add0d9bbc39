/*
 * Composes a diagnostics text from the settings and the newest log lines, copies it to the
 * clipboard, and opens the log folder in a tab. Copying runs in three steps: the settings are
 * cloned from the window, a background task flushes the log and reads the files, and the text then
 * returns to the window for the clipboard and the flash. The background step works on its own copy
 * and never touches the window. A log that is missing or partly unreadable shortens the text and
 * does not stop it.
 */
#include "app/ui/settings_view/diagnostics_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/browse/tabs.h"
#include "app/settings/logging/diagnostics.h"
#include "app/settings/logging/log_writer.h"
#include "app/settings/logging/logger.h"
#include "app/settings/settings.h"
#include "app/settings/settings_ops.h"
#include "app/window/flash.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/utf8.h"
#include "uikit/app.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::ui::settings_view {
namespace {

namespace stdfs = std::filesystem;
using app::window::QuillonWindow;

constexpr std::string_view kLog = "quillon::settings_page";
// The size of one read, not a limit on a line: longer lines gather in `pending`.
constexpr std::size_t kReadBuffer = 8 * 1024;

// Adds the line, without a carriage return before its line feed, to `lines`; false when
// it is not UTF-8 text.
bool take_line(std::string_view line, std::vector<std::string>& lines) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!is_valid_utf8(line)) return false;
    lines.emplace_back(line);
    return true;
}

}  // namespace

// The stored settings alone can lag behind the window, so the view settings it uses now are
// written over the copy; `w.settings` stays as it was.
settings::Settings clone_settings(const QuillonWindow& w) {
    settings::Settings copy = w.settings;
    app::settings::copy_live_view_settings(w, copy);
    return copy;
}

// Gives the lines up to the first one that is not UTF-8, without that one or anything after it. A
// file that cannot be opened gives no lines, the same as an empty file.
std::vector<std::string> read_log_lines(const stdfs::path& path) {
    std::vector<std::string> lines;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lines;
    std::array<char, kReadBuffer> buffer{};
    std::string pending;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before any data came; this is no error, so it is tried
        // again.
        if (got < 0 && errno == EINTR) continue;
        // A read error ends the reading like the end of the file, minus the part line.
        if (got < 0) pending.clear();
        if (got <= 0) break;
        pending.append(buffer.data(), static_cast<std::size_t>(got));
        std::size_t start = 0;
        // Only whole lines are taken. If one read ends in "a\nbc" and the next brings "d\n", the
        // lines are "a" and "bcd". A character cut in two by the buffer's end is thus joined again
        // before its line is checked as UTF-8.
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            if (!take_line(std::string_view(pending).substr(start, end - start), lines)) {
                ::close(fd);
                return lines;
            }
        }
        pending.erase(0, start);
    }
    ::close(fd);
    // A last line without a line feed still counts. The answer is ignored because nothing is left
    // to read.
    if (!pending.empty()) (void)take_line(pending, lines);
    return lines;
}

std::string diagnostics_text_in(const settings::Settings& settings, const std::optional<stdfs::path>& log_folder) {
    std::string out = "Quillon diagnostics\n";
    out += settings::logging::diagnostics_report(settings::diagnostics_settings(settings));
    out += '\n';
    if (!log_folder) {
        out += "(no log file this run)\n";
        return out;
    }
    std::vector<std::string> lines = read_log_lines(*log_folder / "quillon.log");
    // The older file is read only when the current one is too short, and its lines go in front to
    // keep the order of time.
    if (lines.size() < kDiagnosticsLogLines) {
        std::vector<std::string> previous = read_log_lines(*log_folder / "quillon.1.log");
        previous.insert(previous.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
        lines = std::move(previous);
    }
    // With a limit of 100, 500 older and 30 newer lines make 530, so `first` is 430 and the last
    // 70 older lines go before the 30 newer. The comparison keeps the unsigned subtraction from
    // wrapping when there are fewer lines than the limit.
    const std::size_t first = lines.size() > kDiagnosticsLogLines ? lines.size() - kDiagnosticsLogLines : 0;
    out += "--- last " + std::to_string(lines.size() - first) + " log lines (" +
           settings::logging::redact_home(lossy_utf8(log_folder->native())) + ") ---\n";
    for (std::size_t i = first; i < lines.size(); ++i) {
        out += lines[i];
        out += '\n';
    }
    return out;
}

std::string diagnostics_text(const settings::Settings& settings) {
    const settings::logging::AppLogger* logger = settings::logging::installed_app_logger();
    if (!logger) return diagnostics_text_in(settings, std::nullopt);
    // What the writer still holds goes to the file first.
    log::flush();
    return diagnostics_text_in(settings, logger->log_folder());
}

void copy_diagnostics(QuillonWindow& w, const std::string& text, uikit::Ctx<QuillonWindow>& cx) {
    uikit::clipboard(cx.app()).write_text(text);
    app::window::start_flash(w, "copy-diagnostics", cx);
}

void start_copy_diagnostics(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
    // The settings are cloned here, before the task starts, so the text shows them as they were at
    // the click.
    cx.spawn([settings = clone_settings(w)](uikit::WeakHandle<QuillonWindow> weak,
                                            uikit::AsyncCtx acx) -> uikit::Task<void> {
          // Made outside the co_await: g++ 12 destroys a lambda temporary of a co_await twice.
          auto compose = acx.background().spawn([settings] { return diagnostics_text(settings); });
          // The window may close during this wait, as the task holds it only weakly; it is
          // therefore reached through `weak` afterwards and not through `w`.
          const std::string text = co_await std::move(compose);
          (void)acx.update(
              weak, [&](QuillonWindow& win, uikit::Ctx<QuillonWindow>& wcx) { copy_diagnostics(win, text, wcx); });
      }).detach();
}

void open_log_folder(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
    // Asked again, not taken from the running writer: the folder shown is where the log
    // of this user lives now.
    open_log_folder_in(w, settings::logging::logs_dir(), cx);
}

void open_log_folder_in(QuillonWindow& w, std::optional<std::filesystem::path> folder, uikit::Ctx<QuillonWindow>& cx) {
    if (!folder) return;
    // A folder that cannot be made is still opened: the tab then says what is wrong.
    std::error_code ignored;
    std::filesystem::create_directories(*folder, ignored);
    QLOG_DEBUG(kLog, "opening the log folder {}", folder->string());
    w.settings_open = false;
    // Moves the path away, so making the folder and logging its name have to come first.
    browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), std::move(*folder));
    w.redraw();
    w.take_redraw();
    cx.notify();
}

}  // namespace quillon::app::ui::settings_view
