#include "linux/single_instance.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <utility>

#include "core/log.h"
#include "core/percent.h"
#include "core/sys/thread.h"
#include "core/utf8.h"
#include "linux/default_apps.h"
#include "linux/file_manager_service.h"

namespace quillon_linux {

namespace {

constexpr std::string_view kLog = "quillon_linux::dbus";

// The object's own interface, after the standard ones.
constexpr std::string_view kOwnInterfaces =
    R"(  <interface name="com.lumenforge.Quillon1">
    <!-- Whether this Quillon took the request up (and so shows a window for -->
    <!-- it). A shutting-down one says no, and the caller runs on its own. -->
    <method name="Open">
      <arg name="targets" type="as" direction="in"/>
      <arg type="b" direction="out"/>
    </method>
  </interface>
)";

// Set once by the quit step; from then on Open answers false.
std::atomic<bool> shutting_down{false};

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

// The candidate a command-line argument names, or nothing when it names none.
std::optional<std::string_view> candidate_of(std::string_view arg) {
    if (arg.empty()) return std::nullopt;
    if (starts_with_ignoring_ascii_case(arg, "/select,")) {
        std::string_view rest = arg.substr(8);
        while (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
        while (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
        if (rest.empty()) return std::nullopt;
        return rest;
    }
    if (arg.starts_with("--select=")) {
        const std::string_view rest = arg.substr(9);
        if (rest.empty()) return std::nullopt;
        return rest;
    }
    if (arg.starts_with('-')) return std::nullopt;
    return arg;
}

// `path` made absolute lexically: relative paths joined to `current_dir`, "." components
// and repeated separators dropped, ".." kept, a leading "//" (exactly two) and a
// trailing slash kept.
std::optional<std::string> absolute_lexically(std::string_view path, const std::optional<std::string>& current_dir) {
    std::string full;
    if (path.starts_with('/')) {
        full = std::string(path);
    } else {
        if (!current_dir || current_dir->empty()) return std::nullopt;
        full = *current_dir + "/" + std::string(path);
    }
    std::size_t slashes = 0;
    while (slashes < full.size() && full[slashes] == '/') ++slashes;
    std::string out = slashes == 2 ? "//" : "/";
    bool first = true;
    std::size_t pos = slashes;
    while (pos < full.size()) {
        std::size_t end = full.find('/', pos);
        if (end == std::string::npos) end = full.size();
        const std::string_view part(full.data() + pos, end - pos);
        if (!part.empty() && part != ".") {
            if (!first) out += '/';
            out += part;
            first = false;
        }
        pos = end + 1;
    }
    if (!first && path.ends_with('/')) out += '/';
    return out;
}

std::optional<std::string> current_folder() {
    std::string buffer(4096, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::char_traits<char>::length(buffer.data()));
            return buffer;
        }
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::string format_limit(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return fmt::format("{}s", limit.count() / 1000);
    return fmt::format("{}ms", limit.count());
}

bool handle_quillon1_call(const SingleInstanceService& service, BusConnection& bus, BusMessage& call) {
    if (answer_standard_interfaces(bus, call, quillon1_introspection())) return true;
    if (call.interface() != kQuillonInterface && !call.interface().empty()) return false;
    if (!quillon1_dispatch(call.member())) return false;
    if (refuse_unexpected_body(bus, call, "as")) return true;
    auto targets = call.read_strings();
    if (!targets) {
        (void)bus.reply_error(call, targets.error());
        return true;
    }
    const bool taken = serve_open(service, std::move(*targets));
    auto reply = bus.new_method_return(call);
    if (reply && reply->append_bool(taken)) (void)bus.send(*reply);
    return true;
}

void start_detached(std::string name, std::function<void()> body) {
    auto thread = quillon::try_spawn_named_thread(std::move(name), std::move(body));
    if (thread) thread->detach();
}

}  // namespace

bool runs_alone(const EnvironmentView& env) {
    for (const char* const* entry = env.block(); *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        if (!quillon::is_valid_utf8(name)) continue;
        if (name.starts_with("QUILLON_") && name != "QUILLON_DEBUG") return true;
    }
    return false;
}

std::string_view quillon1_introspection() {
    static const std::string xml = introspection_xml(kOwnInterfaces);
    return xml;
}

bool quillon1_dispatch(std::string_view member) {
    return member == "Open";
}

std::optional<std::string> next_open_target(std::span<const std::string> args, std::size_t& position) {
    return next_open_target(args, position, current_folder());
}

std::optional<std::string> next_open_target(std::span<const std::string> args, std::size_t& position,
                                            const std::optional<std::string>& current_dir) {
    while (position < args.size()) {
        const std::string_view arg = args[position++];
        const auto candidate = candidate_of(arg);
        if (!candidate) continue;
        if (candidate->find("://") != std::string_view::npos) return std::string(*candidate);
        auto path = absolute_lexically(*candidate, current_dir);
        if (!path) return std::string(*candidate);
        // Bus strings are text: a name that is not UTF-8 travels as a URI of its bytes,
        // so that the running instance opens this very file.
        if (!quillon::is_valid_utf8(*path)) return quillon::file_uri_from_path(std::string_view(*path));
        return path;
    }
    return std::nullopt;
}

void open_in_running_instance(BusConnection bus, std::vector<std::string> targets, quillon::Sender<bool> result) {
    bool taken = false;
    auto call = bus.new_method_call(kQuillonBusName, kQuillonPath, kQuillonInterface, "Open");
    if (call && call->append_strings(targets)) {
        auto reply = bus.call(*call, BusConnection::kNoTimeout);
        // Only an explicit true counts: a peer that answers anything else has not shown
        // that it took the targets, and this start must not end and lose them.
        if (reply && reply->signature() == "b") taken = reply->read_bool().value_or(false);
    }
    (void)result.try_send(taken);
}

bool serve_open(const SingleInstanceService& service, std::vector<std::string> targets) {
    if (service.shutting_down != nullptr && service.shutting_down->load()) return false;
    auto [sender, receiver] = quillon::make_channel<Acknowledgement>(1);
    if (service.callback)
        service.callback(IncomingRequest{IncomingRequest::Kind::Open, std::move(targets)}, std::move(sender));
    else
        sender = AcknowledgementSender();
    const auto answer = receiver.receive_until(Clock::now() + service.acknowledgement_limit);
    return answer.has_value();
}

bool start_single_instance(std::span<const std::string> args, RequestCallback callback,
                           const SingleInstanceOptions& options) {
    if (runs_alone(options.env)) return false;
    const auto start = Clock::now();

    auto bus = BusConnection::open_session(options.env);
    if (!bus) {
        QLOG_INFO(kLog, "single instance: no session bus, running alone");
        return false;
    }

    SingleInstanceService service{callback, &shutting_down, options.acknowledgement_limit};
    auto own_object =
        bus->add_object(kQuillonPath, [service = std::move(service)](BusConnection& connection, BusMessage& call) {
            return handle_quillon1_call(service, connection, call);
        });
    if (!own_object) return false;
    own_object->release();

    const auto reply = request_name(*bus, kQuillonBusName, name_flag::kDoNotQueue);
    if (!reply) {
        // Not owning the name, this process must not serve as if it did: later starts
        // would hand their targets to whoever holds it, or to nobody.
        QLOG_WARN(kLog, "single instance: the bus refused the name {} ({}), running alone", kQuillonBusName,
                  reply.error().message.empty() ? reply.error().name : reply.error().message);
        return false;
    }
    const bool taken = *reply == name_reply::kExists;
    if (*reply == name_reply::kPrimaryOwner || *reply == name_reply::kAlreadyOwner) {
        QLOG_INFO(kLog, "single instance: name is ours after {} ms", ms_since(start));
    } else if (!taken) {
        QLOG_WARN(kLog, "single instance: the bus answered {} to the request for the name {}, running alone", *reply,
                  kQuillonBusName);
        return false;
    } else {
        std::vector<std::string> targets;
        std::size_t position = 0;
        const auto current_dir = current_folder();
        while (auto target = next_open_target(args, position, current_dir)) targets.push_back(std::move(*target));

        auto [sender, receiver] = quillon::make_channel<bool>(1);
        // The call gets a connection of its own: it may outlive this step, and a
        // connection is used by one thread at a time.
        auto handoff_bus = BusConnection::open_session(options.env);
        if (handoff_bus) {
            start_detached("dbus-handoff", [bus = std::move(*handoff_bus), targets = std::move(targets),
                                            sender = std::move(sender)]() mutable {
                open_in_running_instance(std::move(bus), std::move(targets), std::move(sender));
            });
        } else {
            sender = quillon::Sender<bool>();
        }
        const auto deadline = Clock::now() + options.handoff_limit;
        const auto answer = receiver.receive_until(deadline);
        if (answer && *answer) {
            QLOG_INFO(kLog, "single instance: the running Quillon took the request in {} ms", ms_since(start));
            return true;
        }
        QLOG_INFO(kLog, "single instance: the running Quillon did not take the request ({} ms), starting here",
                  ms_since(start));
        // The name stays with a process that does not answer for it: serving the
        // desktop's requests beside it would split them between two owners.
        QLOG_WARN(kLog, "single instance: {} is held by a process that did not take the request, running alone",
                  kQuillonBusName);
        return false;
    }

    if (!serve_file_manager1(*bus, callback)) return false;
    auto served = BusThread::start(std::move(*bus), "dbus");
    if (!served) return false;
    store_session_connection(std::move(*served));

    const EnvironmentView env = options.env;
    start_detached("fm1-claim", [env] { claim_file_manager1_on_start(env); });
    return false;
}

void claim_file_manager1_on_start(const EnvironmentView& env) {
    if (!is_default_file_manager(env)) return;
    if (auto claimed = claim_file_manager1(true); !claimed)
        QLOG_WARN(kLog, "file manager: could not take {}: {}", kFileManager1Name, claimed.error().message);
}

void exit_watchdog(const ExitWatchdog& watchdog) {
    // An interrupted sleep goes on for the rest: sleep_until resumes on its own.
    std::this_thread::sleep_until(Clock::now() + watchdog.limit);
    QLOG_WARN("quillon", "exit took over {}, ending the process", format_limit(watchdog.limit));
    if (watchdog.end_process) {
        watchdog.end_process(0);
        return;
    }
    quillon::log::flush();
    std::_Exit(0);
}

void release_bus_names(ExitWatchdog watchdog) {
    shutting_down.exchange(true);
    if (const auto connection = session_connection()) {
        connection->run([](BusConnection& bus) {
            (void)release_name(bus, kQuillonBusName);
            (void)release_name(bus, kFileManager1Name);
        });
        QLOG_INFO(kLog, "single instance: names released, shutting down");
    }
    start_detached("exit-watchdog", [watchdog = std::move(watchdog)] { exit_watchdog(watchdog); });
}

}  // namespace quillon_linux
