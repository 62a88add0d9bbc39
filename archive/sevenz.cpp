/*
 * Unpacks a 7z archive into a staging folder and tells whether one is encrypted. The volume set is
 * joined into one source and its directory is read first; member data then flows from a folder's
 * decoded stream through a per-member reader into the staging folder. The members of one folder
 * share a single forward-only stream, so they are taken in stored order and each has to be read to
 * its end. Folders and empty files follow, then links, then modes and times. Archives with methods
 * the decoder lacks are handed over to libarchive before this sequence starts.
 */
#include "archive/sevenz.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "archive/extract.h"
#include "archive/listed_archive.h"
#include "archive/safety.h"
#include "archive/sevenz_reader.h"
#include "archive/staging.h"
#include "fs/dir_fd.h"

namespace quillon::archive {

namespace {

// The Unix mode sits in the high half of the attributes when this bit is set.
constexpr std::uint32_t kUnixExtension = 0x8000;
constexpr std::size_t kLinkTargetLimit = 4096;

// One member's data out of its folder's stream, its CRC checked at its end.
class MemberReader final : public ByteReader {
public:
    // `folder` is held by reference and shared with the other members of the same folder, so it
    // must outlive this reader.
    MemberReader(ByteReader& folder, std::uint64_t size, std::optional<std::uint32_t> crc)
        : folder_(folder), left_(size), crc_(crc) {}

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        // The CRC is compared on the read after the last byte, so a caller that stops as soon as
        // it has `size` bytes never learns of a mismatch. Clearing crc_ turns later reads into
        // plain ends.
        if (left_ == 0) {
            if (crc_ && *crc_ != running_)
                return std::unexpected(ReadError::make(ReadErrorKind::InvalidData, "CRC mismatch"));
            crc_.reset();
            return 0;
        }
        auto got = folder_.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(count, left_)));
        if (!got) return got;
        if (*got == 0) return std::unexpected(ReadError::make(ReadErrorKind::UnexpectedEof, "member data ends early"));
        left_ -= *got;
        running_ = static_cast<std::uint32_t>(
            ::crc32(running_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(*got)));
        return *got;
    }

    // Reads and drops the rest.
    std::expected<void, ReadError> drain() {
        std::vector<char> buffer(64 * 1024);
        while (true) {
            auto got = read(buffer.data(), buffer.size());
            if (!got) return std::unexpected(std::move(got.error()));
            if (*got == 0) return {};
        }
    }

    // The whole data as text of at most `limit` bytes.
    std::expected<std::string, ReadError> text(std::size_t limit) {
        // Checked before the string is sized from left_, so a huge declared size costs no memory.
        if (left_ > limit) return std::unexpected(ReadError::make(ReadErrorKind::InvalidData, "link target too long"));
        std::string out(static_cast<std::size_t>(left_), '\0');
        std::size_t filled = 0;
        while (true) {
            auto got = read(out.data() + filled, out.size() - filled);
            if (!got) return std::unexpected(std::move(got.error()));
            // A full string is not the end yet: one more read, of zero bytes, makes read() compare
            // the CRC and clear it. An empty member gets here on the first pass and is refused
            // below.
            if (*got == 0 && left_ == 0 && !crc_) break;
            filled += *got;
        }
        if (out.empty()) return std::unexpected(ReadError::make(ReadErrorKind::InvalidData, "link without a target"));
        return out;
    }

private:
    ByteReader& folder_;
    std::uint64_t left_;
    std::optional<std::uint32_t> crc_;
    std::uint32_t running_ = 0;
};

bool path_exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<std::filesystem::path> seven_z_volume_set(const std::filesystem::path& archive_path) {
    std::vector<std::filesystem::path> volumes{archive_path};
    const std::string name = archive_path.filename().native();
    // A name ending in ".001" starts a set: "a.7z.001" gives the stem "a.7z." and then "a.7z.002"
    // and so on. The first gap ends the set, so with 002 and 004 present 004 is left out.
    if (!name.ends_with(".001")) return volumes;
    const std::string stem = name.substr(0, name.size() - 3);
    for (unsigned number = 2;; ++number) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03u", number);
        const std::filesystem::path next = archive_path.parent_path() / (stem + digits);
        if (!path_exists(next)) break;
        volumes.push_back(next);
    }
    return volumes;
}

std::expected<Opened7z, ArchiveError> open_7z(const std::filesystem::path& archive_path,
                                              const std::optional<std::string>& password,
                                              const std::atomic<bool>& cancel) {
    auto source = sevenz::open_volumes(seven_z_volume_set(archive_path));
    if (!source) return std::unexpected(std::move(source.error()));
    auto archive = sevenz::read_archive(**source, password, cancel);
    if (!archive) return std::unexpected(std::move(archive.error()));
    return Opened7z{std::move(*source), std::move(*archive)};
}

bool seven_z_is_encrypted(const std::filesystem::path& archive_path) {
    const std::atomic<bool> cancel{false};
    auto opened = open_7z(archive_path, std::nullopt, cancel);
    // Without a password an encrypted directory fails to open with NeedsPassword, while a readable
    // one may still describe encrypted folders. Any other failure to open counts as not encrypted.
    if (!opened) return opened.error().kind == ArchiveErrorKind::NeedsPassword;
    return opened->archive.encrypted();
}

std::expected<ExtractRun, ArchiveError> extract_7z(const ExtractContext& context) {
    const auto volumes = seven_z_volume_set(context.archive_path);
    auto opened = open_7z(context.archive_path, context.password, context.cancel);
    if (!opened) return std::unexpected(std::move(opened.error()));
    const auto& source = opened->source;
    auto* archive = &opened->archive;

    // Methods our decoder lacks are read through libarchive, which cannot decrypt.
    for (const auto& folder : archive->folders) {
        if (const auto missing = sevenz::unsupported_method(folder)) {
            if (archive->encrypted()) return std::unexpected(ArchiveError::unsupported(*missing));
            return extract_listed_archive(context, {ListedFormat::SevenZ, volumes});
        }
    }

    // Runs parallel to archive->files; an entry without a value marks a member that is skipped.
    std::vector<std::optional<std::string>> paths;
    std::uint64_t declared = 0;
    for (const auto& file : archive->files) {
        auto sanitized = sanitize_entry_name(file.name, BackslashSeparates::Yes);
        if (!sanitized) return std::unexpected(std::move(sanitized.error()));
        paths.push_back(std::move(*sanitized));
        // The sum stops at UINT64_MAX instead of wrapping round to a small total that would pass
        // the check below.
        if (file.has_stream) declared = file.size > UINT64_MAX - declared ? UINT64_MAX : declared + file.size;
    }
    if (auto checked =
            check_declared_size(declared, context.archive_path, context.skip_expansion_check, context.progress);
        !checked)
        return std::unexpected(std::move(checked.error()));
    const bool encrypted = archive->encrypted();
    // Reached when the directory is readable without a password but the data of some folder is
    // not.
    if (encrypted && !context.password) return std::unexpected(ArchiveError::needs_password());
    const bool with_password = encrypted && context.password.has_value();
    const auto mapper = [&](const ReadError& failure) {
        // While cancel is set, a failed read is reported as a cancellation, whatever it failed
        // with.
        return context.cancel.load() ? ArchiveError::cancelled() : member_read_error(with_password, failure);
    };

    ExtractRun run;
    std::vector<MemberMetadata> metadata;
    std::vector<DeferredLink> links;
    const auto record_of = [&](const sevenz::FileRecord& file, const std::string& path) {
        MemberMetadata record;
        record.name = path;
        if (file.attributes && (*file.attributes & kUnixExtension) != 0) {
            record.has_mode = true;
            record.mode = *file.attributes >> 16;
        }
        if (file.mtime) {
            constexpr std::uint64_t kTicks = 10'000'000;
            constexpr std::int64_t kEpochGap = 11'644'473'600;
            // The stored time counts units of 100 ns from an earlier epoch.
            // 116'444'736'000'000'005 divides into 11'644'473'600 seconds, which gives 0 after the
            // gap is taken off, and a remainder of 5, which gives 500 ns.
            record.mtime_secs = static_cast<std::int64_t>(*file.mtime / kTicks) - kEpochGap;
            record.mtime_nanos = static_cast<std::uint32_t>(*file.mtime % kTicks) * 100;
        }
        record.is_folder = file.is_folder;
        return record;
    };

    // Members with data, folder by folder in stored order.
    std::size_t next_file = 0;
    for (std::size_t index = 0; index < archive->folders.size(); ++index) {
        const auto& folder = archive->folders[index];
        if (folder.substreams == 0) continue;
        if (context.cancel.load()) return std::unexpected(ArchiveError::cancelled());
        auto data = sevenz::open_folder(*source, *archive, index, context.password, context.cancel);
        if (!data) return std::unexpected(std::move(data.error()));
        for (std::uint64_t sub = 0; sub < folder.substreams; ++sub) {
            while (next_file < archive->files.size() && !archive->files[next_file].has_stream) ++next_file;
            if (next_file >= archive->files.size())
                return std::unexpected(ArchiveError::damaged("more streams than files"));
            const auto& file = archive->files[next_file];
            const auto& path = paths[next_file];
            ++next_file;
            MemberReader member(**data, file.size, file.crc);
            // The data of a skipped member is still decoded and its CRC checked, because the next
            // member of the folder starts where this one ends.
            if (!path) {
                if (auto drained = member.drain(); !drained) return std::unexpected(mapper(drained.error()));
                continue;
            }
            // The mode's type bits decide: attributes of 0xA1FF8000 have the extension bit set and
            // a high half of 0xA1FF, octal 0120777, so the member's data is a link target and not
            // file content.
            const bool link = file.attributes && (*file.attributes & kUnixExtension) != 0 &&
                              ((*file.attributes >> 16) & 0170000) == 0120000;
            if (link) {
                auto target = member.text(kLinkTargetLimit);
                if (!target) return std::unexpected(mapper(target.error()));
                if (auto checked = check_link_target(*path, *target); !checked)
                    return std::unexpected(std::move(checked.error()));
                links.push_back({LinkKind::Symbolic, *path, std::move(*target)});
            } else {
                auto written = copy_with_guard(context.staging, *path, member, &context.progress.bytes_done,
                                               context.cancel, mapper);
                if (!written) return std::unexpected(std::move(written.error()));
                run.bytes += *written;
                metadata.push_back(record_of(file, *path));
            }
            ++run.items;
            context.progress.items_done.fetch_add(1);
        }
    }

    // Members without data: folders and empty files; anti-items remove nothing here.
    for (std::size_t index = 0; index < archive->files.size(); ++index) {
        const auto& file = archive->files[index];
        const auto& path = paths[index];
        if (file.has_stream || file.is_anti || !path) continue;
        if (file.is_folder) {
            if (auto made = make_dirs_within(context.staging, *path); !made)
                return std::unexpected(std::move(made.error()));
        } else {
            auto made = create_output_file(context.staging, *path);
            if (!made) return std::unexpected(std::move(made.error()));
        }
        metadata.push_back(record_of(file, *path));
        ++run.items;
        context.progress.items_done.fetch_add(1);
    }

    // Links are handed over only after the files and folders above are in place, so none of those
    // is written through a link that came from this archive.
    if (auto made = create_links(context.staging, std::move(links)); !made)
        return std::unexpected(std::move(made.error()));
    // Metadata comes last because adding an entry to a folder changes the folder's time, and a
    // mode without write permission could keep later entries out.
    apply_entry_metadata(context.staging, std::move(metadata));
    return run;
}

}  // namespace quillon::archive
