/*
 * Collects small writes in memory and sends them to a file descriptor in larger pieces, while
 * bytes taken earlier can still be replaced. flushed_ counts the bytes that left the buffer, so
 * the buffer's first byte has that offset in the output, and overwrite() splits its data there.
 * The output must start at offset 0 of the file, and the last write needs a flush(), as no
 * destructor does it.
 */
#include "archive/byte_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillon::archive {

namespace {

std::expected<void, SystemError> write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error());
        }
        // The system may take fewer bytes than offered, so the loop goes on with the remainder.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, SystemError> pwrite_all(int fd, const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error());
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

}  // namespace

FileWriter::FileWriter(int fd, std::size_t capacity) : fd_(fd), capacity_(capacity) {
    buffer_.reserve(capacity_);
}

std::expected<void, SystemError> FileWriter::write(std::string_view data) {
    if (buffer_.size() + data.size() > capacity_)
        if (auto flushed = flush(); !flushed) return flushed;
    // The buffer is empty here, emptied by the flush above if need be, so writing directly keeps
    // the order.
    if (data.size() >= capacity_) {
        if (auto written = write_all(fd_, data.data(), data.size()); !written) return written;
        flushed_ += data.size();
        return {};
    }
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    return {};
}

std::expected<void, SystemError> FileWriter::flush() {
    auto written = write_all(fd_, buffer_.data(), buffer_.size());
    // What failed to go out is dropped: the output is abandoned after any failure.
    flushed_ += buffer_.size();
    buffer_.clear();
    return written;
}

std::expected<void, SystemError> FileWriter::overwrite(std::uint64_t offset, std::string_view data) {
    // The part before the buffer goes to the file, the rest into the buffer.
    const std::size_t in_file =
        offset >= flushed_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), flushed_ - offset));
    if (in_file > 0)
        if (auto written = pwrite_all(fd_, data.data(), in_file, offset); !written) return written;
    const std::string_view rest = data.substr(in_file);
    if (rest.empty()) return {};
    // With 100 bytes flushed, 20 bytes at offset 90 put 10 into the file; the other 10 start at 90
    // + 10 - 100 = 0 in the buffer.
    const std::uint64_t start = offset + in_file - flushed_;
    if (start + rest.size() > buffer_.size())
        return std::unexpected(SystemError::make(ErrorKind::InvalidInput, "overwrite past the end of the output"));
    std::memcpy(buffer_.data() + start, rest.data(), rest.size());
    return {};
}

}  // namespace quillon::archive
