#include "core/network_path.h"

namespace quillon {

std::optional<std::string> split_network_path(std::string_view source, bool flagged) {
    if (flagged || !source.starts_with("//")) return std::nullopt;
    const std::string_view rest = source.substr(2);
    const std::size_t slash = rest.find('/');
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

}  // namespace quillon
