// Times the status line's selection-size sum over a generated folder model of 100,000
// entries with 1 %, 50 % and 100 % of them selected, each by the strategy the status line
// picks for it (looking the names up or walking the listing), against `LC_ALL=C join` of
// the same sorted name and size list with the sorted selection, piped into `awk` summing
// the sizes, in the same run. Prints both times (median of the runs), the ratio (goal: at
// most 1.0 for each case) and checks that both sums agree.
//
// Usage: status_line_bench [--entries N] [--runs N]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "app/browse/selection_size.h"
#include "bench/support/timing.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace quillon;
using namespace quillon::app::browse;
using quillon::bench::median_averaged;

// Names as folders hold them, each unique, a folder every so often; sizes up to 10 MB.
std::vector<FileEntry> generate(std::size_t count) {
    static constexpr std::string_view kWords[] = {"report", "invoice", "budget", "notes",  "draft",  "summary",
                                                  "photo",  "holiday", "scan",   "letter", "backup", "track"};
    static constexpr std::string_view kExtensions[] = {"txt", "pdf", "docx", "png", "jpg", "mp3", "csv", "log"};
    std::mt19937_64 random(42);
    auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
    std::vector<FileEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        FileEntry entry;
        entry.name = fmt::format("{} {} {}-{}.{}", pick(kWords), pick(kWords), random() % 100000, i, pick(kExtensions));
        entry.kind = i % 12 == 0 ? EntryKind::directory : EntryKind::file;
        entry.metadata = EntryMetadata{random() % 10'000'000, std::nullopt, std::nullopt, entry.kind};
        entries.push_back(std::move(entry));
    }
    return entries;
}

// `LC_ALL=C join -t TAB list selection | awk` summing the second field of the files that
// are not folders; answers awk's sum, or none when either program failed.
std::optional<std::uint64_t> join_and_sum(const std::filesystem::path& list, const std::filesystem::path& selection) {
    int join_out[2];
    int awk_out[2];
    if (::pipe2(join_out, O_CLOEXEC) != 0 || ::pipe2(awk_out, O_CLOEXEC) != 0) return std::nullopt;

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("LC_ALL=")) env.emplace_back(*e);
    env.emplace_back("LC_ALL=C");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    auto spawn = [&](std::vector<std::string> argv, int in, int out) -> pid_t {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    };
    const pid_t join = spawn({"join", "-t", "\t", "-o", "1.2,1.3", list.native(), selection.native()}, -1, join_out[1]);
    ::close(join_out[1]);
    const pid_t awk =
        spawn({"awk", "-F", "\t", "$2 == \"f\" { s += $1 } END { printf \"%.0f\\n\", s }"}, join_out[0], awk_out[1]);
    ::close(join_out[0]);
    ::close(awk_out[1]);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = ::read(awk_out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(n));
    ::close(awk_out[0]);
    bool ok = join > 0 && awk > 0;
    for (pid_t pid : {join, awk}) {
        int status = 0;
        if (pid > 0 && (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0))
            ok = false;
    }
    if (!ok || printed.empty()) return std::nullopt;
    return std::strtoull(printed.c_str(), nullptr, 10);
}

double time_ms(const std::function<void()>& body) {
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 100'000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        if (flag == "--entries")
            count = std::strtoull(argv[i + 1], nullptr, 10);
        else if (flag == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    }

    FolderModel model;
    if (!model.begin_scan(1)) return 1;
    for (FileEntry& entry : generate(count))
        if (!model.apply_scan_batch(1, std::move(entry))) return 1;
    if (!model.finish_scan(1)) return 1;

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / fmt::format("quillon-status-line-{}", ::getpid());
    std::filesystem::create_directories(folder);
    const std::filesystem::path list = folder / "list";
    const std::filesystem::path selection = folder / "selection";
    {
        // name, size, and "d" for folders or "f" for files, in the model's byte order.
        std::ofstream out(list);
        std::vector<const FileEntry*> ordered;
        for (const FileEntry& entry : model.entries()) ordered.push_back(&entry);
        std::ranges::sort(ordered, {}, &FileEntry::name);
        for (const FileEntry* entry : ordered)
            out << entry->name << '\t' << entry->metadata->size.value_or(0) << '\t'
                << (entry->kind == EntryKind::directory ? 'd' : 'f') << '\n';
    }

    fmt::print("selection size of {} entries (median of {}), against LC_ALL=C join | awk on the same lists\n", count,
               runs);
    std::vector<std::string> names;
    for (const FileEntry& entry : model.entries()) names.emplace_back(entry.name);
    std::ranges::sort(names);
    int failures = 0;
    for (const int percent : {1, 50, 100}) {
        std::vector<std::string> chosen;
        std::mt19937_64 random(7);
        for (const std::string& name : names)
            if (percent == 100 || static_cast<int>(random() % 100) < percent) chosen.push_back(name);
        model.clear_selection();
        model.select_names(chosen);
        {
            std::ofstream out(selection);
            for (const std::string& name : model.selection()) out << name << '\n';
        }

        std::vector<double> ours;
        std::vector<double> theirs;
        quillon::app::browse::SelectionSize sum;
        std::optional<std::uint64_t> joined;
        for (int run = 0; run < runs; ++run) {
            ours.push_back(time_ms([&] { sum = quillon::app::browse::sum_selection(model); }));
            theirs.push_back(time_ms([&] { joined = join_and_sum(list, selection); }));
        }
        const bool lookup = quillon::app::browse::sums_by_lookup(model.selection().size(), model.entries().size());
        const double a = median_averaged(ours);
        const double b = median_averaged(theirs);
        fmt::print(
            "  {:>3} % ({:>6} selected, {:<6})  ours {:9.3f} ms   join|awk {:9.3f} ms   ratio {:.3f}  "
            "(goal: at most 1.00)\n",
            percent, model.selection().size(), lookup ? "lookup" : "walk", a, b, a / b);
        if (!joined || *joined != sum.bytes) {
            fmt::print(stderr, "  the sums differ: ours {}, join|awk {}\n", sum.bytes,
                       joined ? std::to_string(*joined) : std::string("failed"));
            ++failures;
        }
    }
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
