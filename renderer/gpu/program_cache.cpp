/*
 * Serves linked GL programs from a per-driver file when it can, and from the caller's build
 * function otherwise. A request first waits for any announced hand-over, then loads the file if
 * the driver changed, merges the handed-over programs, and only then looks up the label. A new
 * binary just marks the cache dirty; saving serialises the entries on the calling thread and
 * leaves the disk write to another. The mutex guards the hand-over state alone, so calls that
 * touch the entries, the formats or the writer thread must not overlap.
 */
#include "renderer/gpu/program_cache.h"

#include <GLES3/gl31.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <fmt/core.h>

#include "core/log.h"
#include "core/sys/read_file.h"
#include "core/sys/thread.h"
#include "fs/own_files.h"
#include "renderer/gpu/gpu_context.h"

namespace quillon::renderer {

namespace {

constexpr std::string_view kLog = "uikit::renderer";
// Both select_driver and holds_programs ignore a file whose first text differs. A change to the
// layout written by save needs a new value here, or files in the former layout would be parsed as
// the new one.
constexpr std::string_view kMagic = "QLGLPRG1";
// Far above the renderer's few programs; a larger file is not ours.
constexpr std::size_t kFileLimit = std::size_t{64} << 20;

// FNV-1a, with the running hash passed in so that calls can be chained. The multiplication is
// meant to wrap at 64 bits. The bytes are read as unsigned because a negative char would flip the
// upper bits as well.
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Each length is hashed before its text, so that {"ab", "c"} and {"a", "bc"} give different input
// to the hash.
std::uint64_t sources_hash(std::span<const std::string> sources) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::string& source : sources) {
        const std::uint64_t size = source.size();
        hash = fnv1a(hash, std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
        hash = fnv1a(hash, source);
    }
    return hash;
}

// The file: the magic, the renderer and version strings, then per program its label,
// source hash, binary format and binary. Numbers in the machine's own order: the file
// never leaves it.
class Writer {
public:
    void number(std::uint64_t value) { out_.append(reinterpret_cast<const char*>(&value), sizeof value); }
    // The length goes first, so values may contain zero bytes: "abc" takes 8 + 3 = 11 bytes.
    void text(std::string_view value) {
        number(value.size());
        out_.append(value);
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Holds only a view, and so do the texts it returns: the bytes must outlive both.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    std::optional<std::uint64_t> number() {
        std::uint64_t value = 0;
        if (in_.size() < sizeof value) return std::nullopt;
        std::memcpy(&value, in_.data(), sizeof value);
        in_.remove_prefix(sizeof value);
        return value;
    }
    std::optional<std::string_view> text() {
        auto size = number();
        // A bad length fails here before it is used. Several fields can therefore be read before
        // any is checked: reads after a failure may give nonsense but never pass the end.
        if (!size || *size > in_.size()) return std::nullopt;
        std::string_view value = in_.substr(0, *size);
        in_.remove_prefix(*size);
        return value;
    }
    bool done() const { return in_.empty(); }

private:
    std::string_view in_;
};

std::string gl_string(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

}  // namespace

ProgramCache::ProgramCache(std::filesystem::path folder, std::optional<Driver> driver)
    : folder_(std::move(folder)), driver_override_(std::move(driver)) {}

// save may start the writer thread, and destroying a std::thread that is still joinable ends the
// process, hence the wait.
ProgramCache::~ProgramCache() {
    save();
    wait();
}

// Hashing gives a fixed-length name whatever characters the renderer string holds. Should two
// strings share a hash, select_driver still compares the full string stored in the file.
std::string ProgramCache::file_name(std::string_view renderer) {
    return fmt::format("gl-programs-{:016x}.bin", fnv1a(0xcbf29ce484222325ull, renderer));
}

bool ProgramCache::holds_programs(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        if (!name.starts_with("gl-programs-") || !name.ends_with(".bin")) continue;
        // The magic as the file's first text: its length, then its bytes.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char head[sizeof(std::uint64_t) + kMagic.size()];
        const ssize_t got = ::read(fd, head, sizeof head);
        ::close(fd);
        if (got != static_cast<ssize_t>(sizeof head)) continue;
        Reader in(std::string_view(head, sizeof head));
        if (in.text() == kMagic) return true;
    }
    return false;
}

std::optional<std::filesystem::path> ProgramCache::file() const {
    if (!driver_) return std::nullopt;
    return folder_ / file_name(driver_->renderer);
}

ProgramCache::Driver ProgramCache::current_driver() const {
    if (driver_override_) return *driver_override_;
    return {gl_string(GL_RENDERER), gl_string(GL_VERSION)};
}

void ProgramCache::select_driver(const Driver& driver) {
    if (driver_ && driver_->renderer == driver.renderer && driver_->version == driver.version) return;
    // A write still under way may be to the very file read below.
    wait();
    // Set before the file is read, since file() needs it. It stays set when reading fails, so a
    // missing or damaged file is not tried again for the same driver.
    driver_ = driver;
    entries_.clear();
    dirty_ = false;

    GLint count = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
    formats_.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
    if (count > 0) glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats_.data());

    const std::filesystem::path path = *file();
    auto bytes = read_file(path, kFileLimit);
    if (!bytes) {
        if (bytes.error().kind != ErrorKind::NotFound)
            QLOG_DEBUG(kLog, "program cache {} unreadable: {}", path.native(), bytes.error().text);
        return;
    }
    Reader in(*bytes);
    auto magic = in.text();
    auto renderer = in.text();
    auto version = in.text();
    auto entries = in.number();
    if (!magic || *magic != kMagic || !renderer || !version || !entries) {
        QLOG_DEBUG(kLog, "program cache {} is not one of ours; it will be replaced", path.native());
        return;
    }
    if (*renderer != driver.renderer || *version != driver.version) {
        QLOG_DEBUG(kLog, "program cache {} was written by another driver ({}, {}); it will be replaced", path.native(),
                   *renderer, *version);
        return;
    }
    // Filled apart from entries_, so that a file cut short contributes nothing rather than its
    // first few programs.
    std::map<std::string, Entry, std::less<>> read;
    // The count comes from the file, but a huge one cannot keep the loop going: each entry uses up
    // at least 32 bytes (four 8-byte numbers), and the first failed read returns.
    for (std::uint64_t i = 0; i < *entries; ++i) {
        auto label = in.text();
        auto hash = in.number();
        auto format = in.number();
        auto binary = in.text();
        if (!label || !hash || !format || !binary) {
            QLOG_DEBUG(kLog, "program cache {} is cut short; it will be replaced", path.native());
            return;
        }
        read[std::string(*label)] = Entry{*hash, static_cast<std::uint32_t>(*format), std::string(*binary)};
    }
    entries_ = std::move(read);
}

bool ProgramCache::keeps_nothing() {
    select_driver(current_driver());
    return entries_.empty();
}

// Must come before the building thread can call hand_over; set afterwards, the flag would stay up
// and program() would wait for good.
void ProgramCache::expect_programs() {
    std::lock_guard lock(handed_mutex_);
    awaiting_ = true;
}

void ProgramCache::hand_over(ProgramCache& built) {
    {
        std::lock_guard lock(handed_mutex_);
        // Only what it built: what it read from the file is in the file already.
        if (built.driver_ && built.dirty_) {
            handed_driver_ = built.driver_;
            handed_ = std::move(built.entries_);
        }
        // Cleared even when nothing was built, or a waiting program() would never go on.
        awaiting_ = false;
    }
    built.entries_.clear();
    // With the flag down, the destructor of `built` writes no file of its own.
    built.dirty_ = false;
    handed_changed_.notify_all();
}

// Needs driver_ set, and must follow select_driver, which empties entries_ when the driver
// changes. Programs handed over for a different driver are dropped.
void ProgramCache::take_handed() {
    std::lock_guard lock(handed_mutex_);
    if (!handed_driver_) return;
    // Programs built for this driver on another context are newer than the file's.
    if (handed_driver_->renderer == driver_->renderer && handed_driver_->version == driver_->version &&
        !handed_.empty()) {
        for (auto& [label, entry] : handed_) entries_.insert_or_assign(label, std::move(entry));
        dirty_ = true;
    }
    handed_.clear();
    handed_driver_.reset();
}

bool ProgramCache::awaits_hand_over() {
    std::lock_guard lock(handed_mutex_);
    return awaiting_;
}

void ProgramCache::wait_for_hand_over() {
    std::unique_lock lock(handed_mutex_);
    handed_changed_.wait(lock, [&] { return !awaiting_; });
}

unsigned ProgramCache::program(GpuDevice& device, std::string_view label, std::span<const std::string> sources,
                               const std::function<unsigned()>& build) {
    wait_for_hand_over();
    select_driver(current_driver());
    take_handed();
    const std::uint64_t hash = sources_hash(sources);

    auto kept = entries_.find(label);
    if (kept != entries_.end() && kept->second.sources_hash == hash) {
        const Entry& entry = kept->second;
        const bool known_format = std::ranges::find(formats_, static_cast<int>(entry.format)) != formats_.end();
        if (known_format && entry.binary.size() <= static_cast<std::size_t>(INT32_MAX)) {
            // A refusal is an answer, not a fault: it must not count as a GPU error.
            device.push_error_scope();
            GLuint program = glCreateProgram();
            glProgramBinary(program, entry.format, entry.binary.data(), static_cast<GLsizei>(entry.binary.size()));
            GLint linked = GL_FALSE;
            glGetProgramiv(program, GL_LINK_STATUS, &linked);
            (void)device.pop_error_scope();
            if (linked) {
                ++counts_.loaded;
                return program;
            }
            glDeleteProgram(program);
        }
        // Counts a format the context does not list and an oversized binary too, not only a failed
        // link. Changed sources are not a refusal and go straight to the build.
        ++counts_.refused;
        QLOG_DEBUG(kLog, "the driver refused the kept program \"{}\"; building it", label);
    }

    const GLuint program = build();
    ++counts_.built;
    if (!program) return 0;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (formats_.empty() || length <= 0) return program;
    Entry entry{hash, 0, std::string(static_cast<std::size_t>(length), '\0')};
    GLsizei written = 0;
    GLenum format = 0;
    device.push_error_scope();
    glGetProgramBinary(program, length, &written, &format, entry.binary.data());
    const bool failed = device.pop_error_scope().has_value();
    // The program itself works; it is merely not kept for the next run.
    if (failed || written <= 0) return program;
    entry.binary.resize(static_cast<std::size_t>(written));
    entry.format = format;
    // Replaces the entry whose sources changed, so the file holds one binary per label.
    entries_.insert_or_assign(std::string(label), std::move(entry));
    dirty_ = true;
    return program;
}

void ProgramCache::save() {
    if (!dirty_ || !driver_) return;
    // Lowered before the write, so a failed write is not repeated until another program is added.
    dirty_ = false;
    Writer out;
    out.text(kMagic);
    out.text(driver_->renderer);
    out.text(driver_->version);
    out.number(entries_.size());
    for (const auto& [label, entry] : entries_) {
        out.text(label);
        out.number(entry.sources_hash);
        out.number(entry.format);
        out.text(entry.binary);
    }
    // Assigning to a joinable std::thread would end the process, and two writes to the same file
    // must not overlap.
    wait();
    // Syncing the file is slow on some disks; the frame that needed the programs has them.
    auto write = [path = *file(), bytes = out.take()] {
        if (auto written = fs::write_file_atomically(path, bytes); !written)
            QLOG_WARN(kLog, "could not keep the GL programs in {}: {}", path.native(), written.error().text);
    };
    if (auto thread = try_spawn_named_thread("program-cache", write))
        writer_ = std::move(*thread);
    else
        write();
}

void ProgramCache::wait() {
    if (writer_.joinable()) writer_.join();
}

}  // namespace quillon::renderer
