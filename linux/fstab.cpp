#include "linux/fstab.h"

#include <algorithm>

#include "core/network_path.h"
#include "core/sys/read_file.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/path_key.h"
#include "linux/gvfs.h"

namespace quillon_linux {
namespace {

namespace unicode = quillon::unicode;

// Whether `point` is "/boot" or lies below it, by components.
bool is_at_or_below_boot(std::string_view point) {
    std::string_view rest = point;
    while (rest.starts_with('/')) rest.remove_prefix(1);
    const std::string_view first = rest.substr(0, rest.find('/'));
    return first == "boot";
}

std::string last_name_or_whole(const std::string& mount_point) {
    std::string_view text = mount_point;
    while (text.size() > 1 && text.ends_with('/')) text.remove_suffix(1);
    const std::string_view name = text.substr(text.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") return mount_point;
    return std::string(name);
}

}  // namespace

std::optional<std::string> split_network_path(const DriveListEntry& entry) {
    return quillon::split_network_path(entry.detail, entry.kind != DriveListKind::FstabNetwork);
}

std::optional<FstabEntry> parse_fstab_line(std::string_view line) {
    line = unicode::trim_white_space(line);
    if (line.empty() || line.starts_with('#')) return std::nullopt;
    const std::vector<std::string_view> fields = unicode::split_at_white_space(line);
    if (fields.size() < 3) return std::nullopt;
    const std::string_view type = fields[2];
    const std::string_view options = fields.size() > 3 ? fields[3] : std::string_view("defaults");

    bool netdev = false;
    bool user = false;
    for (std::string_view rest = options;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view option = rest.substr(0, comma);
        netdev = netdev || option == "_netdev";
        user = user || option == "user" || option == "users";
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (!quillon::fs::is_network_fs_type(type) && !netdev) return std::nullopt;

    FstabEntry entry{quillon::fs::unescape_octal(fields[0]), quillon::fs::unescape_octal(fields[1]), user};
    const std::string_view point = entry.mount_point;
    if (!point.starts_with('/') || point.find_first_not_of('/') == std::string_view::npos) return std::nullopt;
    if (is_at_or_below_boot(point)) return std::nullopt;
    return entry;
}

std::vector<DriveListEntry> read_fstab() {
    return read_fstab(FstabSources{});
}

std::vector<DriveListEntry> read_fstab(const FstabSources& sources) {
    const std::string table = quillon::read_file(sources.fstab).value_or(std::string());
    const quillon::fs::MountMap mounts = quillon::fs::read_mounts(sources.mounts);

    std::vector<DriveListEntry> entries;
    std::string_view rest = table;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (auto entry = parse_fstab_line(line)) {
            const auto mounted = mounts.find(quillon::fs::path_key(entry->mount_point));
            const bool keep = mounted == mounts.end() ? entry->user_mountable : mounted->second.fs_type == "autofs";
            if (keep) {
                entries.push_back({entry->mount_point, last_name_or_whole(entry->mount_point), entry->device,
                                   DriveListKind::FstabNetwork});
            }
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }

    const auto folder = sources.gvfs_folder ? sources.gvfs_folder : gvfs_root();
    if (!folder) return entries;
    std::vector<std::string> mounted_addresses;
    for (const ListedGvfsMount& listed : list_gvfs_mounts(*folder)) {
        const GvfsMount& m = listed.mount;
        mounted_addresses.push_back(m.protocol + "://" + m.host + "/" + m.share.value_or(""));
    }
    std::erase_if(entries, [&](const DriveListEntry& entry) {
        const auto address = split_network_path(entry);
        return address && std::ranges::find(mounted_addresses, *address) != mounted_addresses.end();
    });
    return entries;
}

}  // namespace quillon_linux
