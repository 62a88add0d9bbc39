#include "tools/blake3.h"

#include <algorithm>
#include <cstring>

namespace quillon::tools {
namespace {

constexpr std::array<std::uint32_t, 8> kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                              0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr std::array<std::size_t, 16> kPermutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

constexpr std::size_t kBlockLen = 64;
constexpr std::size_t kChunkLen = 1024;

constexpr std::uint32_t kChunkStart = 1u << 0;
constexpr std::uint32_t kChunkEnd = 1u << 1;
constexpr std::uint32_t kParent = 1u << 2;
constexpr std::uint32_t kRoot = 1u << 3;

using Words8 = std::array<std::uint32_t, 8>;
using Words16 = std::array<std::uint32_t, 16>;

constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

void g(Words16& s, std::size_t a, std::size_t b, std::size_t c, std::size_t d, std::uint32_t x, std::uint32_t y) {
    s[a] = s[a] + s[b] + x;
    s[d] = rotr(s[d] ^ s[a], 16);
    s[c] = s[c] + s[d];
    s[b] = rotr(s[b] ^ s[c], 12);
    s[a] = s[a] + s[b] + y;
    s[d] = rotr(s[d] ^ s[a], 8);
    s[c] = s[c] + s[d];
    s[b] = rotr(s[b] ^ s[c], 7);
}

void round(Words16& s, const Words16& m) {
    g(s, 0, 4, 8, 12, m[0], m[1]);
    g(s, 1, 5, 9, 13, m[2], m[3]);
    g(s, 2, 6, 10, 14, m[4], m[5]);
    g(s, 3, 7, 11, 15, m[6], m[7]);
    g(s, 0, 5, 10, 15, m[8], m[9]);
    g(s, 1, 6, 11, 12, m[10], m[11]);
    g(s, 2, 7, 8, 13, m[12], m[13]);
    g(s, 3, 4, 9, 14, m[14], m[15]);
}

Words16 compress(const Words8& cv, const Words16& block, std::uint64_t counter, std::uint32_t block_len,
                 std::uint32_t flags) {
    Words16 s = {cv[0],
                 cv[1],
                 cv[2],
                 cv[3],
                 cv[4],
                 cv[5],
                 cv[6],
                 cv[7],
                 kIv[0],
                 kIv[1],
                 kIv[2],
                 kIv[3],
                 static_cast<std::uint32_t>(counter),
                 static_cast<std::uint32_t>(counter >> 32),
                 block_len,
                 flags};
    Words16 m = block;
    for (int r = 0; r < 7; ++r) {
        round(s, m);
        if (r == 6) break;
        Words16 permuted;
        for (std::size_t i = 0; i < 16; ++i) permuted[i] = m[kPermutation[i]];
        m = permuted;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        s[i] ^= s[i + 8];
        s[i + 8] ^= cv[i];
    }
    return s;
}

Words16 block_words(const std::uint8_t* bytes) {
    Words16 w;
    for (std::size_t i = 0; i < 16; ++i) {
        const std::uint8_t* p = bytes + 4 * i;
        w[i] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    }
    return w;
}

Words8 first_eight(const Words16& w) {
    Words8 out;
    std::copy_n(w.begin(), 8, out.begin());
    return out;
}

// The inputs of a last compression, kept back so that it can run either as a chaining
// step or as the root.
struct Output {
    Words8 cv;
    Words16 block;
    std::uint64_t counter = 0;
    std::uint32_t block_len = 0;
    std::uint32_t flags = 0;

    Words8 chaining_value() const { return first_eight(compress(cv, block, counter, block_len, flags)); }
    Words16 root_words() const { return compress(cv, block, 0, block_len, flags | kRoot); }
};

Output parent_output(const Words8& left, const Words8& right) {
    Output out;
    out.cv = kIv;
    std::copy(left.begin(), left.end(), out.block.begin());
    std::copy(right.begin(), right.end(), out.block.begin() + 8);
    out.block_len = kBlockLen;
    out.flags = kParent;
    return out;
}

}  // namespace

Blake3::Blake3() : chunk_cv_(kIv) {}

void Blake3::compress_block() {
    const std::uint32_t flags = blocks_compressed_ == 0 ? kChunkStart : 0;
    chunk_cv_ = first_eight(
        compress(chunk_cv_, block_words(block_.data()), chunk_counter_, static_cast<std::uint32_t>(kBlockLen), flags));
    ++blocks_compressed_;
    block_len_ = 0;
    block_.fill(0);
}

void Blake3::push_chunk(const Words& chunk_cv, std::uint64_t total_chunks) {
    // Each trailing zero bit of the chunk count closes one more complete subtree.
    Words cv = chunk_cv;
    while ((total_chunks & 1) == 0) {
        cv = parent_output(cv_stack_.back(), cv).chaining_value();
        cv_stack_.pop_back();
        total_chunks >>= 1;
    }
    cv_stack_.push_back(cv);
}

void Blake3::update(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t chunk_filled = blocks_compressed_ * kBlockLen + block_len_;
        if (chunk_filled == kChunkLen) {
            // The chunk is only closed once more input shows that it is not the last one.
            Output out{chunk_cv_, block_words(block_.data()), chunk_counter_, static_cast<std::uint32_t>(block_len_),
                       (blocks_compressed_ == 0 ? kChunkStart : 0) | kChunkEnd};
            push_chunk(out.chaining_value(), chunk_counter_ + 1);
            ++chunk_counter_;
            chunk_cv_ = kIv;
            block_.fill(0);
            block_len_ = 0;
            blocks_compressed_ = 0;
        }
        if (block_len_ == kBlockLen) compress_block();
        const std::size_t take = std::min(kBlockLen - block_len_, bytes.size());
        std::memcpy(block_.data() + block_len_, bytes.data(), take);
        block_len_ += take;
        bytes = bytes.subspan(take);
    }
}

void Blake3::update(std::string_view bytes) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Blake3Digest Blake3::finalize() const {
    Output out{chunk_cv_, block_words(block_.data()), chunk_counter_, static_cast<std::uint32_t>(block_len_),
               (blocks_compressed_ == 0 ? kChunkStart : 0) | kChunkEnd};
    for (auto it = cv_stack_.rbegin(); it != cv_stack_.rend(); ++it) out = parent_output(*it, out.chaining_value());
    const Words16 words = out.root_words();
    Blake3Digest digest;
    for (std::size_t i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(words[i]);
        digest[4 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
        digest[4 * i + 2] = static_cast<std::uint8_t>(words[i] >> 16);
        digest[4 * i + 3] = static_cast<std::uint8_t>(words[i] >> 24);
    }
    return digest;
}

Blake3Digest blake3(std::string_view bytes) {
    Blake3 hasher;
    hasher.update(bytes);
    return hasher.finalize();
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

}  // namespace quillon::tools
