// Sorts newline-separated names from a file in the program's natural order (or byte
// order with --bytewise). With --print the names are written in that order; otherwise
// only the time the sort took is printed.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/ordering.h"

namespace {

// Loads the file into one buffer, cuts it into views at the newlines, sorts the views and then
// reports the time or writes the names out. No name is copied before output, so the Text in main
// has to outlive the vector of views. Reading and writing both go on after a partial transfer or
// an interrupted call, and report failure through their bool result.
struct Text {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

// The whole file in one buffer; the names stay in it and are sorted as views.
bool read_file(const char* path, Text& out) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (ok) {
        const auto size = static_cast<std::size_t>(info.st_size);
        out.bytes = std::make_unique_for_overwrite<char[]>(size);
        // One read may return less than asked, so the loop goes on from out.size until the size
        // from fstat is reached. An end of file before that counts as failure; an empty file skips
        // the loop and succeeds.
        while (ok && out.size < size) {
            const ssize_t got = ::read(fd, out.bytes.get() + out.size, size - out.size);
            if (got < 0 && errno == EINTR) continue;
            ok = got > 0;
            if (ok) out.size += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    return ok;
}

std::vector<std::string_view> split_lines(const Text& text) {
    const char* p = text.bytes.get();
    const char* end = p + text.size;
    std::size_t count = 0;
    // Counts the newlines first so that the vector is allocated once; the extra place is for a
    // last line without a newline. "a\nb" and "a\nb\n" both give two lines, while "a\n\nb" gives
    // three, the middle one empty.
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', end - q))); ++q) ++count;
    std::vector<std::string_view> lines;
    lines.reserve(count + 1);
    while (p < end) {
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* stop = newline ? newline : end;
        lines.emplace_back(p, static_cast<std::size_t>(stop - p));
        p = stop + 1;
    }
    return lines;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool print_lines(const std::vector<std::string_view>& lines) {
    constexpr std::size_t kChunk = 1 << 20;
    auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    std::size_t used = 0;
    for (std::string_view line : lines) {
        // The newline counts towards the space: with 1,048,570 bytes used, a line of 5 bytes still
        // fits exactly and one of 6 flushes the buffer first.
        if (used + line.size() + 1 > kChunk) {
            if (!write_all(STDOUT_FILENO, buffer.get(), used)) return false;
            used = 0;
            // A line too long even for the empty buffer is written directly. The flush above has
            // already sent the earlier lines, so the order holds.
            if (line.size() + 1 > kChunk) {
                if (!write_all(STDOUT_FILENO, line.data(), line.size()) || !write_all(STDOUT_FILENO, "\n", 1))
                    return false;
                continue;
            }
        }
        std::memcpy(buffer.get() + used, line.data(), line.size());
        used += line.size();
        buffer[used++] = '\n';
    }
    return write_all(STDOUT_FILENO, buffer.get(), used);
}

}  // namespace

int main(int argc, char** argv) {
    bool print = false;
    bool bytewise = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--print") {
            print = true;
        } else if (arg == "--bytewise") {
            bytewise = true;
        } else if (!path && !arg.starts_with("--")) {
            path = argv[i];
        } else {
            // An unknown option or a second path clears the path, which leads to the usage message
            // and exit code 2.
            path = nullptr;
            break;
        }
    }
    if (!path) {
        fmt::print(stderr, "usage: natural_sort [--bytewise] [--print] FILE\n");
        return 2;
    }
    Text text;
    if (!read_file(path, text)) {
        fmt::print(stderr, "natural_sort: cannot read {}: {}\n", path, std::strerror(errno));
        return 1;
    }
    std::vector<std::string_view> names = split_lines(text);

    const auto start = std::chrono::steady_clock::now();
    quillon::sort_names(names, !bytewise);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    // With --print the time is left out, so standard output holds nothing but the names.
    if (!print) {
        fmt::print("sorted {} names in {:.3f} s\n", names.size(), took.count());
        return 0;
    }
    if (!print_lines(names)) {
        fmt::print(stderr, "natural_sort: cannot write: {}\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
