/*
 * Counts compressed bytes at the bottom of a chain of readers and decoded bytes at its top, and
 * compares the two after each decoded read. open_stream builds the chain; its readers keep
 * pointers or references to the ExpansionCounters and the ExtractContext, so both must outlive the
 * reader it returns. A cancel or a refusal travels up as a ReadError of kind Other, and
 * map_read_error then consults the cancel flag and the counters to name the real cause.
 */
#include "archive/guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "archive/stream_decoders.h"

namespace quillon::archive {

namespace {

std::mutex& hook_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(std::uint64_t)>& hook_cell() {
    static std::function<void(std::uint64_t)> hook;
    return hook;
}

// Kept apart from the function itself so that a read with no hook set costs one atomic load and no
// lock.
std::atomic<bool>& hook_set() {
    static std::atomic<bool> set{false};
    return set;
}

void run_read_hook(std::uint64_t input_bytes) {
    if (!hook_set().load(std::memory_order_relaxed)) return;
    std::function<void(std::uint64_t)> hook;
    {
        // The hook is copied under the lock and called after it is released, so a slow hook does
        // not hold the mutex.
        std::lock_guard lock(hook_mutex());
        hook = hook_cell();
    }
    if (hook) hook(input_bytes);
}

}  // namespace

std::expected<void, ArchiveError> check_expansion(std::uint64_t total_output, std::uint64_t input, bool skip) {
    if (skip || total_output <= kExpansionMinOutput) return {};
    // The division rounds down, so a fraction above the limit still passes: from 10,000,000 bytes
    // of input, 10,009,999,999 bytes of output give 1000 and are accepted, 10,010,000,000 give
    // 1001 and are refused.
    const std::uint64_t ratio = total_output / (input == 0 ? 1 : input);
    if (ratio <= kExpansionMaxRatio) return {};
    return std::unexpected(ArchiveError::suspicious_ratio(ratio));
}

CountingSource::CountingSource(UniqueFd file, ExpansionCounters& counters, const ExtractContext* context)
    : file_(std::move(file)), counters_(counters), context_(context) {}

std::expected<std::size_t, ReadError> CountingSource::read(char* buffer, std::size_t count) {
    ssize_t got;
    // A signal that arrives before data was read gives EINTR, which is no failure of the file.
    do {
        got = ::read(file_.get(), buffer, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(ReadError::system(errno));
    const auto n = static_cast<std::uint64_t>(got);
    // fetch_add returns the value from before the addition, so n is added again to get the total
    // with this read.
    const auto total = counters_.input_bytes.fetch_add(n) + n;
    if (context_ != nullptr) {
        context_->progress.bytes_done.fetch_add(n);
        run_read_hook(total);
        if (context_->cancel.load()) return std::unexpected(ReadError::make(ReadErrorKind::Other, "cancelled"));
    } else {
        run_read_hook(total);
    }
    return static_cast<std::size_t>(got);
}

GuardedReader::GuardedReader(std::unique_ptr<ByteReader> decoder, ExpansionCounters& counters, bool skip_check)
    : decoder_(std::move(decoder)), counters_(&counters), skip_check_(skip_check) {}

std::expected<std::size_t, ReadError> GuardedReader::read(char* buffer, std::size_t count) {
    auto got = decoder_->read(buffer, count);
    if (!got) return got;
    const std::uint64_t total = counters_->output_bytes.fetch_add(*got) + *got;
    // The input count covers what was read from the file, including bytes still waiting in the
    // read buffer, so the quotient can come out lower than the decoder's own, not higher.
    if (!check_expansion(total, counters_->input_bytes.load(), skip_check_)) {
        // Set before the failure is returned, since map_read_error recognises a refusal by this
        // flag and not by the message.
        counters_->tripped.store(true);
        return std::unexpected(ReadError::make(ReadErrorKind::Other, "suspicious compression ratio"));
    }
    return got;
}

std::expected<GuardedReader, ArchiveError> open_stream(const std::filesystem::path& archive_path, ArchiveFormat format,
                                                       const ExtractContext& context, ExpansionCounters& counters) {
    // Container formats are turned away before the file is opened.
    switch (format) {
        case ArchiveFormat::Zip:
        case ArchiveFormat::SevenZ:
        case ArchiveFormat::Rar:
            return std::unexpected(ArchiveError::unsupported(std::string(format_name(format)) + " as a stream"));
        default:
            break;
    }
    UniqueFd file(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file) return std::unexpected(ArchiveError::from_io(SystemError::last_os_error()));
    auto source =
        std::make_unique<BufferedReader>(std::make_unique<CountingSource>(std::move(file), counters, &context));
    std::unique_ptr<ByteReader> decoder;
    switch (format) {
        case ArchiveFormat::Tar:
            // A plain tar is passed on undecoded, so its output cannot exceed its input and the
            // guard does not trip.
            decoder = std::move(source);
            break;
        case ArchiveFormat::TarGz:
        case ArchiveFormat::Gz:
            decoder = make_gzip_decoder(std::move(source));
            break;
        case ArchiveFormat::TarXz:
        case ArchiveFormat::Xz:
            decoder = make_xz_decoder(std::move(source));
            break;
        case ArchiveFormat::TarZst:
        case ArchiveFormat::Zst:
            decoder = make_zstd_decoder(std::move(source));
            break;
        case ArchiveFormat::TarBz2:
            decoder = make_bzip2_decoder(std::move(source));
            break;
        default:
            break;
    }
    return GuardedReader(std::move(decoder), counters, context.skip_expansion_check);
}

ArchiveError map_read_error(const std::atomic<bool>& cancel, const ExpansionCounters& counters,
                            const ReadError& failure) {
    if (cancel.load()) return ArchiveError::cancelled();
    if (counters.tripped.load()) {
        const std::uint64_t input = counters.input_bytes.load();
        return ArchiveError::suspicious_ratio(counters.output_bytes.load() / (input == 0 ? 1 : input));
    }
    return archive_error_from_io(failure);
}

void set_archive_read_hook(std::function<void(std::uint64_t)> hook) {
    std::lock_guard lock(hook_mutex());
    // The flag is taken from the hook before the move below, which leaves the moved-from function
    // in an unspecified state.
    hook_set().store(static_cast<bool>(hook));
    hook_cell() = std::move(hook);
}

}  // namespace quillon::archive
