/*
 * Carries out requests on a path: open it with the default app, in a terminal or in a code editor,
 * reveal it, or run it. run_exec_request branches on the alternative held by the OpenKind and
 * answers failures as text for the user. Terminals are described by one read-only table, from
 * which candidate lists are built; open_terminal walks such a list until one starts. Links, files
 * and folders pass through run_opener, which uses xdg-open or gio and can watch for an early
 * failure. Children still running after a successful start are handed to background reaping.
 */
#include "linux/exec_requests.h"

#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <thread>

#include <fmt/core.h>

#include "core/ascii.h"
#include "core/log.h"
#include "linux/default_apps.h"
#include "linux/desktop_entry.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Form = WorkdirArg::Form;

constexpr std::string_view kLog = "quillon::exec";
// The pause between two looks at the opener, so its failure is noticed up to about this much late.
constexpr auto kXdgOpenPoll = 15ms;

constexpr std::string_view kKitty[] = {"kitty"};
constexpr std::string_view kAlacritty[] = {"alacritty"};
constexpr std::string_view kWezTerm[] = {"wezterm"};
// Two program names for one terminal, tried in this order. Flatpak exports a launcher named after
// the app's id, which is why the search folders include its "exports/bin".
constexpr std::string_view kGhostty[] = {"ghostty", kGhosttyFlatpakId};
constexpr std::string_view kFoot[] = {"foot"};
constexpr std::string_view kPtyxis[] = {"ptyxis"};
constexpr std::string_view kGnomeTerminal[] = {"gnome-terminal"};
constexpr std::string_view kKonsole[] = {"konsole"};
constexpr std::string_view kTilix[] = {"tilix"};
constexpr std::string_view kXfce4Terminal[] = {"xfce4-terminal"};
constexpr std::string_view kMateTerminal[] = {"mate-terminal"};
constexpr std::string_view kTerminator[] = {"terminator"};
constexpr std::string_view kConsole[] = {"kgx"};
constexpr std::string_view kXterm[] = {"xterm"};
// The folder is appended as the last argument: "wezterm start --cwd /tmp".
constexpr std::string_view kWezTermStart[] = {"start", "--cwd"};

// Option and folder become one argument, as in "--working-directory=/tmp".
constexpr WorkdirArg joined(std::string_view option) {
    return {.form = Form::Joined, .option = option};
}
// Option and folder become two arguments, as in "--workdir" and "/tmp".
constexpr WorkdirArg separate(std::string_view option) {
    return {.form = Form::Separate, .option = option};
}

// Each row holds the way to pass the folder, the label, the id, the program names and the enum
// value. Row order is the order in which terminals are listed and tried. The id need not be a
// program name: "console" runs "kgx". Adding a row also means changing the size here, the span of
// terminal_apps, the size of kRowOfValue and the upper bound in terminal_app_info.
constexpr std::array<TerminalAppInfo, 14> kTerminalApps = {{
    {separate("--directory"), "kitty", "kitty", kKitty, TerminalApp::Kitty},
    {separate("--working-directory"), "Alacritty", "alacritty", kAlacritty, TerminalApp::Alacritty},
    {{.form = Form::Args, .args = kWezTermStart}, "WezTerm", "wezterm", kWezTerm, TerminalApp::WezTerm},
    {joined("--working-directory"), "Ghostty", "ghostty", kGhostty, TerminalApp::Ghostty},
    {joined("--working-directory"), "foot", "foot", kFoot, TerminalApp::Foot},
    {joined("--working-directory"), "Ptyxis", "ptyxis", kPtyxis, TerminalApp::Ptyxis},
    {joined("--working-directory"), "GNOME Terminal", "gnome-terminal", kGnomeTerminal, TerminalApp::GnomeTerminal},
    {separate("--workdir"), "Konsole", "konsole", kKonsole, TerminalApp::Konsole},
    {joined("--working-directory"), "Tilix", "tilix", kTilix, TerminalApp::Tilix},
    {joined("--working-directory"), "Xfce Terminal", "xfce4-terminal", kXfce4Terminal, TerminalApp::Xfce4Terminal},
    {joined("--working-directory"), "MATE Terminal", "mate-terminal", kMateTerminal, TerminalApp::MateTerminal},
    {joined("--working-directory"), "Terminator", "terminator", kTerminator, TerminalApp::Terminator},
    {joined("--working-directory"), "Console", "console", kConsole, TerminalApp::Console},
    {{.form = Form::None}, "XTerm", "xterm", kXterm, TerminalApp::Xterm},
}};

// The table row of each value 1 to 14 (index 0 unused).
constexpr std::array<std::size_t, 15> kRowOfValue = [] {
    std::array<std::size_t, 15> rows{};
    for (std::size_t row = 0; row < kTerminalApps.size(); ++row) {
        // The values must be distinct and lie in 1 to 14. One above 14 stops the build, because
        // this runs at compile time, but a duplicate would silently replace the earlier row. A
        // value without a row would keep 0, which is kitty's row.
        rows[static_cast<std::size_t>(kTerminalApps[row].value)] = row;
    }
    return rows;
}();

SystemError not_a_directory() {
    return SystemError::make(ErrorKind::InvalidInput, "the folder to open is not a directory");
}
SystemError no_terminal() {
    return SystemError::make(ErrorKind::NotFound, "no supported terminal was found");
}

// Only the overlong name gets its own wording; other errors keep the text they carry.
std::string user_text(const SystemError& error) {
    if (error.kind == ErrorKind::InvalidFilename) return "path too long";
    return error.text;
}

std::optional<std::string_view> path_variable(const EnvironmentView& env) {
    return env.get("PATH");
}

// The last name of `value`, or the whole value when it does not end in an ordinary name.
std::string_view last_name(std::string_view value) {
    // "/usr/bin/foot" gives "foot" and "foot" stays as it is; "/opt/term/" has nothing after its
    // last slash and comes back whole.
    const std::size_t slash = value.rfind('/');
    if (slash == std::string_view::npos) return value;
    const std::string_view name = value.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return value;
    return name;
}

// The comparison is exact and sees program names, not ids or labels. A program outside the table
// gets a default WorkdirArg.
WorkdirArg workdir_for_program(std::string_view program) {
    for (const TerminalAppInfo& row : kTerminalApps) {
        for (std::string_view name : row.programs) {
            if (name == program) return row.workdir;
        }
    }
    return {};
}

std::expected<void, SystemError> terminal_request(const fs::path& folder, std::optional<TerminalApp> app,
                                                  const EnvironmentView& env,
                                                  std::span<const std::string_view> fixed_dirs) {
    // No app, or a value without a table row, means the automatic choice. A terminal picked by
    // name has no such fallback: only its own programs are tried, and if none is found the request
    // fails.
    const TerminalAppInfo* row = app ? terminal_app_info(*app) : nullptr;
    if (row == nullptr) return open_terminal_auto(folder, env, fixed_dirs);
    std::vector<TerminalCandidate> candidates;
    for (std::string_view program : row->programs) candidates.push_back({std::string(program), row->workdir});
    const auto dirs = program_search_dirs(env, fixed_dirs);
    return open_terminal(candidates, path_variable(env), dirs, folder);
}

// An absolute URL begins with a scheme: a letter, then letters, digits, "+", "-" or
// ".", then ":".
bool has_scheme(std::string_view url) {
    // Compares ASCII ranges directly because std::isalpha depends on the locale and is undefined
    // for negative char values.
    const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (url.empty() || !is_alpha(url[0])) return false;
    for (std::size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') return true;
        // A character that cannot be in a scheme ends the search before any later colon: "a/b:c"
        // fails at the slash, while "http:x" passes and is left to the caller's further tests.
        if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// `path` made absolute against the working folder without touching the disk, so that a
// relative name can neither read as an option nor as a URL ("-x", "http:x").
std::expected<fs::path, std::string> absolute_item(const fs::path& path) {
    if (path.empty()) return std::unexpected("the path is empty");
    if (path.is_absolute()) return path;
    std::error_code error;
    // Only puts the working folder in front; "..", "." and links stay as written. It can fail, for
    // instance when the working folder has been deleted.
    fs::path made = fs::absolute(path, error);
    if (error) return std::unexpected(error.message());
    return made;
}

// Starts the desktop's opener with `target` as its one argument: xdg-open, else "gio
// open". Answers the child and the opener's name.
std::expected<std::pair<Child, std::string_view>, std::string> start_opener(const std::string& target,
                                                                            const EnvironmentView& env) {
    // Program arguments end at the first NUL byte, so the opener would receive a shortened address
    // and open something else.
    if (target.find('\0') != std::string::npos) return std::unexpected("the address holds a NUL byte");
    std::string_view name = "xdg-open";
    std::vector<std::string> args;
    auto program = find_program(name, path_variable(env), {});
    if (!program) {
        name = "gio";
        program = find_program(name, path_variable(env), {});
        // gio needs its subcommand before the target, so this must come before the push of
        // `target`: the arguments are "open" and the target, against the target alone for
        // xdg-open.
        args.push_back("open");
    }
    if (!program) return std::unexpected("neither xdg-open nor gio is installed");
    args.push_back(target);
    Command command = host_command(program->native(), env);
    command.args = std::move(args);
    command.in = Stdio::Null;
    auto child = spawn_retrying_busy(command);
    if (!child) {
        QLOG_WARN(kLog, "could not start {}: {}", program->native(), child.error().text);
        return std::unexpected(user_text(child.error()));
    }
    QLOG_DEBUG(kLog, "started {} (pid {})", name, child->pid());
    return std::pair{std::move(*child), name};
}

// Hands `target` to the opener and, for `watch`, waits for an early failure; a zero
// watch leaves it to run.
std::expected<void, std::string> run_opener(const std::string& target, std::chrono::milliseconds watch,
                                            const EnvironmentView& env) {
    auto started = start_opener(target, env);
    if (!started) return std::unexpected(started.error());
    auto& [child, name] = *started;
    const auto deadline = std::chrono::steady_clock::now() + watch;
    // With a zero watch the loop is skipped, and success means only that the opener started.
    while (watch > std::chrono::milliseconds::zero()) {
        const auto polled = child.try_wait();
        if (!polled) return std::unexpected(user_text(polled.error()));
        if (const auto& status = *polled) {
            // The opener has ended and try_wait has collected its status, so this path needs no
            // background reaping.
            if (status->success()) return {};
            const std::string described = describe_exit_status(*status);
            QLOG_WARN(kLog, "{} exited with {}", name, described);
            return std::unexpected(fmt::format("{} found no app for this file ({})", name, described));
        }
        // Tested after the poll, so there is a last look at or after the deadline. A watch of 20
        // ms polls at about 0, 15 and 30 ms and then stops.
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kXdgOpenPoll);
    }
    // Still running at the deadline counts as success, since an opener may stay alive as long as
    // the app it started.
    reap_in_background(std::move(child));
    return {};
}

// The previous file manager's program when its note names one this can select in.
std::optional<std::string_view> previous_file_manager(const EnvironmentView& env) {
    const auto note = previous_folder_handler_path(env);
    if (!note) return std::nullopt;
    const auto text = read_utf8_file(*note);
    if (!text) return std::nullopt;
    // Lowering the case lets a note such as "org.gnome.Nautilus.desktop" match. The answers are
    // string literals, so the returned view does not depend on the text read here.
    const std::string lowered = quillon::ascii_lower(*text);
    // Trimming cannot change whether a name is contained.
    if (lowered.find("nautilus") != std::string::npos) return "nautilus";
    if (lowered.find("dolphin") != std::string::npos) return "dolphin";
    return std::nullopt;
}

std::expected<void, std::string> run_program(const fs::path& path, bool allow) {
    if (allow) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::unexpected(user_text(SystemError::last_os_error()));
        // Adds the owner's execute bit and keeps the other permission bits: 0644 becomes 0744. The
        // mask removes the file type bits that stat also puts in st_mode. The change stays on disk
        // even if the start fails afterwards, and for a symbolic link it lands on the target.
        if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR) != 0) {
            return std::unexpected(user_text(SystemError::last_os_error()));
        }
    }
    // A name without a folder part would be looked up along PATH and start some other
    // program; the file itself is meant.
    const std::string program = path.native().find('/') == std::string::npos ? "./" + path.native() : path.native();
    Command command = host_command(program);
    // A bare "tool" has no parent, so the working folder stays as it is and "./tool" still names
    // the file.
    if (const fs::path parent = path.parent_path(); !parent.empty()) command.working_dir = parent;
    command.in = command.out = command.err = Stdio::Null;
    // In a process group of its own the program does not get signals aimed at this one's group,
    // such as Ctrl+C in a terminal.
    command.new_process_group = true;
    auto child = spawn_retrying_busy(command);
    if (!child) return std::unexpected(user_text(child.error()));
    QLOG_DEBUG(kLog, "started {} (pid {})", path.native(), child->pid());
    reap_in_background(std::move(*child));
    return {};
}

}  // namespace

// The folder is always an argument, or the tail of one, so spaces in it need no quoting; no shell
// reads it.
std::vector<std::string> WorkdirArg::arguments_for(const std::string& folder) const {
    switch (form) {
        case Form::Joined:
            return {fmt::format("{}={}", option, folder)};
        case Form::Separate:
            return {std::string(option), folder};
        case Form::Args: {
            std::vector<std::string> list(args.begin(), args.end());
            list.push_back(folder);
            return list;
        }
        case Form::None:
            // No arguments at all: such a terminal learns the folder only from the working
            // directory that open_terminal sets.
            break;
    }
    return {};
}

std::span<const TerminalAppInfo, 14> terminal_apps() {
    return kTerminalApps;
}

// Null stands for the default choice: terminal_request then chooses automatically, and the id and
// label functions answer "default" and "Default". Any other pointer leads into the static table
// and stays valid for the whole run.
const TerminalAppInfo* terminal_app_info(TerminalApp app) {
    const auto value = static_cast<std::size_t>(app);
    if (value < 1 || value > 14) return nullptr;
    return &kTerminalApps[kRowOfValue[value]];
}

std::string_view terminal_app_id(TerminalApp app) {
    const TerminalAppInfo* row = terminal_app_info(app);
    return row ? row->id : "default";
}

std::string_view terminal_app_label(TerminalApp app) {
    const TerminalAppInfo* row = terminal_app_info(app);
    return row ? row->label : "Default";
}

std::vector<TerminalApp> installed_terminals(const EnvironmentView& env, std::span<const std::string_view> fixed_dirs) {
    const auto path_value = path_variable(env);
    const auto dirs = program_search_dirs(env, fixed_dirs);
    // The default entry comes first without any search, so the result is never empty.
    std::vector<TerminalApp> found = {TerminalApp::Default};
    for (const TerminalAppInfo& row : kTerminalApps) {
        for (std::string_view program : row.programs) {
            if (find_program(program, path_value, dirs)) {
                found.push_back(row.value);
                // One found program is enough; without the break a terminal with two names, such
                // as Ghostty, could be listed twice.
                break;
            }
        }
    }
    return found;
}

std::expected<void, SystemError> open_terminal(std::span<const TerminalCandidate> candidates,
                                               std::optional<std::string_view> path_value,
                                               std::span<const fs::path> further_dirs, const fs::path& folder) {
    struct stat st {};
    // Checked before any terminal is tried, because a bad working directory would make each start
    // fail and the error would seem to come from a terminal. A folder that cannot be examined gets
    // the same answer.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::unexpected(not_a_directory());
    std::optional<SystemError> last_failure;
    for (const TerminalCandidate& candidate : candidates) {
        const auto program = find_program(candidate.program, path_value, further_dirs);
        // A candidate that is not installed is passed over without being recorded as a failure.
        if (!program) continue;
        Command command = host_command(program->native());
        command.args = candidate.workdir.arguments_for(folder.native());
        // The folder is also the child's working directory, which serves terminals that take no
        // option for it.
        command.working_dir = folder;
        command.in = command.out = command.err = Stdio::Null;
        auto child = spawn_retrying_busy(command);
        if (!child) {
            // The next candidate still gets its chance; only the most recent start error is
            // remembered.
            last_failure = child.error();
            continue;
        }
        reap_in_background(std::move(*child));
        // The first terminal that starts ends the search, even if it exits right afterwards.
        return {};
    }
    // "No supported terminal" is the answer only when no candidate was found on disk; otherwise
    // the last start error says more.
    return std::unexpected(last_failure.value_or(no_terminal()));
}

std::vector<TerminalCandidate> auto_terminal_candidates(const EnvironmentView& env) {
    std::vector<TerminalCandidate> candidates;
    // The value is taken as one program name or path and is not split into words. With
    // "/opt/bin/foot" the table is asked for "foot", so the joined option is used with that very
    // program.
    if (const auto chosen = env.get("TERMINAL"); chosen && !chosen->empty()) {
        candidates.push_back({std::string(*chosen), workdir_for_program(last_name(*chosen))});
    }
    candidates.push_back({"xdg-terminal-exec", {}});
    candidates.push_back({"x-terminal-emulator", {}});
    // The whole table follows as a fallback. A terminal named in TERMINAL can thus appear twice;
    // its second entry is reached only when nothing before it started.
    for (const TerminalAppInfo& row : kTerminalApps) {
        for (std::string_view program : row.programs) candidates.push_back({std::string(program), row.workdir});
    }
    return candidates;
}

std::expected<void, SystemError> open_terminal_auto(const fs::path& folder, const EnvironmentView& env,
                                                    std::span<const std::string_view> fixed_dirs) {
    const auto candidates = auto_terminal_candidates(env);
    const auto dirs = program_search_dirs(env, fixed_dirs);
    return open_terminal(candidates, path_variable(env), dirs, folder);
}

std::expected<void, std::string> open_url(std::string_view url, const EnvironmentView& env) {
    if (!has_scheme(url)) return std::unexpected("not a web address");
    // Only web links go to the desktop's handlers: one for file:, javascript: or a
    // program's own scheme would open local items or run whatever a link names.
    const std::string scheme = quillon::ascii_lower(url.substr(0, url.find(':')));
    // The scheme is compared in lower case, so "HTTPS" is accepted, while the address is passed on
    // in its original spelling. Skipping the scheme and its colon must leave "//", which refuses
    // "http:x". has_scheme has already made sure that there is a colon.
    if ((scheme != "http" && scheme != "https") || !url.substr(scheme.size() + 1).starts_with("//")) {
        QLOG_WARN(kLog, "refused to open a link of the scheme \"{}\": only http and https links open", scheme);
        return std::unexpected("only web links (http or https) can be opened");
    }
    return run_opener(std::string(url), std::chrono::milliseconds::zero(), env);
}

std::expected<void, std::string> open_with_default_app(const fs::path& path, std::chrono::milliseconds watch,
                                                       const EnvironmentView& env) {
    // The opener thus gets a path starting with "/", which cannot be taken for an option or an
    // address.
    auto item = absolute_item(path);
    if (!item) return std::unexpected(item.error());
    return run_opener(item->native(), watch, env);
}

std::expected<void, std::string> reveal_item(const fs::path& path, const EnvironmentView& env) {
    auto item = absolute_item(path);
    if (!item) return std::unexpected(item.error());
    // "/a/b/" names the same item as "/a/b".
    const fs::path named = item->has_filename() ? *item : item->parent_path();
    if (is_default_file_manager(env)) {
        // The desktop's opener would bring the folder back to this program; the file
        // manager it replaced can select the item.
        if (const auto program = previous_file_manager(env)) {
            // If the earlier file manager cannot be started, the request goes on to the opener
            // below instead of failing.
            if (spawn_detached(std::string(*program), {"--select", named.native()})) return {};
        }
    }
    // The opener can only show the containing folder, without selecting the item: "/a/b" opens
    // "/a". The parent of "/" is "/" itself, so the root opens as it is.
    const fs::path folder = named.has_parent_path() ? named.parent_path() : named;
    return run_opener(folder.native(), std::chrono::milliseconds::zero(), env);
}

std::string describe_exit_status(const ExitStatus& status) {
    if (status.code) return fmt::format("exit status: {}", *status.code);
    if (!status.signal) return "unknown status";
    // Gives null for a number without a known name, and then only the number is shown. Signal 11
    // with a core dump reads "signal: 11 (SIGSEGV) (core dumped)".
    const char* abbreviation = ::sigabbrev_np(*status.signal);
    std::string text = abbreviation != nullptr ? fmt::format("signal: {} (SIG{})", *status.signal, abbreviation)
                                               : fmt::format("signal: {}", *status.signal);
    if (status.core_dumped) text += " (core dumped)";
    return text;
}

std::expected<void, std::string> run_exec_request(const fs::path& path, const OpenKind& kind,
                                                  const ExecRequestSeams& seams) {
    const EnvironmentView env;
    // The cases are positions of the alternatives in OpenKind. Reordering them or inserting one
    // shifts these numbers, and the std::get calls below would then throw, so both must change
    // together.
    switch (kind.index()) {
        case 0:
            return open_with_default_app(path, seams.xdg_open_watch, env);
        case 1: {
            auto opened = terminal_request(path, std::get<OpenTerminal>(kind).app, env, seams.fixed_dirs);
            if (!opened) return std::unexpected(user_text(opened.error()));
            return {};
        }
        case 2:
            return std::unexpected(std::string("Quick Look is unavailable on Linux"));
        case 3: {
            const CodeEditor editor = std::get<OpenEditor>(kind).editor;
            // The editor is started by its bare name without a watch, so an editor that starts and
            // then fails is not reported here.
            auto started = spawn_detached(std::string(code_editor_program(editor)), {path.native()});
            if (!started) return std::unexpected(user_text(started.error()));
            return {};
        }
        case 4:
            return reveal_item(path, env);
        case 5:
            return run_program(path, std::get<OpenRun>(kind).allow);
    }
    return {};
}

}  // namespace quillon_linux
