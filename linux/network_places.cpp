#include "linux/network_places.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "linux/gio.h"

namespace quillon_linux {
namespace {

namespace unicode = quillon::unicode;

constexpr unsigned kProbeLimitSeconds = 8;
constexpr unsigned kListLimitSeconds = 8;
constexpr unsigned kInfoLimitSeconds = 15;
constexpr std::string_view kTargetToken = "standard::target-uri=";
constexpr std::string_view kLocalPathPrefix = "local path: ";

struct Scheme {
    std::string_view name;
    std::string_view default_port;
    int rank;
};

constexpr std::array<Scheme, 6> kSchemes = {{
    {"smb", "445", 0},
    {"sftp", "22", 1},
    {"afp", "548", 2},
    {"davs", "443", 3},
    {"dav", "80", 4},
    {"ftp", "21", 5},
}};

const Scheme* scheme_of(std::string_view name) {
    for (const Scheme& scheme : kSchemes) {
        if (scheme.name == name) return &scheme;
    }
    return nullptr;
}

int rank_of(std::string_view protocol) {
    const Scheme* scheme = scheme_of(protocol);
    return scheme ? scheme->rank : 5;
}

std::mutex gio_slot_mutex;
std::optional<std::string> gio_slot;

bool is_executable_file(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// The lines of `text`, each without its "\n" and a "\r" before it.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<NetworkPlace> place_of_line(std::string_view line) {
    std::string_view token;
    for (std::string_view candidate : unicode::split_at_white_space(line)) {
        if (candidate.starts_with(kTargetToken)) {
            token = candidate;
            break;
        }
    }
    if (token.empty()) return std::nullopt;

    const std::string_view target = token.substr(kTargetToken.size());
    const std::size_t separator = target.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = target.substr(0, separator);
    if (!scheme_of(scheme)) return std::nullopt;

    const std::string_view rest = target.substr(separator + 3);
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    const std::size_t at = authority.rfind('@');
    const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    const std::string host2 = strip_default_port(scheme, host);

    std::string name = host2.substr(0, host2.find(':'));
    if (name.empty()) return std::nullopt;
    if (name.ends_with(".local")) name.resize(name.size() - 6);

    std::string uri;
    uri.append(scheme).append("://").append(host2).append("/").append(path);
    return NetworkPlace{std::move(name), std::move(uri), std::string(scheme)};
}

}  // namespace

GioCandidates default_gio_candidates() {
    GioCandidates candidates{{"/usr/bin/gio", "/bin/gio", "/usr/local/bin/gio"}, std::nullopt};
    if (const char* path = std::getenv("PATH")) candidates.path_value = path;
    return candidates;
}

std::string find_gio() {
    return find_gio(default_gio_candidates());
}

std::string find_gio(const GioCandidates& candidates) {
    std::lock_guard lock(gio_slot_mutex);
    if (gio_slot) return *gio_slot;

    std::vector<std::string> walk = candidates.fixed;
    if (candidates.path_value) {
        std::string_view rest = *candidates.path_value;
        for (;;) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            // An empty or relative entry would find a gio in whatever folder the process
            // happens to be in, a browsed one included.
            if (entry.starts_with('/')) {
                std::string candidate(entry);
                if (!candidate.ends_with('/')) candidate.push_back('/');
                walk.push_back(candidate + "gio");
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }

    std::optional<std::string> chosen;
    std::optional<std::string> fallback;
    std::vector<std::string> walked;
    for (const std::string& candidate : walk) {
        const bool seen = std::ranges::any_of(walked, [&](const std::string& earlier) {
            return quillon::same_path(std::string_view(earlier), std::string_view(candidate));
        });
        if (seen) continue;
        walked.push_back(candidate);
        if (!is_executable_file(candidate)) continue;
        if (run_with_timeout(candidate, {"list", "network://"}, kProbeLimitSeconds)) {
            chosen = candidate;
            break;
        }
        if (!fallback) fallback = candidate;
    }
    gio_slot = chosen ? *chosen : fallback ? *fallback : std::string("gio");
    return *gio_slot;
}

void forget_gio() {
    std::lock_guard lock(gio_slot_mutex);
    gio_slot.reset();
}

std::vector<NetworkPlace> list_network_places() {
    const std::string gio = find_gio();
    auto listing = run_with_timeout(gio, {"list", "-l", "-a", "standard::target-uri", "network://"}, kListLimitSeconds);
    if (!listing) return {};

    struct Keyed {
        std::string lower_name;
        NetworkPlace place;
    };
    std::vector<Keyed> keyed;
    for (NetworkPlace& place : parse_network_places(*listing)) {
        std::string lower = unicode::to_lower_full(place.name);
        keyed.push_back({std::move(lower), std::move(place)});
    }
    std::ranges::stable_sort(keyed, [](const Keyed& a, const Keyed& b) {
        if (a.lower_name != b.lower_name) return a.lower_name < b.lower_name;
        const int rank_a = rank_of(a.place.protocol);
        const int rank_b = rank_of(b.place.protocol);
        if (rank_a != rank_b) return rank_a < rank_b;
        return a.place.uri < b.place.uri;
    });

    std::vector<NetworkPlace> places;
    const std::string* previous = nullptr;
    for (Keyed& entry : keyed) {
        if (previous && *previous == entry.lower_name) continue;
        previous = &entry.lower_name;
        places.push_back(std::move(entry.place));
    }
    return places;
}

std::vector<NetworkPlace> parse_network_places(std::string_view listing) {
    std::vector<NetworkPlace> places;
    for (std::string_view line : lines_of(listing)) {
        if (auto place = place_of_line(line)) places.push_back(std::move(*place));
    }
    return places;
}

std::string strip_default_port(std::string_view scheme, std::string_view host) {
    const std::size_t colon = host.find(':');
    if (colon == std::string_view::npos) return std::string(host);
    const Scheme* known = scheme_of(scheme);
    const std::string_view default_port = known ? known->default_port : std::string_view{};
    if (host.substr(colon + 1) == default_port) return std::string(host.substr(0, colon));
    return std::string(host);
}

std::optional<std::string> gio_local_path(const std::string& gio, const std::string& uri) {
    auto info = run_with_timeout(gio, {"info", "-a", "standard::name", uri}, kInfoLimitSeconds);
    if (!info) return std::nullopt;
    std::string_view text = *info;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = unicode::trim_white_space(text.substr(0, end));
        if (line.starts_with(kLocalPathPrefix)) return std::string(line.substr(kLocalPathPrefix.size()));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}  // namespace quillon_linux
