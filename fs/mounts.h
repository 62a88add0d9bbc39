#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

// What is mounted where, as the kernel's mount table says, and which file-system types
// the program treats as network ones.
namespace quillon::fs {

// One line of the mount table. Devices are kept byte for byte, like paths.
struct MountEntry {
    std::string fs_type;  // the third field exactly as written
    std::string device;   // the first field, unescaped

    bool operator==(const MountEntry&) const = default;
};

// Mount point → what is mounted there. Keys are in path_key form (fs/path_key.h), so a
// lookup compares paths by their components.
using MountMap = std::map<std::string, MountEntry, std::less<>>;

// Turns every "\" followed by three octal digits of value at most 255 (first digit 0 to
// 3) into that byte; every other "\" stays with what follows it. The kernel writes a
// blank in a field as \040, a tab as \011, a newline as \012 and a backslash as \134.
// The result is bytes: a mount point named in another encoding must still match its
// path.
std::string unescape_octal(std::string_view text);

// The mount map of a mount table's text. Of several mounts on one point the last line
// counts, except that an automounter's placeholder ("autofs") never hides a mount
// already listed on that point.
MountMap parse_mounts(std::string_view table);

// The mount map of "/proc/mounts", read afresh; an unreadable table gives an empty map.
MountMap read_mounts();
// The same, of the table at `table_path`.
MountMap read_mounts(const std::filesystem::path& table_path);

// Whether `path` is a mount point of `table` (compared by components) with a file system
// other than an automounter's placeholder ("autofs"); false for an empty table.
bool is_mounted(const std::filesystem::path& path, const MountMap& table);

// Whether a file-system type name is one of the network file systems: nfs, nfs4, cifs,
// smbfs, smb3, afpfs, ftp, webdav and fuse.sshfs, ASCII letters compared without case.
bool is_network_fs_type(std::string_view type_name);

}  // namespace quillon::fs
