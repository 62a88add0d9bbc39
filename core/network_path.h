#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// The SMB address of a mounted or mountable share whose source reads "//host/share…":
// "smb://host/share" (anything after the share is dropped). Nothing when `flagged` is
// set (the entry is not a network share), or the source has another form or an empty
// host or share.
std::optional<std::string> split_network_path(std::string_view source, bool flagged);

// The host of a server address, port kept: the text after the first "://" (the whole text
// without one), cut at the next "/", and of that what follows the last "@".
std::string_view server_host(std::string_view address);

}  // namespace quillon
