#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/channel.h"
#include "core/entry.h"
#include "core/sys/system_error.h"
#include "fs/dir_fd.h"

// The names phase of listing a folder: one reader thread per scan streams the folder's
// entries (name, kind, ".hidden" mark; no metadata) in batches to the scan's owner.
namespace quillon::fs {

// Entries per `ScanBatch`, and messages the scan channel holds before the reader waits.
inline constexpr std::size_t kScanBatchSize = 256;
inline constexpr std::size_t kScanChannelCapacity = 8;
// Only this prefix of a ".hidden" file is read.
inline constexpr std::size_t kHiddenFileLimit = 262'144;

// The next entries read: exactly kScanBatchSize of them, except in the last batch.
struct ScanBatch {
    std::vector<FileEntry> entries;
    std::uint64_t generation = 0;
};
// Entries that could not be read and were left out; sent only when above zero, before Done.
struct ScanUnreadable {
    std::uint64_t generation = 0;
    std::uint64_t count = 0;
};
// The folder was read to its end.
struct ScanDone {
    std::uint64_t generation = 0;
};
// The folder could not be opened, or reading stopped on a network-class error.
struct ScanFailed {
    std::uint64_t generation = 0;
    SystemError error;
};
// The scan was cancelled before or while reading.
struct ScanCancelled {
    std::uint64_t generation = 0;
};

// One message of a scan: Batch*, then Unreadable? Done, or one Failed, or one Cancelled.
using ScanMessage = std::variant<ScanBatch, ScanUnreadable, ScanDone, ScanFailed, ScanCancelled>;

std::uint64_t scan_generation(const ScanMessage& message);
// Whether nothing follows this message (Done, Failed, Cancelled).
bool is_final(const ScanMessage& message);

// The owner's end of a scan. Dropping it cancels the reader and closes the channel.
class ScanHandle {
public:
    ScanHandle(Receiver<ScanMessage> receiver, std::shared_ptr<std::atomic<bool>> cancel)
        : receiver(std::move(receiver)), cancel(std::move(cancel)) {}
    ScanHandle(ScanHandle&&) noexcept = default;
    ScanHandle& operator=(ScanHandle&& other) noexcept;
    ScanHandle(const ScanHandle&) = delete;
    ScanHandle& operator=(const ScanHandle&) = delete;
    ~ScanHandle() { stop(); }

    // Sets the cancel flag and closes the channel; what the reader sent stays receivable.
    void stop();

    Receiver<ScanMessage> receiver;
    std::shared_ptr<std::atomic<bool>> cancel;
};

// The directory-reading and status calls of a reader, replaceable so that tests can
// make single entries fail or hide their types.
struct ScanCalls {
    // Opens the folder for listing, following a final symbolic link.
    std::function<std::expected<UniqueFd, SystemError>(const std::filesystem::path& folder)> open_folder;
    // The next entry of `reader` (opened on `folder`), nothing at the end, or the error of one entry.
    std::function<std::expected<std::optional<DirEntry>, SystemError>(DirReader& reader)> next_entry;
    // The type of an item, its final link not followed.
    std::function<std::expected<EntryType, SystemError>(const std::filesystem::path& item)> lstat_type;

    static ScanCalls system();
};

// The reason of the one ScanFailed of a scan whose reader thread could not be started.
inline constexpr std::string_view kReaderNotStarted = "could not start reading the folder";

// Starts a detached reader of `folder` for scan `generation` and returns at once. When no
// thread can be made the scan's one message is a ScanFailed (kReaderNotStarted).
ScanHandle spawn_scan_threads(std::filesystem::path folder, std::uint64_t generation);
ScanHandle spawn_scan_threads(std::filesystem::path folder, std::uint64_t generation, ScanCalls calls);

// The reader's body: claims the folder, streams its entries to `sender`, releases it.
void read_folder(const std::filesystem::path& folder, Sender<ScanMessage> sender,
                 std::shared_ptr<std::atomic<bool>> cancel, std::uint64_t generation, const ScanCalls& calls);

// Removes one registry entry equal to `folder` and wakes every reader waiting for a folder.
void release_folder_read(const std::filesystem::path& folder);

// How many readers hold a folder equal to `folder` at this moment.
std::size_t folder_read_count(const std::filesystem::path& folder);

// The kind of an entry of a listed type; Other and Unknown are both "other".
EntryKind kind_of(EntryType type);

// The bytes of the ".hidden" file of the open folder `dir_fd`, at most kHiddenFileLimit
// of them; empty when it cannot be read.
std::string read_hidden_file(int dir_fd);

// The names a ".hidden" file's bytes list: one per line, the line end and trailing
// white space removed, empty lines skipped; nothing unless the bytes are valid UTF-8.
std::vector<std::string> parse_hidden_names(std::string_view bytes);

// Whether an error number ends a folder read (the network has gone) rather than
// costing one entry.
bool is_network_class_error(int error_number);

}  // namespace quillon::fs
