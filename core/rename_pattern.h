#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

// The find pattern of batch renaming: compiled once per rule change, then matched
// against every name of the batch, possibly from several threads at once.
namespace quillon {

// Which of the matches in a name a Replace rule changes.
enum class Occurrence : std::uint8_t { all = 0, first = 1, last = 2 };

// Why a find pattern did not compile: the engine's own description, and whether the
// compiled program would have outgrown its memory budget.
struct RenamePatternError {
    std::string message;
    bool too_large = false;
};

// A compiled find pattern. Copies share the compiled program, which is immutable and
// safe to use from several threads.
class RenamePattern {
public:
    // Compiles `find` as a regular expression when `regex` is set, else as the literal
    // text; case-insensitive unless `match_case`. An empty find gives no pattern; a find
    // that does not compile gives the engine's own description of the fault.
    static std::expected<std::optional<RenamePattern>, RenamePatternError> compile(std::string_view find, bool regex,
                                                                                   bool match_case);

    // `target` with the chosen matches (leftmost, non-overlapping) replaced. With
    // `expand_groups`, "$1", "${name}", "$name" and "$$" in `replacement` stand for a
    // group's text or a dollar sign; otherwise the replacement is taken as written.
    // A target without a match comes back unchanged.
    std::string replace(std::string_view target, Occurrence occurrence, std::string_view replacement,
                        bool expand_groups) const;

private:
    explicit RenamePattern(std::shared_ptr<const re2::RE2> program);

    std::shared_ptr<const re2::RE2> program_;
};

}  // namespace quillon
