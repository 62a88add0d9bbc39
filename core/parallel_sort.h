#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "core/sys/thread.h"

namespace quillon {

namespace parallel_sort_detail {

// Runs task(0) .. task(count - 1), all but the first on threads of their own; a task
// whose thread cannot be started runs on the calling thread instead.
template <typename Task>
void run_side_by_side(std::size_t count, const Task& task) {
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < count; ++k) {
        auto thread = try_spawn_named_thread("sort-part", [&task, k] { task(k); });
        if (thread)
            threads.push_back(std::move(*thread));
        else
            task(k);
    }
    task(0);
    for (std::thread& thread : threads) thread.join();
}

}  // namespace parallel_sort_detail

// How many parts a large sort is cut into: one per core, at most eight.
inline std::size_t sort_parts_for_this_machine() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

// Sorts `items` by `less`, on several cores once there are enough of them: `parts`
// parts are sorted side by side and then merged in pairs, each round's merges side by
// side too. Meant for total orders, where every correct sort gives the same result.
template <typename T, typename Less>
void sort_on_cores(std::span<T> items, Less less, std::size_t parts = sort_parts_for_this_machine()) {
    constexpr std::size_t kParallelFrom = 1 << 16;
    const std::size_t n = items.size();
    if (n < kParallelFrom) parts = 1;
    if (parts <= 1) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<std::size_t> bounds;
    for (std::size_t k = 0; k <= parts; ++k) bounds.push_back(n * k / parts);
    parallel_sort_detail::run_side_by_side(
        parts, [&](std::size_t k) { std::sort(items.begin() + bounds[k], items.begin() + bounds[k + 1], less); });

    // Left uninitialised where T allows, so that its pages are first touched by the merges.
    const auto scratch = std::make_unique_for_overwrite<T[]>(n);
    std::span<T> from = items;
    std::span<T> to(scratch.get(), n);
    while (bounds.size() > 2) {
        const std::size_t runs = bounds.size() - 1;
        parallel_sort_detail::run_side_by_side((runs + 1) / 2, [&](std::size_t k) {
            const std::size_t lo = bounds[2 * k];
            const std::size_t mid = bounds[2 * k + 1];
            const std::size_t hi = 2 * k + 2 < bounds.size() ? bounds[2 * k + 2] : mid;
            std::merge(std::make_move_iterator(from.begin() + lo), std::make_move_iterator(from.begin() + mid),
                       std::make_move_iterator(from.begin() + mid), std::make_move_iterator(from.begin() + hi),
                       to.begin() + lo, less);
        });
        std::vector<std::size_t> merged;
        for (std::size_t k = 0; k < bounds.size(); k += 2) merged.push_back(bounds[k]);
        if (merged.back() != n) merged.push_back(n);
        bounds = std::move(merged);
        std::swap(from, to);
    }
    if (from.data() != items.data()) std::move(from.begin(), from.end(), items.begin());
}

}  // namespace quillon
