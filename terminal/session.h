#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "linux/environment.h"
#include "linux/process.h"
#include "linux/system_error.h"
#include "terminal/emulator.h"

// One interactive shell on a pseudo-terminal, with the emulator its output drives and the
// reader thread that feeds it.
namespace quillon::terminal {

// The size a session starts with, until the view fits it to its panel.
inline constexpr int kInitialColumns = 80;
inline constexpr int kInitialLines = 12;

// Asks the UI to draw the session again; called from the reader thread, so it must not block.
using WakeFn = std::function<void()>;

// The emulator and the lock that guards it; shared by the session and its reader thread.
struct LockedScreen {
    explicit LockedScreen(Emulator emu) : emulator(std::move(emu)) {}
    std::mutex mutex;
    Emulator emulator;
};

struct SessionShared;
struct LockedWriter;

// A running (or ended) shell. Held by shared ownership: when the last reference goes, the
// shell and its foreground job are hung up and the shell is reaped. Build it with
// spawn_session.
class TerminalSession {
public:
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    ~TerminalSession();

    std::optional<std::uint32_t> shell_pid() const { return shell_pid_; }

    // Runs `step` with the emulator under the screen lock, held for this step only. The
    // emulator's answers to queries raised meanwhile queue up for the reader to send.
    template <typename Step>
    decltype(auto) with_screen(Step&& step) {
        std::lock_guard lock(screen_->mutex);
        return std::forward<Step>(step)(screen_->emulator);
    }

    // Sets the pseudo-terminal's size (a failure is ignored; nothing happens once ended).
    void resize_pty(int lines, int columns);

private:
    friend std::expected<std::shared_ptr<TerminalSession>, std::string> spawn_session(const std::filesystem::path&,
                                                                                      WakeFn, std::filesystem::path);
    friend std::expected<void, quillon::SystemError> session_write(TerminalSession&, std::string_view);
    friend std::optional<std::filesystem::path> session_cwd(const TerminalSession&);
    friend bool session_is_busy(TerminalSession&);
    friend bool session_has_exited(const TerminalSession&);
    friend bool session_has_new_output(const TerminalSession&);
    friend void acknowledge_wake(TerminalSession&);

    TerminalSession(quillon_linux::Child child, quillon::UniqueFd master, std::filesystem::path proc_root);

    std::optional<std::uint32_t> shell_pid_;
    std::shared_ptr<LockedScreen> screen_;
    std::shared_ptr<LockedWriter> writer_;
    std::optional<quillon_linux::Child> child_;
    std::shared_ptr<SessionShared> shared_;
    std::mutex master_mutex_;
    quillon::UniqueFd master_;  // invalid once the session has ended
    std::thread reader_;
    std::filesystem::path proc_root_;
};

// Starts the user's login shell on a new pseudo-terminal of kInitialLines by kInitialColumns
// in `folder` (the home folder when that is no folder one can enter), and the reader thread
// that calls `wake` after output. `proc_root` is where the shell's folder is read from
// ("{proc_root}/{pid}/cwd"). A failure leaves nothing running and answers its reason.
std::expected<std::shared_ptr<TerminalSession>, std::string> spawn_session(const std::filesystem::path& folder,
                                                                           WakeFn wake,
                                                                           std::filesystem::path proc_root = "/proc");

// The program spawn_session starts for `folder`, seen from the environment `env`: the shell
// (SHELL when it is an executable file, else the account's shell, else /bin/sh) as a login
// shell ("-" and its file name as argument zero) with the terminal's variables set, and
// with an AppImage's environment undone as for every program started for the user.
quillon_linux::Command shell_command(const std::filesystem::path& folder,
                                     const quillon_linux::EnvironmentView& env = {});

// Writes all of `bytes` to the shell; the first error is answered.
std::expected<void, quillon::SystemError> session_write(TerminalSession& session, std::string_view bytes);

// The shell's own current folder (from /proc), else the folder it last reported through
// OSC 7, else nothing.
std::optional<std::filesystem::path> session_cwd(const TerminalSession& session);

// Whether a program other than the shell holds the terminal's foreground.
bool session_is_busy(TerminalSession& session);

// Whether the shell's output has ended.
bool session_has_exited(const TerminalSession& session);

// Whether output arrived since the view last drew the session.
bool session_has_new_output(const TerminalSession& session);

// Called by each frame that draws the session: the next output wakes the UI again.
void acknowledge_wake(TerminalSession& session);

}  // namespace quillon::terminal
