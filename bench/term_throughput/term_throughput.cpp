// Terminal emulator throughput beside libvterm 0.1.4's screen layer, in one run on the same
// bytes: 100 MB of plain text and 100 MB of colour-heavy listing output fed at 200x50 in
// blocks of 65,536 bytes, then full-screen reads (what a snapshot for drawing does) beside
// libvterm's cell-by-cell read of the same screen. Goal: a time ratio of at most 1.0 each.
//   term_throughput [--mb N] [--reads N]
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "terminal/emulator.h"

namespace {

// Both emulators are built with this size and both read() loops walk it, so the two sides read the
// same number of cells.
constexpr int kColumns = 200;
constexpr int kLines = 50;
// A stream of 100 MB makes 1,526 blocks, the last of 57,600 bytes.
constexpr std::size_t kBlock = 65'536;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const char* const kWords[] = {"the",    "quick",  "brown", "fox",     "jumps",  "over",    "lazy",
                              "dog",    "build",  "files", "compile", "linker", "object",  "warning",
                              "cmake",  "ninja",  "make",  "src",     "lib",    "include", "static",
                              "return", "struct", "void",  "const",   "error:", "note:",   "1234"};

// Compiler-log-like lines of 20 to 260 characters: some wrap at 200 columns.
std::string plain_text(std::size_t size) {
    // A fixed seed and plain remainders, without a library distribution, give the same bytes on
    // every platform.
    std::mt19937 rng(7);
    std::string s;
    // The slack holds the last line's overshoot: a line is at most 266 bytes of words plus the
    // line end.
    s.reserve(size + 300);
    while (s.size() < size) {
        const std::size_t target = 20 + rng() % 240;
        std::size_t n = 0;
        // Stops at the first word that reaches the target: for 20, "the quick brown fox " is
        // exactly 20 and ends the line.
        while (n < target) {
            const char* w = kWords[rng() % std::size(kWords)];
            s += w;
            s += ' ';
            n += std::strlen(w) + 1;
        }
        s += "\r\n";
    }
    s.resize(size);
    return s;
}

// What `ls --color` prints over a large tree: a coloured name per entry, several per line,
// with the odd 256-colour and direct-colour entry.
std::string colour_text(std::size_t size) {
    static const char* const kStyles[] = {"\x1b[01;34m",    "\x1b[01;32m",    "\x1b[01;36m",           "\x1b[00;31m",
                                          "\x1b[40;33;01m", "\x1b[38;5;208m", "\x1b[38;2;200;120;40m", "\x1b[0m"};
    std::mt19937 rng(11);
    std::string s;
    s.reserve(size + 300);
    while (s.size() < size) {
        const int entries = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < entries; ++e) {
            s += kStyles[rng() % std::size(kStyles)];
            s += kWords[rng() % std::size(kWords)];
            s += '_';
            s += kWords[rng() % std::size(kWords)];
            s += "\x1b[0m  ";
        }
        s += "\r\n";
    }
    // The cut may fall inside an escape sequence; main gives each stream new emulators, so nothing
    // of it carries over.
    s.resize(size);
    return s;
}

// Offers the same feed and read as Baseline, which is all that feed_all and read_all need to time
// either one.
struct Ours {
    quillon::terminal::Emulator emu{kColumns, kLines, quillon::terminal::Emulator::kDefaultScrollback, {}};
    void feed(std::string_view block) { emu.feed(block); }

    // Rows of style runs, as the snapshot builds them.
    std::size_t read() const {
        std::size_t runs = 0;
        std::uint64_t sum = 0;
        for (int l = 0; l < kLines; ++l) {
            const quillon::terminal::Row& row = emu.row(l);
            // Reset for each row, so a run never crosses a line end: a plain row with one red word
            // in the middle counts 3.
            const quillon::terminal::Cell* prev = nullptr;
            for (const quillon::terminal::Cell& c : row.cells) {
                // Skipped without touching prev, so a run goes on across it; Baseline skips cells
                // of width 0 in the same way.
                if (c.has(quillon::terminal::cell_flag::spacer)) continue;
                if (!prev || prev->fg != c.fg || prev->bg != c.bg || prev->flags != c.flags ||
                    prev->underline != c.underline)
                    ++runs;
                sum += c.ch;
                prev = &c;
            }
        }
        // Mixing in the sum's lowest bit makes the characters part of the result, so the compiler
        // must read them: 150 runs and an odd sum give 151.
        return runs + (sum & 1);
    }
};

// Owns the VTerm; the screen belongs to it and goes with vterm_free, and copying is deleted
// because two copies would free the same one.
struct Baseline {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    Baseline() {
        vt = vterm_new(kLines, kColumns);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
    }
    ~Baseline() { vterm_free(vt); }
    Baseline(const Baseline&) = delete;
    Baseline& operator=(const Baseline&) = delete;
    void feed(std::string_view block) { vterm_input_write(vt, block.data(), block.size()); }

    std::size_t read() const {
        std::size_t runs = 0;
        std::uint64_t sum = 0;
        VTermScreenCell prev{};
        bool first = true;
        for (int l = 0; l < kLines; ++l) {
            first = true;
            for (int c = 0; c < kColumns; ++c) {
                VTermScreenCell cell;
                vterm_screen_get_cell(screen, VTermPos{l, c}, &cell);
                if (cell.width == 0) continue;
                // The test of first comes before the comparison, as prev still holds the previous
                // row's last cell. The C structs have no ==, so their bytes are compared.
                if (first || std::memcmp(&prev.fg, &cell.fg, sizeof cell.fg) != 0 ||
                    std::memcmp(&prev.bg, &cell.bg, sizeof cell.bg) != 0 ||
                    std::memcmp(&prev.attrs, &cell.attrs, sizeof cell.attrs) != 0)
                    ++runs;
                sum += cell.chars[0];
                prev = cell;
                first = false;
            }
        }
        return runs + (sum & 1);
    }
};

template <class Term>
double feed_all(Term& term, const std::string& stream) {
    const auto start = Clock::now();
    for (std::size_t at = 0; at < stream.size(); at += kBlock)
        term.feed(std::string_view(stream).substr(at, std::min(kBlock, stream.size() - at)));
    return seconds_since(start);
}

// Adds every result to sink, which main prints, so the reads cannot be optimised away.
template <class Term>
double read_all(const Term& term, int reads, std::size_t& sink) {
    const auto start = Clock::now();
    for (int i = 0; i < reads; ++i) sink += term.read();
    return seconds_since(start);
}

// An mb of 0 leaves out the rates. With 100 MB, 0.5 s against 1.0 s prints 200.0 and 100.0 MB/s
// and a ratio of 0.500; below 1 ours is faster.
void report(const char* what, double ours, double theirs, double mb) {
    if (mb > 0)
        std::printf("%-22s ours %8.3f s (%7.1f MB/s)   libvterm %8.3f s (%7.1f MB/s)   ratio %.3f\n", what, ours,
                    mb / ours, theirs, mb / theirs, ours / theirs);
    else
        std::printf("%-22s ours %8.3f s   libvterm %8.3f s   ratio %.3f\n", what, ours, theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mb = 100;
    int reads = 20'000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view opt = argv[i];
        if (opt == "--mb") mb = std::strtoul(argv[i + 1], nullptr, 10);
        if (opt == "--reads") reads = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
    }
    const std::size_t size = mb * 1'000'000;
    std::printf("%dx%d, blocks of %zu bytes, %zu MB per stream, %d screen reads\n", kColumns, kLines, kBlock, mb,
                reads);

    std::size_t sink = 0;
    bool met = true;
    const std::pair<const char*, std::string> streams[] = {{"plain text", plain_text(size)},
                                                           {"colour listing", colour_text(size)}};
    for (const auto& [name, stream] : streams) {
        Ours ours;
        Baseline theirs;
        const double a = feed_all(ours, stream);
        const double b = feed_all(theirs, stream);
        report(name, a, b, static_cast<double>(size) / 1e6);
        // Compares the unrounded times, so a ratio of 1.0004 prints as 1.000 and still misses; one
        // miss keeps met false to the end.
        met = met && a <= b;

        // Comes after the feed, as it reads the screen the stream left behind.
        const double ra = read_all(ours, reads, sink);
        const double rb = read_all(theirs, reads, sink);
        report((std::string(name) + ": screen read").c_str(), ra, rb, 0);
        met = met && ra <= rb;
    }
    std::printf("goal (every ratio at most 1.0): %s   [%zu]\n", met ? "met" : "NOT met", sink % 10);
    // The exit status carries the verdict, so a script can tell a missed goal from a met one.
    return met ? 0 : 1;
}
