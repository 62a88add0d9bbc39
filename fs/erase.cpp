#include "fs/erase.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <thread>

#include <fmt/core.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#if defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include "core/sys/thread.h"

#include "core/sys/system_error.h"
#include "fs/dir_fd.h"
#include "fs/path_key.h"
#include "fs/system_calls.h"
#include "fs/tree_walk.h"

namespace quillon::fs {
namespace {

constexpr std::size_t kChunkSize = 1024 * 1024;
constexpr int kRetypeAttempts = 4;

// AES-256 in counter mode where the processor has AES instructions, ChaCha20 elsewhere:
// either makes several GB/s on one core.
const EVP_CIPHER* overwrite_cipher() {
    static const EVP_CIPHER* const cipher = []() -> const EVP_CIPHER* {
        bool aes = false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        aes = __builtin_cpu_supports("aes");
#elif defined(__aarch64__)
        aes = (::getauxval(AT_HWCAP) & HWCAP_AES) != 0;
#endif
        const EVP_CIPHER* chosen = aes ? EVP_aes_256_ctr() : EVP_chacha20();
        return chosen != nullptr ? chosen : EVP_aes_256_ctr();
    }();
    return cipher;
}

// The bytes an overwrite writes: the keystream of a stream cipher under a key and a
// starting counter drawn from the kernel's random source for this one file. Nobody
// without the key can tell them from random or predict them, and the key is never
// stored; asking the kernel for every byte instead would make erasing far slower than
// writing.
class Keystream {
public:
    static std::expected<Keystream, SystemError> start() {
        unsigned char secret[32 + 16];
        if (auto drawn = fill_random(secret, sizeof secret); !drawn) return std::unexpected(drawn.error());
        Keystream stream;
        stream.context_.reset(EVP_CIPHER_CTX_new());
        const bool keyed = stream.context_ != nullptr && EVP_EncryptInit_ex(stream.context_.get(), overwrite_cipher(),
                                                                            nullptr, secret, secret + 32) == 1;
        OPENSSL_cleanse(secret, sizeof secret);
        if (!keyed)
            return std::unexpected(SystemError::make(ErrorKind::Other, "the random stream could not be started"));
        return stream;
    }

    // The next `length` bytes of the stream: zeros through the cipher.
    std::expected<void, SystemError> fill(unsigned char* out, std::size_t length) {
        static constexpr unsigned char kZeros[64 * 1024] = {};
        while (length > 0) {
            const int part = static_cast<int>(std::min(length, sizeof kZeros));
            int made = 0;
            if (EVP_EncryptUpdate(context_.get(), out, &made, kZeros, part) != 1 || made != part)
                return std::unexpected(SystemError::make(ErrorKind::Other, "the random stream failed"));
            out += part;
            length -= static_cast<std::size_t>(part);
        }
        return {};
    }

private:
    struct FreeContext {
        void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, FreeContext> context_;
};

// Hands out the chunks of one file's overwrite in order. While the caller writes one
// chunk, a helper thread makes the next one in a second buffer, so a large file is
// erased at the speed of the slower of the two. When the helper has not begun the next
// chunk by the time the caller needs it (a busy machine has no core to give it), the
// caller takes the order back and makes the chunk itself rather than wait. A file of
// one chunk, or a machine with no thread to spare, has its chunks made in line.
class OverwriteChunks {
public:
    OverwriteChunks(Keystream stream, std::uint64_t size)
        : stream_(std::move(stream)),
          size_(size),
          buffer_length_(static_cast<std::size_t>(std::min<std::uint64_t>(size, kChunkSize))) {
        buffers_[0].reset(new unsigned char[buffer_length_]);
    }

    OverwriteChunks(const OverwriteChunks&) = delete;
    OverwriteChunks& operator=(const OverwriteChunks&) = delete;

    ~OverwriteChunks() {
        if (!helper_.joinable()) return;
        // A chunk being made is waited out; the buffers live until the helper is gone.
        for (;;) {
            int state = state_.load(std::memory_order_acquire);
            if (state == kMaking) {
                state_.wait(state, std::memory_order_acquire);
                continue;
            }
            if (state_.compare_exchange_weak(state, kQuit, std::memory_order_acq_rel)) break;
        }
        state_.notify_all();
        helper_.join();
    }

    // The next chunk, valid until the following call; only called while bytes are left.
    std::expected<std::span<const unsigned char>, SystemError> next() {
        const std::size_t length = chunk_at(handed_);
        if (ordered_ && helper_made_it()) {
            if (!made_by_helper_) return std::unexpected(made_by_helper_.error());
        } else if (auto made = stream_.fill(buffers_[current_].get(), length); !made) {
            return std::unexpected(made.error());
        }
        ordered_ = false;
        handed_ += length;
        const unsigned char* chunk = buffers_[current_].get();
        // The caller is done with the other buffer: it had it before this call.
        if (handed_ < size_ && start_helper()) {
            current_ ^= 1;
            order_length_ = chunk_at(handed_);
            ordered_ = true;
            state_.store(kOrdered, std::memory_order_release);
            state_.notify_one();
        }
        return std::span<const unsigned char>(chunk, length);
    }

private:
    // The helper's states. The caller orders a chunk (Idle to Ordered); whoever moves
    // it on first makes it: the helper (Ordered to Making, then Made) or the caller,
    // taking the order back (Ordered to Idle).
    enum : int { kIdle, kOrdered, kMaking, kMade, kQuit };

    std::size_t chunk_at(std::uint64_t offset) const {
        return static_cast<std::size_t>(std::min<std::uint64_t>(size_ - offset, kChunkSize));
    }

    // True when the helper made the ordered chunk (waiting while it makes it); false
    // when it had not begun, and the order is taken back.
    bool helper_made_it() {
        int state = kOrdered;
        if (state_.compare_exchange_strong(state, kIdle, std::memory_order_acq_rel)) return false;
        while ((state = state_.load(std::memory_order_acquire)) == kMaking)
            state_.wait(kMaking, std::memory_order_acquire);
        state_.store(kIdle, std::memory_order_relaxed);
        return true;
    }

    void helper_loop() {
        for (;;) {
            int state = state_.load(std::memory_order_acquire);
            if (state == kQuit) return;
            if (state == kOrdered && state_.compare_exchange_strong(state, kMaking, std::memory_order_acq_rel)) {
                made_by_helper_ = stream_.fill(buffers_[current_].get(), order_length_);
                state_.store(kMade, std::memory_order_release);
                state_.notify_all();
                continue;
            }
            state_.wait(state, std::memory_order_acquire);
        }
    }

    bool start_helper() {
        if (helper_.joinable()) return true;
        if (in_line_) return false;
        buffers_[1].reset(new unsigned char[buffer_length_]);
        auto helper = try_spawn_named_thread("quillon-erase", [this] { helper_loop(); });
        if (!helper) {
            in_line_ = true;
            buffers_[1].reset();
            return false;
        }
        helper_ = std::move(*helper);
        return true;
    }

    Keystream stream_;
    std::uint64_t size_;
    std::size_t buffer_length_;
    std::uint64_t handed_ = 0;  // bytes handed to the caller so far
    std::unique_ptr<unsigned char[]> buffers_[2];
    int current_ = 0;       // the buffer handed out last, or ordered from the helper
    bool in_line_ = false;  // no helper thread could be had
    bool ordered_ = false;  // the next chunk was ordered from the helper
    // The order (set before Ordered is stored) and the helper's answer (read after Made
    // is seen); the stream is used by whichever side makes a chunk.
    std::size_t order_length_ = 0;
    std::expected<void, SystemError> made_by_helper_;
    std::atomic<int> state_{kIdle};
    std::thread helper_;
};

std::expected<void, SystemError> write_all(int fd, const unsigned char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error());
        }
        if (written == 0) return std::unexpected(SystemError::make(ErrorKind::Other, "failed to write whole buffer"));
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return {};
}

std::optional<std::string> random_hidden_name() {
    unsigned char bytes[8];
    if (!fill_random(bytes, sizeof bytes)) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    char name[1 + 2 * sizeof bytes];
    name[0] = '.';
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        name[1 + 2 * i] = kHex[bytes[i] >> 4];
        name[2 + 2 * i] = kHex[bytes[i] & 15];
    }
    return std::string(name, sizeof name);
}

bool same_item(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

constexpr std::string_view kHardLinkReason = "kept: it has other hard links, and overwriting it would change them too";

class EraseVisitor final : public TreeVisitor {
public:
    EraseVisitor(EraseContext& context, dev_t root_device) : context_(context), root_device_(root_device) {}

    bool should_stop() override {
        if (context_.stopped) return true;
        if (context_.cancel && context_.cancel->load(std::memory_order_relaxed)) {
            context_.stopped = true;
            return true;
        }
        return false;
    }

    std::expected<bool, SystemError> remove_entry(int folder, const char* name, const struct stat& st,
                                                  const std::string& path) override {
        if (S_ISREG(st.st_mode)) return erase_file(folder, name, st, path);
        if (::unlinkat(folder, name, 0) != 0) {
            record(path, SystemError::last_os_error().text);
            return false;
        }
        ++context_.removed_items;
        return true;
    }

    void kept_mount_point(const std::string& path) override {
        record(path, "another drive is mounted here, so it was not touched");
    }

    WalkFailure failed(const std::string& path, const SystemError& error) override {
        record(path, error.text);
        return WalkFailure::Continue;
    }

    void folder_removed(const std::string&) override { ++context_.removed_items; }

private:
    void record(const std::string& path, std::string_view reason) { record_erase_failure(context_, path, reason); }

    void bytes_done(std::uint64_t count) {
        if (count > 0 && context_.on_bytes) context_.on_bytes(count);
    }

    void item_done() {
        if (context_.on_item) context_.on_item();
    }

    // A file that is kept or failed: the bytes it will never process count as done.
    bool give_up(const std::string& path, std::string reason, std::uint64_t size, std::uint64_t written) {
        bytes_done(size > written ? size - written : 0);
        record(path, reason);
        item_done();
        return false;
    }

    std::expected<bool, SystemError> erase_file(int folder, const char* name, const struct stat& st,
                                                const std::string& path) {
        const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
        if (st.st_nlink > 1) return give_up(path, std::string(kHardLinkReason), size, 0);

        // Everything below goes through a descriptor of this very entry, taken without
        // following a link, so an entry swapped for a link since it was read can lead
        // neither the permission change nor the overwrite elsewhere.
        run_walk_step_hook(WalkStep::FileChecked, folder, name);
        UniqueFd handle(::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!handle)
            return give_up(path, fmt::format("could not be opened to overwrite: {}", SystemError::last_os_error().text),
                           size, 0);
        auto now = stat_fd(handle.get());
        if (!now) return give_up(path, fmt::format("could not be opened to overwrite: {}", now.error().text), size, 0);
        if (!S_ISREG(now->st_mode) || !same_item(*now, st)) {
            // Something else is there now: it is taken apart as what it is.
            handle.reset();
            if (++retyped_ > kRetypeAttempts)
                return give_up(path, "could not be opened to overwrite: it kept changing", size, 0);
            return remove_entry_tree(folder, name, *now, path, root_device_, *this);
        }
        retyped_ = 0;
        const std::string through = fmt::format("/proc/self/fd/{}", handle.get());
        if ((now->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            (void)::chmod(through.c_str(), (now->st_mode & 07777) | S_IWUSR);
        UniqueFd file(::open(through.c_str(), O_WRONLY | O_CLOEXEC));
        if (!file)
            return give_up(path, fmt::format("could not be opened to overwrite: {}", SystemError::last_os_error().text),
                           size, 0);
        auto opened = stat_fd(file.get());
        if (!opened)
            return give_up(path, fmt::format("could not be opened to overwrite: {}", opened.error().text), size, 0);
        if (!S_ISREG(opened->st_mode) || !same_item(*opened, st))
            return give_up(path, "could not be opened to overwrite: it changed", size, 0);
        if (opened->st_nlink > 1) return give_up(path, std::string(kHardLinkReason), size, 0);

        std::uint64_t written = 0;
        {
            // Keyed before the first write, so a random source that fails leaves the
            // file as it was.
            std::optional<OverwriteChunks> chunks;
            while (written < size && !(context_.cancel && context_.cancel->load(std::memory_order_relaxed))) {
                if (!chunks) {
                    auto stream = Keystream::start();
                    if (!stream)
                        return give_up(path, fmt::format("overwriting failed: {}", stream.error().text), size, 0);
                    chunks.emplace(std::move(*stream), size);
                }
                auto chunk = chunks->next();
                std::expected<void, SystemError> step;
                if (chunk)
                    step = write_all(file.get(), chunk->data(), chunk->size());
                else
                    step = std::unexpected(chunk.error());
                if (!step)
                    return give_up(path, fmt::format("overwriting failed: {}", step.error().text), size, written);
                written += chunk->size();
                bytes_done(chunk->size());
            }
        }
        if (!(written == 0 && size > 0) && ::fsync(file.get()) != 0)
            return give_up(path, fmt::format("could not be flushed: {}", SystemError::last_os_error().text), size,
                           written);
        if (written < size) {
            file.reset();
            context_.stopped = true;
            record(path, written == 0
                             ? "stopped before it was touched, and it was kept"
                             : "stopped partway: part of its contents were already overwritten, and it was kept");
            return false;
        }
        if (system_calls().ftruncate(file.get(), 0) != 0)
            return give_up(path,
                           fmt::format("overwritten, but could not be emptied: {}", SystemError::last_os_error().text),
                           size, written);
        file.reset();

        // Out of sight before removal, so that the old name leaves no trace; the file
        // keeps its name when no free random name can be had.
        std::string current = name;
        if (auto hidden = random_hidden_name()) {
            struct stat taken {};
            if (::fstatat(folder, hidden->c_str(), &taken, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
                system_calls().renameat2(folder, name, folder, hidden->c_str(), RENAME_NOREPLACE) == 0)
                current = *hidden;
        }
        if (::unlinkat(folder, current.c_str(), 0) != 0)
            return give_up(path,
                           fmt::format("overwritten, but could not be removed: {}", SystemError::last_os_error().text),
                           size, written);
        ++context_.erased_files;
        item_done();
        return true;
    }

    EraseContext& context_;
    dev_t root_device_;
    int retyped_ = 0;
};

// The surveying walk: reads status only, by descriptors like every walk of the engine.
void survey_entry(int folder, const char* name, const struct stat& st, dev_t root_device,
                  const std::atomic<bool>& cancel, EraseSurvey& survey) {
    if (cancel.load(std::memory_order_relaxed)) {
        survey.stopped = true;
        return;
    }
    if (S_ISREG(st.st_mode)) {
        if (st.st_nlink <= 1) {
            ++survey.files;
            survey.bytes += static_cast<std::uint64_t>(st.st_size);
        } else {
            ++survey.linked_files;
        }
        return;
    }
    if (!S_ISDIR(st.st_mode) || st.st_dev != root_device) return;
    ++survey.folders;
    auto opened = open_dir_at(folder, name, FollowLinks::No);
    if (!opened) return;
    auto opened_st = stat_fd(opened->get());
    if (!opened_st || opened_st->st_dev != root_device) return;
    DirReader reader(opened->get());
    for (;;) {
        auto entry = reader.next();
        if (!entry || !*entry) return;
        const std::string child((*entry)->name);
        auto child_st = stat_at(opened->get(), child.c_str(), FollowLinks::No);
        if (!child_st) continue;
        survey_entry(opened->get(), child.c_str(), *child_st, root_device, cancel, survey);
        if (survey.stopped) return;
    }
}

}  // namespace

bool is_erasable_path(std::string_view path) {
    if (!path.starts_with('/')) return false;
    std::string_view last;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") return false;
        last = part;
    }
    return !last.empty();
}

void record_erase_failure(EraseContext& context, const std::filesystem::path& path, std::string_view reason) {
    context.failures.push_back({path, std::string(reason)});
}

bool erase_item(EraseContext& context, const std::filesystem::path& path, const struct stat& meta, dev_t root_device) {
    const std::string key = path_key(path.native());
    const std::string name(final_component(key));
    if (name.empty()) {
        record_erase_failure(context, path, kNotErasableText);
        return false;
    }
    std::string parent = key;
    const bool has_parent = parent_key(parent);
    // The folders leading to the item are the user's choice and may be links; from the
    // item on, nothing is followed.
    auto folder = open_dir_at(AT_FDCWD, has_parent ? parent.c_str() : ".", FollowLinks::Yes);
    if (!folder) {
        record_erase_failure(context, path, folder.error().text);
        return false;
    }
    EraseVisitor visitor(context, root_device);
    auto gone = remove_entry_tree(folder->get(), name.c_str(), meta, path.native(), root_device, visitor);
    return gone.value_or(false);
}

void erase_selected(EraseContext& context, const std::vector<std::filesystem::path>& paths) {
    for (const std::filesystem::path& path : paths) {
        if (context.cancel && context.cancel->load(std::memory_order_relaxed)) context.stopped = true;
        if (context.stopped) return;
        if (!is_erasable_path(path.native())) {
            record_erase_failure(context, path, kNotErasableText);
            continue;
        }
        // "/a/b/" names b, but the kernel reads a trailing "/" as "a folder".
        struct stat st {};
        if (::lstat(path_key(path.native()).c_str(), &st) != 0) {
            record_erase_failure(context, path, SystemError::last_os_error().text);
            continue;
        }
        erase_item(context, path, st, st.st_dev);
    }
}

EraseSurvey survey_erase(const std::vector<std::filesystem::path>& paths, const std::atomic<bool>& cancel) {
    EraseSurvey survey;
    for (const std::filesystem::path& path : paths) {
        if (cancel.load(std::memory_order_relaxed)) {
            survey.stopped = true;
            break;
        }
        if (!is_erasable_path(path.native())) continue;
        if (cloud_storage_name(path)) survey.on_cloud_storage = true;
        const std::string key = path_key(path.native());
        struct stat st {};
        if (::lstat(key.c_str(), &st) != 0) continue;
        survey_entry(AT_FDCWD, key.c_str(), st, st.st_dev, cancel, survey);
        if (survey.stopped) break;
    }
    return survey;
}

std::optional<std::string_view> cloud_storage_name(const std::filesystem::path& path) {
    std::string_view rest = path.native();
    bool under_cloud_storage = false;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part == "Dropbox" || part.starts_with("Dropbox-")) return "Dropbox";
        if (part == "OneDrive" || part.starts_with("OneDrive-") || part.starts_with("OneDrive - ")) return "OneDrive";
        if (part == "Google Drive" || part.starts_with("GoogleDrive-")) return "Google Drive";
        if (part == "iCloudDrive" || part == "Mobile Documents") return "iCloud Drive";
        if (part == "CloudStorage") under_cloud_storage = true;
    }
    if (under_cloud_storage) return "cloud storage";
    return std::nullopt;
}

}  // namespace quillon::fs
