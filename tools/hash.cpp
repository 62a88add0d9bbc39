/*
 * Hashes files chunk by chunk and finds the checksum a file is expected to have. hash_file and
 * checksum_worker run the same loop: read, feed the digest, call the hook. The worker adds
 * progress counters and turns a failure into that file's outcome, so one bad file does not end the
 * run. On the searching side a sidecar's text goes straight to parse_expected_checksum, while a
 * list goes through find_in_sum_file, which picks the line by name and hands only its value to the
 * same parser.
 */
#include "tools/hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "core/log.h"
#include "core/sys/system_error.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/dir_fd.h"
#include "fs/regular_file.h"

namespace quillon::tools {
namespace {

constexpr std::string_view kLog = "quillon::hash";

// Built on first use and handed out by reference, so that set_hash_chunk_hook can assign through
// it. No lock guards it: replacing the hook while a worker thread calls it would be a data race.
std::function<void(const std::filesystem::path&)>& chunk_hook() {
    static std::function<void(const std::filesystem::path&)> hook;
    return hook;
}

void run_chunk_hook(const std::filesystem::path& path) {
    if (const auto& hook = chunk_hook()) hook(path);
}

std::expected<UniqueFd, std::string> open_for_reading(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::unexpected(SystemError::last_os_error().text);
    return fd;
}

// One read into `buffer`, repeated while a signal interrupts it.
std::expected<std::size_t, std::string> read_chunk(int fd, std::vector<std::uint8_t>& buffer) {
    // A short read is passed on as it is, and 0 means the end of the file. The buffer must
    // therefore have a size above zero, or the first read would look like the end.
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(SystemError::last_os_error().text);
    }
}

// The lines of `text`: split at "\n", a "\r" before it dropped, each trimmed of white
// space at both ends.
template <typename Visit>
void for_each_trimmed_line(std::string_view text, Visit&& visit) {
    // A visit that returns true ends the walk. Empty text still gets one visit, and text ending in
    // "\n" gets a last visit with an empty line, so visitors must cope with empty lines.
    while (true) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (visit(unicode::trim_white_space(line))) return;
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

// The length of the first White_Space character of `text` at `at`, 0 when none is there.
std::size_t white_space_at(std::string_view text, std::size_t at) {
    const DecodedChar c = decode_utf8(text, at);
    return c.valid && unicode::is_white_space(c.code_point) ? c.length : 0;
}

// The whole contents of the regular file `path` when they are UTF-8 text of at most
// kChecksumFileLimit bytes. Opened without blocking, so that a pipe planted under a
// sidecar's name cannot hold the search; a longer file is refused unread past the cap
// and logged, so that a huge file planted beside a download cannot fill the memory; its
// name is kept in `too_large` when that holds none yet.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path, std::string& too_large) {
    auto text = fs::read_regular_file(path, kChecksumFileLimit, fs::OverLimit::refuse);
    if (!text) {
        // The error is an errno value. Only the size refusal is worth telling; other failures stay
        // silent, as a missing file is the usual case when several names are tried in turn.
        if (text.error() == EFBIG) {
            QLOG_WARN(kLog, "{} was not read for its checksum: it is larger than {} MiB", path.native(),
                      kChecksumFileLimit >> 20);
            if (too_large.empty()) too_large = lossy_utf8(path.filename().native());
        }
        return std::nullopt;
    }
    if (!is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

// Counts hex digits, two for each byte: 40 digits are the 20 bytes of a SHA-1. BLAKE3 is never
// answered here, because its usual 64 digits look just like SHA-256; only a hint can choose it.
std::optional<ChecksumAlgorithm> algorithm_of_length(std::size_t length) {
    switch (length) {
        case 8:
            return ChecksumAlgorithm::Crc32;
        case 32:
            return ChecksumAlgorithm::Md5;
        case 40:
            return ChecksumAlgorithm::Sha1;
        case 64:
            return ChecksumAlgorithm::Sha256;
        case 128:
            return ChecksumAlgorithm::Sha512;
        default:
            return std::nullopt;
    }
}

// filename() is empty for a path such as "dir/", and "." or ".." can come back as they are. None
// of these names a file that could have a sidecar.
bool is_normal_name(const std::filesystem::path& name) {
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::string_view checksum_label(ChecksumAlgorithm algorithm) {
    switch (algorithm) {
        case ChecksumAlgorithm::Md5:
            return "MD5";
        case ChecksumAlgorithm::Sha1:
            return "SHA-1";
        case ChecksumAlgorithm::Sha256:
            return "SHA-256";
        case ChecksumAlgorithm::Sha512:
            return "SHA-512";
        case ChecksumAlgorithm::Blake3:
            return "BLAKE3";
        case ChecksumAlgorithm::Crc32:
            return "CRC32";
    }
    // Reached only by a value that no case names.
    return "MD5";
}

std::optional<std::string_view> sidecar_extension(ChecksumAlgorithm algorithm) {
    switch (algorithm) {
        case ChecksumAlgorithm::Md5:
            return "md5";
        case ChecksumAlgorithm::Sha1:
            return "sha1";
        case ChecksumAlgorithm::Sha256:
            return "sha256";
        case ChecksumAlgorithm::Sha512:
            return "sha512";
        case ChecksumAlgorithm::Blake3:
            return "b3";
        case ChecksumAlgorithm::Crc32:
            break;
    }
    return std::nullopt;
}

DigestResult hash_file(const std::filesystem::path& path, ChecksumAlgorithm algorithm,
                       const std::atomic<bool>& cancel) {
    auto fd = open_for_reading(path);
    if (!fd) return std::unexpected(fd.error());
    Digest digest(algorithm);
    std::vector<std::uint8_t> buffer(kHashChunkBytes);
    for (;;) {
        // Relaxed order is enough, since the flag publishes no other data; the loop only has to
        // see it sooner or later.
        if (cancel.load(std::memory_order_relaxed)) return std::unexpected(std::string(kStoppedText));
        auto got = read_chunk(fd->get(), buffer);
        if (!got) return std::unexpected(got.error());
        // An empty file gets here on its first read and yields the digest of no bytes. finish() is
        // called on an rvalue, so the digest must not be used afterwards.
        if (*got == 0) return std::move(digest).finish();
        digest.update(std::span(buffer.data(), *got));
        run_chunk_hook(path);
    }
}

// Every path adds exactly one outcome, so outcome i belongs to paths[i]; keep that when adding an
// exit from the loop. The flags are looked at only once a file is open, so a path that cannot be
// opened reports its own error even after a stop.
void checksum_worker(const std::vector<std::filesystem::path>& paths, ChecksumAlgorithm algorithm,
                     const std::atomic<bool>& cancel, const std::atomic<bool>& stop, std::atomic<std::uint64_t>& done,
                     std::atomic<std::uint64_t>& total, Sender<std::vector<DigestResult>> completion) {
    // Measured before any file is opened, so `done` need not end equal to it: an unopened file may
    // count here yet add nothing there, and a file that grows meanwhile pushes `done` past it.
    total.store(sum_file_sizes(paths), std::memory_order_relaxed);
    std::uint64_t running = 0;
    done.store(running, std::memory_order_relaxed);
    std::vector<DigestResult> outcomes;
    outcomes.reserve(paths.size());
    std::vector<std::uint8_t> buffer(kHashChunkBytes);
    for (const auto& path : paths) {
        auto fd = open_for_reading(path);
        if (!fd) {
            outcomes.emplace_back(std::unexpected(fd.error()));
            continue;
        }
        Digest digest(algorithm);
        DigestResult outcome;
        for (;;) {
            // Looked at before `cancel`, so this text wins when both flags are up.
            if (stop.load(std::memory_order_relaxed)) {
                outcome = std::unexpected(std::string(kStoppedText));
                break;
            }
            // The dialog no longer wants the results: end the file as a read would fail.
            if (cancel.load(std::memory_order_relaxed)) {
                outcome = std::unexpected(SystemError::stopped().text);
                break;
            }
            auto got = read_chunk(fd->get(), buffer);
            if (!got) {
                outcome = std::unexpected(got.error());
                break;
            }
            if (*got == 0) {
                outcome = std::move(digest).finish();
                break;
            }
            // The sum is kept in a local and `done` is a published copy of it, so a plain store
            // does instead of an atomic addition.
            running += *got;
            done.store(running, std::memory_order_relaxed);
            digest.update(std::span(buffer.data(), *got));
            run_chunk_hook(path);
        }
        outcomes.push_back(std::move(outcome));
    }
    (void)completion.send(std::move(outcomes));
}

std::uint64_t sum_file_sizes(std::span<const std::filesystem::path> paths) {
    std::uint64_t sum = 0;
    for (const auto& path : paths) {
        struct stat st {};
        // stat follows links as open_for_reading does, so the size is that of the file whose bytes
        // get hashed.
        if (::stat(path.c_str(), &st) == 0) sum += static_cast<std::uint64_t>(st.st_size);
    }
    return sum;
}

std::optional<ParsedChecksum> parse_expected_checksum(std::string_view text, std::optional<ChecksumAlgorithm> hint) {
    std::string_view line;
    // Keeps the line visited last and stops at the first that is not empty; when all are blank,
    // `line` ends up empty.
    for_each_trimmed_line(text, [&](std::string_view trimmed) {
        line = trimmed;
        return !trimmed.empty();
    });
    if (line.empty()) return std::nullopt;

    std::string_view candidate;
    // The last " = " counts, because the name may hold one too: in "MD5 (a = b) = 0a1b" the value
    // is "0a1b", not "b) = 0a1b".
    if (const std::size_t tag = line.rfind(" = "); tag != std::string_view::npos) {
        candidate = unicode::trim_white_space(line.substr(tag + 3));
    } else {
        const auto words = unicode::split_at_white_space(line);
        if (!words.empty()) candidate = words.front();
    }
    while (candidate.starts_with("0x")) candidate.remove_prefix(2);
    if (candidate.empty()) return std::nullopt;

    std::string hex;
    hex.reserve(candidate.size());
    for (char c : candidate) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        // One character that is not a hex digit rejects the whole value, so ordinary prose is not
        // taken for a checksum.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
        hex.push_back(c);
    }
    std::optional<ChecksumAlgorithm> algorithm;
    // The hint only settles what the length leaves open. A value of 32 digits under a SHA-256 hint
    // comes back as MD5.
    if (hint && digest_text_length(*hint) == hex.size())
        algorithm = hint;
    else
        algorithm = algorithm_of_length(hex.size());
    if (!algorithm) return std::nullopt;
    return ParsedChecksum{*algorithm, std::move(hex)};
}

std::optional<ParsedChecksum> find_in_sum_file(std::string_view list, std::string_view file_name,
                                               std::optional<ChecksumAlgorithm> hint) {
    std::optional<ParsedChecksum> found;
    for_each_trimmed_line(list, [&](std::string_view line) {
        std::size_t space = 0;
        std::size_t space_len = 0;
        // Finds the first white space, which parts the value from the name. In "0a1b  *file.iso"
        // it stops at 4; the second space and the "*" are then dropped, leaving "file.iso". A line
        // without white space leaves space_len at 0 and is passed over.
        while (space < line.size() && (space_len = white_space_at(line, space)) == 0)
            space += decode_utf8(line, space).length;
        if (space_len == 0) return false;
        std::string_view name = line.substr(space + space_len);
        while (!name.empty()) {
            const std::size_t skip = white_space_at(name, 0);
            if (skip == 0) break;
            name.remove_prefix(skip);
        }
        while (name.starts_with('*')) name.remove_prefix(1);
        if (name != file_name) return false;
        // A matching line whose value does not parse does not end the search; a later line for the
        // same name may still give one.
        found = parse_expected_checksum(line.substr(0, space), hint);
        return found.has_value();
    });
    return found;
}

std::optional<ExpectedChecksum> find_expected_checksum(const std::filesystem::path& path) {
    return search_expected_checksum(path).found;
}

ChecksumSearch search_expected_checksum(const std::filesystem::path& path) {
    ChecksumSearch search;
    const std::filesystem::path name = path.filename();
    if (!is_normal_name(name)) return search;
    // A bare name has the empty parent, which stands for the current folder.
    const std::filesystem::path folder = path.parent_path();

    for (ChecksumAlgorithm algorithm : {ChecksumAlgorithm::Sha256, ChecksumAlgorithm::Sha512, ChecksumAlgorithm::Sha1,
                                        ChecksumAlgorithm::Md5, ChecksumAlgorithm::Blake3}) {
        // The extension is dereferenced unchecked, which holds because each algorithm in the loop
        // has one; CRC32 must not join it. The name's raw bytes are used to open the file, and the
        // lossy form only for showing it.
        const std::string sidecar = name.native() + "." + std::string(*sidecar_extension(algorithm));
        const auto text = read_utf8_file(folder / sidecar, search.too_large);
        if (!text) continue;
        if (auto parsed = parse_expected_checksum(*text, algorithm)) {
            // The parsed algorithm is kept, not the one the extension suggests, as the length may
            // have overruled the hint. too_large stays set even when a value is found.
            search.found = ExpectedChecksum{parsed->algorithm, std::move(parsed->hex), lossy_utf8(sidecar)};
            return search;
        }
    }
    static constexpr std::pair<std::string_view, ChecksumAlgorithm> kLists[] = {
        {"SHA256SUMS", ChecksumAlgorithm::Sha256},     {"SHA512SUMS", ChecksumAlgorithm::Sha512},
        {"SHA1SUMS", ChecksumAlgorithm::Sha1},         {"MD5SUMS", ChecksumAlgorithm::Md5},
        {"sha256sums.txt", ChecksumAlgorithm::Sha256},
    };
    for (const auto& [list, hint] : kLists) {
        const auto text = read_utf8_file(folder / list, search.too_large);
        if (!text) continue;
        if (auto found = find_in_sum_file(*text, name.native(), hint)) {
            search.found = ExpectedChecksum{found->algorithm, std::move(found->hex), std::string(list)};
            return search;
        }
    }
    return search;
}

void set_hash_chunk_hook(std::function<void(const std::filesystem::path&)> hook) {
    // An empty function turns the hook off, as run_chunk_hook tests it before calling.
    chunk_hook() = std::move(hook);
}

}  // namespace quillon::tools
