#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "lumenforge-core/lf-providers/key_store.h"

namespace {

using namespace lumenforge::providers;
namespace fs = std::filesystem;

// Starts `argv` with `env`, its standard input from `in_fd` and output to `out_fd` (-1:
// /dev/null); the child ends when this process does.
pid_t start_child(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in_fd, int out_fd) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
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
    return pid;
}

void stop_child(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// A private session bus with GNOME Keyring's Secret Service on it, started once for this
// test program and made the process's session bus. Tests skip when it cannot start.
class SecretServiceSession {
public:
    static SecretServiceSession& get() {
        static SecretServiceSession session;
        started_session = &session;
        return session;
    }

    // The session if a test started one.
    static inline SecretServiceSession* started_session = nullptr;

    bool ready() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

    void stop() {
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

private:
    SecretServiceSession() { problem_ = start(); }

    std::string start() {
        char pattern[] = "/tmp/lf-keyring-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return "no temporary folder";
        dir_ = pattern;
        started_ = true;
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);

        int address_pipe[2];
        if (::pipe2(address_pipe, O_CLOEXEC) != 0) return "no pipe";
        bus_daemon_ = start_child({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                                  {"PATH=/usr/bin:/bin"}, -1, address_pipe[1]);
        ::close(address_pipe[1]);
        std::string address;
        char c;
        while (::read(address_pipe[0], &c, 1) == 1 && c != '\n') address += c;
        ::close(address_pipe[0]);
        if (address.empty()) return "dbus-daemon did not start";

        int password_pipe[2];
        if (::pipe2(password_pipe, O_CLOEXEC) != 0) return "no pipe";
        keyring_ = start_child({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                               {"PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=" + address,
                                "HOME=" + dir_.string(), "XDG_DATA_HOME=" + (dir_ / "data").string(),
                                "XDG_RUNTIME_DIR=" + (dir_ / "run").string()},
                               password_pipe[0], -1);
        ::close(password_pipe[0]);
        ::close(password_pipe[1]);  // an empty password

        if (!wait_for_secret_service(address, keyring_)) return "gnome-keyring-daemon did not serve the Secret Service";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return {};
    }

    static bool wait_for_secret_service(const std::string& address, pid_t& keyring) {
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (bus == nullptr) return false;
        bool owned = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!owned && std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(keyring, nullptr, WNOHANG) == keyring) {
                keyring = -1;  // it ended (or could not be started): nothing left to wait for
                break;
            }
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
                nullptr, nullptr);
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

    fs::path dir_;
    bool started_ = false;
    pid_t bus_daemon_ = -1;
    pid_t keyring_ = -1;
    std::string problem_;
};

class StopSecretService : public testing::Environment {
public:
    void TearDown() override {
        if (SecretServiceSession::started_session != nullptr) SecretServiceSession::started_session->stop();
    }
};
[[maybe_unused]] testing::Environment* const stop_environment =
    testing::AddGlobalTestEnvironment(new StopSecretService);

// Writes a provider key as the program's key writer does: the attributes an entry is
// found by, in the in-memory session collection so that no keyring password is asked.
void store_provider_key(const char* account, const char* key) {
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    GError* error = nullptr;
    const bool stored = secret_password_store_sync(&schema, SECRET_COLLECTION_SESSION, "provider key", key, nullptr,
                                                   &error, "service", "com.lumenforge.quillon.ai", "username",
                                                   account, "target", "default", "application", "lf-providers-test",
                                                   nullptr);
    ASSERT_TRUE(stored) << (error != nullptr ? error->message : "");
}

// No key store is installed in this program: reads go to the Secret Service.
TEST(ProviderKeyEntry, ReadsTheSecretServiceEntryOfTheAccount) {
    SecretServiceSession& session = SecretServiceSession::get();
    if (!session.ready()) GTEST_SKIP() << "no Secret Service here: " << session.problem();

    EXPECT_EQ(provider_key_entry("nobody"), KeyRead(std::optional<std::string>()));  // no key, not a failure

    store_provider_key("work", "  sk-test key ");
    store_provider_key("other", "sk-other");
    EXPECT_EQ(provider_key_entry("work"), KeyRead(std::optional<std::string>("  sk-test key ")));
    EXPECT_EQ(provider_key_entry("other"), KeyRead(std::optional<std::string>("sk-other")));
    EXPECT_EQ(provider_key_entry("wor"), KeyRead(std::optional<std::string>()));
}

}  // namespace
