// The other processes of the single-instance tests, driven over standard input and
// reporting on standard output, one line per event:
//
//   serve [--ack=now|late|never|closed] [--late-ms=N] [--ack-limit-ms=N]
//         [--handoff-ms=N] [--watchdog-ms=N] [--] ARGS...
//       A Quillon start with a stand-in window side that acknowledges requests at
//       once, late, never, or whose queue is closed. Prints "log LEVEL TARGET MESSAGE",
//       "result handed-off|serving|alone", "request TEXT", "acked", "dropped TEXT".
//       Reads "claim 1", "claim 0" (a failure printed "claim-error MESSAGE"), "reload",
//       "release" (each answered "done ..."); ends
//       at the end of its input, or through the exit watchdog after "release".
//   fake-owner true|false|error|empty|string [--delay-ms=N]
//       Owns com.lumenforge.Quillon and answers Open as told. Prints "owner CODE" and
//       "open TEXT" for each call.
//   own NAME FLAGS
//       Requests NAME with FLAGS and prints "reply CODE"; keeps it until input ends.
#include <poll.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/channel.h"
#include "core/log.h"
#include "linux/bus_requests.h"
#include "linux/dbus.h"
#include "linux/file_manager_service.h"
#include "linux/single_instance.h"

namespace {

using namespace quillon_linux;
using namespace std::chrono_literals;

// Guards standard output, which the command loop, the window thread and the log sink share.
std::mutex out_mutex;

// The lock covers text and newline together, so events from different threads never mix within a
// line. The flush matters because output to a pipe is otherwise held back in a buffer while the
// reader waits for the event.
void say(const std::string& line) {
    std::lock_guard lock(out_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Log records travel through `say` like other events, which puts them in one ordered stream.
// `flush` has nothing to do because `say` flushes each line.
class StdoutSink : public quillon::log::Sink {
public:
    bool enabled(quillon::log::Level, std::string_view) const override { return true; }
    void write(const quillon::log::Record& record) override {
        say("log " + std::string(quillon::log::level_name(record.level)) + " " + std::string(record.target) + " " +
            std::string(record.message));
    }
    void flush() override {}
};

// `arg` must start with `prefix`. Text without leading digits, or a number too large for int,
// leaves 0; "12x" gives 12.
int number_after(std::string_view arg, std::string_view prefix) {
    int value = 0;
    const std::string_view digits = arg.substr(prefix.size());
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

using Posted = std::pair<IncomingRequest, std::optional<AcknowledgementSender>>;

int serve(std::vector<std::string> args) {
    std::string ack = "now";
    int late_ms = 0;
    int watchdog_ms = 3000;
    SingleInstanceOptions options;
    std::vector<std::string> passed;
    // The first argument that is no known option ends option parsing and is itself passed on, so
    // in "--ack=late a --ack=never" the acknowledgement stays late and both "a" and "--ack=never"
    // reach the start.
    bool options_done = false;
    for (const std::string& arg : args) {
        if (options_done) {
            passed.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg.starts_with("--ack=")) {
            ack = arg.substr(6);
        } else if (arg.starts_with("--late-ms=")) {
            late_ms = number_after(arg, "--late-ms=");
        } else if (arg.starts_with("--ack-limit-ms=")) {
            options.acknowledgement_limit = std::chrono::milliseconds(number_after(arg, "--ack-limit-ms="));
        } else if (arg.starts_with("--handoff-ms=")) {
            options.handoff_limit = std::chrono::milliseconds(number_after(arg, "--handoff-ms="));
        } else if (arg.starts_with("--watchdog-ms=")) {
            watchdog_ms = number_after(arg, "--watchdog-ms=");
        } else {
            options_done = true;
            passed.push_back(arg);
        }
    }

    // The stand-in window side: takes requests in order and acknowledges as told.
    auto [sender, receiver] = quillon::make_channel<Posted>(0);
    // With the receiving end closed before the start, try_send fails in the callback and the
    // request is reported as dropped.
    if (ack == "closed") receiver.close();
    // Shared ownership lets copies of the callback post into the same queue, which keeps its
    // sender as long as one copy lives.
    auto queue = std::make_shared<quillon::Sender<Posted>>(std::move(sender));
    RequestCallback callback = [queue](IncomingRequest request, std::optional<AcknowledgementSender> acknowledgement) {
        // The text is taken first because the request is moved into the queue and can't be read
        // after that.
        const std::string text = request.text();
        if (!queue->try_send(Posted{std::move(request), std::move(acknowledgement)})) say("dropped " + text);
    };
    std::thread window([receiver = std::move(receiver), ack, late_ms]() mutable {
        // Senders that are never answered are kept here, so the waiting side meets silence and not
        // a destroyed sender.
        std::vector<AcknowledgementSender> kept;
        while (auto posted = receiver.receive()) {
            say("request " + posted->first.text());
            // A request that came without a sender is printed but gets no "acked" line.
            if (!posted->second) continue;
            if (ack == "never") {
                kept.push_back(std::move(*posted->second));
                continue;
            }
            // The sleep holds up the whole window thread, so requests queued behind this one are
            // late as well.
            if (ack == "late") std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
            (void)posted->second->try_send(Acknowledgement{});
            say("acked");
        }
    });
    // Joining could wait forever: the loop ends only when `receive` yields nothing, and `callback`
    // in this function still holds the sender.
    window.detach();

    // The callback and its window thread have to be ready before this call, since requests may
    // arrive as soon as the instance serves.
    const bool handed_off = start_single_instance(passed, callback, options);
    if (handed_off) {
        say("result handed-off");
        return 0;
    }
    // Not handed off leaves two cases: a session connection means that this process serves, and
    // none means that it runs alone.
    if (const auto connection = session_connection()) {
        say("result serving");
        connection->run([](BusConnection& bus) { say("unique " + bus.unique_name()); });
    } else {
        say("result alone");
    }

    // Commands run one after another on this thread; the end of input ends the process with status
    // 0.
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "claim 1" || line == "claim 0") {
            // A failed claim prints "claim-error" and still gets its "done" line, so the driving
            // test can always wait for that.
            if (auto claimed = claim_file_manager1(line == "claim 1"); !claimed)
                say("claim-error " + claimed.error().message);
        } else if (line == "reload") {
            reload_dbus_config();
        } else if (line == "release") {
            // The watchdog limit is 3000 ms unless --watchdog-ms says otherwise.
            release_bus_names(ExitWatchdog{std::chrono::milliseconds(watchdog_ms), {}});
        }
        // Printed after the call has returned, which lets a test use it as a signal that the
        // command took effect or failed.
        say("done " + line);
    }
    return 0;
}

// Serves `bus` until standard input ends.
void run_until_input_ends(BusConnection& bus) {
    for (;;) {
        // Everything pending is handled before the poll, because messages already read into the
        // connection's own buffer would not make the descriptor readable again. An error ends this
        // inner loop just as an empty queue does.
        while (true) {
            auto processed = bus.process();
            if (!processed || !*processed) break;
        }
        pollfd fds[2] = {{bus.fd(), static_cast<short>(bus.events()), 0}, {STDIN_FILENO, POLLIN, 0}};
        ::poll(fds, 2, 100);
        // A closed pipe may show as a hang-up without POLLIN, so any event leads to the read.
        // Input bytes are discarded; a result of 0 or less ends the loop.
        if (fds[1].revents != 0) {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return;
        }
    }
}

int fake_owner(const std::vector<std::string>& args) {
    // The answer is the first argument, so --delay-ms must come after it.
    const std::string answer = args.empty() ? "true" : args[0];
    int delay_ms = 0;
    for (const std::string& arg : args) {
        if (arg.starts_with("--delay-ms=")) delay_ms = number_after(arg, "--delay-ms=");
    }
    auto bus = BusConnection::open_session();
    if (!bus) {
        say("error " + bus.error().message);
        return 1;
    }
    // The object is added before the name is requested, so that a caller who sees the name owned
    // finds Open answered. The handler refers to local variables, which live on because this
    // function stays in run_until_input_ends.
    auto slot = bus->add_object(kQuillonPath, [&](BusConnection& connection, BusMessage& call) {
        // False leaves calls other than Open unhandled here.
        if (call.member() != "Open") return false;
        auto targets = call.read_strings();
        say("open " +
            IncomingRequest{IncomingRequest::Kind::Open, targets.value_or(std::vector<std::string>{})}.text());
        // Sleeping inside the handler delays the reply and also holds up later calls, as they are
        // processed on this thread.
        if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        if (answer == "error") {
            (void)connection.reply_error(call, {"org.example.Error.Refused", "not today"});
            return true;
        }
        auto reply = connection.new_method_return(call);
        if (!reply) return true;
        // "empty" matches neither line and sends a reply without a value, while "string" sends one
        // of a type other than the boolean.
        if (answer == "true" || answer == "false") (void)reply->append_bool(answer == "true");
        if (answer == "string") (void)reply->append_string("yes");
        (void)connection.send(*reply);
        return true;
    });
    const auto code = request_name(*bus, kQuillonBusName, name_flag::kDoNotQueue);
    // D-Bus reply codes for a name request start at 1, so 0 stands for a request that failed.
    say("owner " + std::to_string(code.value_or(0)));
    run_until_input_ends(*bus);
    return 0;
}

int own(const std::vector<std::string>& args) {
    // Status 2 marks missing arguments and 1 a missing session bus, which keeps the two apart for
    // the driving test.
    if (args.size() < 2) return 2;
    auto bus = BusConnection::open_session();
    if (!bus) return 1;
    // The flags are read as a decimal number and passed on unchanged.
    const auto code = request_name(*bus, args[0], static_cast<std::uint32_t>(std::stoul(args[1])));
    say("reply " + std::to_string(code.value_or(0)));
    run_until_input_ends(*bus);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Installed before a mode runs, so that log records from the very start of serving are printed
    // too.
    quillon::log::install_sink(std::make_unique<StdoutSink>());
    quillon::log::set_max_level(quillon::log::Level::Trace);
    // This check has to come before the argument list is built, since argv + 2 lies within the
    // array only when a mode was given.
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (mode == "serve") return serve(std::move(args));
    if (mode == "fake-owner") return fake_owner(args);
    if (mode == "own") return own(args);
    return 2;
}
