// Times extract_archive against `bsdtar -xf` on the same archives, on disk and in memory
// (/dev/shm): a generated tree of about 20,000 files and 1 GiB in mixed sizes and kinds
// of content, packed as tar.gz, tar.zst, multi-block tar.xz (`xz -T0`) and zip. Every
// extraction goes into an empty folder, from an archive already in the page cache, and
// its result is removed before the next one. Prints both times and their ratio for each
// format; the goal is a ratio of at most 1.1.
//
// Usage: extract_bench [--files N] [--mib N] [--runs N] [DIR...]

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "archive/extract.h"
#include "linux/exec.h"

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

void write_bytes(const stdfs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        fmt::print(stderr, "cannot write {}\n", path.native());
        std::exit(1);
    }
    ::close(fd);
}

// Text-like bytes drawn from a small vocabulary (they compress about 4:1), or random
// bytes (they do not compress), `size` of them.
std::string content(std::mt19937_64& random, std::size_t size, bool text) {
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
void generate_tree(const stdfs::path& root, std::size_t files, std::size_t mib) {
    std::mt19937_64 random(42);
    const std::uint64_t total = static_cast<std::uint64_t>(mib) * 1024 * 1024;
    const std::size_t large = std::max<std::size_t>(1, files / 500);
    const std::uint64_t small_budget = total / 4;
    const std::uint64_t small_size = std::max<std::uint64_t>(1, small_budget / (files - large));
    const std::uint64_t large_size = (total - small_budget) / large;
    for (std::size_t i = 0; i < files; ++i) {
        const stdfs::path folder = root / fmt::format("d{:03}", i / 200);
        if (i % 200 == 0) stdfs::create_directories(folder);
        const bool is_large = i % (files / large) == 0 && i / (files / large) < large;
        const std::uint64_t size = is_large ? large_size : (random() % (2 * small_size)) + 1;
        write_bytes(folder / fmt::format("f{:05}.{}", i, i % 3 == 0 ? "bin" : "txt"),
                    content(random, static_cast<std::size_t>(size), i % 3 != 0));
    }
}

bool run_tool(const std::string& program, std::vector<std::string> args) {
    auto ran = quillon_linux::run_output(program, std::move(args));
    if (!ran) fmt::print(stderr, "{} failed: {}\n", program, ran.error().text);
    return ran.has_value();
}

double seconds(const std::function<bool()>& body) {
    const auto start = Clock::now();
    if (!body()) std::exit(1);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time (user and system) of this process, or of its waited-for children.
double cpu_seconds(int who) {
    struct rusage usage {};
    ::getrusage(who, &usage);
    const auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return secs(usage.ru_utime) + secs(usage.ru_stime);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void drop(const stdfs::path& path) {
    std::error_code ec;
    stdfs::remove_all(path, ec);
}

bool ours(const stdfs::path& archive, const stdfs::path& into) {
    quillon::archive::ExtractProgress progress;
    std::atomic<bool> cancel{false};
    auto result = quillon::archive::extract_archive(archive, into, {}, progress, cancel);
    if (!result) fmt::print(stderr, "extract_archive failed: {}\n", result.error().message());
    return result.has_value();
}

void compare(const stdfs::path& root, const std::string& name, int runs) {
    const stdfs::path archive = root / name;
    std::vector<double> a, b;
    double cpu_a = 0, cpu_b = 0;
    for (int i = 0; i < runs; ++i) {
        // Alternate which one goes first, so that neither always meets a cooler cache.
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours_turn = (i + turn) % 2 == 0;
            const stdfs::path into = root / (ours_turn ? "ours-out" : "theirs-out");
            stdfs::create_directory(into);
            const int who = ours_turn ? RUSAGE_SELF : RUSAGE_CHILDREN;
            const double cpu_before = cpu_seconds(who);
            if (ours_turn)
                a.push_back(seconds([&] { return ours(archive, into); }));
            else
                b.push_back(seconds([&] {
                    return run_tool("bsdtar", {"-xf", archive.native(), "-C", into.native()});
                }));
            (ours_turn ? cpu_a : cpu_b) += cpu_seconds(who) - cpu_before;
            ::sync();
            drop(into);
        }
    }
    const double x = median(a), y = median(b);
    fmt::print(
        "  {:<8} extract_archive {:7.3f} s   bsdtar -xf {:7.3f} s   ratio {:.2f} (goal <= 1.1), median of {}; "
        "processor time per run {:.3f} s and {:.3f} s\n",
        name.substr(name.find('.') + 1), x, y, x / y, runs, cpu_a / runs, cpu_b / runs);
}

void run(const stdfs::path& base, std::size_t files, std::size_t mib, int runs) {
    std::string pattern = (base / "quillon-extract-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) {
        fmt::print(stderr, "cannot make a folder in {}\n", base.native());
        return;
    }
    const stdfs::path root = pattern;
    fmt::print("{}: {} files, {} MiB\n", root.native(), files, mib);
    generate_tree(root / "tree", files, mib);
    const auto in_root = [&](const char* name) { return (root / name).native(); };
    const bool packed =
        run_tool("bsdtar", {"-cf", in_root("tree.tar"), "-C", root.native(), "tree"}) &&
        run_tool("bsdtar", {"-czf", in_root("tree.tar.gz"), "-C", root.native(), "tree"}) &&
        run_tool("bsdtar", {"--zstd", "-cf", in_root("tree.tar.zst"), "-C", root.native(), "tree"}) &&
        run_tool("xz", {"-T0", "-3", "-k", in_root("tree.tar")}) &&
        run_tool("bsdtar", {"--format", "zip", "-cf", in_root("tree.zip"), "-C", root.native(), "tree"});
    drop(root / "tree");
    drop(root / "tree.tar");
    if (packed) {
        for (const char* name : {"tree.tar.gz", "tree.tar.zst", "tree.tar.xz", "tree.zip"}) compare(root, name, runs);
    }
    drop(root);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t files = 20'000;
    std::size_t mib = 1024;
    int runs = 3;
    std::vector<stdfs::path> bases;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--files" && i + 1 < argc) {
            files = std::max<std::size_t>(10, std::stoul(argv[++i]));
        } else if (arg == "--mib" && i + 1 < argc) {
            mib = std::max<std::size_t>(1, std::stoul(argv[++i]));
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            bases.emplace_back(arg);
        }
    }
    if (bases.empty()) bases = {"/dev/shm", "/var/tmp"};
    for (const auto& base : bases) run(base, files, mib, runs);
    return 0;
}
