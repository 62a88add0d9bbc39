// Times cleanup_scan against `fdupes -q` (no recursion) on the same warm, generated flat
// folder and prints both times and their ratio; the goal is a ratio of at most 1.0. Both
// must report the same groups of identical files.
//
// The folder holds `--files` files (default 20,000): one in twenty is half of an identical
// pair of 16 KiB, one in a hundred half of a pair of 1 MiB files whose first and last 64 KiB
// agree but whose middles differ, the rest unique files of 4 KiB.
//
// Usage: cleanup_scan_bench [--files N] [--runs N] [DIR]
// DIR (default: the temporary folder) gets a fresh folder that is removed afterwards.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "ai/tasks/cluster.h"
#include "bench/support/files.h"
#include "bench/support/timing.h"
#include "linux/exec.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Groups = std::set<std::set<std::string>>;

void write_bytes(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        fmt::print(stderr, "cannot write {}\n", path.native());
        std::exit(1);
    }
    ::close(fd);
}

std::string random_bytes(std::mt19937_64& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        for (std::size_t j = 0; j < 8 && i + j < size; ++j) bytes[i + j] = static_cast<char>(word >> (8 * j));
    }
    return bytes;
}

struct Made {
    std::size_t files = 0;
    std::size_t duplicates = 0;
};

Made generate(const fs::path& root, std::size_t files) {
    std::mt19937_64 random(42);
    const std::size_t small_pairs = files / 20;
    const std::size_t large_pairs = files / 100;
    std::size_t next = 0;
    const auto name = [&root, &next] { return root / fmt::format("file-{:05}.dat", next++); };
    for (std::size_t i = 0; i < small_pairs; ++i) {
        const std::string bytes = random_bytes(random, 16 * 1024);
        write_bytes(name(), bytes);
        write_bytes(name(), bytes);
    }
    for (std::size_t i = 0; i < large_pairs; ++i) {
        std::string bytes = random_bytes(random, 1024 * 1024);
        write_bytes(name(), bytes);
        bytes[bytes.size() / 2] = static_cast<char>(~bytes[bytes.size() / 2]);
        write_bytes(name(), bytes);
    }
    while (next < files) write_bytes(name(), random_bytes(random, 4 * 1024));
    return Made{next, small_pairs};
}

// The groups of identical files of a scan: each kept file with its duplicates.
Groups groups_of(const quillon::ai::CleanupScan& scan, const fs::path& root, std::size_t& duplicates) {
    std::map<std::string, std::set<std::string>> by_kept;
    duplicates = 0;
    for (const auto& find : scan.finds) {
        const auto* duplicate = std::get_if<quillon::ai::cleanup::Duplicate>(&find.reason);
        if (duplicate == nullptr) continue;
        ++duplicates;
        auto& group = by_kept[duplicate->kept];
        group.insert((root / duplicate->kept).native());
        group.insert(find.path.native());
    }
    Groups groups;
    for (auto& [kept, group] : by_kept) groups.insert(std::move(group));
    return groups;
}

// fdupes prints each group's paths one a line, the groups apart by an empty line.
Groups parse_fdupes(const std::string& text, std::size_t& duplicates) {
    Groups groups;
    std::set<std::string> group;
    duplicates = 0;
    const auto close = [&] {
        if (group.empty()) return;
        duplicates += group.size() - 1;
        groups.insert(std::move(group));
        group.clear();
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            close();
        else
            group.insert(line);
    }
    close();
    return groups;
}

void run(const fs::path& base, std::size_t files, int runs) {
    const auto made_folder = quillon::bench::make_work_folder(base, "cleanup-scan");
    if (!made_folder) return;
    const fs::path& root = *made_folder;
    const Made made = generate(root, files);
    fmt::print("{}: {} files, {} identical pairs\n", root.native(), made.files, made.duplicates);

    const auto signal = lumenforge::providers::StopSignal::create();
    const auto scan_once = [&] {
        quillon::ai::CleanupScanRequest request;
        request.folder = root;
        if (const char* home = std::getenv("HOME")) request.policy.home = fs::path(home);
        request.cancel = signal;
        return quillon::ai::cleanup_scan(std::move(request));
    };
    std::string fdupes_text;
    const auto fdupes_once = [&] {
        auto found = quillon_linux::run_output("fdupes", {"-q", root.native()});
        if (!found) {
            fmt::print(stderr, "fdupes failed: {}\n", found.error().text);
            std::exit(1);
        }
        fdupes_text = std::move(*found);
    };

    // One untimed run of each warms the page cache and the folder's entries.
    quillon::ai::CleanupScan scan = scan_once();
    fdupes_once();

    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        const auto time_ours = [&] {
            const auto start = Clock::now();
            scan = scan_once();
            ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        };
        const auto time_theirs = [&] {
            const auto start = Clock::now();
            fdupes_once();
            theirs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        };
        if (i % 2 == 0) {
            time_ours();
            time_theirs();
        } else {
            time_theirs();
            time_ours();
        }
    }

    std::size_t our_duplicates = 0, their_duplicates = 0;
    const Groups our_groups = groups_of(scan, root, our_duplicates);
    const Groups their_groups = parse_fdupes(fdupes_text, their_duplicates);
    const double a = quillon::bench::median(ours), b = quillon::bench::median(theirs);
    fmt::print("  cleanup_scan  {:8.3f} s   {} duplicates in {} groups, {} finds, {} listed, {} entries\n", a,
               our_duplicates, our_groups.size(), scan.finds.size(), scan.listing.size(), scan.folder_items);
    fmt::print("  fdupes -q     {:8.3f} s   {} duplicates in {} groups\n", b, their_duplicates, their_groups.size());
    const bool agree = our_groups == their_groups && our_duplicates == made.duplicates;
    fmt::print("  groups {}\n", agree ? "agree" : "DIFFER");
    fmt::print("  ratio {:.2f} (goal <= 1.0), median of {} runs\n", a / b, ours.size());
    std::error_code ec;
    fs::remove_all(root, ec);
    if (!agree) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t files = 20'000;
    int runs = 5;
    fs::path base = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--files" && i + 1 < argc) {
            files = std::stoul(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            base = fs::path(argv[i]);
        }
    }
    run(base, files, runs);
    return 0;
}
