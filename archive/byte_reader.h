#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "archive/error.h"

// The one read operation every layer of an archive's reading chain offers (the archive
// file, its read buffer, a decoder, the guard, a member's data), and the read buffer.
namespace quillon::archive {

// A source of bytes read front to back.
class ByteReader {
public:
    virtual ~ByteReader() = default;

    // Reads up to `count` bytes into `buffer`: the number read, 0 at the end, or the
    // failure.
    virtual std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) = 0;
};

// The read buffer between a source and the decoder that draws from it.
class BufferedReader final : public ByteReader {
public:
    static constexpr std::size_t kCapacity = 1024 * 1024;

    explicit BufferedReader(std::unique_ptr<ByteReader> inner, std::size_t capacity = kCapacity);

    // The bytes waiting in the buffer, refilled from the source when it is empty; empty
    // only at the end of the source.
    std::expected<std::string_view, ReadError> fill();
    // Marks `count` bytes of what fill() gave as used.
    void consume(std::size_t count);

    // A large request on an empty buffer reads straight into `buffer`.
    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override;

private:
    std::unique_ptr<ByteReader> inner_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace quillon::archive
