/*
 * Runs a private D-Bus session bus and a gnome-keyring-daemon in a temporary folder, so that
 * Secret Service calls reach a throwaway keyring. The bus comes first and prints its address into
 * a pipe; the keyring is started with that address, and a polling loop waits until the Secret
 * Service name has an owner. After that, DBUS_SESSION_BUS_ADDRESS is set for this process, so it
 * must not have connected to the session bus before. The start steps return an empty string on
 * success and a short problem text otherwise.
 */
#include "lumenforge-core/test-support/secret_service_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

#include <gio/gio.h>

namespace lumenforge::test_support {

namespace fs = std::filesystem;

namespace {

// Starts `argv` with `env`, its standard input from `in_fd` and output to `out_fd` (-1:
// /dev/null); the child ends when this process does.
pid_t start_child(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in_fd, int out_fd) {
    // Both pointer lists are built before the fork: in the child of a process with several
    // threads, allocating memory could block on a lock another thread held.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Close-on-exec drops this descriptor in the new program, while the copies dup2 makes on 0, 1
    // and 2 stay open.
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(in_fd >= 0 ? in_fd : null_fd, 0);
        ::dup2(out_fd >= 0 ? out_fd : null_fd, 1);
        ::dup2(null_fd, 2);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(null_fd);
    // In the parent this is the child's id, or -1 when fork failed. A program that cannot be
    // executed shows up later, as a child that ended with code 127.
    return pid;
}

void stop_child(pid_t pid) {
    // kill treats 0 and negative numbers as process groups or as all processes it may signal, so
    // an id that stands for no child must not reach it.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

SecretServiceSession& SecretServiceSession::get() {
    static SecretServiceSession session;
    started_session = &session;
    return session;
}

// Ends the keyring before the bus it is connected to, and removes the folder once neither runs. A
// second call does nothing.
void SecretServiceSession::stop() {
    if (!started_) return;
    started_ = false;
    // The process's shared connection must not end the process when its bus goes away.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    }
    stop_child(keyring_);
    stop_child(bus_daemon_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void SecretServiceSession::stop_keyring() {
    stop_child(keyring_);
    // The child has been reaped and its number may be given to another process; -1 keeps a later
    // stop from signalling that one.
    keyring_ = -1;
}

std::string SecretServiceSession::start() {
    char pattern[] = "/tmp/lf-keyring-XXXXXX";
    // mkdtemp replaces the X characters in place, so `pattern` then holds the real path.
    if (::mkdtemp(pattern) == nullptr) return "no temporary folder";
    dir_ = pattern;
    // Set as soon as the folder exists, so stop also cleans up after a start that failed halfway.
    started_ = true;
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all);

    // The session bus's own configuration, without its service folders: a name nobody owns
    // stays unowned, so a call to the Secret Service while the keyring is stopped fails,
    // rather than having the bus start the system's keyring over the user's real home.
    const fs::path config = dir_ / "bus.conf";
    // The stream is a temporary that closes at the end of this statement, so the file is fully
    // written before the daemon reads it.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << (dir_ / "bus").native()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    int address_pipe[2];
    if (::pipe2(address_pipe, O_CLOEXEC) != 0) return "no pipe";
    // `--print-address=1` writes to standard output, which is the pipe here. The parent closes its
    // own write end afterwards; otherwise the read below would not end if the daemon died without
    // printing.
    bus_daemon_ =
        start_child({"dbus-daemon", "--config-file=" + config.native(), "--nofork", "--nopidfile", "--print-address=1"},
                    {"PATH=/usr/bin:/bin"}, -1, address_pipe[1]);
    ::close(address_pipe[1]);
    // Read up to the newline, not to the end of the stream, because the running daemon may keep
    // the pipe open.
    std::string address;
    char c;
    while (::read(address_pipe[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(address_pipe[0]);
    if (address.empty()) return "dbus-daemon did not start";

    // start_keyring hands this address to the daemon, so it must be set first. This process's own
    // environment changes only once the keyring serves.
    address_ = address;
    if (std::string problem = start_keyring(); !problem.empty()) return problem;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return {};
}

// The child gets just the variables listed here, so its home, data and runtime folders all lie in
// the temporary folder. The password goes in through standard input, and closing the pipe marks
// its end.
std::string SecretServiceSession::start_keyring() {
    int password_pipe[2];
    if (::pipe2(password_pipe, O_CLOEXEC) != 0) return "no pipe";
    keyring_ = start_child({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                           {"PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=" + address_, "HOME=" + dir_.string(),
                            "XDG_DATA_HOME=" + (dir_ / "data").string(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string()},
                           password_pipe[0], -1);
    ::close(password_pipe[0]);
    // With a password the keyring makes and unlocks its login collection, the default
    // one, so items can be stored there without a prompt; an empty one would ask for it.
    constexpr std::string_view password = "quillon-test-keyring";
    (void)!::write(password_pipe[1], password.data(), password.size());
    ::close(password_pipe[1]);

    if (!wait_for_secret_service(address_, keyring_)) return "gnome-keyring-daemon did not serve the Secret Service";
    return {};
}

// Asks the bus every 20 ms, for about 15 seconds, whether the Secret Service name has an owner.
// `keyring` is a reference because a child found to have ended is reaped here and its id must not
// be used again.
bool SecretServiceSession::wait_for_secret_service(const std::string& address, pid_t& keyring) {
    // A connection of its own, since the shared one from g_bus_get_sync would follow the
    // environment variable, which is not set to this bus yet.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus == nullptr) return false;
    bool owned = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!owned && std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG, waitpid gives 0 while the child runs and its id once it has ended, so a
        // missing program ends the wait early instead of using up the 15 seconds.
        if (::waitpid(keyring, nullptr, WNOHANG) == keyring) {
            keyring = -1;  // it ended (or could not be started): nothing left to wait for
            break;
        }
        GVariant* reply =
            g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        // A failed call gives no reply and counts as "not yet": the loop tries again until the
        // deadline.
        if (reply != nullptr) {
            gboolean has_owner = FALSE;
            g_variant_get(reply, "(b)", &has_owner);
            g_variant_unref(reply);
            owned = has_owner;
        }
        if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return owned;
}

}  // namespace lumenforge::test_support
