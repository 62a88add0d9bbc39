/*
 * Puts a refillable buffer in front of another byte source. The bytes from begin_ up to end_ are
 * those not used yet; fill() reads more when there are none, and read() copies out of them.
 */
#include "archive/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace quillon::archive {

BufferedReader::BufferedReader(std::unique_ptr<ByteReader> inner, std::size_t capacity)
    : inner_(std::move(inner)), buffer_(capacity) {}

std::expected<std::string_view, ReadError> BufferedReader::fill() {
    while (begin_ == end_) {
        auto got = inner_->read(buffer_.data(), buffer_.size());
        if (!got) {
            if (got.error().kind == ReadErrorKind::Interrupted) continue;
            return std::unexpected(std::move(got.error()));
        }
        begin_ = 0;
        end_ = *got;
        if (*got == 0) break;
    }
    // The view points into buffer_ and holds until the next refill.
    return std::string_view(buffer_.data() + begin_, end_ - begin_);
}

void BufferedReader::consume(std::size_t count) {
    begin_ = std::min(end_, begin_ + count);
}

std::expected<std::size_t, ReadError> BufferedReader::read(char* buffer, std::size_t count) {
    if (count == 0) return 0;
    // Only with nothing waiting, or later bytes would overtake those in the buffer.
    if (begin_ == end_ && count >= buffer_.size()) return inner_->read(buffer, count);
    auto available = fill();
    if (!available) return std::unexpected(std::move(available.error()));
    const std::size_t n = std::min(count, available->size());
    std::memcpy(buffer, available->data(), n);
    consume(n);
    return n;
}

}  // namespace quillon::archive
