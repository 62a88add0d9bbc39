/*
 * Unpacks RAR and 7z archives through libarchive in two passes, each with a reader of its own. The
 * first pass looks at headers only, so an encrypted member, a refused name or an excessive
 * declared total ends the run before anything is written. The second writes folders and files into
 * the staging folder in archive order, while symbolic links and metadata are collected and applied
 * after the last member. The reader moves forward only, so a member's data has to be read before
 * the next header is asked for.
 */
#include "archive/listed_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "archive/extract.h"
#include "archive/safety.h"
#include "archive/staging.h"
#include "core/utf8.h"

namespace quillon::archive {

namespace {

constexpr std::size_t kBlockBytes = 1024 * 1024;
constexpr std::size_t kLinkTargetLimit = 4096;
// The error numbers libarchive's readers give for bad data and for misuse, on Linux.
constexpr int kFormatErrno = EILSEQ;
constexpr int kProgrammerErrno = EINVAL;

// Freeing the reader also closes the volumes it opened, so the early returns below need no cleanup
// of their own.
struct ReaderFree {
    void operator()(struct archive* reader) const { ::archive_read_free(reader); }
};
using Reader = std::unique_ptr<struct archive, ReaderFree>;

// libarchive may have no message to give, hence the fallback. The text belongs to the reader, so
// it is copied into a string that can outlive it.
std::string reader_text(struct archive* reader) {
    const char* text = ::archive_error_string(reader);
    return text != nullptr && *text != '\0' ? text : "unknown read error";
}

// The error of a failed libarchive call. Errors of the operating system are Io; the
// reader's own complaints about the data are Damaged with its words, or NotAnArchive
// when it does not recognise the first header.
ArchiveError reader_error(struct archive* reader, bool first_header) {
    const int number = ::archive_errno(reader);
    std::string text = reader_text(reader);
    // Only the first header can mean a foreign file: the same complaint at a later header falls
    // through to Damaged, because the archive was already recognised by then.
    if (first_header && number == kFormatErrno && text.find("Unrecognized") != std::string::npos)
        return ArchiveError::not_an_archive();
    // libarchive marks miscellaneous errors with -1, so the test for a positive number sends those
    // to Damaged. A volume that is not there gives ENOENT and becomes Io, with libarchive's words
    // in place of the system's.
    if (number > 0 && number != kFormatErrno && number != kProgrammerErrno) {
        SystemError error = SystemError::from_errno(number);
        error.text = std::move(text);
        return ArchiveError::from_io(std::move(error));
    }
    return ArchiveError::damaged(std::move(text));
}

std::expected<Reader, ArchiveError> open_reader(const ListedArchive& archive) {
    Reader reader(::archive_read_new());
    if (!reader) return std::unexpected(ArchiveError::from_io(SystemError::from_errno(ENOMEM)));
    // Only the readers for the expected format are enabled, so data of another format is reported
    // as unrecognised instead of being unpacked.
    if (archive.format == ListedFormat::Rar) {
        ::archive_read_support_format_rar(reader.get());
        ::archive_read_support_format_rar5(reader.get());
    } else {
        ::archive_read_support_format_7zip(reader.get());
    }
    // The pointers lead into the paths held by `archive.volumes`; the loop takes each by reference
    // because the text of a copy would be gone before the open call. The null marks the end of the
    // list, and the volumes are read in list order as one archive.
    std::vector<const char*> names;
    for (const auto& volume : archive.volumes) names.push_back(volume.c_str());
    names.push_back(nullptr);
    if (::archive_read_open_filenames(reader.get(), names.data(), kBlockBytes) != ARCHIVE_OK)
        return std::unexpected(reader_error(reader.get(), true));
    return reader;
}

// The member's name as stored; the reader converts it to UTF-8 where it can.
std::string member_name(struct archive_entry* entry) {
    // Null means the name has no UTF-8 form. The stored bytes are used then, and an empty name if
    // there are none; sanitize_entry_name judges whichever comes out.
    if (const char* name = ::archive_entry_pathname_utf8(entry)) return name;
    if (const char* name = ::archive_entry_pathname(entry)) return name;
    return {};
}

// A hard link can carry the type of a regular file, so the type alone would miss it and the member
// would be taken for an ordinary file.
bool is_link(struct archive_entry* entry) {
    return ::archive_entry_filetype(entry) == AE_IFLNK || ::archive_entry_hardlink(entry) != nullptr;
}

// The data of the current member.
class MemberData final : public ByteReader {
public:
    explicit MemberData(struct archive* reader) : reader_(reader) {}

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        while (true) {
            const la_ssize_t got = ::archive_read_data(reader_, buffer, count);
            // Zero is the end of the member's data and is passed on as such.
            if (got >= 0) return static_cast<std::size_t>(got);
            // ARCHIVE_RETRY is negative like the real failures, so it is picked out before them.
            // The other negative results, a warning included, fail the read, whereas next_header
            // lets a warning pass.
            if (got == ARCHIVE_RETRY) continue;
            return std::unexpected(ReadError::make(ReadErrorKind::Other, reader_text(reader_)));
        }
    }

private:
    struct archive* reader_;
};

// A header the reader gives, a warning (a name it cannot convert) included; nothing at
// the end of the archive.
std::expected<struct archive_entry*, ArchiveError> next_header(struct archive* reader, bool first) {
    // The entry belongs to the reader and is reused by the next call, so whatever is needed later
    // must be copied out. Callers have to test for an error first and then for the null that marks
    // the end.
    while (true) {
        struct archive_entry* entry = nullptr;
        const int status = ::archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) return nullptr;
        if (status == ARCHIVE_RETRY) continue;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return std::unexpected(reader_error(reader, first));
        return entry;
    }
}

// The first pass: every name is checked and the declared sizes added up.
std::expected<std::uint64_t, ArchiveError> list_members(const ListedArchive& archive) {
    auto reader = open_reader(archive);
    if (!reader) return std::unexpected(std::move(reader.error()));
    std::uint64_t declared = 0;
    for (bool first = true;; first = false) {
        auto entry = next_header(reader->get(), first);
        if (!entry) return std::unexpected(std::move(entry.error()));
        if (*entry == nullptr) break;
        if (::archive_entry_is_encrypted(*entry)) {
            return std::unexpected(ArchiveError::unsupported(
                archive.format == ListedFormat::Rar ? "encrypted RAR archives" : "encrypted 7z members"));
        }
        // Only the verdict matters in this pass; the cleaned name is dropped and worked out again
        // when the member is written.
        auto sanitized = sanitize_entry_name(member_name(*entry), BackslashSeparates::Yes);
        if (!sanitized) return std::unexpected(std::move(sanitized.error()));
        if (::archive_entry_filetype(*entry) == AE_IFREG && ::archive_entry_size_is_set(*entry)) {
            // A negative size would turn into a huge number in the cast, so it counts as 0.
            const auto size = static_cast<std::uint64_t>(std::max<la_int64_t>(0, ::archive_entry_size(*entry)));
            // The sum stops at the maximum instead of wrapping round to a small total that would
            // pass the size test: with 5 left below UINT64_MAX, a size of 10 gives UINT64_MAX.
            declared = size > UINT64_MAX - declared ? UINT64_MAX : declared + size;
        }
    }
    return declared;
}

std::expected<std::string, ArchiveError> read_link_target(struct archive* reader, struct archive_entry* entry) {
    if (const char* target = ::archive_entry_symlink(entry); target != nullptr && *target != '\0') return target;
    // A reader that keeps the target as the member's data.
    std::string target(kLinkTargetLimit, '\0');
    MemberData data(reader);
    std::size_t filled = 0;
    // One read may deliver less than was asked for, so reading goes on until the data ends or the
    // buffer is full.
    while (filled < target.size()) {
        auto got = data.read(target.data() + filled, target.size() - filled);
        if (!got) return std::unexpected(damaged_from_io(got.error()));
        if (*got == 0) break;
        filled += *got;
    }
    // Cuts off the zero bytes the buffer was filled with, which would otherwise become part of the
    // target.
    target.resize(filled);
    if (target.empty()) return std::unexpected(ArchiveError::damaged("link without a target"));
    return target;
}

}  // namespace

std::expected<ExtractRun, ArchiveError> extract_listed_archive(const ExtractContext& context,
                                                               const ListedArchive& archive) {
    auto declared = list_members(archive);
    if (!declared) return std::unexpected(std::move(declared.error()));
    // This also sets the total that progress is measured against, so it comes before the first
    // byte is written.
    if (auto checked =
            check_declared_size(*declared, context.archive_path, context.skip_expansion_check, context.progress);
        !checked)
        return std::unexpected(std::move(checked.error()));

    // The first reader stands at the end of the archive and cannot be rewound, so the volumes are
    // opened again.
    auto reader = open_reader(archive);
    if (!reader) return std::unexpected(std::move(reader.error()));
    // A read that fails while the cancel flag is up is reported as cancelled, not as damage to the
    // archive.
    const auto mapper = [&](const ReadError& failure) {
        return context.cancel.load() ? ArchiveError::cancelled() : damaged_from_io(failure);
    };

    ExtractRun run;
    std::vector<MemberMetadata> metadata;
    std::vector<DeferredLink> links;
    for (bool first = true;; first = false) {
        auto entry = next_header(reader->get(), first);
        if (!entry) return std::unexpected(std::move(entry.error()));
        if (*entry == nullptr) break;
        if (context.cancel.load()) return std::unexpected(ArchiveError::cancelled());
        auto sanitized = sanitize_entry_name(member_name(*entry), BackslashSeparates::Yes);
        if (!sanitized) return std::unexpected(std::move(sanitized.error()));
        // A name that cleans down to nothing has no place in the staging folder; it is neither
        // counted nor listed as skipped.
        if (!*sanitized) continue;
        const std::string& path = **sanitized;

        MemberMetadata record;
        record.name = path;
        record.has_mode = true;
        // The mode holds the file type bits along with the permissions.
        record.mode = ::archive_entry_mode(*entry);
        if (::archive_entry_mtime_is_set(*entry)) {
            record.mtime_secs = ::archive_entry_mtime(*entry);
            record.mtime_nanos = static_cast<std::uint32_t>(::archive_entry_mtime_nsec(*entry));
        }

        const mode_t type = ::archive_entry_filetype(*entry);
        if (is_link(*entry)) {
            // Only symbolic links from 7z archives get past this test. A hard link in a RAR
            // archive is listed with the RAR reason, since the format is looked at first.
            if (archive.format == ListedFormat::Rar || ::archive_entry_hardlink(*entry) != nullptr) {
                run.skipped.push_back({lossy_utf8(path), archive.format == ListedFormat::Rar
                                                             ? "links in RAR archives aren't extracted"
                                                             : "special files aren't extracted"});
                continue;
            }
            auto target = read_link_target(reader->get(), *entry);
            if (!target) return std::unexpected(std::move(target.error()));
            if (auto checked = check_link_target(path, *target); !checked)
                return std::unexpected(std::move(checked.error()));
            // The link is only noted here. No link of this archive exists in staging while members
            // are written, so a later member's path cannot lead through one. No metadata is
            // recorded for links.
            links.push_back({LinkKind::Symbolic, path, std::move(*target)});
        } else if (type == AE_IFDIR) {
            if (auto made = make_dirs_within(context.staging, path); !made)
                return std::unexpected(std::move(made.error()));
            record.is_folder = true;
            metadata.push_back(std::move(record));
        } else if (type == AE_IFREG) {
            MemberData data(reader->get());
            // The copy reports into bytes_done and watches the cancel flag itself, so a large file
            // need not finish before a cancel takes effect.
            auto written =
                copy_with_guard(context.staging, path, data, &context.progress.bytes_done, context.cancel, mapper);
            if (!written) return std::unexpected(std::move(written.error()));
            run.bytes += *written;
            metadata.push_back(std::move(record));
        } else {
            run.skipped.push_back({lossy_utf8(path), "special files aren't extracted"});
            continue;
        }
        // Skipped members do not get this far. Links are counted before they exist, which is
        // harmless to the result because a failure in create_links discards the whole run.
        ++run.items;
        context.progress.items_done.fetch_add(1);
    }

    if (auto made = create_links(context.staging, std::move(links)); !made)
        return std::unexpected(std::move(made.error()));
    // Metadata comes last: creating something inside a folder changes the folder's modification
    // time, and a read-only mode set earlier could keep later members or links from being created
    // in it.
    apply_entry_metadata(context.staging, std::move(metadata));
    return run;
}

}  // namespace quillon::archive
