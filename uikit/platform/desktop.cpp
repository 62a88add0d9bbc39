#include "uikit/platform/desktop.h"

#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <utility>

#include <fmt/core.h>

#include "core/channel.h"
#include "core/log.h"
#include "core/percent.h"
#include "core/sys/thread.h"
#include "core/utf8.h"
#include "linux/dbus.h"
#include "linux/environment.h"
#include "linux/exec.h"
#include "linux/exec_requests.h"
#include "linux/process.h"
#include "uikit/exec/channel.h"

namespace quillon::uikit {
namespace {

namespace fs = std::filesystem;
namespace ql = quillon_linux;

constexpr std::string_view kLog = "uikit::desktop";

constexpr std::string_view kPortalName = "org.freedesktop.portal.Desktop";
constexpr std::string_view kPortalPath = "/org/freedesktop/portal/desktop";
constexpr std::string_view kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr std::string_view kRequest = "org.freedesktop.portal.Request";

// The portal's answer codes in Response.
constexpr std::uint32_t kPortalChosen = 0;
constexpr std::uint32_t kPortalCancelled = 1;

// zenity's and kdialog's exit code when the user closes the dialog.
constexpr int kDialogCancelled = 1;

using Paths = std::vector<fs::path>;

std::optional<fs::path> find_on_path(std::string_view name) {
    return ql::find_program(name, ql::EnvironmentView{}.get("PATH"), {});
}

// ---- The FileChooser portal ----

// What one portal request came to.
struct PortalOutcome {
    std::optional<std::uint32_t> code;
    Paths paths;
    std::size_t foreign_uris = 0;  // URIs that name no local file
    bool portal_gone = false;
};

// The Response signal's body: the code, then a{sv} results of which "uris" (as) counts.
void read_response(ql::BusMessage& message, PortalOutcome& outcome) {
    auto code = message.read_uint32();
    if (!code) {
        QLOG_WARN(kLog, "the file chooser answered in an unknown form: {}", code.error().message);
        outcome.code = 2;
        return;
    }
    outcome.code = *code;
    if (!message.enter_container('a', "{sv}").value_or(false)) return;
    while (message.enter_container('e', "sv").value_or(false)) {
        const auto key = message.read_string();
        if (key && *key == "uris" && message.enter_container('v', "as").value_or(false)) {
            if (auto uris = message.read_strings()) {
                for (const std::string& uri : *uris) {
                    if (auto bytes = path_from_file_uri(uri)) {
                        outcome.paths.emplace_back(std::move(*bytes));
                    } else {
                        QLOG_WARN(kLog, "the file chooser gave an address that is not a local file: {}", uri);
                        ++outcome.foreign_uris;
                    }
                }
            }
            (void)message.exit_container();
        } else {
            (void)message.skip("v");
        }
        (void)message.exit_container();
    }
    (void)message.exit_container();
}

std::expected<void, ql::BusError> append_option(ql::BusMessage& call, std::string_view key, bool value) {
    if (auto r = call.open_container('e', "sv"); !r) return r;
    if (auto r = call.append_string(key); !r) return r;
    if (auto r = call.open_container('v', "b"); !r) return r;
    if (auto r = call.append_bool(value); !r) return r;
    if (auto r = call.close_container(); !r) return r;
    return call.close_container();
}

std::expected<void, ql::BusError> append_option(ql::BusMessage& call, std::string_view key, std::string_view value) {
    if (auto r = call.open_container('e', "sv"); !r) return r;
    if (auto r = call.append_string(key); !r) return r;
    if (auto r = call.open_container('v', "s"); !r) return r;
    if (auto r = call.append_string(value); !r) return r;
    if (auto r = call.close_container(); !r) return r;
    return call.close_container();
}

std::expected<void, ql::BusError> append_open_file_arguments(ql::BusMessage& call, const PathPromptOptions& options,
                                                             std::string_view token) {
    // No parent window: the layer has no exported handle to give.
    if (auto r = call.append_string(""); !r) return r;
    // Bus strings are UTF-8: a prompt that is not keeps its readable part.
    const std::string prompt = lossy_utf8(options.prompt.value_or(""));
    if (auto r = call.append_string(prompt); !r) return r;
    if (auto r = call.open_container('a', "{sv}"); !r) return r;
    if (auto r = append_option(call, "handle_token", token); !r) return r;
    if (auto r = append_option(call, "modal", true); !r) return r;
    if (auto r = append_option(call, "multiple", options.multiple); !r) return r;
    if (auto r = append_option(call, "directory", options.dirs && !options.files); !r) return r;
    if (!prompt.empty()) {
        if (auto r = append_option(call, "accept_label", prompt); !r) return r;
    }
    return call.close_container();
}

// A token unique within this process, for the request's object path.
std::string next_token() {
    static std::atomic<std::uint64_t> counter{0};
    return fmt::format("quillon_{}_{}", ::getpid(), ++counter);
}

// The object path the portal gives a request of this connection with `token`.
std::string request_path(std::string_view unique_name, std::string_view token) {
    std::string sender(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    return fmt::format("{}/request/{}/{}", kPortalPath, sender, token);
}

std::string response_rule(std::string_view path) {
    return fmt::format("type='signal',interface='{}',member='Response',path='{}'", kRequest, path);
}

// Asks the portal; nothing when there is no portal to ask (no session bus, no portal
// service, no FileChooser), so that the caller tries the programs instead.
std::optional<PathPromptAnswer> choose_with_portal(const PathPromptOptions& options) {
    auto bus = ql::BusConnection::open_session();
    if (!bus) {
        QLOG_DEBUG(kLog, "no session bus for the file chooser: {}", bus.error().message);
        return std::nullopt;
    }

    PortalOutcome outcome;
    std::string portal_owner;  // the unique name that answered the call
    const auto on_response = [&](ql::BusConnection&, ql::BusMessage& message) {
        // Anyone on the bus may send a signal on this path; only the portal's counts.
        if (outcome.code || message.sender() != portal_owner) return;
        read_response(message, outcome);
    };

    const std::string token = next_token();
    std::string handle = request_path(bus->unique_name(), token);
    // The match goes in before the call: the portal may answer before the call returns.
    auto response_slot = bus->add_match(response_rule(handle), on_response);
    if (!response_slot) {
        QLOG_WARN(kLog, "cannot wait for the file chooser: {}", response_slot.error().message);
        return std::nullopt;
    }
    auto owner_slot =
        bus->add_match(fmt::format("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                   "member='NameOwnerChanged',arg0='{}'",
                                   kPortalName),
                       [&](ql::BusConnection&, ql::BusMessage& message) {
                           (void)message.read_string();
                           const auto old_owner = message.read_string();
                           if (old_owner && !portal_owner.empty() && *old_owner == portal_owner)
                               outcome.portal_gone = true;
                       });

    auto call = bus->new_method_call(kPortalName, kPortalPath, kFileChooser, "OpenFile");
    if (!call) return std::nullopt;
    if (auto appended = append_open_file_arguments(*call, options, token); !appended) {
        QLOG_WARN(kLog, "cannot ask the file chooser portal: {}", appended.error().message);
        return std::nullopt;
    }
    auto reply = bus->call(*call);
    if (!reply) {
        QLOG_DEBUG(kLog, "no file chooser portal: {}: {}", reply.error().name, reply.error().message);
        return std::nullopt;
    }
    portal_owner = std::string(reply->sender());
    if (auto returned = reply->read_object_path(); returned && *returned != handle) {
        // Portals older than the handle token choose the path themselves.
        handle = *returned;
        auto moved = bus->add_match(response_rule(handle), on_response);
        if (!moved) return PathPromptAnswer(std::unexpected(moved.error().message));
        response_slot = std::move(moved);
    }

    while (!outcome.code && !outcome.portal_gone) {
        auto processed = bus->process();
        if (!processed) {
            QLOG_WARN(kLog, "lost the session bus while the file chooser was open: {}", processed.error().message);
            return PathPromptAnswer(std::unexpected("the file chooser closed without an answer"));
        }
        if (*processed) continue;
        if (auto waited = bus->wait(); !waited) {
            return PathPromptAnswer(std::unexpected("the file chooser closed without an answer"));
        }
    }
    if (!outcome.code) return PathPromptAnswer(std::unexpected("the file chooser closed without an answer"));
    if (*outcome.code == kPortalCancelled) return PathPromptAnswer(std::nullopt);
    if (*outcome.code != kPortalChosen) return PathPromptAnswer(std::unexpected("the file chooser failed"));
    if (outcome.paths.empty() && outcome.foreign_uris > 0) {
        return PathPromptAnswer(std::unexpected("the chosen items are not local files"));
    }
    return PathPromptAnswer(std::move(outcome.paths));
}

// ---- zenity and kdialog ----

std::vector<std::string> zenity_arguments(const PathPromptOptions& options) {
    std::vector<std::string> args = {"--file-selection"};
    if (options.multiple) args.push_back("--multiple");
    if (options.dirs && !options.files) args.push_back("--directory");
    // A newline is the byte least likely to be in a name; "|", the default, is common.
    args.push_back("--separator=\n");
    if (options.prompt) args.push_back("--title=" + *options.prompt);
    return args;
}

std::vector<std::string> kdialog_arguments(const PathPromptOptions& options) {
    std::vector<std::string> args;
    if (options.dirs && !options.files) {
        // kdialog picks one folder at a time.
        args.push_back("--getexistingdirectory");
    } else {
        args.push_back("--getopenfilename");
        if (options.multiple) {
            args.push_back("--multiple");
            args.push_back("--separate-output");
        }
    }
    if (options.prompt) args.push_back("--title=" + *options.prompt);
    return args;
}

// The paths a dialog printed, one a line, as their bytes.
Paths printed_paths(std::string_view out) {
    Paths paths;
    while (!out.empty()) {
        const std::size_t end = out.find('\n');
        const std::string_view line = out.substr(0, end);
        if (!line.empty()) paths.emplace_back(std::string(line));
        if (end == std::string_view::npos) break;
        out.remove_prefix(end + 1);
    }
    return paths;
}

// Runs one dialog program; nothing when it is not installed or does not start.
std::optional<PathPromptAnswer> choose_with_program(std::string_view name, std::vector<std::string> args) {
    const auto program = find_on_path(name);
    if (!program) return std::nullopt;
    ql::Command command = ql::host_command(program->native());
    command.args = std::move(args);
    command.in = ql::Stdio::Null;
    command.out = ql::Stdio::Pipe;
    command.err = ql::Stdio::Pipe;
    auto child = ql::spawn(command);
    if (!child) {
        QLOG_WARN(kLog, "could not start {}: {}", name, child.error().text);
        return std::nullopt;
    }
    auto err = ql::read_in_background(child->take_stderr());
    const std::string out = ql::read_to_end(child->take_stdout());
    const auto status = child->wait();
    const std::string err_text = err.get();
    if (!status) return PathPromptAnswer(std::unexpected(status.error().text));
    if (status->code == kDialogCancelled) return PathPromptAnswer(std::nullopt);
    if (!status->success()) {
        const std::string described = ql::describe_exit_status(*status);
        QLOG_WARN(kLog, "{} ended with {}: {}", name, described, lossy_utf8(err_text));
        return PathPromptAnswer(std::unexpected(fmt::format("{} failed ({})", name, described)));
    }
    return PathPromptAnswer(printed_paths(out));
}

Task<PathPromptAnswer> await_answer(Receiver<PathPromptAnswer> answers) {
    auto answer = co_await answers.recv();
    if (!answer) co_return PathPromptAnswer(std::unexpected("the file chooser ended without an answer"));
    co_return std::move(*answer);
}

Task<PathPromptAnswer> ready_answer(PathPromptAnswer answer) {
    co_return std::move(answer);
}

// ---- Restarting ----

// The forked child of `restart`: waits until the process behind `parent` has ended, then
// becomes the target. Only async-signal-safe calls: the parent has other threads, whose
// locks the child inherits in whatever state they were.
[[noreturn]] void wait_then_exec(int parent, const char* program, char* const* argv, char* const* envp) {
    // A session of its own: closing the old program's terminal does not end the new one.
    (void)::setsid();
    sigset_t none;
    sigemptyset(&none);
    (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The parent ignores SIGPIPE; the new program starts with the default.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    (void)::sigaction(SIGPIPE, &fallback, nullptr);

    pollfd ended{parent, POLLIN, 0};
    for (;;) {
        const int rc = ::poll(&ended, 1, -1);
        if (rc > 0) break;
        // Starting while the parent may still run would defeat the wait.
        if (rc < 0 && errno != EINTR) ::_exit(127);
    }
    // Descriptors the program left without close-on-exec do not reach the new copy.
    (void)::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(program, argv, envp);
    ::_exit(127);
}

}  // namespace

PathPromptAnswer choose_paths(const PathPromptOptions& options) {
    if (auto answer = choose_with_portal(options)) return std::move(*answer);
    if (auto answer = choose_with_program("zenity", zenity_arguments(options))) return std::move(*answer);
    if (auto answer = choose_with_program("kdialog", kdialog_arguments(options))) return std::move(*answer);
    return std::unexpected("no file chooser is available (xdg-desktop-portal, zenity or kdialog)");
}

Task<PathPromptAnswer> prompt_for_paths(PathPromptOptions options) {
    auto [sender, receiver] = make_channel<PathPromptAnswer>(1);
    auto thread =
        try_spawn_named_thread("path-chooser", [sender = std::move(sender), options = std::move(options)]() mutable {
            // A receiver that is gone (the task was dropped) refuses the answer; nothing is lost.
            (void)sender.send(choose_paths(options));
        });
    if (!thread) {
        QLOG_WARN(kLog, "cannot start the file chooser: {}", thread.error());
        return ready_answer(std::unexpected(fmt::format("cannot start the file chooser: {}", thread.error())));
    }
    // The user may keep the dialog open for as long as they like; nobody joins.
    thread->detach();
    return await_answer(Receiver<PathPromptAnswer>(std::move(receiver)));
}

std::expected<void, std::string> restart(const fs::path& target) {
    if (!target.is_absolute()) return std::unexpected("the program to restart is not an absolute path");
    if (::access(target.c_str(), X_OK) != 0) {
        return std::unexpected(
            fmt::format("cannot run {}: {}", lossy_utf8(target.native()), ql::SystemError::last_os_error().text));
    }
    // Everything the child needs is built here: after the fork it may not allocate.
    const ql::Command command = ql::host_command(target.native());
    std::vector<std::string> environment = ql::child_environment(command);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = target.native();
    char* const argv[] = {program.data(), nullptr};

    // Close-on-exec by the kernel's rule for process descriptors: the target never holds it.
    const int self = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0U));
    if (self < 0) {
        return std::unexpected(
            fmt::format("cannot wait for this program to end: {}", ql::SystemError::last_os_error().text));
    }
    const pid_t child = ::fork();
    if (child == 0) wait_then_exec(self, program.c_str(), argv, envp.data());
    const int fork_error = errno;
    ::close(self);
    if (child < 0) {
        return std::unexpected(
            fmt::format("cannot start the restart: {}", ql::SystemError::from_errno(fork_error).text));
    }
    // The child outlives this process, which never waits for it.
    QLOG_INFO(kLog, "{} starts once this program has ended (waiting process {})", lossy_utf8(program), child);
    return {};
}

}  // namespace quillon::uikit
