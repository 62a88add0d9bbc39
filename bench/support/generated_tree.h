#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/core.h>

// The tree the archive benchmarks pack and unpack: about `files` files and `mib` MiB in
// mixed sizes and kinds of content, drawn from a fixed seed.

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        fmt::print(stderr, "cannot write {}\n", path.native());
        std::exit(1);
    }
    ::close(fd);
}

// Text-like bytes drawn from a small vocabulary (they compress about 4:1), or random
// bytes (they do not compress), `size` of them.
inline std::string content(std::mt19937_64& random, std::size_t size, bool text) {
    static const std::vector<std::string> words = {"archive ", "folder ", "quillon ", "extract ", "members ", "the ",
                                                   "of ",      "and ",    "data\n",   "1024 ",    "zip ",     "tar "};
    std::string out;
    out.reserve(size + 16);
    if (text) {
        while (out.size() < size) out += words[random() % words.size()];
    } else {
        while (out.size() < size) {
            const std::uint64_t value = random();
            out.append(reinterpret_cast<const char*>(&value), sizeof value);
        }
    }
    out.resize(size);
    return out;
}

// About `files` files and `mib` MiB: most of them small, a few large ones carrying most
// of the bytes, in folders of 200.
inline void generate_tree(const std::filesystem::path& root, std::size_t files, std::size_t mib) {
    std::mt19937_64 random(42);
    const std::uint64_t total = static_cast<std::uint64_t>(mib) * 1024 * 1024;
    const std::size_t large = std::max<std::size_t>(1, files / 500);
    const std::uint64_t small_budget = total / 4;
    const std::uint64_t small_size = std::max<std::uint64_t>(1, small_budget / (files - large));
    const std::uint64_t large_size = (total - small_budget) / large;
    for (std::size_t i = 0; i < files; ++i) {
        const std::filesystem::path folder = root / fmt::format("d{:03}", i / 200);
        if (i % 200 == 0) std::filesystem::create_directories(folder);
        const bool is_large = i % (files / large) == 0 && i / (files / large) < large;
        const std::uint64_t size = is_large ? large_size : (random() % (2 * small_size)) + 1;
        write_bytes(folder / fmt::format("f{:05}.{}", i, i % 3 == 0 ? "bin" : "txt"),
                    content(random, static_cast<std::size_t>(size), i % 3 != 0));
    }
}
