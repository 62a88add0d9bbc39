#include "core/network_path.h"

#include <algorithm>
#include <array>

#include "core/ascii.h"
#include "core/unicode.h"

namespace quillon {

std::optional<std::string> split_network_path(std::string_view source, bool flagged) {
    if (flagged || !source.starts_with("//")) return std::nullopt;
    const std::string_view rest = source.substr(2);
    const std::size_t slash = rest.find('/');
    // Refuses "//nas", which has no share, and "///x", which has no host.
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    const std::string_view after = rest.substr(slash + 1);
    const std::string_view share = after.substr(0, after.find('/'));
    if (share.empty()) return std::nullopt;
    std::string address = "smb://";
    address.append(host).append("/").append(share);
    return address;
}

std::string_view server_host(std::string_view address) {
    if (const auto scheme = address.find("://"); scheme != std::string_view::npos) address.remove_prefix(scheme + 3);
    if (const auto slash = address.find('/'); slash != std::string_view::npos) address = address.substr(0, slash);
    if (const auto at = address.rfind('@'); at != std::string_view::npos) address.remove_prefix(at + 1);
    return address;
}

std::optional<std::string> escape_server_address(std::string_view typed) {
    const std::string_view text = unicode::trim_white_space(typed);
    if (text.empty() || text.find_first_of(std::string_view("\0\n\"", 3)) != std::string_view::npos)
        return std::nullopt;

    std::string scheme;
    std::string rest;
    if (text.starts_with("\\\\")) {
        scheme = "smb";
        rest = std::string(text.substr(2));
        for (char& c : rest)
            if (c == '\\') c = '/';
    } else if (const auto sep = text.find("://"); sep != std::string_view::npos) {
        scheme = ascii_lower(text.substr(0, sep));
        if (scheme.empty()) return std::nullopt;
        rest = std::string(text.substr(sep + 3));
    } else {
        scheme = "smb";
        rest = std::string(text);
    }

    // Aliases are replaced before the check against kAccepted, which lists only the final names.
    if (scheme == "ssh")
        scheme = "sftp";
    else if (scheme == "cifs")
        scheme = "smb";
    else if (scheme == "webdav")
        scheme = "dav";
    else if (scheme == "webdavs")
        scheme = "davs";
    static constexpr std::array<std::string_view, 9> kAccepted = {"smb",  "afp",  "nfs",  "ftp",  "dav",
                                                                  "http", "sftp", "davs", "https"};
    if (std::find(kAccepted.begin(), kAccepted.end(), scheme) == kAccepted.end()) return std::nullopt;

    // The views from here on point into rest, so it must not be changed any more.
    const std::string_view rest_view = rest;
    const std::size_t slash = rest_view.find('/');
    const std::string_view authority = rest_view.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest_view.substr(slash + 1);

    // The last "@" splits, as a password may hold one too: "ann:a@b@nas" gives the host "nas" and
    // the user "ann".
    const std::size_t at = authority.rfind('@');
    const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (host.empty() || host.find(' ') != std::string_view::npos) return std::nullopt;
    std::string_view user;
    if (at != std::string_view::npos) {
        user = authority.substr(0, at);
        // Cutting at the first colon is what drops the password, so it never reaches the result.
        user = user.substr(0, user.find(':'));
    }

    std::string out = scheme + "://";
    if (!user.empty()) out.append(user).append("@");
    // Two or more colons mean a bare IPv6 host, so "fe80::1" becomes "[fe80::1]", while the single
    // colon in "nas:445" marks a port.
    if (std::count(host.begin(), host.end(), ':') >= 2 && !host.starts_with('['))
        out.append("[").append(host).append("]");
    else
        out.append(host);
    while (path.ends_with('/')) path.remove_suffix(1);
    if (!path.empty()) {
        out.push_back('/');
        // Only blanks are rewritten. A "%20" already there stays as it is, so an address that went
        // through here once comes out the same again.
        for (char c : path) {
            if (c == ' ')
                out.append("%20");
            else
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace quillon
