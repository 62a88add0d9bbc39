#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/places/network/server_prompts.h"
#include "app/places/network/virtual_view.h"
#include "app/settings/copy.h"
#include "core/sys/system_error.h"
#include "linux/gio_mount.h"
#include "uikit/fwd.h"

// Network servers: the address prompt, one connection attempt through gio from its start
// to its outcome, the login prompt a server's questions open, and the recent servers kept
// in the settings. Typed passwords live only in the attempt that uses them and are wiped
// when it ends; they are never logged, stored or shown.
namespace quillon::app::places::network {

class ServerHost;

// A weak way back to the window an attempt started in, kept across the attempt: runs `fn`
// on the window's host while the window lives; answers whether it ran.
using ServerLink = std::function<bool(const std::function<void(ServerHost&)>& fn)>;

// The window as the servers see it during one update of it: the texts, the result line,
// the recent servers, the dialog slot and what a connection leads to. The window gives
// one for each update; the servers never see the window itself.
class ServerHost {
public:
    virtual ~ServerHost() = default;

    virtual uikit::App& app() = 0;
    // Tells the window it changed; asks for a redraw of the whole window.
    virtual void notify() = 0;
    virtual void redraw() = 0;
    virtual const settings::CopyCatalog& catalog() = 0;
    // The result line, and whether it stays past the next key (while an attempt runs).
    virtual void set_echo(std::string text) = 0;
    virtual void keep_echo(bool keep) = 0;
    // The recent servers of the settings, and saving a change to them.
    virtual const std::vector<std::string>& recent_servers() = 0;
    virtual void save_recent_servers(const std::function<void(std::vector<std::string>&)>& change) = 0;
    // The prompts replace whatever the dialog slot holds; a prompt that takes the keyboard
    // gets it when it is next shown.
    virtual void show_prompt(ConnectServer prompt, bool take_keyboard) = 0;
    virtual void show_prompt(NetworkCredentials prompt) = 0;
    // Gives the keyboard back to the file list.
    virtual void focus_file_list(uikit::Window& window) = 0;
    // A share was mounted at `path`: the drives list learns it and the tab opens it.
    virtual void open_mounted_share(const std::filesystem::path& path) = 0;
    // Whether the active tab shows the Network view; showing a virtual view in it.
    virtual bool network_view_shown() = 0;
    virtual void show_virtual_view(const VirtualView& view) = 0;
    // The way back for an attempt's outcome.
    virtual ServerLink link() = 0;
};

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
void open_connect_prompt(ServerHost& host);

// Starts one attempt on `typed`; an invalid address only shows why.
void connect_server(ServerHost& host, std::string_view typed, std::optional<quillon_linux::MountLogin> login,
                    std::optional<std::string> note);
inline void connect_server(ServerHost& host, std::string_view typed) {
    connect_server(host, typed, std::nullopt, std::nullopt);
}

// The background half of an attempt: gio's mount with the attempt's answers. A failure of
// no known kind makes the next attempt look for gio again.
ConnectOutcome connect_worker(const std::string& address, const std::optional<quillon_linux::MountLogin>& login,
                              const quillon_linux::MountTimings& timings = {});

// Applies an attempt's outcome on the main thread.
void server_connected(ServerHost& host, ConnectAttempt attempt, ConnectOutcome outcome);

// Opens the login prompt of `address` with three empty fields, the password one masked.
void show_credentials_prompt(ServerHost& host, const std::string& address, CredentialsPrompt prompt, bool refused,
                             std::optional<std::string> note);

// What confirming each prompt does once its payload is out of the slot. An address that
// is no server address opens the prompt again, its text kept, with the refusal under it.
void confirm_connect_server(ServerHost& host, ConnectServer dialog, uikit::Window& window);
void confirm_network_credentials(ServerHost& host, NetworkCredentials dialog, uikit::Window& window);

// Removes a recent server; an address not in the list changes nothing and shows nothing.
void forget_server(ServerHost& host, const std::string& address);

// Reloads the Network view when the active tab shows it.
void reload_network_view_if_shown(ServerHost& host);

}  // namespace quillon::app::places::network
