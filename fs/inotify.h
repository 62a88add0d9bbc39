#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "core/sys/system_error.h"

// The process's one inotify instance and the one thread that reads it and hands each
// notification to the watches of its watch descriptor. Watches of the same folder share
// the kernel's descriptor, which is counted: dropping one leaves the others running.
namespace quillon::fs {

// One notification of a watched path, as the kernel words it.
struct InotifyEvent {
    std::uint32_t mask = 0;  // IN_* bits; IN_Q_OVERFLOW reaches every watch
    std::uint32_t cookie = 0;
    std::string name;  // the entry inside a watched folder; empty for the path itself
};

// Runs on the facility's thread with each notification of a watch, or a failure of
// the facility. It must not block for long: every watch of the process waits on it.
using InotifyHandler = std::function<void(std::expected<InotifyEvent, SystemError>)>;

// One registration with the facility; dropping it ends it. A handler may still run once
// for a notification that was being handed over while its watch was dropped.
class InotifyWatch {
public:
    // Watches `path` (not recursively) for the events in `mask`; further IN_* flags such
    // as IN_ONLYDIR apply to this call. Answers the kernel's error when it refuses.
    static std::expected<InotifyWatch, SystemError> add(const std::filesystem::path& path, std::uint32_t mask,
                                                        InotifyHandler handler);

    InotifyWatch(InotifyWatch&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    InotifyWatch& operator=(InotifyWatch&& other) noexcept;
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;
    ~InotifyWatch() { release(); }

    // The kernel's watch descriptor this watch shares, -1 once it has ended.
    int descriptor() const;

private:
    explicit InotifyWatch(std::uint64_t id) : id_(id) {}
    void release();

    std::uint64_t id_ = 0;
};

// How many kernel watch descriptors the facility holds at this moment.
std::size_t inotify_descriptor_count();

}  // namespace quillon::fs
