#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// A private session bus with GNOME Keyring's Secret Service on it, for tests of code that
// keeps secrets in the desktop's keyring. Its default collection exists and is unlocked.
namespace lumenforge::test_support {

// Started once per process, on first use, and made the process's session bus
// (DBUS_SESSION_BUS_ADDRESS); stopped after the last test. Tests skip when it cannot
// start: `if (!session.ready()) GTEST_SKIP() << session.problem();`.
class SecretServiceSession {
public:
    static SecretServiceSession& get();

    // The session if a test started one.
    static inline SecretServiceSession* started_session = nullptr;

    bool ready() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

    // Ends the keyring and the bus and removes their folder.
    void stop();
    // Ends only the keyring: the bus stays, with no Secret Service on it (the bus starts
    // none), for the rest of the process. A test that stops it runs in a process of its
    // own (own_process.h), so that no other test meets the stopped keyring.
    void stop_keyring();

private:
    SecretServiceSession() { problem_ = start(); }

    std::string start();
    std::string start_keyring();
    static bool wait_for_secret_service(const std::string& address, pid_t& keyring);

    std::filesystem::path dir_;
    std::string address_;
    bool started_ = false;
    pid_t bus_daemon_ = -1;
    pid_t keyring_ = -1;
    std::string problem_;
};

// Stops a started session once the tests are over, while the process can still talk to it.
class StopSecretService : public ::testing::Environment {
public:
    void TearDown() override {
        if (SecretServiceSession::started_session != nullptr) SecretServiceSession::started_session->stop();
    }
};
inline ::testing::Environment* const stop_secret_service_environment =
    ::testing::AddGlobalTestEnvironment(new StopSecretService);

}  // namespace lumenforge::test_support
