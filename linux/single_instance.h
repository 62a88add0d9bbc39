#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.h"
#include "linux/bus_requests.h"
#include "linux/dbus.h"
#include "linux/environment.h"

// One Quillon per user session: a start hands its targets to the running instance over
// the session bus, or becomes the instance that serves them.
namespace quillon_linux {

inline constexpr std::string_view kQuillonBusName = "com.lumenforge.Quillon";
inline constexpr std::string_view kQuillonPath = "/com/lumenforge/Quillon";
inline constexpr std::string_view kQuillonInterface = "com.lumenforge.Quillon1";

struct SingleInstanceOptions {
    // How long a start waits for the running instance to take its targets.
    std::chrono::milliseconds handoff_limit{2500};
    // How long Open waits for the window side's acknowledgement.
    std::chrono::milliseconds acknowledgement_limit{1500};
    // Product variables, the bus address and the default file manager are read here;
    // the block must outlive the start-up threads (the process's own by default).
    EnvironmentView env{};
};

// Whether a product variable other than QUILLON_DEBUG is set: tests and clean runs use
// such variables, and the process then stays off the session bus and runs alone.
bool runs_alone(const EnvironmentView& env = {});

// The start-up step. True: a running instance took this start's targets and the caller
// ends the process. False: the caller goes on, serving the bus (`session_connection` is
// filled) or alone. A process that did not get the name, and could not hand its targets
// to its holder, runs alone and logs one warning.
bool start_single_instance(std::span<const std::string> args, RequestCallback callback,
                           const SingleInstanceOptions& options = {});

// The next launch target among `args` from `position` on, advancing past it; nothing
// when the arguments are used up. Paths are made absolute against `current_dir` (the
// process's working folder when not given) without touching the file system; a path
// that is not valid UTF-8 becomes a file URI of its bytes.
std::optional<std::string> next_open_target(std::span<const std::string> args, std::size_t& position);
std::optional<std::string> next_open_target(std::span<const std::string> args, std::size_t& position,
                                            const std::optional<std::string>& current_dir);

// Calls Open of the running instance on `bus` with `targets` and sends whether it took
// them: an explicit true only.
void open_in_running_instance(BusConnection bus, std::vector<std::string> targets, quillon::Sender<bool> result);

// The exported object at /com/lumenforge/Quillon.
struct SingleInstanceService {
    RequestCallback callback;
    const std::atomic<bool>* shutting_down = nullptr;
    std::chrono::milliseconds acknowledgement_limit{1500};
};

// The introspection data of the exported object.
std::string_view quillon1_introspection();

// Whether `member` is a method of com.lumenforge.Quillon1 ("Open").
bool quillon1_dispatch(std::string_view member);

// The body of Open: posts the targets and answers whether the window side acknowledged
// them within the limit.
bool serve_open(const SingleInstanceService& service, std::vector<std::string> targets);

// Ends the process after `limit` unless it ended by itself.
struct ExitWatchdog {
    std::chrono::milliseconds limit{3000};
    // Ends the process with the status; empty: flush the log and exit at once.
    std::function<void(int status)> end_process;
};

// Body of the watchdog thread: sleeps the limit, warns and ends the process (status 0).
void exit_watchdog(const ExitWatchdog& watchdog);

// The quit step: Open answers false from now on, both names are given back when this
// process serves the bus, and the exit watchdog starts.
void release_bus_names(ExitWatchdog watchdog = {});

// Body of the start-up thread: claims org.freedesktop.FileManager1 when Quillon is the
// default application for folders.
void claim_file_manager1_on_start(const EnvironmentView& env);

}  // namespace quillon_linux
