/*
 * Runs an extraction from start to end: recognise the archive, unpack it into a hidden staging
 * folder inside the destination, then rename the result to a free name. Zip is unpacked here, in
 * the order folders, files, links, metadata; the other formats go to their own extractors and come
 * back with the same kind of result. A guard owns the staging folder and removes it unless the run
 * says to keep it, so a failed or cancelled run returns early without cleaning up itself. Hooks
 * for tests sit behind a mutex and are copied out before use.
 */
#include "archive/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "archive/detect.h"
#include "archive/guard.h"
#include "archive/rar.h"
#include "archive/safety.h"
#include "archive/sevenz.h"
#include "archive/staging.h"
#include "archive/tar_extract.h"
#include "archive/zip.h"
#include "archive/zip_parallel.h"
#include "core/log.h"
#include "core/utf8.h"
#include "fs/system_calls.h"

namespace quillon::archive {

namespace {

// The tar test in signature_matches needs a full block of this size; the other signatures are at
// most eight bytes long.
constexpr std::size_t kHeadBytes = 512;
constexpr std::size_t kLinkTargetLimit = 4096;

// A static inside a function is built on first use, and only once even if several threads arrive
// together.
std::mutex& seams_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared hooks, so seams_mutex() must be held for as long as it is
// used.
ExtractSeams& seams_cell() {
    static ExtractSeams seams;
    return seams;
}

// Returns a copy, so the hooks can be called after the lock is released and a later
// set_extract_seams doesn't change them under a caller.
ExtractSeams current_seams() {
    std::lock_guard lock(seams_mutex());
    return seams_cell();
}

ArchiveError io_error(int error_number) {
    return ArchiveError::from_io(SystemError::from_errno(error_number));
}

// The first bytes of the file, at most 512.
std::expected<std::vector<std::uint8_t>, ArchiveError> read_head(const std::filesystem::path& path) {
    // O_NOCTTY keeps a path that names a terminal from becoming the controlling terminal of the
    // process.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::unexpected(io_error(errno));
    std::vector<std::uint8_t> head(kHeadBytes);
    std::size_t filled = 0;
    // One read may return less than was asked for, and a short head would make a good tar fail its
    // size check, so reading goes on until the buffer is full or the file ends.
    while (filled < head.size()) {
        const ssize_t got = ::read(fd.get(), head.data() + filled, head.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(io_error(errno));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // A file under 512 bytes gives a shorter head; signature_matches checks the size before it
    // looks at the bytes.
    head.resize(filled);
    return head;
}

// Seconds since 1970 of a DOS date and time read as UTC; nothing for a date or time that
// does not exist.
std::optional<std::int64_t> dos_time_to_unix(std::uint16_t date, std::uint16_t time) {
    // The date packs 7 bits of years since 1980, 4 of month and 5 of day: 0x5821 gives 44, 1 and
    // 1, which is 1 January 2024.
    const int year = 1980 + (date >> 9);
    const int month = (date >> 5) & 0xF;
    const int day = date & 0x1F;
    const int hour = time >> 11;
    const int minute = (time >> 5) & 0x3F;
    // The time counts in steps of two seconds; the field values 30 and 31 would give 60 and 62 and
    // are refused below.
    const int second = 2 * (time & 0x1F);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // Days from the civil date (proleptic Gregorian); every year here is after 1979.
    const int y = year - (month <= 2 ? 1 : 0);
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. An era is 400 years, after which the calendar repeats.
    const int era = y / 400;
    const int yoe = y - era * 400;
    // For 1 January 2024 the year is 2023, so era is 5 and yoe is 23. The month counts as 10, and
    // (153 * 10 + 2) / 5 + 1 - 1 gives day 306 of the year that began in March.
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Going on with that date, doe is 8395 + 5 - 0 + 306 = 8706. With 146097 days to an era,
    // 730485 + 8706 - 719468 = 19723 days since 1970.
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

// A member of the plan, by output path.
struct PlannedFile {
    // The member's position in the archive, which is what open_member takes. The size beside it is
    // the one the archive declares.
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    bool encrypted = false;
};

// Links are held back from the file plan, because their data is a target to read and not contents
// to write.
struct PlannedLink {
    std::string path;
    std::uint64_t index = 0;
    bool encrypted = false;
};

// Reads at most kLinkTargetLimit bytes of a link member's data.
std::expected<std::string, ArchiveError> read_link_target(ZipArchive& archive, const PlannedLink& link,
                                                          const std::optional<std::string>& password) {
    std::optional<std::string_view> key;
    // A view into the caller's password, passed only for an encrypted member. If none was given,
    // the key stays empty and open_member decides the outcome.
    if (link.encrypted && password) key = *password;
    auto reader = archive.open_member(static_cast<std::size_t>(link.index), key);
    if (!reader) return std::unexpected(zip_read_error(reader.error()));
    std::string target(kLinkTargetLimit, '\0');
    std::size_t filled = 0;
    while (filled < target.size()) {
        auto got = (*reader)->read(target.data() + filled, target.size() - filled);
        if (!got) {
            // Nothing was delivered by an interrupted read, so the same position is tried again.
            if (got.error().kind == ReadErrorKind::Interrupted) continue;
            return std::unexpected(damaged_from_io(got.error()));
        }
        if (*got == 0) break;
        filled += *got;
    }
    target.resize(filled);
    if (!is_valid_utf8(target)) return std::unexpected(ArchiveError::damaged("stream did not contain valid UTF-8"));
    return target;
}

// Tests against the room that is left, which can't overflow itself. Without the cap, huge declared
// sizes could wrap to a small total and pass the expansion check.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// Works in two passes: the first reads the member list into plans and checks names, sizes and
// password, the second writes. An archive refused in the first pass has put nothing in the staging
// folder.
std::expected<ExtractRun, ArchiveError> extract_zip(const ExtractContext& context, const ExtractSeams& seams) {
    auto opened = ZipArchive::open(context.archive_path);
    if (!opened) return std::unexpected(zip_read_error(opened.error()));
    ZipArchive& archive = *opened;

    std::vector<MemberMetadata> metadata;
    std::vector<std::string> folders;
    std::vector<PlannedLink> links;
    std::map<std::string, PlannedFile> files;
    std::optional<std::size_t> first_encrypted;
    std::uint64_t declared_total = 0;

    for (std::size_t index = 0; index < archive.size(); ++index) {
        const ZipMember& member = archive.member(index);
        auto sanitized = sanitize_entry_name(member.name_text(), BackslashSeparates::Yes);
        // One refused name ends the whole extraction; a name that sanitises to nothing is merely
        // left out.
        if (!sanitized) return std::unexpected(std::move(sanitized.error()));
        if (!*sanitized) continue;
        const std::string& path = **sanitized;
        if (member.encrypted() && !first_encrypted) first_encrypted = index;

        const auto mode = member.unix_mode();
        MemberMetadata record;
        record.name = path;
        record.has_mode = mode.has_value();
        record.mode = mode.value_or(0);
        // A date that can't exist leaves the record's time at its default, and the member is still
        // extracted.
        if (const auto secs = dos_time_to_unix(member.dos_date, member.dos_time)) {
            record.mtime_secs = *secs;
            record.mtime_nanos = 0;
        }
        record.is_folder = member.is_folder();
        metadata.push_back(std::move(record));

        // The folder test comes before the mode is looked at, so a folder entry isn't taken for a
        // link whatever its mode bits say.
        if (member.is_folder()) {
            folders.push_back(path);
        } else if (mode && (*mode & 0xA000) == 0xA000) {
            links.push_back({path, index, member.encrypted()});
        } else {
            declared_total = saturating_add(declared_total, member.uncompressed_size);
            // A later member with the same path replaces the earlier one, so the parallel writers
            // get one entry for each output path.
            files[path] = {index, member.uncompressed_size, member.encrypted()};
        }
    }

    if (auto checked =
            check_declared_size(declared_total, context.archive_path, context.skip_expansion_check, context.progress);
        !checked)
        return std::unexpected(std::move(checked.error()));

    // Opening the first encrypted member tries the password early, so a failure there is reported
    // before any file or folder is made.
    if (first_encrypted) {
        if (!context.password) return std::unexpected(ArchiveError::needs_password());
        auto tried = archive.open_member(*first_encrypted, *context.password);
        if (!tried) return std::unexpected(zip_read_error(tried.error()));
    }
    context.progress.bytes_total.store(declared_total);

    ExtractRun run;
    // Folders listed in the archive are made before the parallel writing starts, including those
    // that stay empty.
    for (const auto& folder : folders) {
        if (auto made = make_dirs_within(context.staging, folder); !made)
            return std::unexpected(std::move(made.error()));
        context.progress.items_done.fetch_add(1);
    }

    std::vector<ZipPlanEntry> plan;
    plan.reserve(files.size());
    for (auto& [path, file] : files) plan.push_back({path, file.index, file.size, file.encrypted});
    sort_zip_plan(plan);
    SkippedList skipped;
    ZipRunContext zip_context{context.staging,      skipped, context.progress, context.cancel, context.password,
                              seams.zip_pool_width, nullptr};
    // The lambda holds references to seams and context, which is fine because both outlive the
    // parallel call. The hook also gets the staging folder, which the writer's own callback
    // doesn't pass.
    if (seams.after_zip_member)
        zip_context.after_member = [&](std::string_view rel) { seams.after_zip_member(context.staging, rel); };
    auto written = extract_zip_parallel(plan, archive, zip_context);
    if (!written) return std::unexpected(std::move(written.error()));
    for (const auto bytes : *written) run.bytes += bytes;

    // Links are read and created once the files are written, so no file of this archive is written
    // through a link that came with it.
    std::vector<DeferredLink> deferred;
    for (const auto& link : links) {
        auto target = read_link_target(archive, link, context.password);
        if (!target) return std::unexpected(std::move(target.error()));
        deferred.push_back({LinkKind::Symbolic, link.path, std::move(*target)});
        context.progress.items_done.fetch_add(1);
    }
    if (auto made = create_links(context.staging, std::move(deferred)); !made)
        return std::unexpected(std::move(made.error()));
    // Metadata goes last: adding an entry to a folder changes its modification time, and a folder
    // without write permission would refuse new entries.
    apply_entry_metadata(context.staging, std::move(metadata));

    run.skipped = skipped.take();
    // Every planned item counts except the skipped ones, so 5 files, 2 folders and 1 link with 1
    // skipped give 7. The list must be taken first, because its size is used here.
    run.items = plan.size() + folders.size() + links.size() - run.skipped.size();
    return run;
}

// Puts everything the run wrote into the staging folder on the disk before any of it
// takes a real name, so that a power cut never leaves a name over a file whose contents
// were still in memory: one flush of the drive, which for thousands of members costs far
// less than a flush of each file and folder.
std::expected<void, ArchiveError> flush_staging(const std::filesystem::path& staging) {
    // O_NOFOLLOW makes the open fail if a symbolic link stands where the staging folder should be.
    UniqueFd folder(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return std::unexpected(io_error(errno));
    // syncfs flushes the whole file system that the descriptor lies on, so one open folder is
    // enough to cover all the files.
    if (fs::system_calls().syncfs(folder.get()) != 0) return std::unexpected(io_error(errno));
    return {};
}

// The result's new name on the disk as well. The result is complete and synced by then,
// so a folder that cannot be synced is no failure of the extraction.
void flush_folder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Leaves quietly, since nothing depends on this flush having worked.
    if (!fd) return;
    int synced;
    do synced = fs::system_calls().fsync(fd.get());
    while (synced != 0 && errno == EINTR);
}

// The ending of a successful run: the one item the staging folder holds, or the folder
// itself, goes into the destination under a free name.
std::expected<std::filesystem::path, ArchiveError> move_into_place(StagingGuard& guard, const ExtractSeams& seams) {
    if (auto flushed = flush_staging(guard.staging()); !flushed) return std::unexpected(std::move(flushed.error()));
    auto names = list_folder(guard.staging());
    if (!names) return std::unexpected(ArchiveError::from_io(std::move(names.error())));
    // A single item keeps its own name. With several items, or none, the staging folder itself
    // becomes the result, named after the archive.
    if (names->size() == 1) {
        const std::string& raw = names->front();
        const std::filesystem::path source = guard.staging() / raw;
        // The source path keeps the raw bytes so that the file is found; only the new name has
        // invalid UTF-8 replaced.
        const std::string name = lossy_utf8(raw);
        struct stat st {};
        const bool folder = ::lstat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        std::string_view base = name;
        std::string_view ext;
        const auto dot = name.rfind('.');
        // The extension is split off so that a number goes in front of it: a second "notes.txt"
        // becomes "notes 2.txt". A folder "v1.2" stays whole and becomes "v1.2 2", and the leading
        // dot of ".profile" doesn't start an extension.
        if (!folder && dot != std::string::npos && dot > 0) {
            base = std::string_view(name).substr(0, dot);
            ext = std::string_view(name).substr(dot);
        }
        auto target = place_at_free_name(source, guard.destination(), base, ext, seams.before_placing);
        if (!target) return target;
        // The item has left the staging folder, so the guard is released and the empty folder is
        // removed directly, where a failure can be reported.
        guard.keep();
        const int removed = ::rmdir(guard.staging().c_str());
        // Saved at once, because the calls in flush_folder can overwrite errno.
        const int error = errno;
        flush_folder(guard.destination());
        if (removed != 0) return std::unexpected(io_error(error));
        return target;
    }
    auto target =
        place_at_free_name(guard.staging(), guard.destination(), archive_stem(guard.label()), {}, seams.before_placing);
    if (!target) return target;
    // The rename took the staging folder to its final name, so there is nothing left for the guard
    // to remove.
    guard.keep();
    // The staging folder was its owner's alone while the run went on; as the result it
    // takes the mode of any new folder.
    (void)::chmod(target->c_str(), 0777 & ~current_umask());
    flush_folder(guard.destination());
    return target;
}

}  // namespace

std::expected<void, ArchiveError> check_declared_size(std::uint64_t declared_total,
                                                      const std::filesystem::path& archive_path,
                                                      bool skip_expansion_check, ExtractProgress& progress) {
    std::uint64_t archive_size = 0;
    // A test can set the archive's size here and so reach the ratio limit without a huge file.
    if (const auto seam = current_seams().archive_size) {
        archive_size = *seam;
    } else {
        struct stat st {};
        if (::stat(archive_path.c_str(), &st) == 0) archive_size = static_cast<std::uint64_t>(st.st_size);
    }
    // An empty file, or one whose size can't be read, counts as one byte, which also keeps the
    // division below from dividing by zero.
    if (archive_size == 0) archive_size = 1;
    if (!skip_expansion_check && declared_total > kExpansionMinOutput) {
        // Whole-number division drops the rest, so a ratio of 7.9 counts as 7. Totals up to
        // kExpansionMinOutput aren't judged at all, however well they are compressed.
        const std::uint64_t factor = declared_total / archive_size;
        if (factor > kExpansionMaxRatio) return std::unexpected(ArchiveError::suspicious_ratio(factor));
    }
    progress.bytes_total.store(declared_total);
    return {};
}

// The order matters: recognising the archive and the first look at the cancel flag come before the
// destination is touched, so a wrong file or an early cancel leaves it as it was.
std::expected<ExtractOutcome, ArchiveError> extract_archive(const std::filesystem::path& archive_path,
                                                            const std::optional<std::filesystem::path>& destination,
                                                            const ExtractOptions& options, ExtractProgress& progress,
                                                            const std::atomic<bool>& cancel) {
    const auto format = detect_archive_format(archive_path);
    if (!format) return std::unexpected(ArchiveError::not_an_archive());
    auto head = read_head(archive_path);
    if (!head) return std::unexpected(std::move(head.error()));
    if (!signature_matches(*format, *head)) return std::unexpected(ArchiveError::not_an_archive());

    std::filesystem::path dest;
    if (destination) {
        dest = *destination;
    } else {
        if (!plain_file_name(archive_path)) return std::unexpected(ArchiveError::not_an_archive());
        dest = archive_path.parent_path();
        // A bare name lies in the current folder.
        if (dest.empty()) dest = ".";
    }
    if (cancel.load()) return std::unexpected(ArchiveError::cancelled());

    if (auto probed = probe_destination(dest); !probed) return std::unexpected(std::move(probed.error()));
    // Old partial folders are cleared before this run makes its own, so the sweep can't meet the
    // new one.
    remove_stale_partials(dest);
    auto guard = create_staging_folder(dest, archive_path);
    if (!guard) return std::unexpected(std::move(guard.error()));

    // One copy serves the unpacking and the final move, so both use the same hooks even if a test
    // sets others meanwhile.
    const ExtractSeams seams = current_seams();
    const ExtractContext context{archive_path, guard->staging(), progress,
                                 cancel,       options.password, options.skip_expansion_check};
    std::expected<ExtractRun, ArchiveError> run;
    switch (*format) {
        case ArchiveFormat::Zip:
            run = extract_zip(context, seams);
            break;
        case ArchiveFormat::SevenZ:
            run = extract_7z(context);
            break;
        case ArchiveFormat::Rar:
            run = extract_rar(context);
            break;
        default:
            // Plain and compressed tars and single compressed files share one extractor, which
            // gets the format to tell them apart.
            run = extract_tar_or_stream(context, *format);
            break;
    }

    // A cancel wins over everything, success included; the guard removes the staging
    // folder on every way out but the two that keep it.
    if (cancel.load()) return std::unexpected(ArchiveError::cancelled());
    if (!run) {
        ArchiveError error = std::move(run.error());
        if (error.kind == ArchiveErrorKind::Truncated) {
            // Kept files are given a real name later: they go to the disk first, and what
            // cannot be put there is not offered.
            if (error.recovered && error.recovered->items > 0 && flush_staging(guard->staging())) {
                // The path is recorded and the guard released together: from here the caller owns
                // the folder and must place or remove it.
                error.recovered->staging = guard->staging();
                guard->keep();
            } else {
                // The guard is about to delete the staging folder, so the error must not point to
                // it.
                error.recovered.reset();
            }
        }
        return std::unexpected(std::move(error));
    }
    // The cancel flag isn't read after this point; once the move begins, the run ends with its
    // result or with an error from the move.
    auto placed = move_into_place(*guard, seams);
    if (!placed) return std::unexpected(std::move(placed.error()));
    return ExtractOutcome{std::move(*placed), std::move(run->skipped), run->items, run->bytes};
}

// Replaces the whole set, so a default-built value switches all hooks off. A run that has already
// taken its copy keeps it, but check_declared_size reads the current set each time.
void set_extract_seams(ExtractSeams seams) {
    std::lock_guard lock(seams_mutex());
    seams_cell() = std::move(seams);
}

}  // namespace quillon::archive
