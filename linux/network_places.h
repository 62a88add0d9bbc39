#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The network places the desktop announces, and where mounted network locations show
// up locally, as told by the desktop's gio tool.
namespace quillon_linux {

// One network place for the Network view.
struct NetworkPlace {
    std::string name;      // the host for display: no user, no port, no ".local"
    std::string uri;       // protocol "://" host (with a non-default port) "/" path
    std::string protocol;  // "smb", "sftp", "afp", "davs", "dav" or "ftp"

    bool operator==(const NetworkPlace&) const = default;
};

// Where find_gio looks for gio: the fixed folders' programs first, then each absolute
// entry of `path_value` (the PATH variable; none when unset).
struct GioCandidates {
    std::vector<std::string> fixed;
    std::optional<std::string> path_value;
};

// "/usr/bin/gio", "/bin/gio", "/usr/local/bin/gio" and the process's PATH.
GioCandidates default_gio_candidates();

// The gio program to run, looked up once per process: the first candidate whose probe
// ("gio list network://") succeeds, else the first executable one, else the bare name
// "gio". Later calls answer the stored choice, even when its file is gone, until
// forget_gio. Callers wait while another thread looks gio up.
std::string find_gio();
std::string find_gio(const GioCandidates& candidates);

// Empties the stored choice, so that the next find_gio looks again.
void forget_gio();

// The places under "network://": one per host (letter case ignored), the protocol of the
// lowest rank kept, sorted by name. Empty when gio cannot be run or does not answer.
std::vector<NetworkPlace> list_network_places();

// The places described by the lines of gio's long listing of "network://", in line
// order, duplicates kept.
std::vector<NetworkPlace> parse_network_places(std::string_view listing);

// `host` without the default port of `scheme` ("nas:445" → "nas" for smb).
std::string strip_default_port(std::string_view scheme, std::string_view host);

// The local folder under which the mounted location `uri` shows up, from gio's
// "local path: " line; nothing when gio fails or tells none.
std::optional<std::string> gio_local_path(const std::string& gio, const std::string& uri);

}  // namespace quillon_linux
