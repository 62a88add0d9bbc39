#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/fwd.h"
#include "core/sys/system_error.h"
#include "linux/gio_mount.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
class Window;
}  // namespace quillon::uikit

// Network servers: the address prompt, one connection attempt through gio from its start
// to its outcome, the login prompt a server's questions open, and the recent servers kept
// in the settings. Typed passwords live only in the attempt that uses them and are wiped
// when it ends; they are never logged, stored or shown.
namespace quillon::app::places::network {

using WindowCx = uikit::Ctx<window::QuillonWindow>;

// One connection attempt: the normalized address, its host, the login answering gio's
// questions and the note the login prompt shows when the server asks for one.
struct ConnectAttempt {
    std::string address;
    std::string host;
    std::optional<quillon_linux::MountLogin> login;
    std::optional<std::string> note;
};

using ConnectOutcome = std::expected<quillon_linux::MountOutcome, SystemError>;

// `recent` with `address` moved to the front once and at most the ten newest kept.
std::vector<std::string> remember_server(std::vector<std::string> recent, const std::string& address);

// Opens the address prompt holding the newest recent server, replacing any dialog.
void open_connect_prompt(window::QuillonWindow& w, WindowCx& cx);

// Starts one attempt on `typed`; an invalid address only shows why.
void connect_server(window::QuillonWindow& w, std::string_view typed, std::optional<quillon_linux::MountLogin> login,
                    std::optional<std::string> note, WindowCx& cx);
inline void connect_server(window::QuillonWindow& w, std::string_view typed, WindowCx& cx) {
    connect_server(w, typed, std::nullopt, std::nullopt, cx);
}

// The background half of an attempt: gio's mount with the attempt's answers. A failure of
// no known kind makes the next attempt look for gio again.
ConnectOutcome connect_worker(const std::string& address, const std::optional<quillon_linux::MountLogin>& login,
                              const quillon_linux::MountTimings& timings = {});

// Applies an attempt's outcome on the main thread.
void server_connected(window::QuillonWindow& w, ConnectAttempt attempt, ConnectOutcome outcome, WindowCx& cx);

// Opens the login prompt of `address` with three empty fields, the password one masked.
void show_credentials_prompt(window::QuillonWindow& w, const std::string& address, window::CredentialsPrompt prompt,
                             bool refused, std::optional<std::string> note, WindowCx& cx);

// What confirming each prompt does once its payload is out of the slot. An address that
// is no server address opens the prompt again, its text kept, with the refusal under it.
void confirm_connect_server(window::QuillonWindow& w, window::ConnectServer dialog, uikit::Window& window,
                            WindowCx& cx);
void confirm_network_credentials(window::QuillonWindow& w, window::NetworkCredentials dialog, uikit::Window& window,
                                 WindowCx& cx);

// Removes a recent server; an address not in the list changes nothing and shows nothing.
void forget_server(window::QuillonWindow& w, const std::string& address, WindowCx& cx);

// Whether the active tab shows the Network view, and reloading it then.
bool network_view_shown(const window::QuillonWindow& w);
void reload_network_view_if_shown(window::QuillonWindow& w, WindowCx& cx);

}  // namespace quillon::app::places::network
