#pragma once

#include <cstddef>

namespace quillon {

// Hands the memory allocator's free pages back to the system. An allocator keeps the
// pages a large listing or a large frame freed, for the next one; once such a thing is
// gone for good, the pages would stay resident for nothing. Frees what the calling
// thread's heap holds and what threads that ended left behind; costs a walk over the
// heap, so it is for after large frees, not for every frame.
void release_free_memory();

// While one lives, pages the allocator frees stay with it for a few milliseconds, to be
// used again, instead of going back to the system at once (as they do otherwise: see
// app/main.cpp). For a burst of short-lived allocations on one thread, such as the GL
// driver making a context, which allocates and frees some megabytes over and over: given
// back at once, every page is faulted in and zeroed again, which made opening the first
// window's context four times as slow. Made and ended on one thread; without the
// program's allocator it does nothing.
class ReuseFreedPagesBriefly {
public:
    ReuseFreedPagesBriefly();
    ~ReuseFreedPagesBriefly();
    ReuseFreedPagesBriefly(const ReuseFreedPagesBriefly&) = delete;
    ReuseFreedPagesBriefly& operator=(const ReuseFreedPagesBriefly&) = delete;

private:
    long delay_before_ = -1;  // -1: nothing to put back
};

// Whether a drop from `before` to `after` items is large enough to hand pages back for.
constexpr bool worth_releasing(std::size_t before, std::size_t after) {
    return before >= 10'000 && after < before / 2;
}

}  // namespace quillon
