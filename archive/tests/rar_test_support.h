/*
 * Builds small RAR archives in memory as byte strings, one call of build_rar4 or build_rar5 per
 * volume. Both write a signature, a main header, one block per member and an end block; the block
 * helpers add sizes and checksums around fields the builders have already put in order. Data goes
 * out as given, neither compressed nor encrypted, so the encryption and split settings only mark
 * the headers. No state is kept between calls: to make a set, call a builder once per volume with
 * a matching RarVolume.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A writer of small stored RAR archives, versions 4 and 5, after the published format
// descriptions, for tests: no RAR creator is at hand.
namespace quillon::archive::testing {

enum class RarKind : std::uint8_t { Member, Folder, Link };

struct RarMember {
    std::string name;
    std::string data;  // a link's target
    RarKind kind = RarKind::Member;
    // A member's own type bits count only for kind Member. Folders keep just the low twelve bits
    // and links get 0120777, whatever is set here.
    std::uint32_t mode = 0100644;
    std::uint32_t mtime = 1'700'000'000;  // seconds since 1970, UTC
    bool encrypted = false;
    bool split_before = false;    // continued from the previous volume
    bool split_after = false;     // continues in the next volume
    std::uint64_t full_size = 0;  // of a split member; 0: the data's size
};

// The defaults describe an archive that stands alone. For a set, number rises from 0 and
// more_follow is true in all volumes but the last.
struct RarVolume {
    bool volume_set = false;
    unsigned number = 0;  // 0 for the first volume
    bool more_follow = false;
};

// Appends the low `bytes` bytes of value, lowest first: 0x1234 in two bytes gives 34 12. Higher
// bits are dropped without notice, so the caller picks a width that fits.
inline void rar_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline std::uint32_t rar_crc(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// DOS date and time of a UTC time.
inline std::uint32_t rar_dos_time(std::uint32_t unix_time) {
    const std::int64_t days = unix_time / 86400;
    const std::uint32_t secs = unix_time % 86400;
    // Civil date from days since 1970.
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February, which belong to the
    // next civil year; hence the added 1 in year.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // Years are stored from 1980, so the time must not lie before that year. Seconds are halved to
    // fit five bits, and an odd second is rounded down.
    const std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    const std::uint32_t time = ((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2);
    return (date << 16) | time;
}

inline std::string rar4_block(std::uint8_t type, std::uint16_t flags, std::string_view body) {
    std::string header;
    header.push_back(static_cast<char>(type));
    rar_le(header, flags, 2);
    // The size counts the seven fixed bytes (checksum 2, type 1, flags 2, size 2) and the body,
    // but not member data that follows the block.
    rar_le(header, 7 + body.size(), 2);
    header.append(body);
    std::string out;
    // Only the low 16 bits of the CRC-32 are kept. It covers everything after the checksum field
    // itself.
    rar_le(out, rar_crc(header) & 0xFFFF, 2);
    return out + header;
}

inline std::string build_rar4(const std::vector<RarMember>& members, RarVolume volume = {}) {
    // The explicit length keeps the final zero byte, at which a plain C string would end.
    std::string out("Rar!\x1A\x07\x00", 7);
    std::uint16_t main_flags = 0;
    if (volume.volume_set) main_flags |= 0x0001 | 0x0010;               // a volume, numbered partN
    if (volume.number == 0 && volume.volume_set) main_flags |= 0x0100;  // the first volume
    out += rar4_block(0x73, main_flags, std::string(6, '\0'));
    for (const auto& member : members) {
        std::uint16_t flags = 0x8000;
        if (member.kind == RarKind::Folder) flags |= 0x00E0;
        if (member.encrypted) flags |= 0x0004;
        if (member.split_before) flags |= 0x0001;
        if (member.split_after) flags |= 0x0002;
        std::string body;
        rar_le(body, member.data.size(), 4);
        // A split member stores two sizes: the part held in this volume, then the size of the
        // whole.
        rar_le(body, member.full_size != 0 ? member.full_size : member.data.size(), 4);
        body.push_back(3);  // made on Unix
        rar_le(body, rar_crc(member.data), 4);
        rar_le(body, rar_dos_time(member.mtime), 4);
        body.push_back(20);    // version needed
        body.push_back(0x30);  // stored
        rar_le(body, member.name.size(), 2);
        const std::uint32_t mode = member.kind == RarKind::Folder ? (040000 | (member.mode & 07777))
                                   : member.kind == RarKind::Link ? 0120777
                                                                  : member.mode;
        rar_le(body, mode, 4);
        body += member.name;
        // The data follows the block, outside the header's size and checksum; its own CRC is in
        // the body.
        out += rar4_block(0x74, flags, body) + member.data;
    }
    out += rar4_block(0x7B, volume.more_follow ? 0x0001 : 0x0000, {});
    return out;
}

// Seven bits per byte, lowest group first, with the high bit set while more follow: 300 becomes AC
// 02. The loop runs at least once, so 0 still gives one byte.
inline std::string rar5_vint(std::uint64_t value) {
    std::string out;
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        out.push_back(static_cast<char>(byte));
    } while (value != 0);
    return out;
}

// A file header always carries its data size, 0 included.
inline std::string rar5_header(std::uint64_t type, std::uint64_t flags, std::string_view fields,
                               std::string_view extra = {}, std::string_view data = {}) {
    if (type == 2) flags |= 0x2;
    std::string body = rar5_vint(type);
    // The flags must be final before they are written, since they tell a reader which of the two
    // size fields come next.
    if (!extra.empty()) flags |= 0x1;
    if (!data.empty()) flags |= 0x2;
    const bool sized_data = (flags & 0x2) != 0;
    body += rar5_vint(flags);
    if (!extra.empty()) body += rar5_vint(extra.size());
    if (sized_data) body += rar5_vint(data.size());
    body += fields;
    body += extra;
    // The size counts from the type to the end of the extra area, without itself or the data. The
    // checksum then covers that size as well.
    const std::string sized = rar5_vint(body.size()) + body;
    std::string out;
    rar_le(out, rar_crc(sized), 4);
    return out + sized + std::string(data);
}

inline std::string rar5_extra(std::uint64_t type, std::string_view data) {
    const std::string typed = rar5_vint(type) + std::string(data);
    // The record's size includes its type but not the size field itself.
    return rar5_vint(typed.size()) + typed;
}

inline std::string build_rar5(const std::vector<RarMember>& members, RarVolume volume = {}) {
    std::string out("Rar!\x1A\x07\x01\x00", 8);
    std::uint64_t archive_flags = volume.volume_set ? 0x1 : 0x0;
    std::string main_fields;
    if (volume.number > 0) archive_flags |= 0x2;
    main_fields = rar5_vint(archive_flags);
    // The number is written under the same condition as flag 0x2, so the first volume has neither.
    if (volume.number > 0) main_fields += rar5_vint(volume.number);
    out += rar5_header(1, 0, main_fields);
    for (const auto& member : members) {
        std::uint64_t header_flags = 0;
        if (member.split_before) header_flags |= 0x08;
        if (member.split_after) header_flags |= 0x10;
        const bool split = member.split_before || member.split_after;
        std::uint64_t file_flags = 0x2;  // a Unix time
        if (member.kind == RarKind::Folder) file_flags |= 0x1;
        // A split part has no CRC here, because the data at hand is only a piece of the member.
        // The CRC field below depends on this same bit.
        if (!split && member.kind != RarKind::Folder) file_flags |= 0x4;  // a CRC
        const std::uint32_t mode = member.kind == RarKind::Folder ? (040000 | (member.mode & 07777))
                                   : member.kind == RarKind::Link ? 0120777
                                                                  : member.mode;
        std::string fields = rar5_vint(file_flags);
        // A link has no data area; its target goes into an extra record below. The conditional
        // makes a temporary string, which the reference keeps alive to the end of the loop body.
        const std::string& data = member.kind == RarKind::Link ? std::string() : member.data;
        fields += rar5_vint(member.full_size != 0 ? member.full_size : data.size());
        fields += rar5_vint(mode);
        rar_le(fields, member.mtime, 4);
        if ((file_flags & 0x4) != 0) rar_le(fields, rar_crc(data), 4);
        fields += rar5_vint(0);  // stored, no solid
        fields += rar5_vint(1);  // made on Unix
        fields += rar5_vint(member.name.size());
        fields += member.name;
        std::string extra;
        if (member.kind == RarKind::Link)
            extra += rar5_extra(5, rar5_vint(1) + rar5_vint(0) + rar5_vint(member.data.size()) + member.data);
        if (member.encrypted)
            extra += rar5_extra(1, rar5_vint(0) + rar5_vint(0) + std::string(1, '\x0F') + std::string(32, 'S'));
        out += rar5_header(2, header_flags, fields, extra, data);
    }
    out += rar5_header(5, 0, rar5_vint(volume.more_follow ? 0x1 : 0x0));
    return out;
}

}  // namespace quillon::archive::testing
