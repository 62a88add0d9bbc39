// Feeds the terminal emulator random streams built from the pieces shells and programs
// send (sequences with random parameters, UTF-8 of every width, ill-formed bytes, controls),
// cut at random points, with random resizes, scrolling and selections in between, and
// checks the grid after every step. Run in an asan build:
//   term_fuzz [--iterations N] [--seed S]
#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "terminal/emulator.h"

namespace {

using quillon::terminal::Emulator;
using quillon::terminal::Point;
using quillon::terminal::Side;

// Stream bytes, grid sizes, cut points and actions all draw from this one engine, so an extra draw
// anywhere shifts everything that comes after it.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    // Uniform over 0 to n - 1, so n must be at least 1: pick(6) gives 0 to 5.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // Weighted towards the edges: a missing value, zero, a value too big for 32 bits and the
    // 16-bit maximum take one draw in six each; the other two give 0 to 299.
    std::string number() {
        switch (pick(6)) {
            case 0:
                return "";
            case 1:
                return "0";
            case 2:
                return "99999999999";
            case 3:
                return "65535";
            default:
                return std::to_string(pick(300));
        }
    }

    // Joins none to five numbers. Since number() may return nothing, separators can stand alone:
    // the draws "", 65535 and 12 with ; and : between them give ";65535:12".
    std::string params() {
        std::string s;
        const int n = pick(6);
        for (int i = 0; i < n; ++i) {
            if (i > 0) s += pick(4) == 0 ? ':' : ';';
            s += number();
        }
        return s;
    }

    // Of twelve draws, two give CSI sequences, six give one other kind each, and the last four
    // fall to default, a run of text.
    std::string piece() {
        static constexpr std::string_view kFinals = "@ABCDEFGHIJKLMPSTXZ`abcdefghlmnrstu";
        // Whole characters stand beside a lone lead byte, a cut three-byte character, 0xff and an
        // encoded surrogate; as pieces are joined without gaps, a cut character meets whatever
        // comes next.
        static constexpr std::string_view kText[] = {
            "hello ",       "\xe4\xb8\xad", "\xf0\x9f\x98\x80",
            "e\xcc\x81",    "\xe2\x80\x8d", "\xef\xb8\x8f",
            "\xc3",         "\xe4\xb8",     "\xff",
            "\xed\xa0\x80", "\t",           "\r\n",
            "\n",           "\b",           "\r",
            "\x0e",         "\x0f",         "\x18",
        };
        switch (pick(12)) {
            case 0:
            case 1:
                return "\x1b[" + std::string(pick(3) == 0 ? "?" : "") + params() + kFinals[pick(kFinals.size())];
            case 2:
                return "\x1b[?" + std::to_string(std::array{1, 6, 7, 25, 47, 1047, 1048, 1049, 2004, 1000}[pick(10)]) +
                       (pick(2) ? "h" : "l");
            case 3:
                return std::string("\x1b") + "78DEHMc=>"[pick(9)];
            case 4:
                return std::string("\x1b") + "()"[pick(2)] + "0B"[pick(2)];
            case 5:
                return "\x1b]" + std::to_string(pick(60)) + ";" + std::string(pick(20), 'x') +
                       (pick(2) ? "\x07" : "\x1b\\");
            case 6:
                return std::string("\x1b") + "P_^X"[pick(4)] + std::string(pick(10), 'q') + "\x1b\\";
            case 7:
                // A raw byte may be ESC, which then takes the start of the next piece into its
                // sequence.
                return std::string(1, static_cast<char>(pick(256)));
            default: {
                std::string s;
                const int n = 1 + pick(8);
                for (int i = 0; i < n; ++i) s += kText[pick(sizeof kText / sizeof kText[0])];
                return s;
            }
        }
    }

private:
    std::mt19937_64 rng_;
};

std::string escaped(std::string_view bytes) {
    std::string out;
    // Unsigned, so that 0xe4 prints as \xe4 instead of being sign-extended to ffffffe4.
    for (unsigned char b : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", b);
        out += hex;
    }
    return out;
}

bool check(const Emulator& emu, long iteration, const char* step) {
    if (quillon::terminal::grid_is_consistent(emu)) return true;
    std::fprintf(stderr, "grid inconsistent after %s in iteration %ld\n", step, iteration);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    long iterations = 2000;
    std::uint64_t seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view opt = argv[i];
        if (opt == "--iterations")
            iterations = std::strtol(argv[i + 1], nullptr, 10);
        else if (opt == "--seed")
            seed = std::strtoull(argv[i + 1], nullptr, 10);
    }
    // Made once, outside the loop: iteration 700 can only be reached again by running the 700
    // before it with the same seed.
    Generator gen(seed);
    std::size_t bytes = 0;
    for (long it = 0; it < iterations; ++it) {
        std::size_t replies = 0;
        Emulator emu(2 + gen.pick(100), 1 + gen.pick(40), static_cast<std::size_t>(gen.pick(200)),
                     [&](std::string_view r) { replies += r.size(); });
        std::string stream;
        const int pieces = 50 + gen.pick(400);
        for (int p = 0; p < pieces; ++p) stream += gen.piece();
        bytes += stream.size();
        std::size_t at = 0;
        while (at < stream.size()) {
            // One to 64 bytes, capped by what is left, so each pass advances, and sequences and
            // characters get split across feeds.
            const std::size_t n = std::min(stream.size() - at, static_cast<std::size_t>(1 + gen.pick(64)));
            emu.feed(std::string_view(stream).substr(at, n));
            // Moved on before the check, which is why the failing block is printed from at - n.
            at += n;
            if (!check(emu, it, "feed")) {
                std::fprintf(stderr, "%dx%d, last bytes fed: %s\n", emu.columns(), emu.screen_lines(),
                             escaped(std::string_view(stream).substr(at - n, n)).c_str());
                return 1;
            }
            // Three values in four do nothing; the rest act between two blocks, possibly halfway
            // through a sequence.
            switch (gen.pick(16)) {
                case 0:
                    // Asks for 1 to 120 columns but 0 to 49 lines, so a height of zero is tried as
                    // well.
                    emu.resize(1 + gen.pick(120), gen.pick(50));
                    if (!check(emu, it, "resize")) return 1;
                    break;
                case 1:
                    emu.scroll_display(gen.pick(400) - 200);
                    break;
                case 2:
                    // The ranges, -80 to 19 and -5 to 124, include points off the grid.
                    emu.start_selection({gen.pick(100) - 80, gen.pick(130) - 5},
                                        gen.pick(2) ? Side::Left : Side::Right);
                    break;
                // This draw may come before any start_selection.
                case 3:
                    emu.update_selection({gen.pick(100) - 80, gen.pick(130) - 5},
                                         gen.pick(2) ? Side::Left : Side::Right);
                    (void)emu.selection_text();
                    break;
                default:
                    break;
            }
        }
        (void)emu.selection_text();
    }
    std::printf("%ld streams, %zu bytes: no fault\n", iterations, bytes);
    return 0;
}
