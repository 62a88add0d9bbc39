#include "fs/scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_set>

#include "core/path.h"
#include "core/sys/thread.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/regular_file.h"

namespace quillon::fs {
namespace {

// The folders being read at this moment; a reader waits until its folder is free.
struct FolderReadRegistry {
    std::mutex mutex;
    std::condition_variable released;
    std::vector<std::filesystem::path> folders;
};

// Never destroyed: a detached reader releases its claim after its last message, which
// can be while the process is already running its exit handlers.
FolderReadRegistry& registry() {
    static auto* instance = new FolderReadRegistry;
    return *instance;
}

constexpr auto kClaimRetry = std::chrono::milliseconds(200);

enum class Claim { Claimed, Cancelled };

Claim claim_folder(const std::filesystem::path& folder, const std::atomic<bool>& cancel) {
    auto& reg = registry();
    std::unique_lock lock(reg.mutex);
    for (;;) {
        const bool taken = std::any_of(reg.folders.begin(), reg.folders.end(),
                                       [&](const std::filesystem::path& p) { return same_path(p, folder); });
        if (!taken) {
            reg.folders.push_back(folder);
            return Claim::Claimed;
        }
        if (cancel.load(std::memory_order_relaxed)) return Claim::Cancelled;
        // Any release wakes the wait early; the bound only covers a cancel made meanwhile.
        reg.released.wait_for(lock, kClaimRetry);
    }
}

// Releases the claimed folder however the reader ends.
struct FolderClaim {
    const std::filesystem::path& folder;
    ~FolderClaim() { release_folder_read(folder); }
};

// The names of one ".hidden" file; the views point into `text`, which it keeps.
class HiddenNames {
public:
    explicit HiddenNames(std::string bytes) : text_(std::move(bytes)) {
        for_each_hidden_name(text_, [&](std::string_view name) { names_.insert(name); });
    }
    bool empty() const { return names_.empty(); }
    bool contains(std::string_view name) const { return names_.contains(name); }

    template <typename Visit>
    static void for_each_hidden_name(std::string_view bytes, Visit&& visit) {
        if (!is_valid_utf8(bytes)) return;
        std::size_t start = 0;
        while (start < bytes.size()) {
            std::size_t end = bytes.find('\n', start);
            const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
            if (end == std::string_view::npos) end = bytes.size();
            std::string_view line = bytes.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // Leading white space is part of a name; only the end is trimmed.
            if (const std::string_view name = unicode::trim_white_space_end(line); !name.empty()) visit(name);
            start = next;
        }
    }

private:
    std::string text_;
    std::unordered_set<std::string_view> names_;
};

// The batch with its entries' names, in the order they came, all in one block.
ScanBatch named_batch(std::vector<FileEntry> entries, EntryNameArena& names, std::uint64_t generation) {
    std::vector<EntryName> taken = names.take();
    for (std::size_t at = 0; at < entries.size(); ++at) entries[at].name = std::move(taken[at]);
    return ScanBatch{std::move(entries), generation};
}

}  // namespace

EntryKind kind_of(EntryType type) {
    switch (type) {
        case EntryType::Directory:
            return EntryKind::directory;
        case EntryType::Regular:
            return EntryKind::file;
        case EntryType::Symlink:
            return EntryKind::symlink;
        case EntryType::Other:
        case EntryType::Unknown:
            break;
    }
    return EntryKind::other;
}

// Only a regular file is read: a pipe of that name must not stall the scan.
std::string read_hidden_file(int dir_fd) {
    return read_regular_file(".hidden", kHiddenFileLimit, OverLimit::cut, dir_fd).value_or(std::string());
}

std::uint64_t scan_generation(const ScanMessage& message) {
    return std::visit([](const auto& m) { return m.generation; }, message);
}

bool is_final(const ScanMessage& message) {
    return std::holds_alternative<ScanDone>(message) || std::holds_alternative<ScanFailed>(message) ||
           std::holds_alternative<ScanCancelled>(message);
}

ScanHandle& ScanHandle::operator=(ScanHandle&& other) noexcept {
    if (this != &other) {
        stop();
        receiver = std::move(other.receiver);
        cancel = std::move(other.cancel);
    }
    return *this;
}

void ScanHandle::stop() {
    if (cancel) cancel->store(true);
    receiver.close();
}

ScanCalls ScanCalls::system() {
    ScanCalls calls;
    calls.open_folder = [](const std::filesystem::path& folder) {
        return open_dir_at(AT_FDCWD, folder.c_str(), FollowLinks::Yes);
    };
    // A failed getdents64 is not tied to one entry: retrying would meet the same error
    // for ever, so the stream ends after it has been counted.
    calls.next_entry = [failed =
                            false](DirReader& reader) mutable -> std::expected<std::optional<DirEntry>, SystemError> {
        if (failed) return std::optional<DirEntry>();
        auto entry = reader.next();
        if (!entry) failed = true;
        return entry;
    };
    calls.lstat_type = [](const std::filesystem::path& item) -> std::expected<EntryType, SystemError> {
        auto st = stat_at(AT_FDCWD, item.c_str(), FollowLinks::No);
        if (!st) return std::unexpected(st.error());
        return entry_type_of(st->st_mode);
    };
    return calls;
}

ScanHandle spawn_scan_threads(std::filesystem::path folder, std::uint64_t generation) {
    return spawn_scan_threads(std::move(folder), generation, ScanCalls::system());
}

ScanHandle spawn_scan_threads(std::filesystem::path folder, std::uint64_t generation, ScanCalls calls) {
    auto [sender, receiver] = make_channel<ScanMessage>(kScanChannelCapacity);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto reader = try_spawn_named_thread("scan-reader", [folder = std::move(folder), sender = std::move(sender), cancel,
                                                         generation, calls = std::move(calls)]() mutable {
        read_folder(folder, std::move(sender), std::move(cancel), generation, calls);
    });
    if (reader) {
        reader->detach();
        return ScanHandle(std::move(receiver), std::move(cancel));
    }
    // Out of threads: the listing fails as any unreadable folder does, and the program
    // goes on. The reader's end went with its body, so the failure comes on a channel of
    // its own.
    auto [failed_sender, failed_receiver] = make_channel<ScanMessage>(1);
    (void)failed_sender.send(
        ScanFailed{generation, SystemError::make(ErrorKind::Other, std::string(kReaderNotStarted))});
    return ScanHandle(std::move(failed_receiver), std::move(cancel));
}

bool is_network_class_error(int error_number) {
    switch (error_number) {
        case ECONNRESET:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ECONNABORTED:
        case ENOTCONN:
        case ENETDOWN:
        case EPIPE:
        case ESTALE:
        case ETIMEDOUT:
        case EHOSTDOWN:
            return true;
        default:
            return false;
    }
}

void read_folder(const std::filesystem::path& folder, Sender<ScanMessage> sender,
                 std::shared_ptr<std::atomic<bool>> cancel, std::uint64_t generation, const ScanCalls& calls) {
    if (claim_folder(folder, *cancel) == Claim::Cancelled) {
        (void)sender.send(ScanCancelled{generation});
        return;
    }
    const FolderClaim claim{folder};

    std::vector<FileEntry> batch;
    batch.reserve(kScanBatchSize);
    // The batch's names, given to its entries as it is sent.
    EntryNameArena names;

    auto dir = calls.open_folder(folder);
    if (!dir) {
        (void)sender.send(ScanFailed{generation, dir.error()});
        return;
    }
    const HiddenNames hidden(read_hidden_file(dir->get()));

    DirReader reader(dir->get());
    std::uint64_t unreadable = 0;
    for (;;) {
        auto result = calls.next_entry(reader);
        if (cancel->load(std::memory_order_relaxed)) {
            (void)sender.send(ScanCancelled{generation});
            return;
        }
        if (!result) {
            if (is_network_class_error(result.error().os_error)) {
                (void)sender.send(ScanFailed{generation, std::move(result.error())});
                return;
            }
            ++unreadable;
            continue;
        }
        if (!*result) break;

        const DirEntry& item = **result;
        FileEntry entry;
        if (item.type == EntryType::Unknown) {
            auto type = calls.lstat_type(folder / item.name);
            entry.kind = type ? kind_of(*type) : EntryKind::other;
        } else {
            entry.kind = kind_of(item.type);
        }
        entry.hidden = !hidden.empty() && hidden.contains(item.name);
        names.add(item.name);
        batch.push_back(std::move(entry));

        if (batch.size() == kScanBatchSize) {
            if (!sender.send(named_batch(std::move(batch), names, generation))) {
                // The owner is gone; this last word fails as well, but costs nothing.
                (void)sender.send(ScanCancelled{generation});
                return;
            }
            batch = {};
        }
    }

    if (!batch.empty() && !sender.send(named_batch(std::move(batch), names, generation))) {
        (void)sender.send(ScanCancelled{generation});
        return;
    }
    if (cancel->load(std::memory_order_relaxed)) {
        (void)sender.send(ScanCancelled{generation});
        return;
    }
    if (unreadable > 0) (void)sender.send(ScanUnreadable{generation, unreadable});
    (void)sender.send(ScanDone{generation});
}

void release_folder_read(const std::filesystem::path& folder) {
    auto& reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        auto it = std::find_if(reg.folders.begin(), reg.folders.end(),
                               [&](const std::filesystem::path& p) { return same_path(p, folder); });
        if (it != reg.folders.end()) {
            if (it != reg.folders.end() - 1) *it = std::move(reg.folders.back());
            reg.folders.pop_back();
        }
    }
    reg.released.notify_all();
}

std::size_t folder_read_count(const std::filesystem::path& folder) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    return static_cast<std::size_t>(std::count_if(
        reg.folders.begin(), reg.folders.end(), [&](const std::filesystem::path& p) { return same_path(p, folder); }));
}

std::vector<std::string> parse_hidden_names(std::string_view bytes) {
    std::vector<std::string> names;
    HiddenNames::for_each_hidden_name(bytes, [&](std::string_view name) { names.emplace_back(name); });
    return names;
}

}  // namespace quillon::fs
