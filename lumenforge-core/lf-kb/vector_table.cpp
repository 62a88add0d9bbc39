/*
 * Stores vectors grouped by their number of components and computes the norms and dot products
 * used to rank them. Both ways of adding a vector find or create the block for its dimension and
 * then append one id, one row of components and one norm, so position k means the same vector in
 * all three arrays.
 */
#include "lumenforge-core/lf-kb/vector_table.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace lumenforge::kb {
namespace {

// Four floats, which every x86-64 and ARMv8 processor adds and multiplies as one.
using Float4 = float __attribute__((vector_size(16)));

// Copying through memcpy lets p point at any float; a direct Float4 load would need 16-byte
// alignment, which rows in the array do not promise.
Float4 load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

float vector_norm(std::span<const float> vector) {
    float sum = 0.0f;
    for (float x : vector) sum += x * x;
    return std::max(std::sqrt(sum), kVectorNormFloor);
}

float dot_product(const float* a, const float* b, std::size_t size) {
    // Four independent sums of four lanes each: no addition waits on the one before it.
    Float4 s0{};
    Float4 s1{};
    Float4 s2{};
    Float4 s3{};
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        s0 += load4(a + i) * load4(b + i);
        s1 += load4(a + i + 4) * load4(b + i + 4);
        s2 += load4(a + i + 8) * load4(b + i + 8);
        s3 += load4(a + i + 12) * load4(b + i + 12);
    }
    const Float4 s = (s0 + s1) + (s2 + s3);
    float sum = (s[0] + s[1]) + (s[2] + s[3]);
    // Takes what is left after the steps of 16: for size 37 the lanes cover 0 to 31 and this loop
    // adds 32 to 36.
    for (; i < size; ++i) sum += a[i] * b[i];
    return sum;
}

VectorTable::Block& VectorTable::block_for(std::size_t dimensions) {
    for (Block& block : blocks_)
        if (block.dimensions == dimensions) return block;
    // Growing blocks_ can move the blocks, so references and pointers from earlier lookups must
    // not be kept across an add.
    blocks_.push_back(Block{dimensions, {}, {}, {}});
    return blocks_.back();
}

void VectorTable::add(std::int64_t id, std::span<const float> components) {
    Block& block = block_for(components.size());
    block.ids.push_back(id);
    block.components.insert(block.components.end(), components.begin(), components.end());
    block.norms.push_back(vector_norm(components));
}

void VectorTable::add_blob(std::int64_t id, std::span<const std::uint8_t> blob) {
    // Whole floats only: a blob of 14 bytes gives 3 components.
    const std::size_t dimensions = blob.size() / 4;
    Block& block = block_for(dimensions);
    const std::size_t start = block.components.size();
    block.components.resize(start + dimensions);
    // Taken after the resize, which may move the array; nothing below grows it again, so the
    // pointer holds for the norm.
    float* row = block.components.data() + start;
    if constexpr (std::endian::native == std::endian::little) {
        if (dimensions > 0) std::memcpy(row, blob.data(), dimensions * 4);
    } else {
        for (std::size_t i = 0; i < dimensions; ++i) {
            std::uint32_t bits = 0;
            // Puts the last byte of each group on top: 00 00 80 3F becomes 0x3F800000, which is
            // 1.0.
            for (int b = 3; b >= 0; --b) bits = (bits << 8) | blob[i * 4 + static_cast<std::size_t>(b)];
            row[i] = std::bit_cast<float>(bits);
        }
    }
    block.ids.push_back(id);
    block.norms.push_back(vector_norm({row, dimensions}));
}

void VectorTable::shrink_to_fit() {
    for (Block& block : blocks_) {
        block.ids.shrink_to_fit();
        block.components.shrink_to_fit();
        block.norms.shrink_to_fit();
    }
}

const VectorTable::Block* VectorTable::block(std::size_t dimensions) const {
    for (const Block& block : blocks_)
        if (block.dimensions == dimensions) return &block;
    return nullptr;
}

std::size_t VectorTable::size() const {
    std::size_t total = 0;
    for (const Block& block : blocks_) total += block.ids.size();
    return total;
}

}  // namespace lumenforge::kb
