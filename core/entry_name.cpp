/*
 * Builds the counted blocks that names read, one per string or one per batch, and frees them. Both
 * paths set the count in `make_block` before any name exists, so the private constructor never
 * raises it.
 */
#include "core/entry_name.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace quillon {
namespace {

constexpr std::size_t kMostBytes = std::numeric_limits<std::uint32_t>::max();

}  // namespace

EntryName::EntryName(std::string_view bytes) {
    // Leaves the defaults in place: size 0 tells `retain` and `release` that there is no block to
    // count.
    if (bytes.empty()) return;
    if (bytes.size() >= kMostBytes) throw std::length_error("an entry name of over 4 GiB");
    char* copy = make_block(bytes.size() + 1, 1);
    std::memcpy(copy, bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    data_ = copy;
    size_ = static_cast<std::uint32_t>(bytes.size());
}

char* EntryName::make_block(std::size_t bytes, std::uint32_t count) {
    void* memory = ::operator new(sizeof(Block) + bytes);
    auto* block = new (memory) Block{count};
    return reinterpret_cast<char*>(block + 1);
}

void EntryName::free_block(Block* block) noexcept {
    block->~Block();
    ::operator delete(static_cast<void*>(block));
}

void EntryNameArena::add(std::string_view name) {
    if (bytes_.size() + name.size() + 1 > kMostBytes) throw std::length_error("entry names of over 4 GiB in one block");
    bytes_.append(name);
    bytes_.push_back('\0');
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size() - 1));
}

std::vector<EntryName> EntryNameArena::take() {
    // Allocated before the block, so a throw here leaks nothing and leaves the arena as it was.
    std::vector<EntryName> names(ends_.size());
    // Empty names never release, so counting them would keep the block alive forever. Adding "ab",
    // "" and "c" gives ends 2, 3, 5 and starts 0, 3, 4: count 2.
    std::uint32_t count = 0;
    for (std::size_t at = 0, start = 0; at < ends_.size(); start = ends_[at++] + 1)
        if (ends_[at] > start) ++count;
    if (count > 0) {
        // Every name made below holds one of the block's counted names from the start.
        char* bytes = EntryName::make_block(bytes_.size(), count);
        std::memcpy(bytes, bytes_.data(), bytes_.size());
        std::uint32_t start = 0;
        for (std::size_t at = 0; at < ends_.size(); start = ends_[at++] + 1)
            if (ends_[at] > start) names[at] = EntryName(bytes + start, start, ends_[at] - start);
    }
    bytes_.clear();
    ends_.clear();
    return names;
}

}  // namespace quillon
