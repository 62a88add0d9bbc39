#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "core/sys/system_error.h"

// The one write operation every layer of a new archive's writing chain offers (a
// compressor, the buffered output file), and the buffered output file itself.
namespace quillon::archive {

// A sink of bytes written front to back.
class ByteWriter {
public:
    virtual ~ByteWriter() = default;

    // Takes all of `data`, or fails.
    virtual std::expected<void, SystemError> write(std::string_view data) = 0;
};

// The 1 MiB write buffer in front of an open output file. The descriptor stays the
// caller's.
class FileWriter final : public ByteWriter {
public:
    static constexpr std::size_t kCapacity = 1024 * 1024;

    explicit FileWriter(int fd, std::size_t capacity = kCapacity);

    std::expected<void, SystemError> write(std::string_view data) override;
    // Writes out what the buffer holds.
    std::expected<void, SystemError> flush();
    // The bytes taken so far, those still in the buffer included.
    std::uint64_t position() const { return flushed_ + buffer_.size(); }
    // Replaces bytes taken earlier, at `offset` from the start (a header completed once
    // its member's data is known): in the buffer while they are still there, else in the
    // file.
    std::expected<void, SystemError> overwrite(std::uint64_t offset, std::string_view data);

private:
    int fd_;
    std::size_t capacity_;
    std::vector<char> buffer_;
    std::uint64_t flushed_ = 0;
};

}  // namespace quillon::archive
