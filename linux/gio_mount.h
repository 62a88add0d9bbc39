#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "linux/system_error.h"

// Connecting to a server or a share: gio's mount command, with its login prompts
// answered from what the user typed.
namespace quillon_linux {

// The login the user typed for a location.
struct MountLogin {
    std::optional<std::string> user;
    std::optional<std::string> domain;
    std::string password;  // written only to gio's standard input, never logged
    bool anonymous = false;
};

// One share a server offers.
struct NetworkShare {
    std::string name;
    std::string uri;  // the server URI, "/" and the percent-encoded name

    bool operator==(const NetworkShare&) const = default;
};

// The location is mounted and shows up under this local folder.
struct Mounted {
    std::string path;

    bool operator==(const Mounted&) const = default;
};

// The server offers these shares (two or more, sorted by name).
struct Shares {
    std::vector<NetworkShare> shares;

    bool operator==(const Shares&) const = default;
};

// gio asked for a login and none was given.
struct NeedsLogin {
    std::string message;  // what gio printed before its prompt, trimmed lines joined by blanks
    std::optional<std::string> default_user;
    bool asks_user = false;
    bool is_smb = false;

    bool operator==(const NeedsLogin&) const = default;
};

using MountOutcome = std::variant<Mounted, Shares, NeedsLogin>;

// What one prompt of gio mount asked for.
enum class GioPromptKind { User, Domain, Password, Other };

// One prompt seen during the dialogue with gio mount.
struct GioPrompt {
    std::string message;
    std::optional<std::string> default_value;  // the text in brackets
    GioPromptKind kind = GioPromptKind::Other;
};

// The limits of the dialogue, replaceable so that tests need not wait a minute.
struct MountTimings {
    std::chrono::milliseconds dialogue = std::chrono::seconds(60);
    std::chrono::milliseconds longest_wait = std::chrono::milliseconds(200);
};

// Makes `uri` available as a local folder through `gio` (find_gio's answer): answers at
// once for a location already mounted, otherwise runs "gio mount" in the C locale and
// answers its prompts from `login`. Blocks for up to the dialogue's limit, plus gio's
// 15-second look-ups before and after it.
std::expected<MountOutcome, SystemError> gio_mount(const std::string& gio, std::string_view uri,
                                                   const std::optional<MountLogin>& login,
                                                   const MountTimings& timings = {});

// `uri` trimmed, with the default port of its scheme removed from its host.
std::string normalize_mount_uri(std::string_view uri);

// Whether `uri` (normalised) names an smb or afp server rather than a share on it.
bool names_server(std::string_view uri);

// The shares in gio's listing of `server_uri`, in line order; lines ending in "$" (hidden
// administrative shares) and lines holding "/" are left out.
std::vector<NetworkShare> parse_share_listing(std::string_view server_uri, std::string_view listing);

}  // namespace quillon_linux
