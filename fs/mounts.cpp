#include "fs/mounts.h"

#include <array>
#include <vector>

#include "core/ascii.h"
#include "core/sys/read_file.h"
#include "fs/path_key.h"

namespace quillon::fs {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

}  // namespace

std::string unescape_octal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto is_octal = [](char c) { return c >= '0' && c <= '7'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
            is_octal(text[i + 2]) && is_octal(text[i + 3])) {
            out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

MountMap parse_mounts(std::string_view table) {
    MountMap mounts;
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view{} : table.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::vector<std::string_view> fields = split_fields(line);
        if (fields.size() < 3) continue;
        std::string mount_point = path_key(unescape_octal(fields[1]));
        if (fields[2] == "autofs" && mounts.contains(mount_point)) continue;
        mounts.insert_or_assign(std::move(mount_point), MountEntry{std::string(fields[2]), unescape_octal(fields[0])});
    }
    return mounts;
}

MountMap read_mounts() {
    return read_mounts("/proc/mounts");
}

MountMap read_mounts(const std::filesystem::path& table_path) {
    const auto table = read_file(table_path);
    if (!table) return {};
    return parse_mounts(*table);
}

bool is_mounted(const std::filesystem::path& path, const MountMap& table) {
    if (table.empty()) return false;
    const auto found = table.find(path_key(path.native()));
    return found != table.end() && found->second.fs_type != "autofs";
}

bool is_network_fs_type(std::string_view type_name) {
    static constexpr std::array<std::string_view, 9> kNetworkTypes = {"nfs",   "nfs4", "cifs",   "smbfs",     "smb3",
                                                                      "afpfs", "ftp",  "webdav", "fuse.sshfs"};
    const std::string folded = ascii_lower(type_name);
    for (const std::string_view name : kNetworkTypes) {
        if (folded == name) return true;
    }
    return false;
}

}  // namespace quillon::fs
