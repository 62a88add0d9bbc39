#pragma once

#include <cstddef>

namespace quillon {

// Hands the memory allocator's free pages back to the system. An allocator keeps the
// pages a large listing or a large frame freed, for the next one; once such a thing is
// gone for good, the pages would stay resident for nothing. Frees what the calling
// thread's heap holds and what threads that ended left behind; costs a walk over the
// heap, so it is for after large frees, not for every frame.
void release_free_memory();

// Whether a drop from `before` to `after` items is large enough to hand pages back for.
constexpr bool worth_releasing(std::size_t before, std::size_t after) {
    return before >= 10'000 && after < before / 2;
}

}  // namespace quillon
