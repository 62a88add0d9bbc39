/*
 * Writes a list of archive entries as a tar stream, bare or compressed, or writes one file as a
 * single gzip, XZ or Zstandard stream. `write_stream_archive` has `make_compressor` build and
 * start the sink for the format, then pushes bytes into it: either one file's contents, or the
 * headers, data and padding that `write_tar` produces. The sinks hand finished output to the
 * shared FileWriter, so `finish()` must follow the last write, and the writer's flush must come
 * after that. Progress counters and the stop flag belong to the caller and are used throughout.
 * Inner functions mostly report a SystemError, which the outer ones wrap as an ArchiveError.
 */
#include "archive/tar_write.h"

#include <bzlib.h>
#include <fcntl.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "core/utf8.h"
#include "fs/parallel_walk.h"

namespace quillon::archive {

namespace {

// Each compressing sink holds one buffer of this size as a member and empties it after every
// library call, so the size affects how many writes are made, not the result.
constexpr std::size_t kCompressorBufferBytes = 32 * 1024;
// `write_tar` allocates one buffer of this size for all its entries. It is also the most that is
// read between two looks at the stop flag.
constexpr std::size_t kCopyStepBytes = 1024 * 1024;
// Width of both the name and the link name field. A text of exactly 100 bytes fills the field with
// no NUL after it; 101 bytes need a long record.
constexpr std::size_t kNameField = 100;
// 8^11 equals 2^33, so 8589934591 is the last value written as digits (77777777777), and a size of
// 8 GiB is the first to take the base-256 form.
constexpr std::uint64_t kOctalLimit = std::uint64_t{1} << 33;  // 11 octal digits
constexpr std::string_view kLongLinkName = "././@LongLink";

SystemError library_error(std::string text) {
    return SystemError::make(ErrorKind::Other, std::move(text));
}

// Digits of `value` in octal, zero-padded to fill `field` but its last byte (NUL); or, for
// values that need more digits, the GNU base-256 form.
void put_number(char* field, std::size_t width, std::uint64_t value) {
    // The first byte, 0x80, marks the binary form; the value fills the other 11 bytes, highest
    // byte first. 8 GiB ends in the bytes 02 00 00 00 00. Only the 12-byte fields (size and time)
    // can switch to it: in a narrower field the loop below keeps just the lowest width - 1 digits,
    // so callers must pass values that fit.
    if (value >= kOctalLimit && width == 12) {
        field[0] = static_cast<char>(0x80);
        for (std::size_t i = width; i-- > 1;) {
            field[i] = static_cast<char>(value & 0xFF);
            value >>= 8;
        }
        return;
    }
    // Fills from the last digit backwards, so leading places become '0'. 0644 in a field of 8
    // gives "0000644" and the NUL.
    for (std::size_t i = width - 1; i-- > 0;) {
        field[i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    field[width - 1] = '\0';
}

// The processors to compress with: all available, 1 when that cannot be learned.
std::uint32_t compressor_threads() {
    const auto processors = fs::available_processors();
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(processors.value_or(1), 1, UINT32_MAX));
}

// A compressor in front of the output file: takes the tar stream (or the single file)
// and writes what it makes into the output through a small buffer of its own.
class Compressor : public ByteWriter {
public:
    // Ends the stream (the trailer, and the end of the compressor's threads).
    virtual std::expected<void, SystemError> finish() = 0;
};

// Stands in where no compression is wanted, so that `write_tar` needs no special case. There is
// nothing to end here; flushing the writer is left to `write_stream_archive`.
class PlainSink final : public Compressor {
public:
    explicit PlainSink(FileWriter& out) : out_(out) {}
    std::expected<void, SystemError> write(std::string_view data) override { return out_.write(data); }
    std::expected<void, SystemError> finish() override { return {}; }

private:
    FileWriter& out_;
};

// `start` must succeed before `write` or `finish`. `started_` records that zlib has state to free,
// so destroying a sink whose setup was refused doesn't call `deflateEnd` on it.
class GzipSink final : public Compressor {
public:
    explicit GzipSink(FileWriter& out) : out_(out) {}
    ~GzipSink() override {
        if (started_) ::deflateEnd(&stream_);
    }

    std::expected<void, SystemError> start(int level) {
        // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its
        // own zlib wrapper.
        if (::deflateInit2(&stream_, level, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return std::unexpected(library_error("can't set up the gzip compressor"));
        started_ = true;
        // No time and no name, so that the same files give the same bytes; the system is
        // "unknown". zlib fills the extra-flags byte from the level.
        header_.time = 0;
        header_.os = 255;
        // zlib takes the header only after the init call and before the first `deflate`, which
        // writes it out.
        if (::deflateSetHeader(&stream_, &header_) != Z_OK)
            return std::unexpected(library_error("can't set up the gzip compressor"));
        return {};
    }

    std::expected<void, SystemError> write(std::string_view data) override { return run(data, Z_NO_FLUSH); }
    std::expected<void, SystemError> finish() override { return run({}, Z_FINISH); }

private:
    std::expected<void, SystemError> run(std::string_view data, int flush) {
        // Data over 1 GiB goes in several steps, and only the last one carries the caller's flush
        // mode: 2.5 GiB runs as 1, 1 and 0.5 GiB. The empty view from `finish` still makes one
        // pass with a step of 0, which is how Z_FINISH reaches zlib.
        std::size_t offset = 0;
        while (true) {
            // zlib counts in 32 bits.
            const std::size_t step = std::min<std::size_t>(data.size() - offset, 1u << 30);
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + offset));
            stream_.avail_in = static_cast<uInt>(step);
            const bool last_step = offset + step == data.size();
            int result = Z_OK;
            do {
                stream_.next_out = reinterpret_cast<Bytef*>(buffer_);
                stream_.avail_out = sizeof buffer_;
                result = ::deflate(&stream_, last_step ? flush : Z_NO_FLUSH);
                // Z_BUF_ERROR is let through on purpose: zlib returns it when a call can make no
                // progress, as when the previous call filled the buffer exactly and nothing was
                // left over. The stream stays usable after it.
                if (result == Z_STREAM_ERROR) return std::unexpected(library_error("gzip compressor failed"));
                const std::size_t made = sizeof buffer_ - stream_.avail_out;
                // A full buffer means zlib may hold more output, so the loop calls again until
                // some room is left. When finishing, room left isn't enough: it goes on until
                // Z_STREAM_END, after which the trailer is out.
                if (made > 0)
                    if (auto written = out_.write(std::string_view(buffer_, made)); !written) return written;
            } while (stream_.avail_out == 0 || (last_step && flush == Z_FINISH && result != Z_STREAM_END));
            offset += step;
            if (last_step) return {};
        }
    }

    FileWriter& out_;
    z_stream stream_{};
    // zlib keeps a pointer to this structure and reads it when it writes the header, so it has to
    // live as long as the stream and can't be a local of `start`.
    gz_header header_{};
    bool started_ = false;
    char buffer_[kCompressorBufferBytes];
};

// Words for a liblzma refusal. Codes without a case of their own, such as LZMA_PROG_ERROR, end up
// as an internal error.
const char* lzma_text(lzma_ret code) {
    switch (code) {
        case LZMA_NO_CHECK:
            return "no integrity check was available";
        case LZMA_UNSUPPORTED_CHECK:
            return "liblzma not built with check support";
        case LZMA_MEM_ERROR:
            return "can't allocate memory";
        case LZMA_MEMLIMIT_ERROR:
            return "memory limit reached";
        case LZMA_FORMAT_ERROR:
            return "stream/file format not recognized";
        case LZMA_OPTIONS_ERROR:
            return "invalid options";
        case LZMA_DATA_ERROR:
            return "lzma data error";
        default:
            return "liblzma internal error";
    }
}

class XzSink final : public Compressor {
public:
    explicit XzSink(FileWriter& out) : out_(out) {}
    // No started flag is needed here: `lzma_end` accepts a stream that holds only
    // LZMA_STREAM_INIT, and otherwise it also ends the encoder's threads.
    ~XzSink() override { ::lzma_end(&stream_); }

    // Fails with liblzma's words for its refusal.
    std::expected<void, std::string> start(std::uint32_t preset) {
        lzma_mt options{};
        options.flags = 0;
        options.threads = xz_thread_count(preset, compressor_threads(), ::lzma_physmem());
        // 0 lets liblzma choose the block size from the preset. A timeout of 0 makes `lzma_code`
        // wait until it needs input or has filled the output, rather than return early.
        options.block_size = 0;
        options.timeout = 0;
        options.preset = preset;
        options.check = LZMA_CHECK_CRC64;
        const lzma_ret result = ::lzma_stream_encoder_mt(&stream_, &options);
        if (result != LZMA_OK) return std::unexpected(lzma_text(result));
        return {};
    }

    std::expected<void, SystemError> write(std::string_view data) override { return run(data, LZMA_RUN); }
    std::expected<void, SystemError> finish() override { return run({}, LZMA_FINISH); }

private:
    std::expected<void, SystemError> run(std::string_view data, lzma_action action) {
        stream_.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
        stream_.avail_in = data.size();
        while (true) {
            stream_.next_out = reinterpret_cast<std::uint8_t*>(buffer_);
            stream_.avail_out = sizeof buffer_;
            const lzma_ret result = ::lzma_code(&stream_, action);
            if (result != LZMA_OK && result != LZMA_STREAM_END)
                return std::unexpected(library_error(lzma_text(result)));
            const std::size_t made = sizeof buffer_ - stream_.avail_out;
            if (made > 0)
                if (auto written = out_.write(std::string_view(buffer_, made)); !written) return written;
            // While running, the call is done once all input is taken and the buffer was not
            // filled; a full buffer may mean more output is ready. When finishing, only
            // LZMA_STREAM_END counts, since worker threads may still be compressing blocks after
            // the input has run out.
            if (action == LZMA_FINISH ? result == LZMA_STREAM_END : (stream_.avail_in == 0 && stream_.avail_out != 0))
                return {};
        }
    }

    FileWriter& out_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    char buffer_[kCompressorBufferBytes];
};

class ZstdSink final : public Compressor {
public:
    // Creating the context can give null, which a constructor can't report here; `start` checks
    // for it. `ZSTD_freeCCtx` accepts null, so the destructor needs no check.
    explicit ZstdSink(FileWriter& out) : out_(out), context_(::ZSTD_createCCtx()) {}
    ~ZstdSink() override { ::ZSTD_freeCCtx(context_); }

    std::expected<void, SystemError> start(int level, bool ultra) {
        if (context_ == nullptr) return std::unexpected(library_error("can't set up the Zstandard compressor"));
        // A libzstd built without threads gives an upper bound of 0, and setting more workers than
        // that fails. Clamping turns 16 processors into 0 there, which means compressing on the
        // calling thread.
        const ZSTD_bounds workers = ::ZSTD_cParam_getBounds(ZSTD_c_nbWorkers);
        const int threads = ZSTD_isError(workers.error)
                                ? 0
                                : std::clamp(static_cast<int>(std::min<std::uint32_t>(compressor_threads(), INT_MAX)),
                                             workers.lowerBound, workers.upperBound);
        if (auto set = parameter(ZSTD_c_compressionLevel, level); !set) return set;
        if (auto set = parameter(ZSTD_c_checksumFlag, 1); !set) return set;
        if (auto set = parameter(ZSTD_c_nbWorkers, threads); !set) return set;
        // A window log of 27 is 2^27 bytes, or 128 MiB, the largest window that zstd decoders
        // accept by default. A higher value would make archives that need a special option to
        // unpack.
        if (ultra) {
            if (auto set = parameter(ZSTD_c_enableLongDistanceMatching, 1); !set) return set;
            if (auto set = parameter(ZSTD_c_windowLog, 27); !set) return set;
        }
        return {};
    }

    std::expected<void, SystemError> write(std::string_view data) override { return run(data, ZSTD_e_continue); }
    std::expected<void, SystemError> finish() override { return run({}, ZSTD_e_end); }

private:
    std::expected<void, SystemError> parameter(ZSTD_cParameter which, int value) {
        const std::size_t result = ::ZSTD_CCtx_setParameter(context_, which, value);
        if (ZSTD_isError(result)) return std::unexpected(library_error(::ZSTD_getErrorName(result)));
        return {};
    }

    std::expected<void, SystemError> run(std::string_view data, ZSTD_EndDirective mode) {
        // libzstd advances `input.pos` itself, so the same input structure serves every turn of
        // the loop and only the output is set up afresh.
        ZSTD_inBuffer input{data.data(), data.size(), 0};
        while (true) {
            ZSTD_outBuffer output{buffer_, sizeof buffer_, 0};
            const std::size_t left = ::ZSTD_compressStream2(context_, &output, &input, mode);
            if (ZSTD_isError(left)) return std::unexpected(library_error(::ZSTD_getErrorName(left)));
            if (output.pos > 0)
                if (auto written = out_.write(std::string_view(buffer_, output.pos)); !written) return written;
            // `left` means different things in the two modes. With ZSTD_e_end it is what remains
            // to be flushed, so 0 says the frame is complete. With ZSTD_e_continue it is only a
            // hint, so the test is whether all input was taken; output still held in the context
            // comes out in later calls.
            const bool done = mode == ZSTD_e_end ? left == 0 : input.pos == input.size;
            if (done) return {};
        }
    }

    FileWriter& out_;
    ZSTD_CCtx* context_;
    char buffer_[kCompressorBufferBytes];
};

class Bzip2Sink final : public Compressor {
public:
    explicit Bzip2Sink(FileWriter& out) : out_(out) {}
    ~Bzip2Sink() override {
        if (started_) ::BZ2_bzCompressEnd(&stream_);
    }

    std::expected<void, SystemError> start(int block_size) {
        // `block_size` counts units of 100,000 bytes and must be 1 to 9. The two zeros ask for no
        // log output and the default work factor.
        if (::BZ2_bzCompressInit(&stream_, block_size, 0, 0) != BZ_OK)
            return std::unexpected(library_error("can't set up the bzip2 compressor"));
        started_ = true;
        return {};
    }

    std::expected<void, SystemError> write(std::string_view data) override { return run(data, BZ_RUN); }
    std::expected<void, SystemError> finish() override { return run({}, BZ_FINISH); }

private:
    std::expected<void, SystemError> run(std::string_view data, int action) {
        std::size_t offset = 0;
        while (true) {
            // The input counter is a 32-bit number, hence the 1 GiB steps. The finishing action
            // goes with the last step alone, because bzip2 takes no further input once finishing
            // has begun.
            const std::size_t step = std::min<std::size_t>(data.size() - offset, 1u << 30);
            stream_.next_in = const_cast<char*>(data.data() + offset);
            stream_.avail_in = static_cast<unsigned>(step);
            const bool last_step = offset + step == data.size();
            const int mode = last_step ? action : BZ_RUN;
            // The input pointer and count are set outside this loop: bzip2 advances them itself,
            // and while finishing it returns an error if the remaining count differs from what it
            // expects.
            while (true) {
                stream_.next_out = buffer_;
                stream_.avail_out = sizeof buffer_;
                const int result = ::BZ2_bzCompress(&stream_, mode);
                if (result != BZ_RUN_OK && result != BZ_FINISH_OK && result != BZ_STREAM_END)
                    return std::unexpected(library_error("bzip2 compressor failed"));
                const std::size_t made = sizeof buffer_ - stream_.avail_out;
                if (made > 0)
                    if (auto written = out_.write(std::string_view(buffer_, made)); !written) return written;
                // Running stops as soon as the input is taken, without a further call to collect
                // output, because a BZ_RUN call that can make no progress returns an error. What
                // is still inside comes out later, at the latest in `finish`. For the same reason
                // `write` should not be given an empty view.
                if (mode == BZ_FINISH ? result == BZ_STREAM_END : stream_.avail_in == 0) break;
            }
            offset += step;
            if (last_step) return {};
        }
    }

    FileWriter& out_;
    bz_stream stream_{};
    bool started_ = false;
    char buffer_[kCompressorBufferBytes];
};

// The number indexes the five-element tables in `make_compressor`, so the enumerators must stay
// within 0 to 4. A new level needs an entry in each table.
int level_index(CompressLevel level) {
    return static_cast<int>(level);
}

// The compressor of `format` at `level` over `out`.
std::expected<std::unique_ptr<Compressor>, ArchiveError> make_compressor(ArchiveFormat format, CompressLevel level,
                                                                         FileWriter& out) {
    const auto io = [](SystemError error) { return std::unexpected(ArchiveError::from_io(std::move(error))); };
    const int i = level_index(level);
    switch (format) {
        case ArchiveFormat::TarGz:
        case ArchiveFormat::Gz: {
            // Level 0 stores the data uncompressed inside the gzip stream. 9 is zlib's highest
            // level, so the last two entries share it.
            static constexpr int kLevels[] = {0, 1, 6, 9, 9};
            auto sink = std::make_unique<GzipSink>(out);
            if (auto started = sink->start(kLevels[i]); !started) return io(std::move(started.error()));
            return sink;
        }
        case ArchiveFormat::TarXz:
        case ArchiveFormat::Xz: {
            static constexpr std::uint32_t kPresets[] = {0, 1, 6, 9, 9};
            // liblzma takes the level and its flags in one number, the level in the low bits, so
            // the extreme flag is simply combined with the table's value.
            const std::uint32_t preset = kPresets[i] | (level == CompressLevel::Ultra ? LZMA_PRESET_EXTREME : 0);
            auto sink = std::make_unique<XzSink>(out);
            // `XzSink::start` fails with plain text rather than a SystemError, so its refusal
            // can't go through `io` like those of the other sinks.
            if (auto started = sink->start(preset); !started)
                return std::unexpected(ArchiveError::damaged(std::move(started.error())));
            return sink;
        }
        case ArchiveFormat::TarZst:
        case ArchiveFormat::Zst: {
            static constexpr int kLevels[] = {1, 3, 9, 19, 22};
            auto sink = std::make_unique<ZstdSink>(out);
            if (auto started = sink->start(kLevels[i], level == CompressLevel::Ultra); !started)
                return io(std::move(started.error()));
            return sink;
        }
        case ArchiveFormat::TarBz2: {
            // bzip2 has no level 0, so the two lowest levels share the smallest block size.
            static constexpr int kBlocks[] = {1, 1, 6, 9, 9};
            auto sink = std::make_unique<Bzip2Sink>(out);
            if (auto started = sink->start(kBlocks[i]); !started) return io(std::move(started.error()));
            return sink;
        }
        // Plain tar lands here, but so would any format without a case above.
        // `write_stream_archive` turns away ZIP, 7z and RAR before calling.
        default:
            return std::make_unique<PlainSink>(out);
    }
}

// The reader of one tar member's data: the open source file, read up to the size the walk
// found (a file that grew meanwhile is cut there), every read added to the bytes done,
// no read once the stop flag is up.
class ProgressReader {
public:
    // Keeps references and a borrowed descriptor: the entry, the progress and the flag must
    // outlive the reader, and closing the file stays with the caller.
    ProgressReader(int fd, const ArchiveEntry& entry, CompressProgress& progress, const std::atomic<bool>& cancel)
        : fd_(fd), entry_(entry), left_(entry.size), progress_(progress), cancel_(cancel) {}

    // Up to `count` bytes; 0 once the recorded size is read.
    std::expected<std::size_t, SystemError> read(char* buffer, std::size_t count) {
        // Only an interrupted read goes round again, and it looks at the stop flag first. Every
        // other outcome returns, so a short read is passed on as it is.
        while (left_ > 0) {
            if (cancel_.load()) return std::unexpected(cancelled_error());
            // The minimum is taken in 64 bits before narrowing, so a large remaining size can't be
            // cut to a wrong count.
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, count));
            const ssize_t got = ::read(fd_, buffer, want);
            if (got < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(SystemError::last_os_error());
            }
            progress_.bytes_done.fetch_add(static_cast<std::uint64_t>(got));
            // Padding would store bytes the file never held.
            if (got == 0)
                return std::unexpected(
                    SystemError::make(ErrorKind::Other, "the file got shorter while it was being archived"));
            left_ -= static_cast<std::uint64_t>(got);
            // Passes the total read of this file so far, not the size of this read: for a 3 MiB
            // file, a first read of 1 MiB leaves 2 MiB and reports 1 MiB.
            notify_after_read(entry_.source, entry_.size - left_);
            return static_cast<std::size_t>(got);
        }
        return 0;
    }

private:
    int fd_;
    const ArchiveEntry& entry_;
    std::uint64_t left_;
    CompressProgress& progress_;
    const std::atomic<bool>& cancel_;
};

// Writes exactly the recorded size of the member's data.
std::expected<void, SystemError> copy_member(int fd, const ArchiveEntry& entry, char* buffer, ByteWriter& out,
                                             CompressProgress& progress, const std::atomic<bool>& cancel) {
    ProgressReader reader(fd, entry, progress, cancel);
    while (true) {
        auto got = reader.read(buffer, kCopyStepBytes);
        if (!got) return std::unexpected(std::move(got.error()));
        // 0 can only mean that the recorded size was delivered in full, since an early end of the
        // file is an error in `read`. The header, already written, has promised exactly this many
        // bytes.
        if (*got == 0) return {};
        if (auto written = out.write(std::string_view(buffer, *got)); !written) return written;
    }
}

std::expected<void, SystemError> write_padding(ByteWriter& out, std::uint64_t size) {
    static constexpr char kZeros[kTarBlockSize] = {};
    // The outer remainder turns a full block of padding into none. With 512-byte blocks, a size of
    // 1300 leaves 276 in its last block and gets 236 zeros; 1024 gives 512 % 512, so 0.
    const std::size_t pad = (kTarBlockSize - size % kTarBlockSize) % kTarBlockSize;
    if (pad == 0) return {};
    return out.write(std::string_view(kZeros, pad));
}

std::expected<void, SystemError> write_block(ByteWriter& out, const TarHeader& header) {
    const auto block = tar_header_block(header);
    return out.write(std::string_view(block.data(), block.size()));
}

// A GNU record ('L' or 'K') carrying `text` whole, for a name or link that does not fit
// its field.
std::expected<void, SystemError> write_long_record(ByteWriter& out, char type, std::string_view text) {
    TarHeader record;
    record.name = kLongLinkName;
    record.type = type;
    record.mode = 0644;
    // The stored size counts the closing NUL. A name of 150 bytes makes a record of 151, padded by
    // 361, so with its header it takes 1024 bytes.
    record.size = text.size() + 1;
    if (auto written = write_block(out, record); !written) return written;
    if (auto written = out.write(text); !written) return written;
    // The length is given explicitly, because a view made from the literal alone would stop at the
    // NUL and be empty.
    if (auto written = out.write(std::string_view("\0", 1)); !written) return written;
    return write_padding(out, record.size);
}

// Writes the entries in the order given, each as its long records if needed, then header, data and
// padding. An error or a cancel returns at once and leaves `out` in the middle of the archive,
// without the end blocks.
std::expected<void, ArchiveError> write_tar(const std::vector<ArchiveEntry>& entries, CompressProgress& progress,
                                            const std::atomic<bool>& cancel, ByteWriter& out) {
    const auto io = [](SystemError error) { return std::unexpected(ArchiveError::from_io(std::move(error))); };
    const std::unique_ptr<char[]> buffer(new char[kCopyStepBytes]);
    for (const auto& entry : entries) {
        if (cancel.load()) return std::unexpected(ArchiveError::cancelled());
        TarHeader header;
        header.mode = entry.permissions;
        header.modified = entry.modified ? entry.modified->seconds : 0;
        std::string name = entry.name;
        UniqueFd file;
        switch (entry.kind) {
            case ArchiveEntryKind::File:
                header.type = '0';
                header.size = entry.size;
                // Opened before any of this entry's bytes are written, so a file that can't be
                // opened fails ahead of its header. O_NOFOLLOW makes the open fail if the path has
                // become a symbolic link since the walk.
                file.reset(::open(entry.source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
                if (!file) return io(SystemError::last_os_error());
                break;
            case ArchiveEntryKind::Folder:
                header.type = '5';
                // Added before the length is checked: a folder name of 100 bytes becomes 101 and
                // so needs a long record.
                name += '/';
                break;
            case ArchiveEntryKind::Symlink:
                header.type = '2';
                header.link_name = utf8_prefix(entry.target, kNameField);
                // A long record describes the next ordinary header, so it has to come first. The
                // header keeps a shortened target for readers that don't know these records. An
                // entry with both a long target and a long name gets 'K', then 'L', then its
                // header.
                if (entry.target.size() > kNameField)
                    if (auto written = write_long_record(out, 'K', entry.target); !written)
                        return io(std::move(written.error()));
                break;
        }
        if (name.size() > kNameField)
            if (auto written = write_long_record(out, 'L', name); !written) return io(std::move(written.error()));
        header.name = utf8_prefix(name, kNameField);
        if (auto written = write_block(out, header); !written) return io(std::move(written.error()));
        // Only the File case opens a descriptor, so folders and links go straight from header to
        // the next entry.
        if (file) {
            if (auto copied = copy_member(file.get(), entry, buffer.get(), out, progress, cancel); !copied)
                return io(std::move(copied.error()));
            if (auto padded = write_padding(out, entry.size); !padded) return io(std::move(padded.error()));
            file.reset();
        }
        progress.items_done.fetch_add(1);
    }
    // Two blocks of zeros mark the end of a tar archive. An empty list of entries gives just
    // these.
    static constexpr char kEnd[2 * kTarBlockSize] = {};
    if (auto written = out.write(std::string_view(kEnd, sizeof kEnd)); !written) return io(std::move(written.error()));
    return {};
}

}  // namespace

// Finds the highest thread count whose estimated encoder memory fits in a quarter of `memory`,
// counting down from `processors`. A `memory` of 0 means the amount is unknown, as `lzma_physmem`
// reports it, and sets no limit.
std::uint32_t xz_thread_count(std::uint32_t preset, std::uint32_t processors, std::uint64_t memory) {
    std::uint32_t threads = std::max<std::uint32_t>(processors, 1);
    if (memory == 0) return threads;
    lzma_mt options{};
    options.preset = preset;
    options.check = LZMA_CHECK_CRC64;
    // With 16 GiB the limit is 4 GiB: if 8 threads need more and 7 don't, the result is 7. One
    // thread is never tested, so the result is at least 1 even where that exceeds the limit.
    // UINT64_MAX is liblzma's answer for options it can't estimate and counts as not fitting.
    for (; threads > 1; --threads) {
        options.threads = threads;
        const std::uint64_t needed = ::lzma_stream_encoder_mt_memusage(&options);
        if (needed != UINT64_MAX && needed <= memory / 4) break;
    }
    return threads;
}

std::array<char, kTarBlockSize> tar_header_block(const TarHeader& header) {
    // Starts as all zeros, so fields not set below, such as owner and group, stay NUL, and texts
    // shorter than their field are already padded.
    std::array<char, kTarBlockSize> block{};
    char* b = block.data();
    const auto put_text = [&](std::size_t offset, std::string_view text, std::size_t width) {
        std::copy_n(text.data(), std::min(text.size(), width), b + offset);
    };
    put_text(0, header.name, kNameField);
    put_number(b + 100, 8, header.mode);
    put_number(b + 124, 12, header.size);
    // A time before 1970 is stored as 0; cast directly, it would become a huge unsigned number.
    put_number(b + 136, 12, header.modified < 0 ? 0 : static_cast<std::uint64_t>(header.modified));
    b[156] = header.type;
    put_text(157, header.link_name, kNameField);
    // The GNU form of the magic, "ustar" with two spaces and a NUL, which goes with the 'L' and
    // 'K' records and base-256 numbers. The final NUL is the zero already in the block.
    put_text(257, "ustar ", 6);
    put_text(263, " ", 2);
    // The checksum covers the whole block with its own field counted as spaces, so it must be
    // computed after all other fields are set. The sum is at most 512 * 255 = 130560, which fits
    // the six octal digits. A sum of 5000 is stored as "011610", a NUL and a space.
    std::memset(b + 148, ' ', 8);
    unsigned sum = 0;
    for (const char c : block) sum += static_cast<unsigned char>(c);
    put_number(b + 148, 7, sum);
    b[155] = ' ';
    return block;
}

std::expected<void, ArchiveError> write_stream_archive(const std::vector<ArchiveEntry>& entries,
                                                       CompressProgress& progress, const std::atomic<bool>& cancel,
                                                       ArchiveFormat format, CompressLevel level, FileWriter& out) {
    // Refused before a compressor is made, since `make_compressor` would otherwise give these
    // formats a plain sink and a tar would be written under their name.
    if (format == ArchiveFormat::Zip || format == ArchiveFormat::SevenZ || format == ArchiveFormat::Rar)
        return std::unexpected(ArchiveError::unsupported(std::string(format_name(format)) + " as a stream"));
    const auto io = [](SystemError error) { return std::unexpected(ArchiveError::from_io(std::move(error))); };
    auto compressor = make_compressor(format, level, out);
    if (!compressor) return std::unexpected(std::move(compressor.error()));

    if (format == ArchiveFormat::Gz || format == ArchiveFormat::Xz || format == ArchiveFormat::Zst) {
        // These formats have no place for a list of members or for folders and links. At this
        // point the compressor has started but has put nothing into `out`.
        if (entries.size() != 1 || entries.front().kind != ArchiveEntryKind::File)
            return std::unexpected(
                ArchiveError::unsupported("." + std::string(format_extension(format)) + " holds exactly one file"));
        const auto& entry = entries.front();
        UniqueFd file(::open(entry.source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        if (!file) return io(SystemError::last_os_error());
        // Unlike a tar member, the file isn't held to its recorded size here, because no header
        // has announced one.
        if (auto copied = copy_with_cancel(file.get(), **compressor, progress, cancel, entry.source); !copied)
            return io(std::move(copied.error()));
        file.reset();
        progress.items_done.fetch_add(1);
    } else if (auto written = write_tar(entries, progress, cancel, **compressor); !written) {
        return written;
    }

    // The compressor still holds data and its trailer until `finish`, which writes them into
    // `out`; flushing first would miss them. The error returns above skip both steps and leave the
    // output incomplete.
    if (auto finished = (*compressor)->finish(); !finished) return io(std::move(finished.error()));
    if (auto flushed = out.flush(); !flushed) return io(std::move(flushed.error()));
    return {};
}

}  // namespace quillon::archive
