// Times hash_file against the coreutils and b3sum programs on the same file, on disk and
// in memory (/dev/shm): SHA-256 against sha256sum, MD5 against md5sum, SHA-512 against
// sha512sum (goal: a time ratio of at most 1.05 each), BLAKE3 against single-threaded
// b3sum (goal: at most 1.5), and for information SHA-1 against sha1sum and BLAKE3
// against b3sum on all cores. Every run reads a file already in the page cache.
//
// Usage: checksum_bench [--mib N] [--runs N] [DIR...]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/support/files.h"
#include "bench/support/timing.h"
#include "linux/exec.h"
#include "tools/blake3.h"
#include "tools/hash.h"

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quillon::bench::median;
using quillon::tools::ChecksumAlgorithm;

// Fills the file with a xorshift32 stream from a fixed seed, so each run of the benchmark hashes
// the same bytes. The state carries over from one chunk to the next, so the mebibytes are not
// copies of each other.
void write_file(const stdfs::path& path, std::size_t mib) {
    std::string chunk(1024 * 1024, '\0');
    // The seed must not be zero: xorshift maps zero to zero, and the file would hold nothing but
    // zero bytes.
    std::uint32_t state = 2463534242u;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fmt::print(stderr, "cannot create {}\n", path.native());
        std::exit(1);
    }
    for (std::size_t i = 0; i < mib; ++i) {
        for (auto& byte : chunk) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<char>(state);
        }
        // A short write counts as a failure too, since the printed size and the timings assume
        // exactly `mib` full chunks.
        if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::exit(1);
    }
    ::close(fd);
}

// The digest leaves through the reference parameter so that compare can check it after the clock
// has stopped.
double seconds(const std::function<std::string()>& body, std::string& digest) {
    const auto start = Clock::now();
    digest = body();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The cancel flag stays false throughout, so a timed run always covers the whole file.
std::string ours(const stdfs::path& file, ChecksumAlgorithm algorithm) {
    const std::atomic<bool> cancel{false};
    auto digest = quillon::tools::hash_file(file, algorithm, cancel);
    if (!digest) {
        fmt::print(stderr, "hash_file failed: {}\n", digest.error());
        std::exit(1);
    }
    return *digest;
}

// The measured time includes starting the program and collecting its output. These tools print the
// digest, spaces and then the path, so "ab12  /dev/shm/x/data" is cut to "ab12"; output without a
// space is kept whole, because find then returns npos.
std::string theirs(const std::string& program, std::vector<std::string> args) {
    auto out = quillon_linux::run_output(program, std::move(args));
    if (!out) {
        fmt::print(stderr, "{} failed: {}\n", program, out.error().text);
        std::exit(1);
    }
    return out->substr(0, out->find(' '));
}

// An empty goal marks a comparison printed for information only. The flags go before the file's
// path on the command line.
struct Baseline {
    ChecksumAlgorithm algorithm;
    std::string program;
    std::vector<std::string> flags;
    std::optional<double> goal;
};

// The ratio is hash_file's median over the program's: 2.10 s against 2.00 s gives 1.05, and a
// value below 1 means hash_file was faster. The digests compared are those of the last round.
void compare(const stdfs::path& file, const Baseline& baseline, int runs) {
    std::vector<double> a, b;
    std::string our_digest, their_digest;
    std::vector<std::string> args = baseline.flags;
    args.push_back(file.native());
    // The two sides take turns within each round, so a slow change in the machine's load falls on
    // both rather than on one.
    for (int i = 0; i < runs; ++i) {
        a.push_back(seconds([&] { return ours(file, baseline.algorithm); }, our_digest));
        b.push_back(seconds([&] { return theirs(baseline.program, args); }, their_digest));
    }
    std::string label = baseline.program;
    for (const auto& flag : baseline.flags) label += " " + flag;
    const double x = median(a), y = median(b);
    fmt::print("  {:<8} hash_file {:7.3f} s   {:<24} {:7.3f} s   ratio {:.2f}{}{}\n",
               quillon::tools::checksum_label(baseline.algorithm), x, label, y, x / y,
               baseline.goal ? fmt::format(" (goal <= {:.2f})", *baseline.goal) : std::string(" (information)"),
               our_digest == their_digest ? "" : "  DIGESTS DIFFER");
}

// A base folder where no work folder can be made is skipped, and main goes on with the next one.
void run(const stdfs::path& base, std::size_t mib, int runs) {
    const auto made = quillon::bench::make_work_folder(base, "checksum");
    if (!made) return;
    const stdfs::path& root = *made;
    const stdfs::path file = root / "data";
    // No untimed warm-up follows: writing the file is what puts its pages in the cache for the
    // first round.
    write_file(file, mib);
    fmt::print("{}: one file of {} MiB, median of {} runs\n", root.native(), mib, runs);
    const Baseline baselines[] = {
        {ChecksumAlgorithm::Sha256, "sha256sum", {}, 1.05},
        {ChecksumAlgorithm::Md5, "md5sum", {}, 1.05},
        {ChecksumAlgorithm::Sha512, "sha512sum", {}, 1.05},
        {ChecksumAlgorithm::Blake3, "b3sum", {"--num-threads", "1"}, 1.5},
        {ChecksumAlgorithm::Sha1, "sha1sum", {}, std::nullopt},
        {ChecksumAlgorithm::Blake3, "b3sum", {}, std::nullopt},
    };
    for (const auto& baseline : baselines) compare(file, baseline, runs);
    // With an error code, remove_all reports a failure instead of throwing, so the remaining bases
    // still run.
    std::error_code ec;
    stdfs::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = 1024;
    int runs = 3;
    std::vector<stdfs::path> bases;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--mib" && i + 1 < argc) {
            mib = std::max<std::size_t>(1, std::stoul(argv[++i]));
        } else if (arg == "--runs" && i + 1 < argc) {
            // Text that atoi cannot read counts as 0, which is raised to one run, so the medians
            // always have a sample.
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            // An option given last, without its value, also lands here and is taken as a folder.
            bases.emplace_back(arg);
        }
    }
    // The names are indexed by the kernel's enum value, so their order must follow the
    // enumerators, and a new kernel needs its name here.
    const char* kernels[] = {"portable", "SSE4.1", "AVX2"};
    fmt::print("BLAKE3 kernel: {}\n", kernels[static_cast<int>(quillon::tools::best_blake3_kernel())]);
    if (bases.empty()) bases = {"/dev/shm", stdfs::temp_directory_path()};
    for (const auto& base : bases) run(base, mib, runs);
    return 0;
}
