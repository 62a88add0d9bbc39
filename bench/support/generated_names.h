/*
 * Builds plausible file and folder names by filling a randomly chosen pattern with words, numbers
 * and extensions. Every draw advances one shared generator, so a name depends on the seed and on
 * all calls made before it, including direct calls to pick. Names can repeat, so a caller that
 * needs distinct ones has to see to that itself.
 */
#pragma once

#include <cstddef>
#include <random>
#include <string>

#include <fmt/core.h>

// File and folder names of the kind a home folder holds ("IMG_2041.jpg",
// "budget-2023-final.xlsx", "Meeting notes 12.md"), drawn from a fixed seed so that
// every run sees the same names.
class NameGenerator {
public:
    explicit NameGenerator(unsigned seed = 2026) : random_(seed) {}

    std::string file() {
        static constexpr const char* kExtensions[] = {"pdf", "txt", "jpg", "png", "md",  "docx", "xlsx",
                                                      "cpp", "h",   "py",  "mp3", "zip", "json", "svg"};
        // Cases 0 to 3 come up one time in six each; 4 and 5 both land in the default.
        switch (pick(6)) {
            case 0:
                return fmt::format("IMG_{:04}.jpg", pick(10'000));
            case 1:
                // Years run from 2015 to 2026. The 14 here and below is the length of kExtensions
                // and must change with it.
                return fmt::format("{}-{}.{}", word(), 2015 + pick(12), kExtensions[pick(14)]);
            case 2:
                return fmt::format("{} {} {}.{}", capital(word()), word(), pick(100), kExtensions[pick(14)]);
            case 3:
                return fmt::format("{}_{}_{}.{}", word(), word(), pick(1000), kExtensions[pick(14)]);
            default:
                return fmt::format("{}{}.{}", word(), capital(word()), kExtensions[pick(14)]);
        }
    }

    std::string folder() {
        return pick(3) == 0 ? fmt::format("{} {}", capital(word()), pick(50)) : fmt::format("{}-{}", word(), word());
    }

    // Returns 0 to n - 1. n must be at least 1, because 0 - 1 wraps to the largest size_t.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

private:
    std::string word() {
        static constexpr const char* kWords[] = {
            "report",  "invoice", "photo",  "notes",    "draft",   "final",  "backup", "summary", "budget",  "meeting",
            "project", "scan",    "letter", "contract", "holiday", "family", "music",  "album",   "track",   "slides",
            "thesis",  "chapter", "recipe", "receipt",  "tax",     "plan",   "design", "logo",    "build",   "source",
            "test",    "data",    "export", "import",   "archive", "old",    "new",    "copy",    "release", "readme",
            "config",  "server",  "client", "module",   "script",  "video",  "clip",   "screen",  "shot",    "paper"};
        return kWords[pick(std::size(kWords))];
    }
    static std::string capital(std::string w) {
        if (!w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
        return w;
    }

    std::mt19937_64 random_;
};
