#include "archive/tar_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "archive/guard.h"
#include "archive/read_ahead.h"
#include "archive/safety.h"
#include "archive/staging.h"
#include "core/utf8.h"

namespace quillon::archive {

namespace {

constexpr std::size_t kTarBlock = 512;
constexpr std::size_t kTypeFlagOffset = 156;

// The type flags of the members written out as files: regular ("0", and NUL of old
// archives), contiguous ("7") and GNU sparse ("S") files.
bool written_as_file(std::optional<char> flag) {
    // Without a header to read the flag from, the reader's word stands.
    if (!flag) return true;
    return *flag == '0' || *flag == '\0' || *flag == '7' || *flag == 'S';
}

// The stored checksum of a tar header (octal, between spaces or NULs) against the sum of
// its bytes with the checksum field counted as spaces; old writers summed signed bytes.
bool checksum_holds(const std::array<unsigned char, kTarBlock>& header) {
    constexpr std::size_t field = 148;
    constexpr std::size_t width = 8;
    std::size_t i = field;
    while (i < field + width && header[i] == ' ') ++i;
    std::int64_t stored = 0;
    bool digits = false;
    for (; i < field + width && header[i] >= '0' && header[i] <= '7'; ++i) {
        stored = stored * 8 + (header[i] - '0');
        digits = true;
    }
    if (!digits) return false;
    std::int64_t sum = 0;
    std::int64_t signed_sum = 0;
    for (std::size_t j = 0; j < kTarBlock; ++j) {
        const unsigned char c = j >= field && j < field + width ? ' ' : header[j];
        sum += c;
        signed_sum += static_cast<signed char>(c);
    }
    return stored == sum || stored == signed_sum;
}

// What the tar reader reads: the guarded stream, decoded a few blocks ahead on a thread
// of its own, each block handed to the reader whole. The reader words failures its own
// way; the feed remembers the failure that came up through the chain, and whether the
// decoded data had ended when the reader gave up.
struct TarFeed {
    explicit TarFeed(GuardedReader& source) : ahead(source) {}

    ReadAhead ahead;
    std::optional<ReadError> failure;
    bool at_end = false;
    // The block the reader holds, where it starts in the decoded stream, and the bytes
    // just before it: together they hold the header of the member the reader is at.
    std::string_view block;
    std::uint64_t block_start = 0;
    std::array<char, kTarBlock> before{};
    std::size_t before_size = 0;

    // Before the next block is asked for, which ends the life of the one held.
    void let_go_of_block() {
        const std::size_t from_block = std::min(block.size(), before.size());
        const std::size_t kept = std::min(before_size, before.size() - from_block);
        std::memmove(before.data(), before.data() + before_size - kept, kept);
        // No block is held before the first one is asked for, and an empty view has no data.
        if (from_block > 0) std::memcpy(before.data() + kept, block.data() + block.size() - from_block, from_block);
        before_size = kept + from_block;
        block_start += block.size();
        block = {};
    }

    std::optional<char> byte_at(std::uint64_t offset) const {
        if (offset >= block_start && offset - block_start < block.size()) return block[offset - block_start];
        if (offset < block_start && block_start - offset <= before_size)
            return before[before_size - (block_start - offset)];
        return std::nullopt;
    }

    // The type flag of the header the reader has just read. The reader gives every flag it
    // does not know the regular file type; the flag itself is byte 156 of the member's last
    // header, which ends where the reader stands, before the member's data. Sparse members
    // are the exception (their map may follow the header), and are regular files anyway.
    // None when the block there is not a header (its checksum does not hold).
    std::optional<char> type_flag(struct archive* reader) const {
        const la_int64_t data_start = ::archive_filter_bytes(reader, 0);
        if (data_start < static_cast<la_int64_t>(kTarBlock)) return std::nullopt;
        const std::uint64_t header_start = static_cast<std::uint64_t>(data_start) - kTarBlock;
        std::array<unsigned char, kTarBlock> header{};
        for (std::size_t i = 0; i < kTarBlock; ++i) {
            const std::optional<char> byte = byte_at(header_start + i);
            if (!byte) return std::nullopt;
            header[i] = static_cast<unsigned char>(*byte);
        }
        if (!checksum_holds(header)) return std::nullopt;
        return static_cast<char>(header[kTypeFlagOffset]);
    }

    // What made the tar reader fail, as a read failure of the chain.
    ReadError failure_of(struct archive* reader) const {
        if (failure) return *failure;
        const char* text = ::archive_error_string(reader);
        std::string words = text != nullptr ? text : "unknown tar reader error";
        if (at_end) return ReadError::make(ReadErrorKind::UnexpectedEof, std::move(words));
        return ReadError::make(ReadErrorKind::Other, std::move(words));
    }
};

la_ssize_t feed_read(struct archive* reader, void* client, const void** out) {
    auto* feed = static_cast<TarFeed*>(client);
    feed->let_go_of_block();
    auto got = feed->ahead.next();
    if (!got) {
        ::archive_set_error(reader, EIO, "%s", got.error().text.c_str());
        feed->failure = std::move(got.error());
        return ARCHIVE_FATAL;
    }
    if (got->empty()) feed->at_end = true;
    feed->block = *got;
    *out = got->data();
    return static_cast<la_ssize_t>(got->size());
}

struct ArchiveReaderFree {
    void operator()(struct archive* reader) const { ::archive_read_free(reader); }
};

// Writes the data of the current member into the new file `rel`, straight from the
// reader's own blocks (no copy between the decoder's output and the file), then sets
// the member's time and permission bits on it. A failed read removes the file; a
// cancel leaves it for the staging folder's removal. Gives the file's size.
std::expected<std::uint64_t, ArchiveError> write_tar_member(FolderCache& folders, const std::string& rel,
                                                            struct archive* reader, struct archive_entry* entry,
                                                            const TarFeed& feed, const MemberMetadata& record,
                                                            mode_t created_mode, const std::atomic<bool>& cancel,
                                                            const ReadErrorMapper& map_error) {
    auto file = create_output_file(folders, rel);
    if (!file) return std::unexpected(std::move(file.error()));
    const auto io_failure = [] { return std::unexpected(ArchiveError::from_io(SystemError::last_os_error())); };
    // Where the file ends so far: the blocks of a sparse member leave holes between them.
    std::uint64_t position = 0;
    std::uint64_t end = 0;
    while (true) {
        if (cancel.load()) return std::unexpected(ArchiveError::cancelled());
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = ::archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) break;
        if (status == ARCHIVE_RETRY) continue;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            const ReadError failure = feed.failure_of(reader);
            file->reset();
            (void)remove_output(folders.root(), rel);
            return std::unexpected(map_error(failure));
        }
        if (offset < 0 || static_cast<std::uint64_t>(offset) < position) {
            file->reset();
            (void)remove_output(folders.root(), rel);
            return std::unexpected(ArchiveError::damaged("sparse member blocks out of order"));
        }
        if (static_cast<std::uint64_t>(offset) != position) {
            if (::lseek(file->get(), offset, SEEK_SET) < 0) return io_failure();
            position = static_cast<std::uint64_t>(offset);
        }
        if (!write_all(file->get(), static_cast<const char*>(block), size)) return io_failure();
        position += size;
        end = std::max(end, position);
    }
    // A sparse member may end in a hole: its stored size is the file's length.
    if (::archive_entry_sparse_count(entry) > 0 && ::archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(::archive_entry_size(entry)) > end) {
        end = static_cast<std::uint64_t>(::archive_entry_size(entry));
        if (::ftruncate(file->get(), static_cast<off_t>(end)) != 0) return io_failure();
    }
    apply_file_metadata(file->get(), record, created_mode);
    return end;
}

// The target of a link member, as stored (the reader has already taken it from a GNU
// long-link record or a PAX "linkpath" when there is one).
std::expected<std::string, ArchiveError> tar_link_target(struct archive_entry* entry, LinkKind kind) {
    const char* target = kind == LinkKind::Hard ? ::archive_entry_hardlink(entry) : ::archive_entry_symlink(entry);
    if (target == nullptr || *target == '\0') return std::unexpected(ArchiveError::damaged("link without a target"));
    return std::string(target);
}

std::string member_path_bytes(struct archive_entry* entry) {
    if (const char* path = ::archive_entry_pathname(entry)) return path;
    if (const char* path = ::archive_entry_pathname_utf8(entry)) return path;
    return {};
}

// A truncated tar keeps what came out whole so far.
ArchiveError with_recovered(ArchiveError error, const ExtractContext& context, std::uint64_t items) {
    if (error.kind == ArchiveErrorKind::Truncated) error.recovered = RecoveredItems{context.staging, items};
    return error;
}

std::expected<ExtractRun, ArchiveError> extract_single_stream(const ExtractContext& context, GuardedReader& stream,
                                                              const ExpansionCounters& counters) {
    const auto mapper = [&](const ReadError& failure) { return map_read_error(context.cancel, counters, failure); };
    auto written = copy_with_guard(context.staging, stream_output_name(context.archive_path), stream, nullptr,
                                   context.cancel, mapper);
    if (!written) return std::unexpected(with_recovered(std::move(written.error()), context, 0));
    context.progress.items_done.fetch_add(1);
    ExtractRun run;
    run.items = 1;
    run.bytes = *written;
    return run;
}

std::expected<ExtractRun, ArchiveError> extract_tar(const ExtractContext& context, GuardedReader& stream,
                                                    const ExpansionCounters& counters) {
    const auto mapper = [&](const ReadError& failure) { return map_read_error(context.cancel, counters, failure); };
    // Made before the reader, so that it outlives the reader that holds its blocks.
    TarFeed feed(stream);
    std::unique_ptr<struct archive, ArchiveReaderFree> reader(::archive_read_new());
    if (!reader) return std::unexpected(ArchiveError::from_io(SystemError::from_errno(ENOMEM)));
    // Only the tar format and no filters: the guard has decoded the stream already.
    ::archive_read_support_format_tar(reader.get());

    ExtractRun run;
    std::vector<MemberMetadata> metadata;
    std::vector<DeferredLink> links;
    // No link is made before the last member is written.
    FolderCache folders(context.staging);
    const mode_t created_mode = 0666 & ~current_umask();
    const auto fail = [&](ArchiveError error) {
        return std::unexpected(with_recovered(std::move(error), context, run.items));
    };

    if (::archive_read_open(reader.get(), &feed, nullptr, feed_read, nullptr) != ARCHIVE_OK)
        return fail(mapper(feed.failure_of(reader.get())));

    while (true) {
        struct archive_entry* entry = nullptr;
        const int status = ::archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        if (status == ARCHIVE_RETRY) continue;
        // A warning (a name the locale cannot show, for one) still gives the member,
        // whose name is kept as the bytes it is stored as.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return fail(mapper(feed.failure_of(reader.get())));
        if (context.cancel.load()) return fail(ArchiveError::cancelled());

        const std::string stored = member_path_bytes(entry);
        auto sanitized = sanitize_entry_name(stored, BackslashSeparates::No);
        if (!sanitized) return fail(std::move(sanitized.error()));
        if (!*sanitized) continue;
        const std::string& path = **sanitized;

        MemberMetadata record;
        record.name = path;
        record.has_mode = true;
        record.mode = ::archive_entry_mode(entry);
        if (::archive_entry_mtime_is_set(entry) && ::archive_entry_mtime(entry) != 0) {
            record.mtime_secs = ::archive_entry_mtime(entry);
            record.mtime_nanos = 0;
        }

        const mode_t type = ::archive_entry_filetype(entry);
        const std::optional<char> flag = feed.type_flag(reader.get());
        // The reader leaves the type of a hard link unset, with or without a target, and
        // that of a GNU multi-volume continuation ("M") too.
        if (::archive_entry_hardlink(entry) != nullptr || (type == 0 && (!flag || *flag == '1'))) {
            auto target = tar_link_target(entry, LinkKind::Hard);
            if (!target) return fail(std::move(target.error()));
            auto inside = sanitize_entry_name(*target, BackslashSeparates::No);
            if (!inside) return fail(std::move(inside.error()));
            if (!*inside) return fail(ArchiveError::outside_destination(path));
            links.push_back({LinkKind::Hard, path, std::move(**inside)});
        } else if (type == AE_IFLNK) {
            auto target = tar_link_target(entry, LinkKind::Symbolic);
            if (!target) return fail(std::move(target.error()));
            if (auto checked = check_link_target(path, *target); !checked) return fail(std::move(checked.error()));
            links.push_back({LinkKind::Symbolic, path, std::move(*target)});
        } else if (type == AE_IFDIR) {
            if (auto made = make_dirs_within(context.staging, path); !made) return fail(std::move(made.error()));
            record.is_folder = true;
            metadata.push_back(std::move(record));
        } else if (type == AE_IFREG && (::archive_entry_sparse_count(entry) > 0 || written_as_file(flag))) {
            auto written = write_tar_member(folders, path, reader.get(), entry, feed, record, created_mode,
                                            context.cancel, mapper);
            if (!written) return fail(std::move(written.error()));
            const bool sparse = ::archive_entry_sparse_count(entry) > 0;
            if (!sparse && ::archive_entry_size_is_set(entry) &&
                *written < static_cast<std::uint64_t>(::archive_entry_size(entry))) {
                (void)remove_output(context.staging, path);
                return fail(ArchiveError::truncated());
            }
            run.bytes += *written;
        } else {
            run.skipped.push_back({lossy_utf8(path), "special files aren't extracted"});
            continue;
        }
        ++run.items;
        context.progress.items_done.fetch_add(1);
    }

    if (auto made = create_links(context.staging, std::move(links)); !made) return fail(std::move(made.error()));
    apply_entry_metadata(context.staging, std::move(metadata));
    return run;
}

}  // namespace

std::string stream_output_name(const std::filesystem::path& archive_path) {
    std::string stem = archive_stem(plain_file_name(archive_path).value_or(std::string{}));
    if (stem == "." || stem == "..") return "Archive";
    return stem;
}

std::expected<ExtractRun, ArchiveError> extract_tar_or_stream(const ExtractContext& context, ArchiveFormat format) {
    struct stat st {};
    context.progress.bytes_total.store(
        ::stat(context.archive_path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0);
    ExpansionCounters counters;
    auto stream = open_stream(context.archive_path, format, context, counters);
    if (!stream) return std::unexpected(std::move(stream.error()));
    switch (format) {
        case ArchiveFormat::Gz:
        case ArchiveFormat::Xz:
        case ArchiveFormat::Zst:
            return extract_single_stream(context, *stream, counters);
        default:
            return extract_tar(context, *stream, counters);
    }
}

}  // namespace quillon::archive
