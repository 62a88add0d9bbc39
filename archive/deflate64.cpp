/*
 * Decodes a Deflate64 stream on demand: compressed bytes are pulled from a BufferedReader into a
 * 64-bit bit buffer and plain bytes go straight into the caller's buffer. The decoder is a state
 * machine that moves from block header to stored or Huffman data and back until the block marked
 * last has ended, so decoding can pause wherever the caller's buffer is full. Output is also
 * written to a 64 KiB ring window, from which matches copy earlier bytes. A failure met after
 * output was produced is held back: the outer reader must ask for it with take_pending before it
 * decodes further.
 */
#include "archive/deflate64.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace quillon::archive {

namespace {

// Must stay a power of two, because positions wrap with `& (kWindowSize - 1)`. It also equals the
// farthest distance the tables can express, 49153 + 16383 = 65536.
constexpr std::size_t kWindowSize = 65536;
// The longest code a Huffman table here can hold. The value also fits the four low bits in which a
// fast table entry stores a length.
constexpr unsigned kMaxCodeBits = 15;
// The fixed code assigns lengths to all 288 symbols, though 286 and 287 have no entry in the
// length tables and are refused when decoded.
constexpr unsigned kLiteralCodes = 288;
constexpr unsigned kDistanceCodes = 32;

// Indexed by literal symbol minus 257; the length is the base plus the extra bits read. Symbol 266
// gives index 9: base 13 and one extra bit, so length 13 or 14.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
// The last length code takes 16 extra bits instead of meaning 258.
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Indexed by distance symbol, with the same base plus extra scheme. Symbol 4 has base 5 and one
// extra bit, so it covers distances 5 and 6.
constexpr std::array<std::uint32_t, 32> kDistanceBase = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which code-length code lengths are stored.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// For data that breaks the format, as opposed to data that ends too soon.
std::unexpected<ReadError> corrupt() {
    return std::unexpected(ReadError::make(ReadErrorKind::InvalidInput, "corrupt deflate64 stream"));
}

std::unexpected<ReadError> incomplete() {
    return std::unexpected(ReadError::make(ReadErrorKind::UnexpectedEof, "incomplete deflate64 stream"));
}

// A canonical Huffman code, decoded with a table indexed by the next kFastBits bits and,
// for longer codes, by counting codes of each length.
class Huffman {
public:
    static constexpr unsigned kFastBits = 10;

    // False for an over-subscribed set of lengths; incomplete sets are allowed (a single
    // distance code is common).
    bool build(const std::uint8_t* lengths, unsigned count) {
        // The same object is built anew for each dynamic or fixed block, so every table is reset
        // here first.
        counts_.fill(0);
        for (unsigned i = 0; i < count; ++i) ++counts_[lengths[i]];
        counts_[0] = 0;
        // Counts the unused codes at each length: the number doubles with every added bit and
        // drops by the codes taken. Three codes of length 1 give 2 - 3 = -1, more than one bit can
        // tell apart.
        int left = 1;
        for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
            left <<= 1;
            left -= counts_[len];
            if (left < 0) return false;
        }
        // Start of each length's group in symbols_, which is sorted by length and then by symbol.
        // Lengths {2, 1, 0, 2} give offsets 0 for length 1 and 1 for length 2, hence symbols_ =
        // {1, 0, 3}, with codes 0, 10 and 11.
        std::array<std::uint16_t, kMaxCodeBits + 2> offsets{};
        for (unsigned len = 1; len <= kMaxCodeBits; ++len) offsets[len + 1] = offsets[len] + counts_[len];
        symbols_.assign(count, 0);
        for (unsigned i = 0; i < count; ++i)
            if (lengths[i] != 0) symbols_[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);

        // Slots left at 0 tell decode to take the slow path, so entries of a previous block must
        // not survive.
        fast_.fill(0);
        // Walk the codes in canonical order; a code is stored bit-reversed, as the stream
        // delivers it least significant bit first.
        unsigned code = 0;
        // Runs through symbols_ in step with the codes, as both follow the same canonical order.
        unsigned index = 0;
        for (unsigned len = 1; len <= kFastBits; ++len) {
            for (unsigned n = 0; n < counts_[len]; ++n, ++code, ++index) {
                const unsigned reversed = reverse(code, len);
                // Never 0, since the length is at least 1; the largest symbol, 287, shifted by 4
                // still fits 16 bits.
                const std::uint16_t entry = static_cast<std::uint16_t>(symbols_[index] << 4 | len);
                // Bits above the code belong to whatever follows, so each of their combinations
                // needs the same entry. The 3-bit code 011 reverses to 110, or 6, and fills slots
                // 6, 14, 22 and so on, 128 in all.
                for (unsigned fill = reversed; fill < (1u << kFastBits); fill += 1u << len) fast_[fill] = entry;
            }
            // The first code of the next length is the one after the last code of this length,
            // with a zero bit appended.
            code <<= 1;
        }
        return true;
    }

    // The entry for the next bits: symbol << 4 | length, or 0 when the code is longer.
    std::uint16_t fast(unsigned bits) const { return fast_[bits & ((1u << kFastBits) - 1)]; }

    // Decodes a code longer than kFastBits from `bits` (at least kMaxCodeBits valid bits,
    // least significant first): the symbol and the code's length, or nothing.
    bool slow(std::uint32_t bits, unsigned& symbol, unsigned& length) const {
        // `code` collects the bits read so far, `first` is the first canonical code of the current
        // length and `index` is where that length's symbols start. In the example with codes 0, 10
        // and 11, the bits 1, 1 miss at length 1; at length 2 code is 3, first is 2 and index is
        // 1, which picks symbols_[2], symbol 3.
        int code = 0;
        int first = 0;
        int index = 0;
        for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
            code |= static_cast<int>(bits & 1);
            bits >>= 1;
            const int count = counts_[len];
            if (code - count < first) {
                symbol = symbols_[static_cast<std::size_t>(index + (code - first))];
                length = len;
                return true;
            }
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        // Reached only with an incomplete set of lengths, when the bits match no assigned code.
        return false;
    }

private:
    static unsigned reverse(unsigned code, unsigned len) {
        unsigned out = 0;
        for (unsigned i = 0; i < len; ++i) {
            out = (out << 1) | (code & 1);
            code >>= 1;
        }
        return out;
    }

    // Number of codes of each length, used by slow to step from one length's range to the next.
    std::array<std::uint16_t, kMaxCodeBits + 1> counts_{};
    std::vector<std::uint16_t> symbols_;
    std::array<std::uint16_t, 1u << kFastBits> fast_{};
};

// Keeps all progress in members, so a block, a stored run or a match may be spread over many read
// calls.
class Deflate64Decoder final : public ByteReader {
public:
    explicit Deflate64Decoder(std::unique_ptr<BufferedReader> source)
        : source_(std::move(source)), window_(kWindowSize) {}

    // Fills the buffer across block borders and answers fewer bytes than asked only at the end of
    // the stream or before a failure; 0 for a nonzero count is the end.
    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        std::size_t produced = 0;
        auto* out = reinterpret_cast<std::uint8_t*>(buffer);
        while (produced < count) {
            // A match cut short by a full buffer goes first: its bytes precede the next symbol,
            // and the state still says Huffman meanwhile.
            if (copy_left_ > 0) {
                produced += copy_match(out + produced, count - produced);
                continue;
            }
            switch (state_) {
                case State::BlockHeader: {
                    // The flag was read with the header of the block that has just ended, so it is
                    // tested here, before another header is read.
                    if (last_block_) {
                        state_ = State::Done;
                        break;
                    }
                    auto started = start_block();
                    if (!started) return partial(produced, std::move(started.error()));
                    break;
                }
                case State::Stored: {
                    if (stored_left_ == 0) {
                        state_ = State::BlockHeader;
                        break;
                    }
                    auto got = copy_stored(out + produced, count - produced);
                    if (!got) return partial(produced, std::move(got.error()));
                    produced += *got;
                    break;
                }
                case State::Huffman: {
                    // When decode_symbols meets a failure after giving bytes, it answers their
                    // count and sets the state to Done; the loop then returns them on its next
                    // turn.
                    auto got = decode_symbols(out + produced, count - produced);
                    if (!got) return partial(produced, std::move(got.error()));
                    produced += *got;
                    break;
                }
                case State::Done:
                    return produced;
            }
        }
        return produced;
    }

private:
    enum class State { BlockHeader, Stored, Huffman, Done };

    // What was decoded before a failure is delivered first; the failure comes with the
    // next read, which starts where this one stopped.
    std::expected<std::size_t, ReadError> partial(std::size_t produced, ReadError error) {
        if (produced > 0) {
            pending_error_ = std::move(error);
            // Ends the loop in read and keeps later calls from decoding on from the point of
            // failure.
            state_ = State::Done;
            return produced;
        }
        return std::unexpected(std::move(error));
    }

    // Makes sure at least `count` bits (at most 32) wait in the bit buffer.
    std::expected<void, ReadError> need(unsigned count) {
        while (bit_count_ < count) {
            auto available = source_->fill();
            if (!available) return std::unexpected(std::move(available.error()));
            if (available->empty()) return incomplete();
            // Take as many whole bytes as fit.
            std::size_t take = 0;
            // At 56 waiting bits one more byte still fits the 64-bit buffer; above that its top
            // bits would be lost.
            while (bit_count_ <= 56 && take < available->size()) {
                // New bytes go above the waiting bits: with 5 bits waiting, the next byte takes
                // bits 5 to 12.
                bits_ |= static_cast<std::uint64_t>(static_cast<std::uint8_t>((*available)[take])) << bit_count_;
                bit_count_ += 8;
                ++take;
            }
            source_->consume(take);
        }
        return {};
    }

    // Tops the bit buffer up as far as the source allows without failing at its end.
    std::expected<void, ReadError> top_up() {
        if (bit_count_ > 56) return {};
        auto available = source_->fill();
        if (!available) return std::unexpected(std::move(available.error()));
        std::size_t take = 0;
        while (bit_count_ <= 56 && take < available->size()) {
            bits_ |= static_cast<std::uint64_t>(static_cast<std::uint8_t>((*available)[take])) << bit_count_;
            bit_count_ += 8;
            ++take;
        }
        source_->consume(take);
        return {};
    }

    // The caller must have made sure that `count` bits are waiting, since bit_count_ is unsigned
    // and would wrap. The shift brings zeros in at the top, which the `|=` that adds new bytes
    // relies on.
    std::uint32_t take_bits(unsigned count) {
        const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << count) - 1));
        bits_ >>= count;
        bit_count_ -= count;
        return value;
    }

    std::expected<std::uint32_t, ReadError> bits(unsigned count) {
        // Length and distance codes without extra bits end here, so they never touch the source.
        if (count == 0) return 0u;
        if (auto ok = need(count); !ok) return std::unexpected(std::move(ok.error()));
        return take_bits(count);
    }

    std::expected<unsigned, ReadError> decode(const Huffman& code) {
        if (bit_count_ < kMaxCodeBits)
            if (auto ok = top_up(); !ok) return std::unexpected(std::move(ok.error()));
        const std::uint16_t entry = code.fast(static_cast<unsigned>(bits_));
        if (entry != 0) {
            const unsigned length = entry & 0xF;
            // Bits above bit_count_ are zero and take part in the lookup, so an entry can match on
            // bits that were not read; the length is checked before anything is taken.
            if (length > bit_count_) return incomplete();
            take_bits(length);
            return static_cast<unsigned>(entry >> 4);
        }
        unsigned symbol = 0;
        unsigned length = 0;
        if (!code.slow(static_cast<std::uint32_t>(bits_), symbol, length)) {
            if (bit_count_ < kMaxCodeBits) return incomplete();
            return corrupt();
        }
        if (length > bit_count_) return incomplete();
        take_bits(length);
        return symbol;
    }

    // Reads the 3-bit header, the last-block flag lowest and the type above it, and prepares the
    // state for the block's data.
    std::expected<void, ReadError> start_block() {
        auto header = bits(3);
        if (!header) return std::unexpected(std::move(header.error()));
        last_block_ = (*header & 1) != 0;
        switch (*header >> 1) {
            case 0: {
                // Stored: to the next byte boundary, then LEN and its complement.
                take_bits(bit_count_ % 8);
                auto len = bits(16);
                if (!len) return std::unexpected(std::move(len.error()));
                auto nlen = bits(16);
                if (!nlen) return std::unexpected(std::move(nlen.error()));
                // A length of 5 must come with 0xFFFA. A length of 0 is valid and gives an empty
                // block, which read leaves at once.
                if ((*len ^ 0xFFFF) != *nlen) return corrupt();
                stored_left_ = *len;
                state_ = State::Stored;
                return {};
            }
            case 1: {
                std::array<std::uint8_t, kLiteralCodes + kDistanceCodes> lengths{};
                std::fill(lengths.begin(), lengths.begin() + 144, 8);
                std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
                std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
                std::fill(lengths.begin() + 280, lengths.begin() + 288, 8);
                std::fill(lengths.begin() + kLiteralCodes, lengths.end(), 5);
                // The result needs no check: these constant lengths use up the code space exactly,
                // or in full for the 32 distance codes of 5 bits.
                literals_.build(lengths.data(), kLiteralCodes);
                distances_.build(lengths.data() + kLiteralCodes, kDistanceCodes);
                state_ = State::Huffman;
                return {};
            }
            case 2:
                return read_dynamic_codes();
            default:
                return corrupt();
        }
    }

    // Rebuilds both tables from the block's own description: a small code is read first, and with
    // it the run-length coded lengths of the literal and distance codes.
    std::expected<void, ReadError> read_dynamic_codes() {
        auto counts = bits(14);
        if (!counts) return std::unexpected(std::move(counts.error()));
        const unsigned literal_count = (*counts & 0x1F) + 257;
        const unsigned distance_count = ((*counts >> 5) & 0x1F) + 1;
        const unsigned length_count = (*counts >> 10) + 4;
        // The field can express up to 288, but only 286 literal and length symbols have a meaning.
        // With at most 32 distance codes, the total of 318 also stays inside `lengths`.
        if (literal_count > kLiteralCodes - 2) return corrupt();

        std::array<std::uint8_t, 19> length_lengths{};
        for (unsigned i = 0; i < length_count; ++i) {
            auto len = bits(3);
            if (!len) return std::unexpected(std::move(len.error()));
            // Positions that are not sent keep length 0, meaning that symbol has no code.
            length_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(*len);
        }
        Huffman length_code;
        if (!length_code.build(length_lengths.data(), 19)) return corrupt();

        std::array<std::uint8_t, kLiteralCodes + kDistanceCodes> lengths{};
        const unsigned total = literal_count + distance_count;
        // Literal and distance lengths form one sequence, and a repeat may run across their
        // border, so they are split only after the loop.
        for (unsigned i = 0; i < total;) {
            auto symbol = decode(length_code);
            if (!symbol) return std::unexpected(std::move(symbol.error()));
            if (*symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(*symbol);
                continue;
            }
            std::uint8_t value = 0;
            unsigned repeat = 0;
            // 16 repeats the previous length 3 to 6 times; 17 writes 3 to 10 zeros and 18 writes
            // 11 to 138. A 16 in first place has nothing to repeat.
            if (*symbol == 16) {
                if (i == 0) return corrupt();
                value = lengths[i - 1];
                auto extra = bits(2);
                if (!extra) return std::unexpected(std::move(extra.error()));
                repeat = 3 + *extra;
            } else if (*symbol == 17) {
                auto extra = bits(3);
                if (!extra) return std::unexpected(std::move(extra.error()));
                repeat = 3 + *extra;
            } else {
                auto extra = bits(7);
                if (!extra) return std::unexpected(std::move(extra.error()));
                repeat = 11 + *extra;
            }
            if (i + repeat > total) return corrupt();
            while (repeat-- > 0) lengths[i++] = value;
        }
        if (lengths[256] == 0) return corrupt();  // no end-of-block code
        // Padded with zeros to the full size, so symbols the block did not describe have no code
        // and both tables are built with fixed counts.
        std::array<std::uint8_t, kLiteralCodes> literal_lengths{};
        std::copy_n(lengths.begin(), literal_count, literal_lengths.begin());
        std::array<std::uint8_t, kDistanceCodes> distance_lengths{};
        std::copy_n(lengths.begin() + literal_count, distance_count, distance_lengths.begin());
        if (!literals_.build(literal_lengths.data(), kLiteralCodes)) return corrupt();
        if (!distances_.build(distance_lengths.data(), kDistanceCodes)) return corrupt();
        state_ = State::Huffman;
        return {};
    }

    // Every byte handed out, literal, stored or copied, has to pass through here, or later
    // distances would point at the wrong place.
    void put(std::uint8_t byte) {
        window_[window_pos_] = byte;
        window_pos_ = (window_pos_ + 1) & (kWindowSize - 1);
        if (window_filled_ < kWindowSize) ++window_filled_;
    }

    // Copies one byte at a time because a match may overlap its own output: distance 1 with length
    // 5 repeats the last byte five times, each read needing the byte just put.
    std::size_t copy_match(std::uint8_t* out, std::size_t room) {
        const std::size_t n = std::min<std::size_t>(room, copy_left_);
        for (std::size_t i = 0; i < n; ++i) {
            // The unsigned subtraction wraps and the mask brings it back into the ring: position 2
            // with distance 5 gives slot 65533. At distance 65536 the slot is the one about to be
            // overwritten, so it is read before put.
            const std::uint8_t byte = window_[(window_pos_ - copy_distance_) & (kWindowSize - 1)];
            out[i] = byte;
            put(byte);
        }
        copy_left_ -= static_cast<std::uint32_t>(n);
        return n;
    }

    std::expected<std::size_t, ReadError> copy_stored(std::uint8_t* out, std::size_t room) {
        std::size_t produced = 0;
        // Whole bytes may still wait in the bit buffer.
        while (bit_count_ >= 8 && stored_left_ > 0 && produced < room) {
            const auto byte = static_cast<std::uint8_t>(take_bits(8));
            out[produced++] = byte;
            put(byte);
            --stored_left_;
        }
        if (stored_left_ == 0 || produced == room) return produced;
        auto available = source_->fill();
        if (!available) return std::unexpected(std::move(available.error()));
        if (available->empty()) return incomplete();
        // Once the bit buffer is drained, the rest is taken straight from the source, bounded by
        // the caller's room, the block and what is buffered.
        const std::size_t n = std::min({room - produced, static_cast<std::size_t>(stored_left_), available->size()});
        for (std::size_t i = 0; i < n; ++i) {
            const auto byte = static_cast<std::uint8_t>((*available)[i]);
            out[produced + i] = byte;
            put(byte);
        }
        source_->consume(n);
        stored_left_ -= static_cast<std::uint32_t>(n);
        return produced + n;
    }

    // Decodes literals and matches until the room is used up or the block ends. A length, its
    // extra bits, the distance and its extra bits are read in one go, so a pause falls only
    // between symbols or inside a copy.
    std::expected<std::size_t, ReadError> decode_symbols(std::uint8_t* out, std::size_t room) {
        std::size_t produced = 0;
        while (produced < room) {
            auto symbol = decode(literals_);
            if (!symbol) return partial(produced, std::move(symbol.error()));
            if (*symbol < 256) {
                const auto byte = static_cast<std::uint8_t>(*symbol);
                out[produced++] = byte;
                put(byte);
                continue;
            }
            if (*symbol == 256) {
                state_ = State::BlockHeader;
                return produced;
            }
            const unsigned length_index = *symbol - 257;
            // Symbols 286 and 287 of the fixed code give indexes 29 and 30, past the end of the
            // length tables.
            if (length_index >= kLengthBase.size()) return partial(produced, corrupt().error());
            auto length_extra = bits(kLengthExtra[length_index]);
            if (!length_extra) return partial(produced, std::move(length_extra.error()));
            auto distance_symbol = decode(distances_);
            if (!distance_symbol) return partial(produced, std::move(distance_symbol.error()));
            if (*distance_symbol >= kDistanceCodes) return partial(produced, corrupt().error());
            auto distance_extra = bits(kDistanceExtra[*distance_symbol]);
            if (!distance_extra) return partial(produced, std::move(distance_extra.error()));
            const std::uint32_t distance = kDistanceBase[*distance_symbol] + *distance_extra;
            // A match may not reach back before the first byte of output: after 10 bytes, distance
            // 11 is refused. Otherwise it would copy the zeros the window started with.
            if (distance > window_filled_) return partial(produced, corrupt().error());
            copy_left_ = kLengthBase[length_index] + *length_extra;
            copy_distance_ = distance;
            // Copies what fits; any remainder stays in copy_left_ for the next read.
            produced += copy_match(out + produced, room - produced);
        }
        return produced;
    }

    std::unique_ptr<BufferedReader> source_;
    std::vector<std::uint8_t> window_;
    // The slot the next byte goes to; once the window is full, this is also the oldest byte.
    std::size_t window_pos_ = 0;
    // Stops growing at kWindowSize, from where every distance the tables can express is valid.
    std::size_t window_filled_ = 0;
    // The next bit of the stream is the lowest one. Bytes in here are already consumed from the
    // source, so copy_stored has to use them up before it reads the source directly.
    std::uint64_t bits_ = 0;
    unsigned bit_count_ = 0;
    State state_ = State::BlockHeader;
    bool last_block_ = false;
    std::optional<ReadError> pending_error_;
    std::uint32_t stored_left_ = 0;
    // Up to 65538, more than the window holds, which the bytewise copy allows.
    std::uint32_t copy_left_ = 0;
    std::uint32_t copy_distance_ = 0;
    Huffman literals_;
    Huffman distances_;

public:
    // A failure met after some bytes were delivered comes with the next read.
    std::expected<std::size_t, ReadError> take_pending() {
        if (pending_error_) {
            ReadError error = std::move(*pending_error_);
            pending_error_.reset();
            return std::unexpected(std::move(error));
        }
        return 0;
    }
};

// Delivers a failure that the decoder met after it had bytes to give on the next read.
class Deflate64Reader final : public ByteReader {
public:
    explicit Deflate64Reader(std::unique_ptr<BufferedReader> source) : decoder_(std::move(source)) {}

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        // Returns before take_pending, so that an empty read does not use up a waiting failure.
        if (count == 0) return 0;
        // Has to come before decoding: after a held-back failure the decoder is in state Done and
        // would answer 0, which reads as a normal end.
        auto pending = decoder_.take_pending();
        if (!pending) return pending;
        return decoder_.read(buffer, count);
    }

private:
    Deflate64Decoder decoder_;
};

}  // namespace

std::unique_ptr<ByteReader> make_deflate64_decoder(std::unique_ptr<BufferedReader> source) {
    return std::make_unique<Deflate64Reader>(std::move(source));
}

}  // namespace quillon::archive
