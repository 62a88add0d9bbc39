/*
 * Turns gzip, raw deflate, xz, ZIP LZMA, zstd and bzip2 data into plain bytes, handed out piece by
 * piece through `read`. Each decoder owns its source and repeats one cycle: look at buffered input
 * with `fill`, let the library work from it straight into the caller's buffer, then `consume` just
 * what the library took. A step that takes input but gives no output is repeated inside the same
 * call, so a result of 0 for a non-zero `count` means the end of the data. Library failures become
 * a `ReadError`, and input that stops too early is told apart from input that is damaged. Setup
 * that fails in a constructor is remembered and reported by `read`.
 */
#include "archive/stream_decoders.h"

#include <bzlib.h>
#include <lzma.h>
#include <sched.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

namespace quillon::archive {

namespace {

// Gives a bare `std::unexpected`, without a value type, so that the same helper serves functions
// returning a count, a byte or nothing.
std::unexpected<ReadError> fail(ReadErrorKind kind, const char* text) {
    return std::unexpected(ReadError::make(kind, text));
}

// The processors this thread may run on, which can be fewer than the machine has. Any failure
// gives 1, because liblzma's threaded decoder refuses a thread count of 0.
unsigned available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

// gzip members one after another: each member's header is read here, its body by raw
// inflate, and its trailer checked against the CRC-32 and length of what came out.
class GzipDecoder final : public ByteReader {
public:
    explicit GzipDecoder(std::unique_ptr<BufferedReader> source) : source_(std::move(source)) {}
    // `inflateEnd` may run only after a successful `inflateInit2`, which `inflating_` records; it
    // stays set between members because the zlib state is reused.
    ~GzipDecoder() override {
        if (inflating_) ::inflateEnd(&stream_);
    }

    // Runs the states Header, Body, Trailer and back to Header until there are bytes to give or
    // the source ends. A member's last bytes are returned before its trailer is looked at, so a
    // checksum mismatch shows up only on a later call: a caller must read on until 0 to know that
    // the data was intact.
    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        if (count == 0) return 0;
        while (true) {
            switch (state_) {
                case State::Header: {
                    // Only after a complete member is an empty source a normal end. Before the
                    // first one the check is skipped, so an empty file fails in `read_header` as
                    // cut short. Bytes that follow a trailer must begin another member, otherwise
                    // they fail as an invalid header.
                    if (!first_member_) {
                        auto rest = source_->fill();
                        if (!rest) return std::unexpected(std::move(rest.error()));
                        if (rest->empty()) {
                            state_ = State::Done;
                            break;
                        }
                    }
                    if (auto header = read_header(); !header) return std::unexpected(std::move(header.error()));
                    if (auto started = start_body(); !started) return std::unexpected(std::move(started.error()));
                    first_member_ = false;
                    state_ = State::Body;
                    break;
                }
                case State::Body: {
                    auto produced = inflate_some(buffer, count);
                    if (!produced) return produced;
                    // Zero bytes is not the end here: inflate may have taken only a block header,
                    // or the stream may have ended and moved `state_` to Trailer. Returning 0
                    // would make the caller stop early.
                    if (*produced > 0) return produced;
                    break;
                }
                case State::Trailer: {
                    // Eight bytes fetched one at a time, since they may lie across two fills of
                    // the source: the CRC-32 first, then the length, both little-endian.
                    std::uint8_t trailer[8];
                    for (auto& byte : trailer) {
                        auto got = next_byte();
                        if (!got) return std::unexpected(std::move(got.error()));
                        if (!*got) return fail(ReadErrorKind::UnexpectedEof, "incomplete deflate stream");
                        byte = **got;
                    }
                    const std::uint32_t crc = read_le32(trailer);
                    const std::uint32_t size = read_le32(trailer + 4);
                    // Both values cover this member alone; `start_body` resets them for the next
                    // one.
                    if (crc != crc_ || size != size_)
                        return fail(ReadErrorKind::InvalidInput,
                                    "corrupt gzip stream does not have a matching checksum");
                    state_ = State::Header;
                    break;
                }
                case State::Done:
                    return 0;
            }
        }
    }

private:
    enum class State { Header, Body, Trailer, Done };

    // Puts the lowest byte first: 78 56 34 12 gives 0x12345678. The casts come before the shifts
    // because a byte promotes to signed int, where a top byte of 0x80 or more would not fit after
    // a shift by 24.
    static std::uint32_t read_le32(const std::uint8_t* p) {
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }

    // Two layers of answer: the outer error is a failed read, an empty optional is the end of the
    // source. The caller decides whether an end at this point is an error.
    std::expected<std::optional<std::uint8_t>, ReadError> next_byte() {
        auto available = source_->fill();
        if (!available) return std::unexpected(std::move(available.error()));
        if (available->empty()) return std::optional<std::uint8_t>{};
        const auto byte = static_cast<std::uint8_t>(available->front());
        // The byte is copied out before this call, as the view from `fill` should not be relied on
        // once its input is consumed.
        source_->consume(1);
        return std::optional<std::uint8_t>{byte};
    }

    // A byte of the header; the file ending inside a header is a cut-short file.
    std::expected<std::uint8_t, ReadError> header_byte() {
        auto got = next_byte();
        if (!got) return std::unexpected(std::move(got.error()));
        if (!*got) return fail(ReadErrorKind::UnexpectedEof, "invalid gzip header");
        return **got;
    }

    // Leaves the source at the first byte of the deflate data. The optional parts have to be
    // passed in the format's fixed order, extra field, name, comment, header CRC, because nothing
    // but the flags tells which of them are there.
    std::expected<void, ReadError> read_header() {
        std::uint8_t fixed[10];
        for (auto& byte : fixed) {
            auto got = header_byte();
            if (!got) return std::unexpected(std::move(got.error()));
            byte = *got;
        }
        // The two magic bytes, method 8 for deflate, and the three reserved flag bits, which must
        // be zero: a set one could announce a field that this code would take for compressed data.
        if (fixed[0] != 0x1F || fixed[1] != 0x8B || fixed[2] != 8 || (fixed[3] & 0xE0) != 0)
            return fail(ReadErrorKind::InvalidInput, "invalid gzip header");
        const std::uint8_t flags = fixed[3];
        if (flags & 0x04) {  // extra field
            std::uint8_t low, high;
            if (auto b = header_byte(); b)
                low = *b;
            else
                return std::unexpected(std::move(b.error()));
            if (auto b = header_byte(); b)
                high = *b;
            else
                return std::unexpected(std::move(b.error()));
            // The length is little-endian, so low 0x02 and high 0x01 skip 258 bytes. A length of 0
            // skips none.
            for (unsigned n = low | (high << 8); n > 0; --n)
                if (auto b = header_byte(); !b) return std::unexpected(std::move(b.error()));
        }
        for (const std::uint8_t flag : {std::uint8_t{0x08}, std::uint8_t{0x10}}) {  // name, comment
            if (!(flags & flag)) continue;
            // Name and comment end at a zero byte and carry no length, so the limit keeps damaged
            // data from being scanned without end. 65,535 bytes before the zero are accepted; a
            // 65,536th that is not zero fails.
            for (std::size_t length = 0;; ++length) {
                auto b = header_byte();
                if (!b) return std::unexpected(std::move(b.error()));
                if (*b == 0) break;
                if (length >= 65'535) return fail(ReadErrorKind::InvalidInput, "gzip header field too long");
            }
        }
        if (flags & 0x02) {  // header CRC
            for (int i = 0; i < 2; ++i)
                if (auto b = header_byte(); !b) return std::unexpected(std::move(b.error()));
        }
        return {};
    }

    std::expected<void, ReadError> start_body() {
        // A negative window size selects raw deflate, without zlib's own header and checksum, as
        // the gzip header has already been read here. Later members reset the existing state: a
        // second init would leak the first one's memory.
        const int status = inflating_ ? ::inflateReset(&stream_) : ::inflateInit2(&stream_, -MAX_WBITS);
        if (status != Z_OK) return std::unexpected(ReadError::system(ENOMEM));
        inflating_ = true;
        // Called with a null buffer, `crc32` gives the start value for a new checksum.
        crc_ = static_cast<std::uint32_t>(::crc32(0, nullptr, 0));
        size_ = 0;
        return {};
    }

    // One inflate step. It moves `state_` to Trailer when the deflate stream ends, and may return
    // 0 although more data follows, which `read` handles by going round again.
    std::expected<std::size_t, ReadError> inflate_some(char* buffer, std::size_t count) {
        auto input = source_->fill();
        if (!input) return std::unexpected(std::move(input.error()));
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input->data()));
        // zlib counts in `uInt`, so a larger size is cut to `UINT_MAX` instead of wrapping.
        // Nothing is lost by it: input that was not offered is not consumed and comes back with
        // the next fill.
        stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(input->size(), UINT_MAX));
        stream_.next_out = reinterpret_cast<Bytef*>(buffer);
        stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(count, UINT_MAX));
        const uInt in_before = stream_.avail_in;
        const uInt out_before = stream_.avail_out;
        const int status = ::inflate(&stream_, Z_NO_FLUSH);
        // On `Z_STREAM_END` zlib stops right behind the deflate data, so consuming only what it
        // took leaves the source at the trailer's first byte.
        source_->consume(in_before - stream_.avail_in);
        const std::size_t produced = out_before - stream_.avail_out;
        crc_ = static_cast<std::uint32_t>(
            ::crc32(crc_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(produced)));
        // Wraps at 4 GiB on purpose, as the trailer holds the length modulo 2^32: a member of 5
        // GiB, 5,368,709,120 bytes, is recorded and counted here as 1,073,741,824.
        size_ += static_cast<std::uint32_t>(produced);
        switch (status) {
            case Z_STREAM_END:
                state_ = State::Trailer;
                return produced;
            case Z_OK:
                return produced;
            // zlib could make no progress. With the output buffer not empty, an empty input means
            // that the file ends inside the stream.
            case Z_BUF_ERROR:
                if (produced > 0) return produced;
                if (input->empty()) return fail(ReadErrorKind::UnexpectedEof, "incomplete deflate stream");
                return fail(ReadErrorKind::InvalidInput, "corrupt deflate stream");
            case Z_MEM_ERROR:
                return std::unexpected(ReadError::system(ENOMEM));
            // Also takes `Z_NEED_DICT`, since a preset dictionary has no place in raw deflate
            // data.
            default:
                return fail(ReadErrorKind::InvalidInput, "corrupt deflate stream");
        }
    }

    std::unique_ptr<BufferedReader> source_;
    // zlib's state keeps a pointer back to this struct, so it must stay at one address after
    // `inflateInit2`. The class can be neither copied nor moved, which guarantees that.
    z_stream stream_{};
    bool inflating_ = false;
    bool first_member_ = true;
    State state_ = State::Header;
    std::uint32_t crc_ = 0;
    std::uint32_t size_ = 0;
};

// One raw deflate stream.
class DeflateDecoder final : public ByteReader {
public:
    explicit DeflateDecoder(std::unique_ptr<BufferedReader> source) : source_(std::move(source)) {
        // A constructor cannot return an error, so the outcome is kept for `read`, and the
        // destructor uses it to know whether there is anything to release.
        ready_ = ::inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    }
    ~DeflateDecoder() override {
        if (ready_) ::inflateEnd(&stream_);
    }

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        if (!ready_) return std::unexpected(ReadError::system(ENOMEM));
        // Once the stream has ended the source is not touched again, so bytes behind the stream
        // stay in it unread.
        if (finished_ || count == 0) return 0;
        while (true) {
            auto input = source_->fill();
            if (!input) return std::unexpected(std::move(input.error()));
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input->data()));
            stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(input->size(), UINT_MAX));
            stream_.next_out = reinterpret_cast<Bytef*>(buffer);
            stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(count, UINT_MAX));
            const uInt in_before = stream_.avail_in;
            const uInt out_before = stream_.avail_out;
            const int status = ::inflate(&stream_, Z_NO_FLUSH);
            source_->consume(in_before - stream_.avail_in);
            const std::size_t produced = out_before - stream_.avail_out;
            switch (status) {
                case Z_STREAM_END:
                    finished_ = true;
                    return produced;
                case Z_OK:
                    // `Z_OK` without output means that only input was taken, for example a block's
                    // code tables. The loop fetches more, as a 0 would be read as the end.
                    if (produced > 0) return produced;
                    break;
                case Z_BUF_ERROR:
                    if (produced > 0) return produced;
                    if (input->empty()) return fail(ReadErrorKind::UnexpectedEof, "incomplete deflate stream");
                    return fail(ReadErrorKind::InvalidInput, "corrupt deflate stream");
                case Z_MEM_ERROR:
                    return std::unexpected(ReadError::system(ENOMEM));
                default:
                    return fail(ReadErrorKind::InvalidInput, "corrupt deflate stream");
            }
        }
    }

private:
    std::unique_ptr<BufferedReader> source_;
    z_stream stream_{};
    bool ready_ = false;
    bool finished_ = false;
};

// The `read` methods deal with `LZMA_STREAM_END` and `LZMA_BUF_ERROR` before they ask for a text,
// so the default is left for conditions such as `LZMA_PROG_ERROR`. The texts are literals and need
// no release.
const char* lzma_condition_text(lzma_ret status) {
    switch (status) {
        case LZMA_DATA_ERROR:
            return "lzma data error";
        case LZMA_OPTIONS_ERROR:
            return "invalid options";
        case LZMA_FORMAT_ERROR:
            return "stream/file format not recognized";
        case LZMA_MEMLIMIT_ERROR:
            return "memory limit reached";
        case LZMA_MEM_ERROR:
            return "can't allocate memory";
        case LZMA_NO_CHECK:
            return "no integrity check was available";
        case LZMA_UNSUPPORTED_CHECK:
            return "liblzma not built with check support";
        default:
            return "liblzma internal error";
    }
}

// Every .xz stream of the file, one after another (a file made by `cat a.xz b.xz` is
// one valid file whose data is both).
class XzDecoder final : public ByteReader {
public:
    explicit XzDecoder(std::unique_ptr<BufferedReader> source) : source_(std::move(source)) {
        lzma_mt options{};
        // Without this flag the decoder would stop after the first stream. With it,
        // `LZMA_STREAM_END` comes only once `read` has passed `LZMA_FINISH`.
        options.flags = LZMA_CONCATENATED;
        options.threads = available_processors();
        // The largest value switches the hard memory limit off, so a file made with a large
        // dictionary is not refused for it.
        options.memlimit_stop = UINT64_MAX;
        options.memlimit_threading = 0;
        options.block_size = 0;
        options.timeout = 0;
        init_status_ = ::lzma_stream_decoder_mt(&stream_, &options);
    }
    // Works whatever the constructor's outcome, because `LZMA_STREAM_INIT` is a state that
    // `lzma_end` accepts.
    ~XzDecoder() override { ::lzma_end(&stream_); }

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        if (init_status_ != LZMA_OK) return fail(ReadErrorKind::Other, lzma_condition_text(init_status_));
        if (finished_ || count == 0) return 0;
        while (true) {
            auto input = source_->fill();
            if (!input) return std::unexpected(std::move(input.error()));
            const bool at_end = input->empty();
            stream_.next_in = reinterpret_cast<const std::uint8_t*>(input->data());
            stream_.avail_in = input->size();
            stream_.next_out = reinterpret_cast<std::uint8_t*>(buffer);
            stream_.avail_out = count;
            // `LZMA_FINISH` tells the decoder that no further stream can follow. It is given only
            // with an empty input, and from then on with every call, as liblzma does not allow
            // going back to `LZMA_RUN`.
            const lzma_ret status = ::lzma_code(&stream_, at_end ? LZMA_FINISH : LZMA_RUN);
            source_->consume(input->size() - stream_.avail_in);
            const std::size_t produced = count - stream_.avail_out;
            if (status == LZMA_STREAM_END) {
                finished_ = true;
                return produced;
            }
            // liblzma reports this only on the second call in a row without progress; the first
            // gives `LZMA_OK` and no output, and the loop comes round again. A truncated file
            // therefore takes two empty passes before it fails.
            if (status == LZMA_BUF_ERROR) {
                if (produced > 0) return produced;
                if (at_end) return fail(ReadErrorKind::UnexpectedEof, "premature eof");
                return fail(ReadErrorKind::InvalidData, "corrupt xz stream");
            }
            if (status != LZMA_OK) return fail(ReadErrorKind::Other, lzma_condition_text(status));
            if (produced > 0) return produced;
        }
    }

private:
    std::unique_ptr<BufferedReader> source_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    lzma_ret init_status_ = LZMA_OK;
    bool finished_ = false;
};

// ZIP's LZMA: its own small header in front of raw LZMA1 data, read by liblzma's decoder of
// the .lzma format with that format's 13-byte header made up from it.
class ZipLzmaDecoder final : public ByteReader {
public:
    // With an end marker the size is set to all ones, the .lzma format's value for "unknown", and
    // the decoder runs until it meets the marker. Otherwise it stops after `size` bytes.
    ZipLzmaDecoder(std::unique_ptr<BufferedReader> source, std::uint64_t size, bool end_marker)
        : source_(std::move(source)), size_(end_marker ? UINT64_MAX : size) {}
    ~ZipLzmaDecoder() override { ::lzma_end(&stream_); }

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        if (finished_ || count == 0) return 0;
        if (!started_) {
            if (auto started = start(); !started) return std::unexpected(std::move(started.error()));
        }
        while (true) {
            // The made-up header goes first, then the member's data.
            std::string_view input(reinterpret_cast<const char*>(alone_) + alone_used_, sizeof alone_ - alone_used_);
            // Remembers where this input came from, so that the bytes taken are counted against
            // the made-up header or consumed from the source, never both.
            const bool header = !input.empty();
            if (!header) {
                auto data = source_->fill();
                if (!data) return std::unexpected(std::move(data.error()));
                input = *data;
            }
            const bool at_end = input.empty();
            stream_.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
            stream_.avail_in = input.size();
            stream_.next_out = reinterpret_cast<std::uint8_t*>(buffer);
            stream_.avail_out = count;
            const lzma_ret status = ::lzma_code(&stream_, LZMA_RUN);
            if (header)
                alone_used_ += input.size() - stream_.avail_in;
            else
                source_->consume(input.size() - stream_.avail_in);
            const std::size_t produced = count - stream_.avail_out;
            if (status == LZMA_STREAM_END) {
                finished_ = true;
                return produced;
            }
            // `LZMA_BUF_ERROR` only says that this call got nowhere, so it is not final: the
            // checks below decide by whether there was output and whether the source is empty.
            if (status != LZMA_OK && status != LZMA_BUF_ERROR)
                return fail(ReadErrorKind::Other, lzma_condition_text(status));
            if (produced > 0) return produced;
            // Checked after the output, since the decoder can still hold data to give when the
            // source has run dry.
            if (at_end) return fail(ReadErrorKind::UnexpectedEof, "premature eof");
        }
    }

private:
    // Reads ZIP's 9 bytes: two that are passed over, a two-byte little-endian properties size, and
    // the 5 property bytes. From these it builds the .lzma header: the same 5 bytes, then the
    // unpacked size in 8.
    std::expected<void, ReadError> start() {
        std::uint8_t head[9];
        for (auto& byte : head) {
            auto available = source_->fill();
            if (!available) return std::unexpected(std::move(available.error()));
            if (available->empty()) return fail(ReadErrorKind::UnexpectedEof, "premature eof");
            byte = static_cast<std::uint8_t>(available->front());
            source_->consume(1);
        }
        if ((head[2] | head[3] << 8) != 5) return fail(ReadErrorKind::InvalidData, "invalid LZMA properties size");
        const lzma_ret init = ::lzma_alone_decoder(&stream_, UINT64_MAX);
        if (init != LZMA_OK) return fail(ReadErrorKind::Other, lzma_condition_text(init));
        std::memcpy(alone_, head + 4, 5);
        // Lowest byte first, whatever the machine's byte order: a size of 300 (0x12C) is stored as
        // 2C 01 followed by six zeros. An unknown size becomes eight bytes of FF.
        for (int i = 0; i < 8; ++i) alone_[5 + i] = static_cast<std::uint8_t>(size_ >> (8 * i));
        started_ = true;
        return {};
    }

    std::unique_ptr<BufferedReader> source_;
    std::uint64_t size_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    std::uint8_t alone_[13] = {};
    // How many of the 13 header bytes the decoder has taken; at 13 `read` turns to the source.
    std::size_t alone_used_ = 0;
    bool started_ = false;
    bool finished_ = false;
};

// Zstandard frames one after another.
class ZstdDecoder final : public ByteReader {
public:
    explicit ZstdDecoder(std::unique_ptr<BufferedReader> source)
        : source_(std::move(source)), context_(::ZSTD_createDCtx()) {}
    // Also fine when the context could not be created, as `ZSTD_freeDCtx` accepts null.
    ~ZstdDecoder() override { ::ZSTD_freeDCtx(context_); }

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        if (context_ == nullptr) return std::unexpected(ReadError::system(ENOMEM));
        if (count == 0) return 0;
        while (true) {
            auto input = source_->fill();
            if (!input) return std::unexpected(std::move(input.error()));
            // Between frames an empty input is the clean end; asked anyway, the decoder
            // would answer that it waits for the next frame's header.
            if (input->empty() && !in_frame_) return 0;
            ZSTD_inBuffer in{input->data(), input->size(), 0};
            ZSTD_outBuffer out{buffer, count, 0};
            const std::size_t status = ::ZSTD_decompressStream(context_, &out, &in);
            // `in.pos` is how far zstd got in the input, which may be less than all of it when the
            // output buffer filled up first.
            source_->consume(in.pos);
            if (::ZSTD_isError(status)) {
                if (::ZSTD_getErrorCode(status) == ZSTD_error_memory_allocation)
                    return std::unexpected(ReadError::system(ENOMEM));
                return fail(ReadErrorKind::Other, ::ZSTD_getErrorName(status));
            }
            // zstd answers 0 when a frame is fully decoded and flushed, and otherwise a hint of
            // how much input it would like next. Only zero or not matters here.
            in_frame_ = status != 0;
            if (out.pos > 0) return out.pos;
            // Neither input nor output: an open frame was cut short. With input left, the loop
            // goes on, for example past a frame that holds no data.
            if (input->empty()) {
                if (in_frame_) return fail(ReadErrorKind::UnexpectedEof, "incomplete frame");
                return 0;
            }
        }
    }

private:
    std::unique_ptr<BufferedReader> source_;
    ZSTD_DCtx* context_;
    // False at the start, so a source without any bytes reads as empty data, not as an error.
    bool in_frame_ = false;
};

// bzip2 streams one after another.
class Bzip2Decoder final : public ByteReader {
public:
    explicit Bzip2Decoder(std::unique_ptr<BufferedReader> source) : source_(std::move(source)) {}
    ~Bzip2Decoder() override {
        if (in_stream_) ::BZ2_bzDecompressEnd(&stream_);
    }

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        if (count == 0) return 0;
        while (true) {
            auto input = source_->fill();
            if (!input) return std::unexpected(std::move(input.error()));
            // The library is set up anew for each stream, and only when there is input for it. An
            // empty source between streams is the end, and so is one that was empty from the
            // start.
            if (!in_stream_) {
                if (input->empty()) return 0;
                // Clears what the last stream left behind; null allocator fields make bzip2 use
                // its default ones.
                stream_ = bz_stream{};
                const int status = ::BZ2_bzDecompressInit(&stream_, 0, 0);
                if (status != BZ_OK) return error_of(status);
                in_stream_ = true;
            }
            stream_.next_in = const_cast<char*>(input->data());
            stream_.avail_in = static_cast<unsigned>(std::min<std::size_t>(input->size(), UINT_MAX));
            stream_.next_out = buffer;
            stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(count, UINT_MAX));
            const unsigned in_before = stream_.avail_in;
            const unsigned out_before = stream_.avail_out;
            const int status = ::BZ2_bzDecompress(&stream_);
            source_->consume(in_before - stream_.avail_in);
            const std::size_t produced = out_before - stream_.avail_out;
            if (status == BZ_STREAM_END) {
                ::BZ2_bzDecompressEnd(&stream_);
                // The state has just been released, so this keeps the destructor from releasing it
                // twice and makes the next pass look for another stream. Bytes that follow but are
                // no bzip2 stream fail with a missing header.
                in_stream_ = false;
            } else if (status != BZ_OK) {
                return error_of(status);
            } else if (produced == 0 && input->empty()) {
                // Unlike zlib, bzip2 answers `BZ_OK` when it runs out of input, so a truncated
                // file has to be recognised here; without this check the loop would never end.
                return fail(ReadErrorKind::UnexpectedEof, "decompression not finished but EOF reached");
            }
            if (produced > 0) return produced;
        }
    }

private:
    // Serves both init and decoding. The default takes whatever has no case of its own, such as
    // `BZ_PARAM_ERROR`.
    static std::unexpected<ReadError> error_of(int status) {
        switch (status) {
            case BZ_SEQUENCE_ERROR:
                return fail(ReadErrorKind::InvalidInput, "bzip2: sequence of operations invalid");
            case BZ_DATA_ERROR:
                return fail(ReadErrorKind::InvalidInput, "bzip2: invalid data");
            case BZ_DATA_ERROR_MAGIC:
                return fail(ReadErrorKind::InvalidInput, "bzip2: bz2 header missing");
            case BZ_MEM_ERROR:
                return std::unexpected(ReadError::system(ENOMEM));
            default:
                return fail(ReadErrorKind::InvalidInput, "bzip2: invalid parameters");
        }
    }

    std::unique_ptr<BufferedReader> source_;
    bz_stream stream_{};
    bool in_stream_ = false;
};

}  // namespace

// Takes over `source`, as the other factories do. No constructor reads from it, so bad data shows
// up at the first `read`, not here.
std::unique_ptr<ByteReader> make_gzip_decoder(std::unique_ptr<BufferedReader> source) {
    return std::make_unique<GzipDecoder>(std::move(source));
}

std::unique_ptr<ByteReader> make_deflate_decoder(std::unique_ptr<BufferedReader> source) {
    return std::make_unique<DeflateDecoder>(std::move(source));
}

std::unique_ptr<ByteReader> make_xz_decoder(std::unique_ptr<BufferedReader> source) {
    return std::make_unique<XzDecoder>(std::move(source));
}

// `size` is the member's unpacked size; it is ignored when `end_marker` is set.
std::unique_ptr<ByteReader> make_zip_lzma_decoder(std::unique_ptr<BufferedReader> source, std::uint64_t size,
                                                  bool end_marker) {
    return std::make_unique<ZipLzmaDecoder>(std::move(source), size, end_marker);
}

std::unique_ptr<ByteReader> make_zstd_decoder(std::unique_ptr<BufferedReader> source) {
    return std::make_unique<ZstdDecoder>(std::move(source));
}

std::unique_ptr<ByteReader> make_bzip2_decoder(std::unique_ptr<BufferedReader> source) {
    return std::make_unique<Bzip2Decoder>(std::move(source));
}

}  // namespace quillon::archive
