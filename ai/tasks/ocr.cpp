/*
 * Reads text from pictures with the tesseract program and remembers the results. A request first
 * looks in the cache; on a miss a large picture is shrunk into a temporary file, then a grey,
 * contrast-stretched copy is made for tesseract, and its printed answer becomes text, no text or
 * failure. The cache and the program's location are shared by the whole process, each behind its
 * own lock, and no code here holds both at once. A temporary file lives as long as the object that
 * owns it, so that object must outlast the run that reads the file.
 */
#include "ai/tasks/ocr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "ai/tasks/picture_codec.h"
#include "core/ascii.h"
#include "core/log.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "linux/gio.h"

namespace quillon::ai {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLog = "quillon::ai";
// At this many entries the next store first drops kCacheEvictCount of them, which leaves 2,048
// before the new one goes in.
constexpr std::size_t kCacheEvictAt = 4'096;
constexpr std::size_t kCacheEvictCount = 2'048;
constexpr std::uint64_t kShrinkAbove = 2'700;
constexpr double kShrinkTo = 2'400;
constexpr int kShrunkJpegQuality = 90;
// The small and large limits apply to the longer side in prepare_tesseract_input. The large one
// matters for pictures that arrive without the shrinking in recognize_uncached, such as those
// given straight to run_local_ocr.
constexpr std::uint64_t kSmallSide = 1'200;
constexpr double kSmallTarget = 1'800;
constexpr double kLargestUpscale = 3.0;
constexpr std::uint64_t kLargeSide = 3'200;
constexpr unsigned kDefaultTimeLimit = 60;

std::atomic<unsigned> time_limit{kDefaultTimeLimit};

// Mixes in the same four fields that OcrCacheKey compares, so equal keys have equal hashes. A
// field added to the key's comparison can be left out here at the cost of collisions, but a field
// hashed here must also be compared.
struct KeyHash {
    std::size_t operator()(const OcrCacheKey& key) const {
        std::size_t hash = std::hash<std::string>{}(key.path.native());
        const auto mix = [&hash](std::uint64_t value) {
            hash ^= std::hash<std::uint64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
        };
        mix(key.size);
        mix(static_cast<std::uint64_t>(key.modified_seconds));
        mix(key.modified_nanoseconds);
        return hash;
    }
};

struct Cache {
    std::mutex lock;
    std::unordered_map<OcrCacheKey, OcrOutcome, KeyHash> entries;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

// Eviction follows the map's iteration order, not age or use, so a recent result may go too. The
// size test comes before the insert and does not look at whether the key is already there.
void cache_store(const OcrCacheKey& key, const OcrOutcome& outcome) {
    Cache& c = cache();
    std::lock_guard guard(c.lock);
    if (c.entries.size() >= kCacheEvictAt) {
        auto it = c.entries.begin();
        for (std::size_t removed = 0; removed < kCacheEvictCount && it != c.entries.end(); ++removed)
            it = c.entries.erase(it);
    }
    c.entries.insert_or_assign(key, outcome);
}

// The tesseract location, looked up once per process.
struct Location {
    std::mutex lock;
    // True once a search has been made, even one that found nothing. A program installed later is
    // therefore not noticed until the process restarts or reset_ocr_for_testing runs.
    bool settled = false;
    std::optional<fs::path> program;
};

Location& location() {
    static Location instance;
    return instance;
}

// Only absolute PATH entries are searched: an empty or relative entry would run whatever
// "tesseract" the current folder holds.
std::optional<fs::path> find_tesseract() {
    Location& l = location();
    // Held during the whole search, so threads that arrive together wait for one result and do not
    // search twice.
    std::lock_guard guard(l.lock);
    if (l.settled) return l.program;
    // Set before the search so that every way out, including the early return without PATH, counts
    // as settled.
    l.settled = true;
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string_view rest = path;
    for (;;) {
        const std::size_t colon = rest.find(':');
        // In the last entry `colon` is npos, and substr then takes all that is left.
        const std::string_view dir = rest.substr(0, colon);
        if (dir.starts_with('/')) {
            fs::path candidate = fs::path(dir) / "tesseract";
            struct stat status {};
            // stat follows symbolic links, so a link to a regular file counts, while a folder
            // named tesseract is passed over.
            if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
                l.program = std::move(candidate);
                break;
            }
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return l.program;
}

fs::path temp_folder() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the file name would be joined to an empty path
    // and land in the current folder.
    if (dir == nullptr || *dir == '\0') return "/tmp";
    return dir;
}

// A temporary picture file, created new and readable by its owner only (pictures of the
// user's documents must not be open to other users of a shared folder), removed when
// dropped.
class PrivateTempFile {
public:
    static std::optional<PrivateTempFile> write(std::string_view bytes, std::string_view extension) {
        static std::atomic<std::uint64_t> counter{0};
        PrivateTempFile file;
        // The process id keeps running processes apart and the counter keeps calls within one
        // process apart. If the name exists all the same, O_EXCL makes the open fail and nothing
        // is overwritten.
        file.path_ = temp_folder() / fmt::format("quillon-ocr-{}-{}.{}", ::getpid(),
                                                 counter.fetch_add(1, std::memory_order_relaxed), extension);
        const int fd = ::open(file.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return std::nullopt;
        // Set only after the open has succeeded, so that the destructor does not unlink a file
        // this object did not create.
        file.owned_ = true;
        std::size_t done = 0;
        bool written = true;
        while (done < bytes.size()) {
            // write may take fewer bytes than asked, so the loop goes on from `done`. An
            // interrupted call is repeated; a result of 0 counts as failure, since repeating it
            // could loop forever.
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                written = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        // Some file systems report a failed write only at close, so its result counts as well.
        if (::close(fd) != 0) written = false;
        if (!written) return std::nullopt;  // the destructor removes the partial file
        return file;
    }

    // The source gives up ownership. Without that, the local object in write would delete the file
    // on return, while the caller still needs it.
    PrivateTempFile(PrivateTempFile&& other) noexcept
        : path_(std::move(other.path_)), owned_(std::exchange(other.owned_, false)) {}
    PrivateTempFile& operator=(PrivateTempFile&&) = delete;
    PrivateTempFile(const PrivateTempFile&) = delete;
    PrivateTempFile& operator=(const PrivateTempFile&) = delete;
    ~PrivateTempFile() {
        if (owned_) ::unlink(path_.c_str());
    }

    const fs::path& path() const { return path_; }

private:
    PrivateTempFile() = default;
    fs::path path_;
    bool owned_ = false;
};

// Why the picture could not be cleaned up for recognition.
struct PrepareError {
    std::string text;
    // Tells ocr_with_tesseract to give up; with any other error it tries the original picture.
    bool too_many_pixels = false;
};

// The picture in eight-bit grey, scaled so that text lands near the size tesseract reads
// best, its contrast stretched between the 1 % and 99 % levels, as PNG bytes.
std::expected<std::string, PrepareError> prepare_tesseract_input(const fs::path& path) {
    auto decoded = DecodedPicture::from_file_by_extension(path);
    if (!decoded) return std::unexpected(PrepareError{decoded.error(), decoded.error() == tools::kTooManyPixels});
    auto grey = decoded->to_grey();
    if (!grey) return std::unexpected(PrepareError{grey.error()});

    const PictureSize size = grey->size();
    const std::uint64_t longest = std::max(size.width, size.height);
    // A longer side of 1,000 gives 1,800 / 1,000 = 1.8; one of 300 would give 6 and is held to 3,
    // so it ends at 900; one of 6,400 gives 0.5. From 1,200 to 3,200 the size stays.
    double factor = 1.0;
    if (longest >= 1 && longest < kSmallSide)
        factor = std::min(kSmallTarget / static_cast<double>(longest), kLargestUpscale);
    else if (longest > kLargeSide)
        factor = static_cast<double>(kLargeSide) / static_cast<double>(longest);
    const PictureSize target = factor == 1.0 ? size : scaled_size(size, factor);
    // Checked again for the target size, because enlarging raises the pixel count.
    if (tools::has_too_many_pixels(target))
        return std::unexpected(PrepareError{std::string(tools::kTooManyPixels), true});
    auto scaled = grey->resized(target, Resample::Lanczos3);
    if (!scaled) return std::unexpected(PrepareError{scaled.error()});
    auto pixels = scaled->grey();
    if (!pixels) return std::unexpected(PrepareError{pixels.error()});

    std::array<std::uint64_t, 256> counts{};
    for (std::uint8_t p : pixels->pixels) ++counts[p];
    const std::uint64_t total = pixels->pixels.size();
    // lo is the first level with at least 1 % of the pixels at or below it, hi the first with at
    // least 99 %. Multiplying by 100 keeps this in whole numbers: of 250 pixels, lo needs 3 and hi
    // needs 248.
    int lo = -1;
    int hi = -1;
    std::uint64_t running = 0;
    for (int level = 0; level < 256; ++level) {
        running += counts[static_cast<std::size_t>(level)];
        if (lo < 0 && 100 * running >= total) lo = level;
        if (hi < 0 && 100 * running >= 99 * total) hi = level;
    }
    // A picture of one even level has hi equal to lo and is left as it is, which also avoids a
    // division by zero. With lo 100 and hi 151 the stretch is 5: level 120 becomes 100, 90 becomes
    // 0, and 160 would be 300 and is clamped to 255.
    if (total > 0 && hi > lo) {
        const float stretch = 255.0F / static_cast<float>(hi - lo);
        for (std::uint8_t& p : pixels->pixels) {
            const float above = p < lo ? 0.0F : static_cast<float>(p - lo);
            p = static_cast<std::uint8_t>(std::clamp(above * stretch, 0.0F, 255.0F));
        }
    }
    auto png = grey_png(*pixels);
    if (!png) return std::unexpected(PrepareError{png.error()});
    return std::move(*png);
}

// One run of tesseract on `picture`: the cleaned-up picture goes in through a second
// private temporary file, or, when it cannot be cleaned up, the picture itself. The run
// is killed at the time limit.
std::expected<std::string, std::string> ocr_with_tesseract(const fs::path& program, const fs::path& picture) {
    auto prepared = prepare_tesseract_input(picture);
    if (!prepared && prepared.error().too_many_pixels) return std::unexpected(prepared.error().text);
    // Must stay alive until the run has ended, since its destructor removes the file that `given`
    // names.
    const std::optional<PrivateTempFile> input =
        prepared ? PrivateTempFile::write(*prepared, "png") : std::optional<PrivateTempFile>();
    if (prepared && !input) return std::unexpected(std::string("the picture could not be handed to tesseract"));
    const fs::path& given = input ? input->path() : picture;
    // "stdout" in the place of the output name makes tesseract print the text instead of writing a
    // file.
    auto output = quillon_linux::run_with_timeout(program.string(), {given.string(), "stdout", "--dpi", "300"},
                                                  time_limit.load(std::memory_order_relaxed));
    if (!output) return std::unexpected(std::string(unicode::trim_white_space(output.error().text)));
    return std::string(unicode::trim_white_space(*output));
}

// Recognition without the cache: large pictures are shrunk first, so that neither the
// clean-up nor tesseract works on very large pictures.
OcrOutcome recognize_uncached(const fs::path& path) {
    const auto size = probe_picture_file(path);
    // A picture that cannot be probed, decoded, resized or encoded here still goes to
    // run_local_ocr as it is; shrinking is a help, not a condition.
    if (!size) return run_local_ocr(path);
    if (tools::has_too_many_pixels(*size)) {
        QLOG_DEBUG(kLog, "local OCR of {}: {}", shown(path), tools::kTooManyPixels);
        return ocr_outcome::Failed{};
    }
    if (std::max(size->width, size->height) <= kShrinkAbove) return run_local_ocr(path);

    auto decoded = DecodedPicture::from_file_by_extension(path);
    if (!decoded) return run_local_ocr(path);
    const PictureSize from = decoded->size();
    // The smaller factor makes both sides fit: 4,000 × 3,000 gives min(0.6, 0.8) = 0.6, so 2,400 ×
    // 1,800.
    const double factor =
        std::min(kShrinkTo / static_cast<double>(from.width), kShrinkTo / static_cast<double>(from.height));
    auto smaller = decoded->resized(scaled_size(from, factor), Resample::Linear);
    if (!smaller) return run_local_ocr(path);
    auto jpeg = smaller->rgb_jpeg(kShrunkJpegQuality);
    if (!jpeg) return run_local_ocr(path);
    return ocr_picture_bytes(*jpeg, "jpg");
}

}  // namespace

bool is_readable_text(std::string_view text) {
    const std::string_view trimmed = unicode::trim_white_space(text);
    if (trimmed.empty()) return false;
    // The whole trimmed answer is compared, so a longer text that contains the phrase is still
    // readable. The literal has to stay in lower case.
    return ascii_lower(trimmed) != "no text found.";
}

OcrOutcome run_local_ocr(const fs::path& path) {
    const auto program = find_tesseract();
    if (!program) return ocr_outcome::Failed{};

    // The recognizers in order of preference; tesseract is the only one there is.
    std::vector<fs::path> recognizers{*program};
    std::optional<std::string> last_error;
    bool ran = false;
    std::optional<std::string> text;
    for (const fs::path& recognizer : recognizers) {
        auto answer = ocr_with_tesseract(recognizer, path);
        if (!answer) {
            last_error = std::move(answer.error());
            continue;
        }
        if (is_readable_text(*answer)) {
            text = std::move(*answer);
            break;
        }
        ran = true;
    }
    // Failed needs an error and no recognizer that ran to the end. One blank answer outweighs
    // another recognizer's error and gives NoText.
    if (!text && !ran && last_error) {
        QLOG_DEBUG(kLog, "local OCR of {}: {}", shown(path), *last_error);
        return ocr_outcome::Failed{};
    }
    if (text) return ocr_outcome::Text{std::string(unicode::trim_white_space(*text))};
    return ocr_outcome::NoText{};
}

OcrOutcome ocr_picture_bytes(std::string_view bytes, std::string_view extension) {
    auto file = PrivateTempFile::write(bytes, extension);
    if (!file) return ocr_outcome::Failed{};
    // `file` is destroyed after the run has returned, which removes the picture.
    return run_local_ocr(file->path());
}

OcrOutcome recognize_picture_text(const fs::path& path) {
    std::optional<OcrCacheKey> key;
    struct stat status {};
    // The nanoseconds are checked before they are narrowed to 32 bits. Without a key the picture
    // is still recognized, but nothing is looked up or stored.
    if (::stat(path.c_str(), &status) == 0 && status.st_mtim.tv_nsec >= 0 && status.st_mtim.tv_nsec < 1'000'000'000)
        key = OcrCacheKey{path, static_cast<std::uint64_t>(status.st_size), status.st_mtim.tv_sec,
                          static_cast<std::uint32_t>(status.st_mtim.tv_nsec)};
    if (key) {
        Cache& c = cache();
        // Released before recognition starts, so a slow run does not block other lookups. Two
        // threads may then recognize the same file, and the later store replaces the earlier one.
        std::lock_guard guard(c.lock);
        if (auto found = c.entries.find(*key); found != c.entries.end()) return found->second;
    }

    const OcrOutcome outcome = recognize_uncached(path);
    // The key was taken before the run, so if the file changes meanwhile, its new size or time
    // leads to a new key. Failures are not stored, so the next call tries again.
    if (key && !std::holds_alternative<ocr_outcome::Failed>(outcome)) cache_store(*key, outcome);
    return outcome;
}

void reset_ocr_for_testing() {
    {
        // The inner block releases this lock before the cache lock is taken. The time limit is not
        // reset.
        Location& l = location();
        std::lock_guard guard(l.lock);
        l.settled = false;
        l.program.reset();
    }
    Cache& c = cache();
    std::lock_guard guard(c.lock);
    c.entries.clear();
}

void set_ocr_time_limit_for_testing(unsigned seconds) {
    time_limit.store(seconds, std::memory_order_relaxed);
}

void store_ocr_result_for_testing(const OcrCacheKey& key, const OcrOutcome& outcome) {
    // Goes through the normal store, so filling the cache this way also triggers eviction.
    cache_store(key, outcome);
}

std::size_t ocr_cache_size_for_testing() {
    Cache& c = cache();
    std::lock_guard guard(c.lock);
    return c.entries.size();
}

}  // namespace quillon::ai
