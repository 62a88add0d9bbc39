#pragma once

#include <memory>

namespace quillon {

// One record an owner holds on the heap, so that the owner's header needs only the record's
// forward declaration. Made with its owner (the owner's constructor is compiled where the
// record is complete), moved with it, and const through a const owner.
template <typename T>
class RecordBox {
public:
    RecordBox() : held_(std::make_unique<T>()) {}
    RecordBox(RecordBox&&) noexcept = default;
    RecordBox& operator=(RecordBox&&) noexcept = default;
    ~RecordBox() = default;

    T* operator->() { return held_.get(); }
    const T* operator->() const { return held_.get(); }
    T& operator*() { return *held_; }
    const T& operator*() const { return *held_; }

private:
    std::unique_ptr<T> held_;
};

}  // namespace quillon
