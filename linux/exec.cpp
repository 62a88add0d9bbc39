/*
 * Describes child processes, looks programs up on disk, and runs helpers detached, to their end or
 * up to a deadline. Programs meant for the user go through host_command; run_output,
 * run_capture_checked and run_commands build a plain Command and so leave the environment as it
 * is. The PATH searches share split_list and is_searchable_entry, while host_command uses
 * split_list to filter whole lists. A started child is waited for here, handed to
 * reap_in_background or, from spawn_retrying_busy, given to the caller. Functions that fill pipes
 * must have them drained while the child runs, or it can block before it ends.
 */
#include "linux/exec.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fmt/core.h>

#include "core/path.h"
#include "core/percent.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon_linux {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAppImageVariables[] = {"APPIMAGE", "APPDIR", "ARGV0", "OWD"};
constexpr std::string_view kPathListVariables[] = {"PATH", "LD_LIBRARY_PATH", "XDG_DATA_DIRS", "GSETTINGS_SCHEMA_DIR"};

// Counts the tries after the first one, so a program that stays busy costs 20 pauses of 10 ms, at
// least 200 ms, before the error comes back.
constexpr int kBusyRetries = 20;
constexpr auto kBusyPause = 10ms;
constexpr auto kPollInterval = 10ms;

// The entries are views into `value`, which must outlive them. Empty pieces are kept so that a
// filtered list can be joined again unchanged: "/a::/b" gives "/a", "" and "/b", and an empty
// value gives one empty entry, not an empty list.
std::vector<std::string_view> split_list(std::string_view value) {
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = value.find(':', start);
        if (colon == std::string_view::npos) {
            entries.push_back(value.substr(start));
            return entries;
        }
        entries.push_back(value.substr(start, colon - start));
        start = colon + 1;
    }
}

// Whether `entry` lies inside `folder`, comparing whole components; a folder without
// components (empty) holds everything.
bool lies_inside(std::string_view entry, std::string_view folder) {
    return quillon::same_path(folder, std::string_view()) || quillon::path_within(entry, folder);
}

// Adds the slash only where it is missing: "/usr/bin" and "sh" give "/usr/bin/sh", "/" and "sh"
// give "/sh".
std::string join_name(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

// stat follows symbolic links, so a link to a regular file counts, while a dangling link or an
// unreachable path answers false.
bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One execute bit of any class is enough. It need not be the one that applies to this user, so a
// program found here can still fail to start. The file type is tested too because folders usually
// carry execute bits.
bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool has_folder_part(std::string_view name) {
    return name.find('/') != std::string_view::npos;
}

// Relative PATH entries (and the empty one, which means the current folder) would let
// a program planted in a browsed folder stand in for an installed one; only absolute
// entries are searched.
bool is_searchable_entry(std::string_view entry) {
    return entry.starts_with('/');
}

// Drains two pipes together in the calling thread, so neither can fill up and stall
// the child.
std::pair<std::string, std::string> read_both(UniqueFd first, UniqueFd second) {
    std::string texts[2];
    UniqueFd* fds[2] = {&first, &second};
    char buffer[16384];
    for (;;) {
        // Only the pipes still open are polled, packed to the front; `slots` leads back to the
        // pipe. Once the first is closed, waiting[0] describes the second and slots[0] is 1.
        pollfd waiting[2];
        int slots[2];
        nfds_t count = 0;
        for (int i = 0; i < 2; ++i) {
            if (!*fds[i]) continue;
            waiting[count] = {.fd = fds[i]->get(), .events = POLLIN, .revents = 0};
            slots[count++] = i;
        }
        if (count == 0) break;
        if (::poll(waiting, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t k = 0; k < count; ++k) {
            // Any event leads to a read, not just POLLIN: a pipe whose writer has gone may report
            // only POLLHUP, and skipping that would make the loop spin without ever closing it.
            if (waiting[k].revents == 0) continue;
            const int i = slots[k];
            const ssize_t n = ::read(fds[i]->get(), buffer, sizeof buffer);
            if (n > 0) {
                texts[i].append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // End of file or a real error closes this pipe and keeps the text read so far;
                // after EINTR it stays open for the next round.
                fds[i]->reset();
            }
        }
    }
    return {std::move(texts[0]), std::move(texts[1])};
}

}  // namespace

Command host_command(std::string program, const EnvironmentView& env) {
    Command command(std::move(program));
    const auto appdir = env.get("APPDIR");
    // Both variables are needed; with only one of them set the command inherits its environment
    // untouched.
    if (!appdir || !env.get("APPIMAGE")) return command;

    for (std::string_view name : kAppImageVariables) command.remove_env(std::string(name));
    for (std::string_view name : kPathListVariables) {
        const auto value = env.get(name);
        if (!value) continue;
        std::string kept;
        // `kept` being empty cannot stand for "nothing kept yet", because a kept entry may itself
        // be empty: for ":/usr/bin" the flag preserves the leading colon.
        bool any = false;
        for (std::string_view entry : split_list(*value)) {
            if (lies_inside(entry, *appdir)) continue;
            if (any) kept += ':';
            kept += entry;
            any = true;
        }
        if (any) {
            command.set_env(std::string(name), std::move(kept));
        } else {
            // The variable is removed rather than set to an empty text, since an empty PATH would
            // still name the current folder.
            command.remove_env(std::string(name));
        }
    }
    return command;
}

// Success says only that the program was started; how it ends is not reported to the caller.
std::expected<void, SystemError> spawn_detached(std::string program, std::vector<std::string> args) {
    Command command = host_command(std::move(program));
    command.args = std::move(args);
    auto child = spawn(command);
    if (!child) return std::unexpected(child.error());
    reap_in_background(std::move(*child));
    return {};
}

std::expected<Child, SystemError> spawn_retrying_busy(const Command& command, const StartFunction& start) {
    for (int attempt = 0;; ++attempt) {
        auto child = start(command);
        // Any error but "busy" is returned at once. The count is tested before the pause, so the
        // 21st try returns its own error without sleeping again. The pauses block the calling
        // thread.
        if (child || child.error().kind != ErrorKind::ExecutableFileBusy || attempt == kBusyRetries) return child;
        std::this_thread::sleep_for(kBusyPause);
    }
}

bool command_exists(std::string_view name, const EnvironmentView& env) {
    if (name.empty()) return false;
    // A relative name with a slash, such as "bin/tool", is resolved against the working folder and
    // PATH is not consulted.
    if (has_folder_part(name)) return is_regular_file(std::string(name));
    const auto path = env.get("PATH");
    if (!path) return false;
    for (std::string_view entry : split_list(*path)) {
        if (is_searchable_entry(entry) && is_regular_file(join_name(entry, name))) return true;
    }
    return false;
}

std::optional<std::filesystem::path> find_program(std::string_view name, std::optional<std::string_view> path_value,
                                                  std::span<const std::filesystem::path> further_dirs) {
    if (name.empty()) return std::nullopt;
    if (has_folder_part(name)) {
        std::string path(name);
        if (is_executable_file(path)) return std::filesystem::path(std::move(path));
        // A name with a folder part is final: if it is not executable, neither PATH nor
        // `further_dirs` is tried.
        return std::nullopt;
    }
    if (path_value) {
        for (std::string_view entry : split_list(*path_value)) {
            if (!is_searchable_entry(entry)) continue;
            std::string candidate = join_name(entry, name);
            if (is_executable_file(candidate)) return std::filesystem::path(std::move(candidate));
        }
    }
    // Reached only when PATH is missing or holds no match, so a program on PATH wins over one of
    // the same name here.
    for (const std::filesystem::path& folder : further_dirs) {
        std::string candidate = join_name(folder.native(), name);
        if (is_executable_file(candidate)) return std::filesystem::path(std::move(candidate));
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> program_search_dirs(const EnvironmentView& env,
                                                       std::span<const std::string_view> fixed_dirs) {
    std::vector<std::filesystem::path> dirs(fixed_dirs.begin(), fixed_dirs.end());
    if (const auto home = env.get("HOME")) {
        const std::filesystem::path base(*home);
        dirs.push_back(base / ".local/bin");
        dirs.push_back(base / ".local/share/flatpak/exports/bin");
    }
    return dirs;
}

std::string_view code_editor_program(CodeEditor editor) {
    switch (editor) {
        case CodeEditor::VsCode:
            return "code";
        case CodeEditor::Zed:
            return "zed";
        case CodeEditor::Cursor:
            return "cursor";
    }
    // Reached only by a value outside the enumerators, for instance one cast from a number.
    return "code";
}

std::vector<CodeEditor> find_code_editor(const EnvironmentView& env) {
    std::vector<CodeEditor> found;
    for (CodeEditor editor : {CodeEditor::VsCode, CodeEditor::Zed, CodeEditor::Cursor}) {
        // Looks along PATH alone, not in program_search_dirs; the editor is later started by the
        // same bare name.
        if (command_exists(code_editor_program(editor), env)) found.push_back(editor);
    }
    return found;
}

std::expected<std::string, SystemError> run_output(std::string program, std::vector<std::string> args) {
    Command command(std::move(program));
    command.args = std::move(args);
    command.in = Stdio::Null;
    command.out = Stdio::Pipe;
    command.err = Stdio::Pipe;
    auto child = spawn(command);
    if (!child) return std::unexpected(child.error());
    // Both pipes are read to their end before the wait: a child blocked on a full pipe would never
    // exit, and wait would then never return.
    auto [out, err] = read_both(child->take_stdout(), child->take_stderr());
    const auto status = child->wait();
    if (!status) return std::unexpected(status.error());
    if (!status->success()) {
        const std::string text = quillon::lossy_utf8(err);
        return std::unexpected(
            SystemError::make(ErrorKind::Other, std::string(quillon::unicode::trim_white_space(text))));
    }
    return quillon::lossy_utf8(out);
}

std::optional<std::string> run_capture(std::string program, std::vector<std::string> args,
                                       std::chrono::milliseconds limit) {
    auto output = run_capture_checked(std::move(program), std::move(args), limit);
    if (!output) return std::nullopt;
    return std::move(*output);
}

std::expected<std::string, SystemError> run_capture_checked(std::string program, std::vector<std::string> args,
                                                            std::chrono::milliseconds limit) {
    Command command(std::move(program));
    command.args = std::move(args);
    command.in = Stdio::Null;
    command.out = Stdio::Pipe;
    command.err = Stdio::Null;
    auto child = spawn(command);
    if (!child) return std::unexpected(child.error());
    // Must start before the polling below. A helper that writes more than the pipe holds would
    // otherwise stall and be killed at the limit as if it were slow.
    auto reader = read_in_background(child->take_stdout());
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        // The poll comes before the limit test, so a helper that has already ended is accepted
        // even when the limit has just passed, and a limit of zero still gets one look.
        const auto polled = child->try_wait();
        if (polled && *polled) {
            std::string text = quillon::lossy_utf8(reader.get());
            if (!(*polled)->success())
                return std::unexpected(SystemError::make(ErrorKind::Other, fmt::format("{} failed", command.program)));
            return text;
        }
        if (!polled) {
            (void)child->kill();
            (void)child->wait();
            return std::unexpected(polled.error());
        }
        // Killing alone would leave a zombie; the wait that follows collects the child before the
        // error is returned.
        if (std::chrono::steady_clock::now() - started >= limit) {
            (void)child->kill();
            (void)child->wait();
            return std::unexpected(SystemError::make(ErrorKind::TimedOut, "no answer in time"));
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::expected<void, SystemError> run_commands(std::span<const ProgramCall> calls) {
    // An error, so that a caller cannot take "nothing was run" for success.
    if (calls.empty()) return std::unexpected(SystemError::make(ErrorKind::Unsupported, "unsupported"));
    for (const ProgramCall& call : calls) {
        Command command(call.program);
        command.args = call.args;
        auto child = spawn(command);
        if (!child) return std::unexpected(child.error());
        // Each program must end with success before the next starts. Nothing undoes the effects of
        // earlier calls when a later one fails.
        const auto status = child->wait();
        if (!status) return std::unexpected(status.error());
        if (!status->success()) {
            return std::unexpected(SystemError::make(ErrorKind::Other, fmt::format("{} failed", call.program)));
        }
    }
    return {};
}

std::string file_uri(const std::filesystem::path& path) {
    return quillon::file_uri_from_path(path);
}

void show_error_dialog(std::string_view message) {
    const std::string line = fmt::format("Quillon: {}\n", message);
    // Written and flushed before any dialog, so the message is out even while a dialog waits or
    // when none can be shown.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);

    Command zenity = host_command("zenity");
    // "--no-markup" makes zenity show characters such as "<" and "&" as they are instead of
    // reading them as markup.
    zenity.args = {"--error", "--no-markup", "--title", "Quillon", "--text", std::string(message)};
    if (auto child = spawn(zenity)) {
        const auto status = child->wait();
        // A zenity that starts but ends without success, for example because it cannot reach a
        // display, counts as not shown, and kdialog gets its turn.
        if (status && status->success()) return;
    }
    Command kdialog = host_command("kdialog");
    kdialog.args = {"--error", std::string(message), "--title", "Quillon"};
    if (auto child = spawn(kdialog)) (void)child->wait();
}

}  // namespace quillon_linux
