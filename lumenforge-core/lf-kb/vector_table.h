#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The stored vectors of one embedding model laid out for the meaning ranking: the
// components of all vectors of one dimension side by side in one array, each vector's
// norm worked out once when it is added, so that a search only streams the components
// through one dot product per vector.
namespace lumenforge::kb {

// The smallest norm a vector counts with, so that a zero vector scores 0 instead of NaN.
inline constexpr float kVectorNormFloor = 1e-6f;

// max(|v|, kVectorNormFloor), summed in index order.
float vector_norm(std::span<const float> vector);

// The dot product of two vectors of equal size, in a fixed order of partial sums that
// the compiler can keep in vector registers; the same inputs always give the same result.
float dot_product(const float* a, const float* b, std::size_t size);

class VectorTable {
public:
    // The vectors of one dimension, in the order they were added.
    struct Block {
        std::size_t dimensions = 0;
        std::vector<std::int64_t> ids;
        std::vector<float> components;  // ids.size() * dimensions, row after row
        std::vector<float> norms;       // vector_norm of each row

        std::span<const float> row(std::size_t k) const { return {components.data() + k * dimensions, dimensions}; }
    };

    void add(std::int64_t id, std::span<const float> components);
    // Adds a stored blob: little-endian 32-bit floats, 1 to 3 trailing bytes ignored.
    void add_blob(std::int64_t id, std::span<const std::uint8_t> blob);

    // Gives back the room that growing the arrays left over, for a table kept long.
    void shrink_to_fit();

    // The vectors of `dimensions` components, or null when there are none.
    const Block* block(std::size_t dimensions) const;
    // Vectors of every dimension.
    std::size_t size() const;

private:
    Block& block_for(std::size_t dimensions);

    std::vector<Block> blocks_;
};

}  // namespace lumenforge::kb
