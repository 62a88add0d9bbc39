#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

// Process-wide values filled once and then shared by every thread.
namespace quillon {

// A value computed by its initialiser at first use. Concurrent first users wait for the
// one that runs it; the initialiser never runs twice and the value is never replaced.
template <typename T>
class ComputedCell {
public:
    using Init = T (*)();
    constexpr explicit ComputedCell(Init init) : init_(init) {}
    ComputedCell(const ComputedCell&) = delete;
    ComputedCell& operator=(const ComputedCell&) = delete;

    const T& get() const {
        std::call_once(once_, [this] {
            value_.emplace(init_());
            filled_.store(true, std::memory_order_release);
        });
        return *value_;
    }

    // The value when some caller has computed it already; never computes.
    const T* peek() const { return filled_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

private:
    Init init_;
    mutable std::once_flag once_;
    mutable std::optional<T> value_;
    mutable std::atomic<bool> filled_{false};
};

// A value stored by one explicit set from a known place; later sets are dropped and
// readers before the set see nothing.
template <typename T>
class StoredCell {
public:
    constexpr StoredCell() = default;
    StoredCell(const StoredCell&) = delete;
    StoredCell& operator=(const StoredCell&) = delete;

    // Answers false, dropping `value`, when the cell holds a value already.
    bool set(T value) {
        std::lock_guard lock(mutex_);
        if (filled_.load(std::memory_order_relaxed)) return false;
        value_.emplace(std::move(value));
        filled_.store(true, std::memory_order_release);
        return true;
    }

    const T* get() const { return filled_.load(std::memory_order_acquire) ? &*value_ : nullptr; }

private:
    std::mutex mutex_;
    std::optional<T> value_;
    std::atomic<bool> filled_{false};
};

}  // namespace quillon
