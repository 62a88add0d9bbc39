#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/settings_types.h"
#include "app/window/fwd.h"
#include "uikit/fwd.h"

// The text Copy Diagnostics puts on the clipboard for a problem report: a heading, the
// facts of the program and its machine, and the latest lines of the log; and the two
// actions of the settings page's log row, Copy Diagnostics and Open Log Folder.
namespace quillon::app::ui::settings_view {

// At most this many log lines are taken; the previous log is read only when the current
// one has fewer.
inline constexpr std::size_t kDiagnosticsLogLines = 300;

// The window's settings record with its live view values, for work that must not touch
// the window.
settings::Settings clone_settings(const app::window::QuillonWindow& w);

// The file's lines in order without their line ends, read up to the first line that is
// not UTF-8 text or cannot be read; empty when the file cannot be opened.
std::vector<std::string> read_log_lines(const std::filesystem::path& path);

// The report over `settings` with the log of `log_folder`: "quillon.log", preceded by
// "quillon.1.log" while it is short, of which the last 300 lines are kept; without a log
// folder the text says that this run writes no log file.
std::string diagnostics_text_in(const settings::Settings& settings,
                                const std::optional<std::filesystem::path>& log_folder);

// The report with this run's log, which is flushed first. Runs on any thread.
std::string diagnostics_text(const settings::Settings& settings);

// The finished text on the clipboard, and the button's "Copied" while its flash lasts.
void copy_diagnostics(app::window::QuillonWindow& w, const std::string& text,
                      uikit::Ctx<app::window::QuillonWindow>& cx);

// The Copy Diagnostics button: the text is composed on the background executor from a
// copy of the settings and put on the clipboard when it is ready.
void start_copy_diagnostics(app::window::QuillonWindow& w, uikit::Ctx<app::window::QuillonWindow>& cx);

// Open Log Folder: the log folder, made first when missing, in a new tab in place of the
// settings page; nothing at all without a log folder.
void open_log_folder(app::window::QuillonWindow& w, uikit::Ctx<app::window::QuillonWindow>& cx);
// The same with the folder given; none is no log folder.
void open_log_folder_in(app::window::QuillonWindow& w, std::optional<std::filesystem::path> folder,
                        uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
