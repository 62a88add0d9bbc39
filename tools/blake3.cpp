/*
 * Computes the BLAKE3 hash of input that arrives in pieces of any size. The input is cut into
 * 1024-byte chunks, whose chaining values are joined in pairs up a binary tree to a 32-byte
 * digest. update hashes large aligned subtrees straight from the caller's bytes with the kernel in
 * use and passes the remainder through a one-block buffer, while a stack keeps the values of
 * finished subtrees that wait for a right neighbour. finalize joins the buffered chunk with that
 * stack and leaves the hasher unchanged, so more input may follow. The kernels differ in speed,
 * not in result.
 */
#include "tools/blake3.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define QUILLON_BLAKE3_X86 1
#include <immintrin.h>
#endif

namespace quillon::tools {
namespace {

// The starting chaining value of chunks and parent nodes; its first four words also fill the third
// row of the compression state.
constexpr std::array<std::uint32_t, 8> kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                              0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr std::array<std::size_t, 16> kPermutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

constexpr std::size_t kBlockLen = 64;
constexpr std::size_t kChunkLen = 1024;
constexpr std::size_t kOutLen = 32;
// The most chunks a kernel hashes at once (AVX2's eight lanes), and never less than two,
// the width of a parent node.
constexpr std::size_t kMaxDegree = 8;

// These bits mark the role of a block and go into the compression, so equal bytes hash differently
// as chunk, parent or root. A chunk that fits in one block carries both kChunkStart and kChunkEnd.
constexpr std::uint32_t kChunkStart = 1u << 0;
constexpr std::uint32_t kChunkEnd = 1u << 1;
constexpr std::uint32_t kParent = 1u << 2;
constexpr std::uint32_t kRoot = 1u << 3;

using Words8 = std::array<std::uint32_t, 8>;
using Words16 = std::array<std::uint32_t, 16>;

// The message word each position of each of the seven rounds reads: the permutation
// applied once per round.
constexpr std::array<std::array<std::uint8_t, 16>, 7> kSchedule = [] {
    std::array<std::array<std::uint8_t, 16>, 7> schedule{};
    for (std::size_t i = 0; i < 16; ++i) schedule[0][i] = static_cast<std::uint8_t>(i);
    // Round 1 therefore reads words 2, 6, 3, 10 first. Round 2 permutes that row again: its first
    // entry is schedule[1][2], which is 3.
    for (std::size_t r = 1; r < 7; ++r)
        for (std::size_t i = 0; i < 16; ++i) schedule[r][i] = schedule[r - 1][kPermutation[i]];
    return schedule;
}();

// n must stay between 1 and 31, as shifting a 32-bit word by 32 is undefined.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Mixes four state words with two message words. Each step uses the result of the one before, so
// the order is fixed; the unsigned additions wrap modulo 2^32.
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

// Runs seven rounds over a state made of the chaining value, four constants, the counter, the
// block length and the flags. The first eight words returned are the next chaining value, which
// first_eight cuts out; the digest, too, needs only those.
Words16 compress(const Words8& cv, const Words16& m, std::uint64_t counter, std::uint32_t block_len,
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
    for (const auto& k : kSchedule) {
        // Columns first, then diagonals. The four calls of either group touch separate state
        // words, which is what lets g_avx2 and g_sse41 interleave them.
        g(s, 0, 4, 8, 12, m[k[0]], m[k[1]]);
        g(s, 1, 5, 9, 13, m[k[2]], m[k[3]]);
        g(s, 2, 6, 10, 14, m[k[4]], m[k[5]]);
        g(s, 3, 7, 11, 15, m[k[6]], m[k[7]]);
        g(s, 0, 5, 10, 15, m[k[8]], m[k[9]]);
        g(s, 1, 6, 11, 12, m[k[10]], m[k[11]]);
        g(s, 2, 7, 8, 13, m[k[12]], m[k[13]]);
        g(s, 3, 4, 9, 14, m[k[14]], m[k[15]]);
    }
    // s[i] has to use s[i + 8] before cv[i] is mixed into that word, so the two lines can't be
    // swapped.
    for (std::size_t i = 0; i < 8; ++i) {
        s[i] ^= s[i + 8];
        s[i + 8] ^= cv[i];
    }
    return s;
}

// Assembled byte by byte, so the result doesn't depend on the host's byte order and the pointer
// needs no alignment.
std::uint32_t load_le(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void store_le(std::uint8_t* p, std::uint32_t w) {
    p[0] = static_cast<std::uint8_t>(w);
    p[1] = static_cast<std::uint8_t>(w >> 8);
    p[2] = static_cast<std::uint8_t>(w >> 16);
    p[3] = static_cast<std::uint8_t>(w >> 24);
}

// Reads all 64 bytes, so a partly filled block must already be padded with zeros; the hasher
// clears its buffer after each use for this.
Words16 block_words(const std::uint8_t* bytes) {
    Words16 w;
    for (std::size_t i = 0; i < 16; ++i) w[i] = load_le(bytes + 4 * i);
    return w;
}

Words8 cv_words(const std::uint8_t* bytes) {
    Words8 w;
    for (std::size_t i = 0; i < 8; ++i) w[i] = load_le(bytes + 4 * i);
    return w;
}

void store_cv(std::uint8_t* out, const Words8& cv) {
    for (std::size_t i = 0; i < 8; ++i) store_le(out + 4 * i, cv[i]);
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
    // For a root the counter numbers blocks of output rather than chunks, so it is 0 for the one
    // block that the digest needs.
    Words16 root_words() const { return compress(cv, block, 0, block_len, flags | kRoot); }
};

// The block is the 64 bytes of both children's values, left one first; swapped children would give
// another hash. The counter stays 0, since parents aren't numbered.
Output parent_output(const Words8& left, const Words8& right) {
    Output out;
    out.cv = kIv;
    std::copy(left.begin(), left.end(), out.block.begin());
    std::copy(right.begin(), right.end(), out.block.begin() + 8);
    out.block_len = kBlockLen;
    out.flags = kParent;
    return out;
}

// Hashing many inputs of `blocks` whole blocks each: whole chunks (16 blocks, counters
// counting up) or parent nodes (one block, counter 0). Each kernel writes one 32-byte
// chaining value per input to `out`.
struct ManyInputs {
    const std::uint8_t* const* inputs;
    std::size_t blocks;
    std::uint64_t counter;
    // True for chunks, where input i uses counter + i; parents share the counter 0.
    bool increment_counter;
    std::uint32_t flags;
    // flags_start goes to the first block of an input and flags_end to its last; with a single
    // block both go to that one.
    std::uint32_t flags_start;
    std::uint32_t flags_end;
};

void hash_one_portable(const std::uint8_t* input, const ManyInputs& job, std::uint64_t counter, std::uint8_t* out) {
    Words8 cv = kIv;
    std::uint32_t block_flags = job.flags | job.flags_start;
    for (std::size_t b = 0; b < job.blocks; ++b) {
        if (b + 1 == job.blocks) block_flags |= job.flags_end;
        cv = first_eight(compress(cv, block_words(input + b * kBlockLen), counter,
                                  static_cast<std::uint32_t>(kBlockLen), block_flags));
        block_flags = job.flags;
    }
    store_cv(out, cv);
}

#ifdef QUILLON_BLAKE3_X86

// Eight inputs side by side: lane i of each vector belongs to input i, vector j holds
// state or message word j.
#define QUILLON_AVX2 __attribute__((target("avx2")))
// The target attribute allows AVX2 instructions in these functions alone, so the rest can run on
// processors without them. An always-inlined helper needs a caller whose target covers its own,
// hence the matching pair of macros.
#define QUILLON_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// A rotation by whole bytes is a single shuffle: bytes 0, 1, 2, 3 of a word are read from 2, 3, 0,
// 1. Rotations by 12 and 7 don't fall on byte borders and take two shifts and an or.
QUILLON_AVX2_INLINE __m256i rot16_avx2(__m256i x) {
    return _mm256_shuffle_epi8(x, _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2, 13, 12, 15, 14,
                                                  9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2));
}
QUILLON_AVX2_INLINE __m256i rot12_avx2(__m256i x) {
    return _mm256_or_si256(_mm256_srli_epi32(x, 12), _mm256_slli_epi32(x, 20));
}
QUILLON_AVX2_INLINE __m256i rot8_avx2(__m256i x) {
    return _mm256_shuffle_epi8(x, _mm256_set_epi8(12, 15, 14, 13, 8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1, 12, 15, 14, 13,
                                                  8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1));
}
QUILLON_AVX2_INLINE __m256i rot7_avx2(__m256i x) {
    return _mm256_or_si256(_mm256_srli_epi32(x, 7), _mm256_slli_epi32(x, 25));
}

// One G step on four columns (or diagonals) at once: a, b, c, d name the state vectors.
QUILLON_AVX2_INLINE void g_avx2(__m256i* v, int a0, int a1, int a2, int a3, int b0, int b1, int b2, int b3, int c0,
                                int c1, int c2, int c3, int d0, int d1, int d2, int d3, const __m256i* m,
                                const std::uint8_t* k) {
    const int a[4] = {a0, a1, a2, a3}, b[4] = {b0, b1, b2, b3}, c[4] = {c0, c1, c2, c3}, d[4] = {d0, d1, d2, d3};
    // Each step runs for all four groups before the next step starts; the groups share no state
    // words, so this equals four calls of g. Group i takes message word k[2i] here and k[2i + 1]
    // in the second half.
    for (int i = 0; i < 4; ++i) v[a[i]] = _mm256_add_epi32(_mm256_add_epi32(v[a[i]], m[k[2 * i]]), v[b[i]]);
    for (int i = 0; i < 4; ++i) v[d[i]] = rot16_avx2(_mm256_xor_si256(v[d[i]], v[a[i]]));
    for (int i = 0; i < 4; ++i) v[c[i]] = _mm256_add_epi32(v[c[i]], v[d[i]]);
    for (int i = 0; i < 4; ++i) v[b[i]] = rot12_avx2(_mm256_xor_si256(v[b[i]], v[c[i]]));
    for (int i = 0; i < 4; ++i) v[a[i]] = _mm256_add_epi32(_mm256_add_epi32(v[a[i]], m[k[2 * i + 1]]), v[b[i]]);
    for (int i = 0; i < 4; ++i) v[d[i]] = rot8_avx2(_mm256_xor_si256(v[d[i]], v[a[i]]));
    for (int i = 0; i < 4; ++i) v[c[i]] = _mm256_add_epi32(v[c[i]], v[d[i]]);
    for (int i = 0; i < 4; ++i) v[b[i]] = rot7_avx2(_mm256_xor_si256(v[b[i]], v[c[i]]));
}

// Turns eight vectors of eight words into their transpose.
QUILLON_AVX2_INLINE void transpose8_avx2(__m256i* v) {
    // On entry vector i holds eight words of input i; at the end vector j holds word j of all
    // eight inputs. The unpack instructions work within each 128-bit half, so the halves are
    // joined in a last step, 0x20 taking the low ones and 0x31 the high ones.
    const __m256i ab_0145 = _mm256_unpacklo_epi32(v[0], v[1]);
    const __m256i ab_2367 = _mm256_unpackhi_epi32(v[0], v[1]);
    const __m256i cd_0145 = _mm256_unpacklo_epi32(v[2], v[3]);
    const __m256i cd_2367 = _mm256_unpackhi_epi32(v[2], v[3]);
    const __m256i ef_0145 = _mm256_unpacklo_epi32(v[4], v[5]);
    const __m256i ef_2367 = _mm256_unpackhi_epi32(v[4], v[5]);
    const __m256i gh_0145 = _mm256_unpacklo_epi32(v[6], v[7]);
    const __m256i gh_2367 = _mm256_unpackhi_epi32(v[6], v[7]);
    const __m256i abcd_04 = _mm256_unpacklo_epi64(ab_0145, cd_0145);
    const __m256i abcd_15 = _mm256_unpackhi_epi64(ab_0145, cd_0145);
    const __m256i abcd_26 = _mm256_unpacklo_epi64(ab_2367, cd_2367);
    const __m256i abcd_37 = _mm256_unpackhi_epi64(ab_2367, cd_2367);
    const __m256i efgh_04 = _mm256_unpacklo_epi64(ef_0145, gh_0145);
    const __m256i efgh_15 = _mm256_unpackhi_epi64(ef_0145, gh_0145);
    const __m256i efgh_26 = _mm256_unpacklo_epi64(ef_2367, gh_2367);
    const __m256i efgh_37 = _mm256_unpackhi_epi64(ef_2367, gh_2367);
    v[0] = _mm256_permute2x128_si256(abcd_04, efgh_04, 0x20);
    v[1] = _mm256_permute2x128_si256(abcd_15, efgh_15, 0x20);
    v[2] = _mm256_permute2x128_si256(abcd_26, efgh_26, 0x20);
    v[3] = _mm256_permute2x128_si256(abcd_37, efgh_37, 0x20);
    v[4] = _mm256_permute2x128_si256(abcd_04, efgh_04, 0x31);
    v[5] = _mm256_permute2x128_si256(abcd_15, efgh_15, 0x31);
    v[6] = _mm256_permute2x128_si256(abcd_26, efgh_26, 0x31);
    v[7] = _mm256_permute2x128_si256(abcd_37, efgh_37, 0x31);
}

// Needs eight valid pointers at inputs and room for 256 bytes at out. Pointers and counter come as
// arguments rather than from job, because hash_many moves them on between batches.
QUILLON_AVX2 void hash8_avx2(const std::uint8_t* const* inputs, const ManyInputs& job, std::uint64_t counter,
                             std::uint8_t* out) {
    __m256i h[8];
    for (int i = 0; i < 8; ++i) h[i] = _mm256_set1_epi32(static_cast<int>(kIv[i]));
    alignas(32) std::uint32_t low[8], high[8];
    for (std::uint64_t i = 0; i < 8; ++i) {
        // Added in 64 bits before the split, so a carry reaches the upper word: from counter
        // 0xFFFFFFFF, lane 1 gets low 0 and high 1.
        const std::uint64_t c = counter + (job.increment_counter ? i : 0);
        low[i] = static_cast<std::uint32_t>(c);
        high[i] = static_cast<std::uint32_t>(c >> 32);
    }
    const __m256i counter_low = _mm256_load_si256(reinterpret_cast<const __m256i*>(low));
    const __m256i counter_high = _mm256_load_si256(reinterpret_cast<const __m256i*>(high));
    std::uint32_t block_flags = job.flags | job.flags_start;
    for (std::size_t b = 0; b < job.blocks; ++b) {
        if (b + 1 == job.blocks) block_flags |= job.flags_end;
        __m256i m[16];
        for (int i = 0; i < 8; ++i) {
            const std::uint8_t* p = inputs[i] + b * kBlockLen;
            // The input may have any alignment, hence the unaligned loads. x86 is little-endian,
            // so the words match those of load_le without swapping.
            m[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            m[i + 8] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        }
        transpose8_avx2(m);
        transpose8_avx2(m + 8);
        __m256i v[16] = {h[0],
                         h[1],
                         h[2],
                         h[3],
                         h[4],
                         h[5],
                         h[6],
                         h[7],
                         _mm256_set1_epi32(static_cast<int>(kIv[0])),
                         _mm256_set1_epi32(static_cast<int>(kIv[1])),
                         _mm256_set1_epi32(static_cast<int>(kIv[2])),
                         _mm256_set1_epi32(static_cast<int>(kIv[3])),
                         counter_low,
                         counter_high,
                         _mm256_set1_epi32(static_cast<int>(kBlockLen)),
                         _mm256_set1_epi32(static_cast<int>(block_flags))};
        for (const auto& k : kSchedule) {
            g_avx2(v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, m, k.data());
            // For the diagonals the b, c and d indices are shifted by one, two and three places,
            // matching the last four calls in compress, and the second half of the round's
            // schedule is read.
            g_avx2(v, 0, 1, 2, 3, 5, 6, 7, 4, 10, 11, 8, 9, 15, 12, 13, 14, m, k.data() + 8);
        }
        for (int i = 0; i < 8; ++i) h[i] = _mm256_xor_si256(v[i], v[i + 8]);
        block_flags = job.flags;
    }
    // Until here h[j] holds word j of all lanes; transposed, h[i] is the complete 32-byte value of
    // input i.
    transpose8_avx2(h);
    for (int i = 0; i < 8; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * kOutLen), h[i]);
}

// The same with four inputs side by side in 128-bit vectors.
#define QUILLON_SSE41 __attribute__((target("sse4.1")))
#define QUILLON_SSE41_INLINE __attribute__((target("sse4.1"), always_inline)) inline

QUILLON_SSE41_INLINE __m128i rot16_sse41(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2));
}
QUILLON_SSE41_INLINE __m128i rot12_sse41(__m128i x) {
    return _mm_or_si128(_mm_srli_epi32(x, 12), _mm_slli_epi32(x, 20));
}
QUILLON_SSE41_INLINE __m128i rot8_sse41(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_set_epi8(12, 15, 14, 13, 8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1));
}
QUILLON_SSE41_INLINE __m128i rot7_sse41(__m128i x) {
    return _mm_or_si128(_mm_srli_epi32(x, 7), _mm_slli_epi32(x, 25));
}

QUILLON_SSE41_INLINE void g_sse41(__m128i* v, int a0, int a1, int a2, int a3, int b0, int b1, int b2, int b3, int c0,
                                  int c1, int c2, int c3, int d0, int d1, int d2, int d3, const __m128i* m,
                                  const std::uint8_t* k) {
    const int a[4] = {a0, a1, a2, a3}, b[4] = {b0, b1, b2, b3}, c[4] = {c0, c1, c2, c3}, d[4] = {d0, d1, d2, d3};
    for (int i = 0; i < 4; ++i) v[a[i]] = _mm_add_epi32(_mm_add_epi32(v[a[i]], m[k[2 * i]]), v[b[i]]);
    for (int i = 0; i < 4; ++i) v[d[i]] = rot16_sse41(_mm_xor_si128(v[d[i]], v[a[i]]));
    for (int i = 0; i < 4; ++i) v[c[i]] = _mm_add_epi32(v[c[i]], v[d[i]]);
    for (int i = 0; i < 4; ++i) v[b[i]] = rot12_sse41(_mm_xor_si128(v[b[i]], v[c[i]]));
    for (int i = 0; i < 4; ++i) v[a[i]] = _mm_add_epi32(_mm_add_epi32(v[a[i]], m[k[2 * i + 1]]), v[b[i]]);
    for (int i = 0; i < 4; ++i) v[d[i]] = rot8_sse41(_mm_xor_si128(v[d[i]], v[a[i]]));
    for (int i = 0; i < 4; ++i) v[c[i]] = _mm_add_epi32(v[c[i]], v[d[i]]);
    for (int i = 0; i < 4; ++i) v[b[i]] = rot7_sse41(_mm_xor_si128(v[b[i]], v[c[i]]));
}

QUILLON_SSE41_INLINE void transpose4_sse41(__m128i* v) {
    const __m128i ab_01 = _mm_unpacklo_epi32(v[0], v[1]);
    const __m128i ab_23 = _mm_unpackhi_epi32(v[0], v[1]);
    const __m128i cd_01 = _mm_unpacklo_epi32(v[2], v[3]);
    const __m128i cd_23 = _mm_unpackhi_epi32(v[2], v[3]);
    v[0] = _mm_unpacklo_epi64(ab_01, cd_01);
    v[1] = _mm_unpackhi_epi64(ab_01, cd_01);
    v[2] = _mm_unpacklo_epi64(ab_23, cd_23);
    v[3] = _mm_unpackhi_epi64(ab_23, cd_23);
}

// Follows hash8_avx2 step by step. A change to the flags or the counter must be made in
// hash_one_portable and both vector kernels alike, or the digest would depend on the processor.
QUILLON_SSE41 void hash4_sse41(const std::uint8_t* const* inputs, const ManyInputs& job, std::uint64_t counter,
                               std::uint8_t* out) {
    __m128i h[8];
    for (int i = 0; i < 8; ++i) h[i] = _mm_set1_epi32(static_cast<int>(kIv[i]));
    alignas(16) std::uint32_t low[4], high[4];
    for (std::uint64_t i = 0; i < 4; ++i) {
        const std::uint64_t c = counter + (job.increment_counter ? i : 0);
        low[i] = static_cast<std::uint32_t>(c);
        high[i] = static_cast<std::uint32_t>(c >> 32);
    }
    const __m128i counter_low = _mm_load_si128(reinterpret_cast<const __m128i*>(low));
    const __m128i counter_high = _mm_load_si128(reinterpret_cast<const __m128i*>(high));
    std::uint32_t block_flags = job.flags | job.flags_start;
    for (std::size_t b = 0; b < job.blocks; ++b) {
        if (b + 1 == job.blocks) block_flags |= job.flags_end;
        __m128i m[16];
        for (int q = 0; q < 4; ++q) {
            for (int i = 0; i < 4; ++i)
                m[4 * q + i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inputs[i] + b * kBlockLen + 16 * q));
            transpose4_sse41(m + 4 * q);
        }
        __m128i v[16] = {h[0],
                         h[1],
                         h[2],
                         h[3],
                         h[4],
                         h[5],
                         h[6],
                         h[7],
                         _mm_set1_epi32(static_cast<int>(kIv[0])),
                         _mm_set1_epi32(static_cast<int>(kIv[1])),
                         _mm_set1_epi32(static_cast<int>(kIv[2])),
                         _mm_set1_epi32(static_cast<int>(kIv[3])),
                         counter_low,
                         counter_high,
                         _mm_set1_epi32(static_cast<int>(kBlockLen)),
                         _mm_set1_epi32(static_cast<int>(block_flags))};
        for (const auto& k : kSchedule) {
            g_sse41(v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, m, k.data());
            g_sse41(v, 0, 1, 2, 3, 5, 6, 7, 4, 10, 11, 8, 9, 15, 12, 13, 14, m, k.data() + 8);
        }
        for (int i = 0; i < 8; ++i) h[i] = _mm_xor_si128(v[i], v[i + 8]);
        block_flags = job.flags;
    }
    transpose4_sse41(h);
    transpose4_sse41(h + 4);
    // A 128-bit vector holds half a chaining value, so the value of input i is put together from
    // h[i] and h[i + 4].
    for (int i = 0; i < 4; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * kOutLen), h[i]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * kOutLen + 16), h[i + 4]);
    }
}

#endif  // QUILLON_BLAKE3_X86

Blake3Kernel detect_kernel() {
#ifdef QUILLON_BLAKE3_X86
    // The processor's support is checked along with the system's saving of the wide
    // registers, so a kernel is only chosen where it can run.
    __builtin_cpu_init();
    // Widest first. A processor with AVX2 also has SSE4.1, on which hash_many relies for its
    // leftovers.
    if (__builtin_cpu_supports("avx2")) return Blake3Kernel::Avx2;
    if (__builtin_cpu_supports("sse4.1")) return Blake3Kernel::Sse41;
#endif
    return Blake3Kernel::Portable;
}

// Shared by all hashers of the process and set to the best kernel on first use. update reads it
// once per call, so a change counts from the next update on.
Blake3Kernel& kernel_in_use() {
    static Blake3Kernel kernel = best_blake3_kernel();
    return kernel;
}

std::size_t lanes_of(Blake3Kernel kernel) {
    switch (kernel) {
        case Blake3Kernel::Avx2:
            return 8;
        case Blake3Kernel::Sse41:
            return 4;
        case Blake3Kernel::Portable:
            break;
    }
    return 1;
}

// Takes full batches with the widest kernel allowed, then narrower ones: 15 inputs under AVX2 run
// as 8, 4 and three single ones. A count of 0 writes nothing.
void hash_many(Blake3Kernel kernel, std::size_t count, const ManyInputs& job, std::uint8_t* out) {
    const std::uint8_t* const* inputs = job.inputs;
    std::uint64_t counter = job.counter;
    const auto advance = [&](std::size_t n) {
        inputs += n;
        count -= n;
        if (job.increment_counter) counter += n;
        out += n * kOutLen;
    };
#ifdef QUILLON_BLAKE3_X86
    if (kernel == Blake3Kernel::Avx2)
        for (; count >= 8; advance(8)) hash8_avx2(inputs, job, counter, out);
    if (kernel != Blake3Kernel::Portable)
        for (; count >= 4; advance(4)) hash4_sse41(inputs, job, counter, out);
#else
    (void)kernel;
#endif
    for (; count >= 1; advance(1)) hash_one_portable(*inputs, job, counter, out);
}

// The chaining values of the whole chunks `input` is made of (len a multiple of the
// chunk length, at most one kernel's width of chunks), the first numbered `counter`.
std::size_t compress_chunks(Blake3Kernel kernel, const std::uint8_t* input, std::size_t len, std::uint64_t counter,
                            std::uint8_t* out) {
    const std::uint8_t* chunks[kMaxDegree];
    std::size_t n = 0;
    for (std::size_t at = 0; at + kChunkLen <= len; at += kChunkLen) chunks[n++] = input + at;
    hash_many(kernel, n, {chunks, kChunkLen / kBlockLen, counter, true, 0, kChunkStart, kChunkEnd}, out);
    return n;
}

// Joins neighbouring chaining values in pairs; an odd last one is carried up as it is.
std::size_t compress_parents(Blake3Kernel kernel, const std::uint8_t* cvs, std::size_t count, std::uint8_t* out) {
    // Room for eight pairs, so at most 16 values may come in, which is what two halves of
    // compress_subtree_wide can return.
    const std::uint8_t* pairs[kMaxDegree];
    std::size_t n = 0;
    for (; count - 2 * n >= 2; ++n) pairs[n] = cvs + 2 * n * kOutLen;
    hash_many(kernel, n, {pairs, 1, 0, false, kParent, 0, 0}, out);
    // With 5 values, two pairs are joined and the fifth is copied unhashed, which gives 3; it
    // finds its partner on a higher level.
    if (count > 2 * n) {
        std::memcpy(out + n * kOutLen, cvs + 2 * n * kOutLen, kOutLen);
        return n + 1;
    }
    return n;
}

// The largest power of two times the chunk length that leaves at least one byte of `len`
// for the right-hand side.
std::size_t left_len(std::size_t len) {
    // len must exceed one chunk. The minus one keeps a full power of two from going wholly to the
    // left: 4096 bytes split into 2048 and 2048, while 5120 split into 4096 and 1024.
    const std::size_t full_chunks = (len - 1) / kChunkLen;
    return std::bit_floor(full_chunks) * kChunkLen;
}

// Hashes the subtree of whole chunks `input` (len a multiple of the chunk length) down
// to at most max(lanes, 2) chaining values, keeping every kernel lane busy on each level.
std::size_t compress_subtree_wide(Blake3Kernel kernel, const std::uint8_t* input, std::size_t len,
                                  std::uint64_t counter, std::uint8_t* out) {
    const std::size_t lanes = lanes_of(kernel);
    if (len <= lanes * kChunkLen) return compress_chunks(kernel, input, len, counter, out);
    const std::size_t left = left_len(len);
    // With one lane the left side still gives back two values once it spans two chunks.
    const std::size_t left_room = left > kChunkLen ? std::max<std::size_t>(lanes, 2) : lanes;
    std::uint8_t cvs[2 * kMaxDegree * kOutLen];
    const std::size_t left_n = compress_subtree_wide(kernel, input, left, counter, cvs);
    // The right half's chunks are numbered after the left's, and its values must follow without a
    // gap. They do, because the left half is a power of two large enough to give exactly left_room
    // values.
    const std::size_t right_n =
        compress_subtree_wide(kernel, input + left, len - left, counter + left / kChunkLen, cvs + left_room * kOutLen);
    // Happens with one lane and two chunks. Both values go up as they are: joining them would
    // already form the parent, while the caller needs its two children.
    if (left_n == 1) {
        std::memcpy(out, cvs, 2 * kOutLen);
        return 2;
    }
    return compress_parents(kernel, cvs, left_n + right_n, out);
}

// The two children of the root of the subtree `input` (more than one chunk).
void compress_subtree_to_parent_node(Blake3Kernel kernel, const std::uint8_t* input, std::size_t len,
                                     std::uint64_t counter, std::uint8_t* out) {
    std::uint8_t cvs[kMaxDegree * kOutLen];
    std::size_t n = compress_subtree_wide(kernel, input, len, counter, cvs);
    // Eight values become four, then two. It has to stop there, as the join of the last two may be
    // the root, which needs kRoot.
    while (n > 2) {
        std::uint8_t joined[kMaxDegree * kOutLen / 2];
        n = compress_parents(kernel, cvs, n, joined);
        std::memcpy(cvs, joined, n * kOutLen);
    }
    std::memcpy(out, cvs, 2 * kOutLen);
}

}  // namespace

Blake3::Blake3() : chunk_cv_(kIv) {}

// Callers pass at most what the current chunk can still take, since nothing here starts a new
// chunk.
void Blake3::update_chunk(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // A full block is compressed only when another byte arrives: the last block of a chunk
        // needs kChunkEnd, which close_chunk or finalize adds.
        if (block_len_ == kBlockLen) {
            const std::uint32_t flags = blocks_compressed_ == 0 ? kChunkStart : 0;
            chunk_cv_ = first_eight(compress(chunk_cv_, block_words(block_.data()), chunk_counter_,
                                             static_cast<std::uint32_t>(kBlockLen), flags));
            ++blocks_compressed_;
            block_len_ = 0;
            block_.fill(0);
        }
        const std::size_t take = std::min(kBlockLen - block_len_, bytes.size());
        std::memcpy(block_.data() + block_len_, bytes.data(), take);
        block_len_ += take;
        bytes = bytes.subspan(take);
    }
}

void Blake3::close_chunk() {
    const Output out{chunk_cv_, block_words(block_.data()), chunk_counter_, static_cast<std::uint32_t>(block_len_),
                     (blocks_compressed_ == 0 ? kChunkStart : 0) | kChunkEnd};
    // Pushed with the number of chunks before this one, so the counter may rise only afterwards.
    push_cv(out.chaining_value(), chunk_counter_);
    ++chunk_counter_;
    chunk_cv_ = kIv;
    block_.fill(0);
    block_len_ = 0;
    blocks_compressed_ = 0;
}

void Blake3::merge_cv_stack(std::uint64_t total_chunks) {
    // A complete tree of `total_chunks` chunks has one subtree per set bit of the count.
    const auto complete = static_cast<std::size_t>(std::popcount(total_chunks));
    // Six chunks are 110 in binary, so two values stay, for subtrees of 4 and 2 chunks. The two on
    // top, the newest, are joined into the lower one's place.
    while (cv_stack_len_ > complete) {
        cv_stack_[cv_stack_len_ - 2] =
            parent_output(cv_stack_[cv_stack_len_ - 2], cv_stack_[cv_stack_len_ - 1]).chaining_value();
        --cv_stack_len_;
    }
}

void Blake3::push_cv(const Words& cv, std::uint64_t chunks_before) {
    // Merging waits until another value arrives. Only then is it certain that the top pair isn't
    // the root's children, which finalize must join with kRoot.
    merge_cv_stack(chunks_before);
    cv_stack_[cv_stack_len_++] = cv;
}

void Blake3::update(std::span<const std::uint8_t> bytes) {
    const Blake3Kernel kernel = kernel_in_use();
    const std::size_t chunk_filled = blocks_compressed_ * kBlockLen + block_len_;
    if (chunk_filled > 0) {
        const std::size_t take = std::min(kChunkLen - chunk_filled, bytes.size());
        update_chunk(bytes.first(take));
        bytes = bytes.subspan(take);
        if (bytes.empty()) return;
        // The chunk is only closed once more input shows that it is not the last one.
        close_chunk();
    }
    // Whole subtrees straight from the caller's bytes, as large as the position in the
    // tree allows; the last chunk always stays behind for finalize.
    while (bytes.size() > kChunkLen) {
        // A subtree must start at a multiple of its own size. With 3 chunks done and 8192 bytes
        // waiting, the sizes 8192, 4096 and 2048 clash with 3072, so one chunk is taken; the next
        // turn, at 4 chunks with 7168 bytes left, takes 4096.
        std::size_t subtree_len = std::bit_floor(bytes.size());
        const std::uint64_t count_so_far = chunk_counter_ * kChunkLen;
        while (((subtree_len - 1) & count_so_far) != 0) subtree_len /= 2;
        if (subtree_len <= kChunkLen) {
            // A lone chunk has no two children to push, so it goes through the buffer. More than
            // one chunk was waiting, so this isn't the last and may be closed.
            update_chunk(bytes.first(kChunkLen));
            close_chunk();
        } else {
            std::uint8_t children[2 * kOutLen];
            compress_subtree_to_parent_node(kernel, bytes.data(), subtree_len, chunk_counter_, children);
            const std::uint64_t subtree_chunks = subtree_len / kChunkLen;
            // The children are pushed unjoined, as their parent may be the root. The second count
            // includes the left half, so the left child stays on the stack: for 4 chunks after 4
            // others the counts are 4 and 6, and the one value left after merging becomes three.
            push_cv(cv_words(children), chunk_counter_);
            push_cv(cv_words(children + kOutLen), chunk_counter_ + subtree_chunks / 2);
            chunk_counter_ += subtree_chunks;
        }
        bytes = bytes.subspan(subtree_len);
    }
    if (!bytes.empty()) {
        update_chunk(bytes);
        // The buffered bytes prove that the pairs on the stack aren't the root's children.
        // finalize relies on this merge: with four chunks done and one byte more, the two halves
        // must be one value before the last chunk joins, or the tree would have the wrong shape.
        merge_cv_stack(chunk_counter_);
    }
}

void Blake3::update(std::string_view bytes) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Blake3Digest Blake3::finalize() const {
    Output out;
    std::size_t below = cv_stack_len_;
    // With no input at all the stack is empty, and the root is a chunk with a single block of
    // length 0.
    if (blocks_compressed_ > 0 || block_len_ > 0 || cv_stack_len_ == 0) {
        out = {chunk_cv_, block_words(block_.data()), chunk_counter_, static_cast<std::uint32_t>(block_len_),
               (blocks_compressed_ == 0 ? kChunkStart : 0) | kChunkEnd};
    } else {
        // The input ended on a subtree boundary: the last two values are the root's children.
        out = parent_output(cv_stack_[below - 2], cv_stack_[below - 1]);
        below -= 2;
    }
    while (below > 0) out = parent_output(cv_stack_[--below], out.chaining_value());
    // The loop joined from the newest, smallest subtree to the oldest, so out is now the node
    // above the whole input, the one compression that takes kRoot.
    const Words16 words = out.root_words();
    Blake3Digest digest;
    for (std::size_t i = 0; i < 8; ++i) store_le(digest.data() + 4 * i, words[i]);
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

Blake3Kernel best_blake3_kernel() {
    // The processor is asked once, on the first call, and the answer is kept for the life of the
    // process.
    static const Blake3Kernel best = detect_kernel();
    return best;
}

void use_blake3_kernel(Blake3Kernel kernel) {
    // std::min compares the enumerators, so their order must rise from Portable to Avx2; a request
    // beyond what the processor can run is then lowered to its best kernel.
    kernel_in_use() = std::min(kernel, best_blake3_kernel());
}

}  // namespace quillon::tools
