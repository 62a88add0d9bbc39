/*
 * Finds text in a name with RE2 and replaces the first, the last or every occurrence. Literal
 * searches are quoted and compiled as patterns too, so both kinds share one matching path.
 * Replacing first collects the chosen matches from left to right, then builds the result from the
 * untouched stretches between them and the replacement, in which group references may be expanded
 * per match.
 */
#include "core/rename_pattern.h"

#include <re2/re2.h>

#include <vector>

#include "core/utf8.h"

namespace quillon {

namespace {

// One memory budget for the compiled program and its lazy automaton cache together.
constexpr std::int64_t kPatternMemory = 2 * 1024 * 1024;

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A group given by number or name; nothing when it does not exist.
std::optional<int> group_index(const re2::RE2& program, std::string_view name) {
    // A name made of digits alone is a group number, with 0 for the whole match; anything else is
    // looked up among the named groups.
    bool all_digits = true;
    for (char c : name) all_digits = all_digits && c >= '0' && c <= '9';
    if (all_digits) {
        std::uint64_t number = 0;
        for (char c : name) {
            number = number * 10 + static_cast<unsigned>(c - '0');
            // Checked after each digit, so a long run of digits is turned down before the number
            // can overflow.
            if (number > static_cast<std::uint64_t>(program.NumberOfCapturingGroups())) return std::nullopt;
        }
        return static_cast<int>(number);
    }
    const auto& named = program.NamedCapturingGroups();
    const auto found = named.find(std::string(name));
    if (found == named.end()) return std::nullopt;
    return found->second;
}

// Appends `replacement` with its group references expanded from `groups`.
void expand_into(std::string& out, const re2::RE2& program, std::string_view replacement,
                 const std::vector<re2::StringPiece>& groups) {
    // Each round copies the text up to the next "$" and then handles what follows it. Where no
    // reference follows, only the "$" is written and i stays just behind it, so the rest is copied
    // as ordinary text.
    std::size_t i = 0;
    while (i < replacement.size()) {
        const std::size_t dollar = replacement.find('$', i);
        if (dollar == std::string_view::npos) {
            out.append(replacement.substr(i));
            return;
        }
        out.append(replacement.substr(i, dollar - i));
        i = dollar + 1;
        if (i < replacement.size() && replacement[i] == '$') {
            out.push_back('$');
            ++i;
            continue;
        }
        std::string_view name;
        if (i < replacement.size() && replacement[i] == '{') {
            const std::size_t close = replacement.find('}', i + 1);
            std::size_t end = i + 1;
            while (end < replacement.size() && is_name_char(replacement[end])) ++end;
            // The name must be non-empty and reach right up to the brace, so "${}", "${a-b}" and
            // an unclosed "${a" stay as written.
            if (close == std::string_view::npos || close != end || end == i + 1) {
                out.push_back('$');  // not a reference after all
                continue;
            }
            name = replacement.substr(i + 1, end - i - 1);
            i = close + 1;
        } else {
            // Takes the longest run of name characters: "$1st" asks for a group named "1st", while
            // "${1}st" is group 1 followed by "st".
            std::size_t end = i;
            while (end < replacement.size() && is_name_char(replacement[end])) ++end;
            if (end == i) {
                out.push_back('$');
                continue;
            }
            name = replacement.substr(i, end - i);
            i = end;
        }
        const auto index = group_index(program, name);
        // A well-formed reference to a group that does not exist expands to nothing.
        if (!index || static_cast<std::size_t>(*index) >= groups.size()) continue;
        const re2::StringPiece group = groups[static_cast<std::size_t>(*index)];
        // A group that took no part in the match has null data and adds nothing either.
        if (group.data() != nullptr) out.append(group.data(), group.size());
    }
}

}  // namespace

RenamePattern::RenamePattern(std::shared_ptr<const re2::RE2> program) : program_(std::move(program)) {}

std::expected<std::optional<RenamePattern>, RenamePatternError> RenamePattern::compile(std::string_view find,
                                                                                       bool regex, bool match_case) {
    // Nothing to find is a success without a pattern, which callers must tell apart from an error.
    if (find.empty()) return std::optional<RenamePattern>{};
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingUTF8);
    options.set_case_sensitive(match_case);
    options.set_max_mem(kPatternMemory);
    options.set_log_errors(false);
    const re2::StringPiece text(find.data(), find.size());
    // Quoting makes every character of a literal search stand for itself, so "a.b" does not find
    // "axb".
    auto program = regex ? std::make_shared<const re2::RE2>(text, options)
                         : std::make_shared<const re2::RE2>(re2::RE2::QuoteMeta(text), options);
    if (!program->ok()) {
        std::string error = program->error();
        if (error.empty()) error = "the pattern does not compile";
        // The flag tells a pattern that exceeds the memory budget from one that is malformed.
        return std::unexpected(
            RenamePatternError{std::move(error), program->error_code() == re2::RE2::ErrorPatternTooLarge});
    }
    return std::optional<RenamePattern>{RenamePattern(std::move(program))};
}

std::string RenamePattern::replace(std::string_view target, Occurrence occurrence, std::string_view replacement,
                                   bool expand_groups) const {
    const re2::RE2& program = *program_;
    // One more than the capturing groups, because slot 0 receives the whole match.
    const std::size_t group_count = static_cast<std::size_t>(program.NumberOfCapturingGroups()) + 1;
    const re2::StringPiece text(target.data(), target.size());

    struct Match {
        std::size_t start = 0;
        std::size_t end = 0;
        std::vector<re2::StringPiece> groups;
    };
    std::vector<Match> chosen;
    std::vector<re2::StringPiece> groups(group_count);
    std::size_t position = 0;
    std::optional<std::size_t> previous_end;
    while (position <= target.size()) {
        // The whole text is passed with a start position, not a shortened view, so that "^" and
        // "\b" still see what precedes the position.
        if (!program.Match(text, position, target.size(), re2::RE2::UNANCHORED, groups.data(),
                           static_cast<int>(group_count)))
            break;
        // The groups are views into target, so the distance between the pointers is the byte
        // offset.
        const auto start = static_cast<std::size_t>(groups[0].data() - target.data());
        const std::size_t end = start + groups[0].size();
        const bool empty = start == end;
        // An empty match where the previous match ended would only restate that match.
        if (!(empty && previous_end == start)) {
            // The last occurrence is the last one met in a scan from the left: "aa" in "aaa"
            // matches at 0, not at 1.
            if (occurrence == Occurrence::last && !chosen.empty()) chosen.clear();
            chosen.push_back({start, end, groups});
            previous_end = end;
            if (occurrence == Occurrence::first) break;
        }
        if (!empty) {
            position = end;
        } else {
            if (end >= target.size()) break;
            // An empty match must still move the scan on, by a whole character so that no later
            // search starts inside one; at least one byte guarantees progress. Replacing all of
            // "a*" in "baac" with "-" takes the empty match at 0, "aa" at 1 to 3 and the empty
            // match at 4, and skips the one at 3, giving "-b-c-".
            position = end + std::max<std::size_t>(1, decode_utf8(target, end).length);
        }
    }
    if (chosen.empty()) return std::string(target);

    std::string out;
    // Only an estimate, since expanded groups can make the result longer.
    out.reserve(target.size() + replacement.size() * chosen.size());
    std::size_t copied = 0;
    for (const Match& match : chosen) {
        // Matches are in ascending order and do not overlap, so copied never lies beyond the next
        // start.
        out.append(target.substr(copied, match.start - copied));
        if (expand_groups)
            expand_into(out, program, replacement, match.groups);
        else
            out.append(replacement);
        copied = match.end;
    }
    out.append(target.substr(copied));
    return out;
}

}  // namespace quillon
