#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// BLAKE3 in its default hashing mode (no key, no derivation context) with the standard
// 32-byte output, written here so that no C library has to be vendored for one digest.
namespace quillon::tools {

using Blake3Digest = std::array<std::uint8_t, 32>;

// A running BLAKE3 hash, fed in pieces of any size; the digest is the same however the
// input is split.
class Blake3 {
public:
    Blake3();

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);

    // The digest of everything fed so far; the hasher stays usable.
    Blake3Digest finalize() const;

private:
    using Words = std::array<std::uint32_t, 8>;

    void push_chunk(const Words& chunk_cv, std::uint64_t total_chunks);
    void compress_block();

    Words chunk_cv_;
    std::uint64_t chunk_counter_ = 0;
    std::array<std::uint8_t, 64> block_{};
    std::size_t block_len_ = 0;
    std::size_t blocks_compressed_ = 0;
    // Chaining values of completed subtrees, the largest first; at most one per level.
    std::vector<Words> cv_stack_;
};

// The BLAKE3 digest of `bytes` in one call.
Blake3Digest blake3(std::string_view bytes);

// `bytes` as lower-case hexadecimal digits, two per byte.
std::string lower_hex(std::span<const std::uint8_t> bytes);

}  // namespace quillon::tools
