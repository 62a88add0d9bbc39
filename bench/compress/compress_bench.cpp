// Times create_archive against `tar -cf - tree | zstd -T0 -9` and `tar -cf - tree |
// xz -T0 -6` on the tree of the extraction benchmark (about 20,000 files and 1 GiB in
// mixed sizes and kinds of content), packed as tar.zst and tar.xz at the normal level,
// which are the same settings. Both read a tree already in the page cache and write
// into the same folder; each result is removed before the next run. Prints both times
// and their ratio for each format; the goal is a ratio of at most 1.1.
//
// Usage: compress_bench [--files N] [--mib N] [--runs N] [--format zst|xz] [--only ours|theirs]
//                       [DIR...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "archive/compress.h"
#include "bench/support/files.h"
#include "bench/support/generated_tree.h"
#include "bench/support/timing.h"

namespace {

namespace stdfs = std::filesystem;
using quillon::archive::ArchiveFormat;
using quillon::bench::median;
using quillon::bench::seconds;

struct Options {
    std::size_t files = 20'000;
    std::size_t mib = 1024;
    int runs = 3;
    std::string only;    // "ours" or "theirs" alone, for a profiler
    std::string format;  // "zst" or "xz" alone
};

[[noreturn]] void exec_or_die(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// `tar -cf - -C folder tree | compressor... > out`, run without a shell.
bool theirs(const stdfs::path& folder, const std::vector<std::string>& compressor, const stdfs::path& out) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    const pid_t tar = ::fork();
    if (tar == 0) {
        ::dup2(pipe_fds[1], 1);
        exec_or_die({"tar", "-cf", "-", "-C", folder.native(), "tree"});
    }
    const pid_t packer = ::fork();
    if (packer == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) ::_exit(126);
        ::dup2(pipe_fds[0], 0);
        ::dup2(fd, 1);
        exec_or_die(compressor);
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    int tar_status = 0, packer_status = 0;
    ::waitpid(tar, &tar_status, 0);
    ::waitpid(packer, &packer_status, 0);
    const bool ok = WIFEXITED(tar_status) && WEXITSTATUS(tar_status) == 0 && WIFEXITED(packer_status) &&
                    WEXITSTATUS(packer_status) == 0;
    if (!ok) fmt::print(stderr, "{} failed\n", compressor.front());
    return ok;
}

bool ours(const stdfs::path& folder, ArchiveFormat format, const stdfs::path& into) {
    quillon::archive::CompressRequest request;
    request.items = {folder / "tree"};
    request.destination = into;
    request.name = "tree";
    request.format = format;
    request.level = quillon::archive::CompressLevel::Normal;
    quillon::archive::CompressProgress progress;
    std::atomic<bool> cancel{false};
    auto made = quillon::archive::create_archive(request, progress, cancel);
    if (!made) fmt::print(stderr, "create_archive failed: {}\n", made.error().message());
    return made.has_value();
}

std::uintmax_t size_in(const stdfs::path& folder) {
    std::uintmax_t total = 0;
    for (const auto& item : stdfs::directory_iterator(folder)) total += item.file_size();
    return total;
}

void compare(const stdfs::path& root, ArchiveFormat format, const std::vector<std::string>& compressor,
             const Options& options) {
    std::vector<double> a, b;
    double cpu_a = 0, cpu_b = 0;
    std::uintmax_t size_a = 0, size_b = 0;
    for (int i = 0; i < options.runs; ++i) {
        // Alternate which one goes first, so that neither always meets a cooler cache.
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours_turn = (i + turn) % 2 == 0;
            if (!options.only.empty() && options.only != (ours_turn ? "ours" : "theirs")) continue;
            const stdfs::path into = root / (ours_turn ? "ours-out" : "theirs-out");
            stdfs::create_directory(into);
            const int who = ours_turn ? RUSAGE_SELF : RUSAGE_CHILDREN;
            const double cpu_before = quillon::bench::rusage_seconds(who);
            if (ours_turn)
                a.push_back(seconds([&] { return ours(root, format, into); }));
            else
                b.push_back(seconds([&] { return theirs(root, compressor, into / "tree.out"); }));
            (ours_turn ? cpu_a : cpu_b) += quillon::bench::rusage_seconds(who) - cpu_before;
            (ours_turn ? size_a : size_b) = size_in(into);
            std::error_code ec;
            stdfs::remove_all(into, ec);
        }
    }
    const std::string label = std::string(quillon::archive::format_extension(format));
    std::string pipeline = "tar |";
    for (const auto& word : compressor) pipeline += " " + word;
    if (a.empty() || b.empty()) {
        const auto& times = a.empty() ? b : a;
        fmt::print("  {:<8} {} {:7.3f} s\n", label, a.empty() ? pipeline : "create_archive", median(times));
        return;
    }
    const double x = median(a), y = median(b);
    fmt::print(
        "  {:<8} create_archive {:7.3f} s   {} {:7.3f} s   ratio {:.2f} (goal <= 1.1), median of {}; "
        "processor time per run {:.2f} s and {:.2f} s; sizes {} and {} bytes\n",
        label, x, pipeline, y, x / y, options.runs, cpu_a / options.runs, cpu_b / options.runs, size_a, size_b);
}

void run(const stdfs::path& base, const Options& options) {
    const auto made = quillon::bench::make_work_folder(base, "compress");
    if (!made) return;
    const stdfs::path& root = *made;
    fmt::print("{}: {} files, {} MiB\n", root.native(), options.files, options.mib);
    generate_tree(root / "tree", options.files, options.mib);
    if (options.format != "xz") compare(root, ArchiveFormat::TarZst, {"zstd", "-q", "-T0", "-9", "-c"}, options);
    if (options.format != "zst") compare(root, ArchiveFormat::TarXz, {"xz", "-q", "-T0", "-6", "-c"}, options);
    std::error_code ec;
    stdfs::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<stdfs::path> bases;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--files" && i + 1 < argc) {
            options.files = std::max<std::size_t>(10, std::stoul(argv[++i]));
        } else if (arg == "--mib" && i + 1 < argc) {
            options.mib = std::max<std::size_t>(1, std::stoul(argv[++i]));
        } else if (arg == "--runs" && i + 1 < argc) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--format" && i + 1 < argc) {
            options.format = argv[++i];
        } else if (arg == "--only" && i + 1 < argc) {
            options.only = argv[++i];
        } else {
            bases.emplace_back(arg);
        }
    }
    if (bases.empty()) bases = {"/dev/shm"};
    for (const auto& base : bases) run(base, options);
    return 0;
}
