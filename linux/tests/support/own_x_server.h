#pragma once

#include <future>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "linux/process.h"

namespace quillon_linux::testing {

// An X server of a test's own (Xvfb). On a server the tests share, any client that
// connects while the last of the others leaves is refused or dropped by the reset that
// follows; here every client is the test's, and the server never resets, so no connection
// the test, its windows or the programs it starts make can meet a reset.
class OwnXServer {
public:
    OwnXServer() = default;
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    ~OwnXServer() { (void)stop(); }

    // Whether the server can be started here, for a test to skip with a reason when not.
    static bool installed();

    // Starts the server and waits until it takes connections: it writes the number of the
    // display it chose once it does.
    ::testing::AssertionResult start();

    // ":N", once the server takes connections.
    const std::string& display() const { return display_; }

    // Ends the server, which then removes its socket and lock file, and the clients still
    // on it with it; false when it had to be killed.
    bool stop();

private:
    // A failure carrying what the server said, once it has ended.
    ::testing::AssertionResult fail(const std::string& what);

    std::optional<Child> server_;
    std::future<std::string> messages_;
    std::string display_;
};

}  // namespace quillon_linux::testing
