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

// A typed server address in the one form the program connects to and remembers: "nas"
// becomes "smb://nas", a Windows share path "\\\\nas\\share" "smb://nas/share" and "ssh"
// "sftp"; a password after the user name is dropped, an IPv6 host bracketed, trailing
// slashes dropped and blanks in the path written "%20". Nothing when the text is no
// address of a kind gio mounts here (no host, a blank in it, another scheme, or a line
// feed, NUL or double quote anywhere).
std::optional<std::string> escape_server_address(std::string_view typed);

}  // namespace quillon
