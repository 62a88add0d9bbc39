#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// BLAKE3 in its default hashing mode (no key, no derivation context) with the standard
// 32-byte output, written here so that no C library has to be vendored for one digest.
namespace quillon::tools {

using Blake3Digest = std::array<std::uint8_t, 32>;

// A running BLAKE3 hash, fed in pieces of any size; the digest is the same however the
// input is split. Whole runs of 1 KiB chunks are hashed several at a time with the widest
// vector code the processor has.
class Blake3 {
public:
    Blake3();

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);

    // The digest of everything fed so far; the hasher stays usable.
    Blake3Digest finalize() const;

    using Words = std::array<std::uint32_t, 8>;

private:
    void update_chunk(std::span<const std::uint8_t> bytes);
    void close_chunk();
    void push_cv(const Words& cv, std::uint64_t chunks_before);
    void merge_cv_stack(std::uint64_t total_chunks);

    // The chunk being filled: its chaining value, its number in the input, the block
    // not yet compressed (kept back until more input shows that it is not the last).
    Words chunk_cv_;
    std::uint64_t chunk_counter_ = 0;
    std::array<std::uint8_t, 64> block_{};
    std::size_t block_len_ = 0;
    std::size_t blocks_compressed_ = 0;
    // Chaining values of completed subtrees, the largest first. Merging is put off until
    // more input arrives, so that the last two can still become the root.
    std::array<Words, 54> cv_stack_{};
    std::size_t cv_stack_len_ = 0;
};

// The BLAKE3 digest of `bytes` in one call.
Blake3Digest blake3(std::string_view bytes);

// `bytes` as lower-case hexadecimal digits, two per byte.
std::string lower_hex(std::span<const std::uint8_t> bytes);

// The code that hashes many chunks at once: plain C++, 4 lanes of SSE4.1 or 8 of AVX2.
enum class Blake3Kernel : std::uint8_t { Portable, Sse41, Avx2 };

// The widest kernel this processor runs; the one used unless a test chose another.
Blake3Kernel best_blake3_kernel();

// For tests: hash with `kernel`, which must not be wider than best_blake3_kernel(), until
// called again. Call only while no hasher runs.
void use_blake3_kernel(Blake3Kernel kernel);

}  // namespace quillon::tools
