// Times the batch-rename engine on generated data, one run each:
// - rename_order by name over 1,000,000 names against `sort -V` on the same names
//   (goal: at most the time of `sort -V`; the two orders differ, so this is a
//   throughput yardstick only);
// - expand_rename_template over 10,000 items with a regex Replace, and with a Format
//   rule writing a date and a counter (goal: under 50 ms a call, since the dialog
//   recomputes its preview on every keystroke).
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/support/process.h"
#include "core/rename_order.h"
#include "core/rename_rules.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Advances the caller's generator. Nothing keeps a name from coming up twice: the first number
// style has just 10,000 values for each pair of word and extension.
std::string generated_name(std::mt19937_64& rng) {
    static const char* const words[] = {"report",  "Holiday", "IMG_",      "track",   "scan",
                                        "Café",    "draft",   "Übersicht", "invoice", "photo",
                                        "Season ", "notes",   "日本語",    "backup",  "chapter "};
    static const char* const extensions[] = {".jpg", ".JPG", ".pdf", ".txt", ".mp3", ".tar.gz", ".png", ""};
    std::string name = words[rng() % std::size(words)];
    switch (rng() % 4) {
        case 0:
            // Padded to four digits, so 7 becomes 0007 here while the next style writes a plain 7;
            // the data mixes both spellings.
            name += fmt::format("{:04}", rng() % 10000);
            break;
        case 1:
            name += fmt::format("{} v{}.{}", rng() % 100, rng() % 10, rng() % 20);
            break;
        case 2:
            name += fmt::format(" {}-{:02}-{:02} ({})", 2000 + rng() % 27, 1 + rng() % 12, 1 + rng() % 28, rng() % 50);
            break;
        default:
            // The whole 64-bit draw, up to 20 digits, gives much longer digit runs than the other
            // styles.
            name += fmt::format("{}", rng());
            break;
    }
    return name + extensions[rng() % std::size(extensions)];
}

// Wall time of `sort -V file > /dev/null`, or a negative value when it cannot run.
double time_sort_version(const std::string& path) {
    // The interval takes in starting the process and reading the file as well as the sort, while
    // rename_order is timed on names already in memory.
    const auto start = Clock::now();
    const bool ran = quillon::bench::run_quiet({"sort", "-V", path});
    const double elapsed = seconds_since(start);
    return ran ? elapsed : -1;
}

void bench_order() {
    constexpr std::size_t kNames = 1'000'000;
    std::mt19937_64 rng(4711);
    std::vector<quillon::RenameItem> items(kNames);
    std::string text;
    // One pass fills both inputs, so the file lists the same names in the same order as items, one
    // a line.
    for (auto& item : items) {
        item.name = generated_name(rng);
        text += item.name;
        text += '\n';
    }
    // mkstemp writes the chosen name over the X's, so this must be a writable array; the later
    // uses of path then see the real file.
    char path[] = "/tmp/rename_order_bench_XXXXXX";
    const int fd = mkstemp(path);
    // A short write counts as a failure too, since sort would otherwise get fewer names than
    // rename_order.
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        fmt::print(stderr, "cannot write the names to {}\n", path);
        std::exit(1);
    }
    close(fd);

    const auto start = Clock::now();
    const auto rows = quillon::rename_order(items, quillon::RenameOrder::name, false);
    const double ours = seconds_since(start);
    const double theirs = time_sort_version(path);
    // Comes before the size check and the early return, so the file is removed whichever way the
    // function ends from here.
    unlink(path);
    if (rows.size() != kNames) std::exit(1);
    fmt::print("rename_order by name, {} names: {:.3f} s\n", kNames, ours);
    if (theirs < 0) {
        fmt::print("sort -V could not run\n");
        return;
    }
    fmt::print("sort -V on the same names:     {:.3f} s\n", theirs);
    // Below 1 rename_order was faster: 0.6 s against 0.8 s prints 0.75. The goal is printed, not
    // enforced.
    fmt::print("ratio {:.2f} (goal <= 1.00)\n", ours / theirs);
}

void bench_preview() {
    constexpr std::size_t kItems = 10'000;
    std::mt19937_64 rng(815);
    std::vector<quillon::RenameItem> items(kItems);
    std::vector<quillon::FolderNameSet> folders(2);
    for (std::size_t i = 0; i < kItems; ++i) {
        auto& item = items[i];
        item.name = generated_name(rng);
        // Alternates, giving 5,000 items to each folder. The value also indexes folders below, so
        // it must stay under that vector's size.
        item.folder = i % 2;
        item.folder_name = item.folder == 0 ? "Photos" : "Trips";
        item.modified =
            quillon::LocalStamp{static_cast<std::int32_t>(2000 + rng() % 27), static_cast<std::uint8_t>(1 + rng() % 12),
                                static_cast<std::uint8_t>(1 + rng() % 28), 12, 30};
        folders[item.folder].insert(quillon::normalize_unicode(item.name));
    }

    quillon::RenameRules replace;
    replace.mode = quillon::RenameReplace{"(\\d+)", "#$1", false, true, quillon::Occurrence::all};
    // The same expression as in the mode above, so change the two together. It is compiled here,
    // outside the timed call. It matches runs of digits, of which a name such as "draft42
    // v3.7.pdf" has three.
    replace.pattern = *quillon::RenamePattern::compile("(\\d+)", true, false).value();
    replace.letter_case = quillon::LetterCase::title;

    quillon::RenameFormat holiday;
    holiday.text = "Holiday";
    holiday.separator = " ";
    holiday.content = quillon::FormatContent::date_and_counter;
    holiday.date_style = quillon::DateStyle::dashed_with_time;
    quillon::RenameRules format;
    format.mode = holiday;

    for (const auto& [label, rules] :
         {std::pair{"regex Replace", &replace}, std::pair{"Format date+counter", &format}}) {
        const auto start = Clock::now();
        const auto preview = quillon::expand_rename_template(*rules, items, folders);
        const double ms = seconds_since(start) * 1000;
        fmt::print("expand_rename_template, {} items, {}: {:.1f} ms ({} to rename, {} problems; goal < 50 ms)\n",
                   kItems, label, ms, preview.to_rename, preview.problems);
    }
}

}  // namespace

// If the names cannot be written or the row count is wrong, bench_order exits with 1 and the
// preview is not timed; a sort that cannot run does not stop it.
int main() {
    bench_order();
    bench_preview();
}
