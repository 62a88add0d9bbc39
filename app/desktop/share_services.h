#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/toml.h"
#include "linux/exec.h"
#include "linux/exec_requests.h"

// The desktop's ways of acting on items that other programs install: service-menu
// actions and the user's scripts (the Services menu), and the programs that send items
// to an e-mail message, a KDE Connect device or a Bluetooth device (the Share menu).
// Nothing here touches a window; the menus that use it are app/window/secondary/share_services_window.h's.
namespace quillon::app::desktop {

// At most this many Services choices are offered.
inline constexpr std::size_t kMaxServiceChoices = 20;
// At most this many "xdg-mime" runs are made for one selection.
inline constexpr std::size_t kMaxMimeQueries = 50;

// One Services choice: "menu:" + desktop file path + "#" + action name, or "script:" +
// script path, and the label the menu shows.
struct ServiceChoice {
    std::string id;
    std::string label;

    bool operator==(const ServiceChoice&) const = default;
};

// The service-menu actions and scripts that apply to every one of `items`, ordered by
// lower-cased label (stable) and cut to kMaxServiceChoices. Empty without items. Reads
// files and runs "xdg-mime"; never fails.
std::vector<ServiceChoice> discover_services(const std::vector<std::filesystem::path>& items);

// Whether a MIME pattern of a service menu ("all/all", "all/allfiles", "image/*" or an
// exact type) covers an item of MIME type `type` (empty when it is not known).
bool service_pattern_matches(std::string_view pattern, std::string_view type);

// One receiver of the "Share with" menu: "email", "kdeconnect:" + device id, "bluetooth".
struct ShareSender {
    enum class Kind : std::uint8_t { Email, Device, Bluetooth };

    std::string id;
    Kind kind = Kind::Email;
    std::string name;  // the device's name as KDE Connect prints it; empty for the others

    bool operator==(const ShareSender&) const = default;
};

// The senders that can be used now: Email, then the devices KDE Connect reaches (its
// listing is given `kdeconnect_limit`), then Bluetooth. The items are not looked at.
std::vector<ShareSender> probe_senders(const std::vector<std::filesystem::path>& items,
                                       std::chrono::milliseconds kdeconnect_limit = quillon_linux::kCaptureLimit);

// What the first window needs to know early, found on a start-up thread.
struct StartupProbe {
    std::vector<quillon_linux::CodeEditor> code_editors;
    std::vector<quillon_linux::TerminalApp> terminals;
    // state.toml as read; none without a path, or when it is missing or does not parse.
    std::optional<fs::TomlTable> state_document;
    bool share_senders_available = false;  // a sender program is installed
    bool services_available = false;       // a service-menu file or a runnable script is there
};

// The installed programs and services, without state.toml.
StartupProbe probe_installed();
// state.toml at `state_path` when given, then probe_installed's answers.
StartupProbe probe_share_targets(const std::optional<std::filesystem::path>& state_path);

// Starts the Services choice `id` on `paths`, detached; false when it is not a choice
// that can run now (a script that is gone or no longer executable, a menu file or action
// that is gone, an id of no known form) or its program could not start.
bool start_service(std::string_view id, const std::vector<std::filesystem::path>& paths);

// Starts the sender `id` on `paths`, detached; false for an unknown id, a Bluetooth
// send without its programs, nothing to start, or a program that could not start.
bool start_send(std::string_view id, const std::vector<std::filesystem::path>& paths);

// What the result line names for a Services choice that did not run: the part of the
// id after its last "/", the whole id without one.
std::string service_shown_name(std::string_view id);

}  // namespace quillon::app::desktop
