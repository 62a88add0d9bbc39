// Sorts newline-separated names from a file in the program's natural order (or byte
// order with --bytewise). With --print the names are written in that order; otherwise
// only the time the sort took is printed.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordering.h"

namespace {

bool read_file(const char* path, std::string& out) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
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
            path = nullptr;
            break;
        }
    }
    if (!path) {
        fmt::print(stderr, "usage: natural_sort [--bytewise] [--print] FILE\n");
        return 2;
    }
    std::string text;
    if (!read_file(path, text)) {
        fmt::print(stderr, "natural_sort: cannot read {}\n", path);
        return 1;
    }
    std::vector<std::string_view> names = split_lines(text);

    const auto start = std::chrono::steady_clock::now();
    quillon::sort_names(names, !bytewise);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    if (!print) {
        fmt::print("sorted {} names in {:.3f} s\n", names.size(), took.count());
        return 0;
    }
    std::string out;
    out.reserve(text.size() + 1);
    for (std::string_view name : names) {
        out.append(name);
        out.push_back('\n');
    }
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
