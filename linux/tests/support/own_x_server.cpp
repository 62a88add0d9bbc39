/*
 * Runs an Xvfb process for one test and learns its display from a pipe. start spawns the server,
 * collects its warnings in the background and waits for a line with the display number; stop asks
 * it to end and kills it if it doesn't. A start that fails after the spawn goes through fail,
 * which stops the server before it reports the collected warnings.
 */
#include "support/own_x_server.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "linux/exec.h"

namespace quillon_linux::testing {

bool OwnXServer::installed() {
    return command_exists("Xvfb");
}

::testing::AssertionResult OwnXServer::start() {
    // The size of the server the whole suite runs under, so that a window fits as there.
    Command command("Xvfb");
    for (const char* arg : {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1920x1080x24"})
        command.arg(arg);
    command.in = Stdio::Null;
    command.out = Stdio::Pipe;
    command.err = Stdio::Pipe;
    auto child = spawn(command);
    if (!child) return ::testing::AssertionFailure() << "Xvfb did not start: " << child.error().text;
    const UniqueFd number = child->take_stdout();
    // Read all along, so that the server never stalls on a full pipe of warnings.
    messages_ = read_in_background(child->take_stderr());
    // Stored before the first wait, so that fail and the destructor can end the server from here
    // on.
    server_ = std::move(*child);
    std::string said;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!said.ends_with('\n')) {
        // Computed anew on each pass, so interrupted polls and partial reads can't stretch the 20
        // s.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) return fail("Xvfb named no display in 20 s");
        pollfd ready{number.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) return fail("the wait for Xvfb's display failed");
        if (polled <= 0) continue;
        char bytes[32];
        const ssize_t got = ::read(number.get(), bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return fail("Xvfb ended before it took connections");
        said.append(bytes, static_cast<std::size_t>(got));
    }
    // "99\n" becomes the display ":99".
    said.pop_back();
    display_ = ":" + said;
    return ::testing::AssertionSuccess();
}

bool OwnXServer::stop() {
    if (!server_) return true;
    Child server = std::move(*server_);
    // Emptied at once, so a second stop, such as the destructor's, finds nothing to do.
    server_.reset();
    ::kill(server.pid(), SIGTERM);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        const auto ended = server.try_wait();
        if (!ended || *ended) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    (void)server.kill();
    (void)server.wait();
    return false;
}

::testing::AssertionResult OwnXServer::fail(const std::string& what) {
    (void)stop();
    // get waits until the server's stderr closes, so the server must have been stopped first.
    return ::testing::AssertionFailure() << what << "; Xvfb said: " << messages_.get();
}

}  // namespace quillon_linux::testing
