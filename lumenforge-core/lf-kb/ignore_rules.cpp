/*
 * Reads ignore patterns in git's style and decides whether a path is ignored. IgnoreFile::parse
 * turns lines into globs with flags, and match tries them from last to first through wildmatch, a
 * recursive matcher in which "*" stays inside one path component while "**" can cross folders. A
 * separate part searches git's configuration for the user's global excludes file and returns only
 * its path, which read_ignore_file can then load.
 */
#include "lumenforge-core/lf-kb/ignore_rules.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "core/ascii.h"
#include "core/sys/read_file.h"

namespace lumenforge::kb {
namespace {

// Outcomes of one matching attempt. The two aborts tell the callers of a "*" that no
// later start in the text can succeed (all), or none before the next "**" (to star-star).
enum class Wild { Match, NoMatch, AbortAll, AbortToStarStar };

// Takes an unsigned char because the <cctype> functions are undefined for negative values other
// than EOF. An unknown name has no members.
bool class_member(std::string_view name, unsigned char c) {
    if (name == "alnum") return std::isalnum(c) != 0;
    if (name == "alpha") return std::isalpha(c) != 0;
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return std::iscntrl(c) != 0;
    if (name == "digit") return std::isdigit(c) != 0;
    if (name == "graph") return std::isgraph(c) != 0;
    if (name == "lower") return std::islower(c) != 0;
    if (name == "print") return std::isprint(c) != 0;
    if (name == "punct") return std::ispunct(c) != 0;
    if (name == "space") return std::isspace(c) != 0;
    if (name == "upper") return std::isupper(c) != 0;
    if (name == "xdigit") return std::isxdigit(c) != 0;
    return false;
}

// Matches the bracket expression starting after "[" at `p` against `c`; moves `p` past
// the closing "]". Nothing when the expression never closes.
std::optional<bool> match_class(std::string_view pattern, std::size_t& p, unsigned char c) {
    bool negated = false;
    if (p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^')) {
        negated = true;
        ++p;
    }
    bool matched = false;
    unsigned char previous = 0;
    // A "]" in first place, also after "!" or "^", is an ordinary member: "[]a]" matches "]" or
    // "a".
    bool first = true;
    while (true) {
        if (p >= pattern.size()) return std::nullopt;
        unsigned char pc = static_cast<unsigned char>(pattern[p]);
        if (pc == ']' && !first) {
            ++p;
            break;
        }
        first = false;
        // A quoted character stands for itself, even "]" or "-", and may still begin a range
        // through `previous`.
        if (pc == '\\') {
            ++p;
            if (p >= pattern.size()) return std::nullopt;
            pc = static_cast<unsigned char>(pattern[p]);
            if (pc == c) matched = true;
            previous = pc;
            ++p;
            continue;
        }
        // A "-" makes a range only between two members. `previous` is 0 at the start and after a
        // range or named class, so "[a-c-e]" matches a to c, "-" and "e"; just before "]" it is
        // literal too.
        if (pc == '-' && previous != 0 && p + 1 < pattern.size() && pattern[p + 1] != ']') {
            ++p;
            unsigned char high = static_cast<unsigned char>(pattern[p]);
            if (high == '\\') {
                ++p;
                if (p >= pattern.size()) return std::nullopt;
                high = static_cast<unsigned char>(pattern[p]);
            }
            if (previous <= c && c <= high) matched = true;
            previous = 0;
            ++p;
            continue;
        }
        // A named class such as "[:digit:]". Its end is looked for from behind the "[:", and
        // without a ":]" the whole expression counts as unclosed.
        if (pc == '[' && p + 1 < pattern.size() && pattern[p + 1] == ':') {
            const std::size_t end = pattern.find(":]", p + 2);
            if (end == std::string_view::npos) return std::nullopt;
            if (class_member(pattern.substr(p + 2, end - p - 2), c)) matched = true;
            previous = 0;
            p = end + 2;
            continue;
        }
        if (pc == c) matched = true;
        previous = pc;
        ++p;
    }
    return matched != negated;
}

// Matches the pattern from `p` against the whole text from `t`. Each turn uses up one pattern item
// and one character; a "*" calls the function again for the rest of the pattern at later places in
// the text.
Wild match_from(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t) {
    for (; p < pattern.size(); ++p, ++t) {
        const unsigned char pc = static_cast<unsigned char>(pattern[p]);
        // The pattern still needs a character and none is left. Starting later leaves even less
        // text, so callers can give up at once.
        if (t >= text.size() && pc != '*') return Wild::AbortAll;
        const unsigned char tc = t < text.size() ? static_cast<unsigned char>(text[t]) : 0;
        switch (pc) {
            case '\\':
                // The next pattern character is taken literally, so "\*" matches only a star. A
                // backslash at the very end matches nothing.
                ++p;
                if (p >= pattern.size() || static_cast<unsigned char>(pattern[p]) != tc) return Wild::NoMatch;
                break;
            case '?':
                if (tc == '/') return Wild::NoMatch;
                break;
            case '*': {
                const std::size_t star = p;
                while (p + 1 < pattern.size() && pattern[p + 1] == '*') ++p;
                bool spans_folders = false;
                if (p > star) {
                    // "**" counts only as a whole component: at the start or after "/", and
                    // at the end or before "/". Elsewhere it is a plain "*".
                    const bool starts = star == 0 || pattern[star - 1] == '/';
                    const bool ends = p + 1 == pattern.size() || pattern[p + 1] == '/';
                    if (starts && ends) {
                        // "**/" may also stand for no folder at all.
                        if (p + 1 < pattern.size() && match_from(pattern, p + 2, text, t) == Wild::Match)
                            return Wild::Match;
                        spans_folders = true;
                    }
                }
                ++p;
                if (p == pattern.size()) {
                    if (!spans_folders && text.find('/', t) != std::string_view::npos) return Wild::AbortToStarStar;
                    return Wild::Match;
                }
                if (!spans_folders && pattern[p] == '/') {
                    const std::size_t slash = text.find('/', t);
                    if (slash == std::string_view::npos) return Wild::AbortAll;
                    t = slash;
                    break;  // the loop steps past both slashes
                }
                // Tries the rest of the pattern at each later place. It starts with something
                // other than a star, so it needs at least one character and the end of the text
                // need not be tried.
                for (; t < text.size(); ++t) {
                    const Wild result = match_from(pattern, p, text, t);
                    if (result != Wild::NoMatch) {
                        // An inner "*" that was stopped by a slash ends a single star's search as
                        // well, but a "**" may cross that slash and goes on.
                        if (!spans_folders || result != Wild::AbortToStarStar) return result;
                    } else if (!spans_folders && text[t] == '/') {
                        return Wild::AbortToStarStar;
                    }
                }
                return Wild::AbortAll;
            }
            case '[': {
                if (tc == '/') return Wild::NoMatch;
                std::size_t q = p + 1;
                const auto matched = match_class(pattern, q, tc);
                if (!matched) return Wild::AbortAll;
                if (!*matched) return Wild::NoMatch;
                // match_class leaves `q` behind the "]"; one step back makes up for the loop's own
                // ++p.
                p = q - 1;
                break;
            }
            default:
                if (pc != tc) return Wild::NoMatch;
                break;
        }
    }
    // Text left over is NoMatch, not an abort, so that an earlier star may take more and try
    // again.
    return t >= text.size() ? Wild::Match : Wild::NoMatch;
}

// The line without the spaces at its end, except those quoted with a backslash.
std::string_view trim_trailing_spaces(std::string_view line) {
    // The length up to the last character worth keeping. For "a\" followed by two spaces it ends
    // at 3: the quoted space stays and the second goes.
    std::size_t keep = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            keep = i + 1;
        } else if (line[i] != ' ') {
            keep = i + 1;
        }
    }
    return line.substr(0, keep);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// core.excludesFile of one git configuration file, when it sets it.
std::optional<std::string> excludes_setting(const std::filesystem::path& config) {
    const auto text = quillon::read_file(config);
    if (!text) return std::nullopt;
    // A later setting in the file replaces an earlier one. An empty setting is returned as an
    // empty string, which differs from none at all.
    std::optional<std::string> value;
    bool in_core = false;
    std::istringstream lines(*text);
    for (std::string raw; std::getline(lines, raw);) {
        std::string_view line = quillon::trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t end = line.find(']');
            // The whole section name must be "core", in either case, so a header with a subsection
            // does not count.
            in_core =
                end != std::string_view::npos && equal_ignoring_case(quillon::trim(line.substr(1, end - 1)), "core");
            continue;
        }
        if (!in_core) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (!equal_ignoring_case(quillon::trim(line.substr(0, equals)), "excludesfile")) continue;
        std::string_view setting = quillon::trim(line.substr(equals + 1));
        if (setting.size() >= 2 && setting.front() == '"' && setting.back() == '"')
            setting = setting.substr(1, setting.size() - 2);
        value = std::string(setting);
    }
    return value;
}

}  // namespace

// Both aborts are only hints for the recursion; here they count as no match.
bool wildmatch(std::string_view pattern, std::string_view text) {
    return match_from(pattern, 0, text, 0) == Wild::Match;
}

IgnoreFile IgnoreFile::parse(std::string_view text) {
    IgnoreFile file;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        line = trim_trailing_spaces(line);
        if (line.empty() || line.front() == '#') continue;
        Pattern pattern;
        if (line.front() == '!') {
            pattern.negated = true;
            line.remove_prefix(1);
        }
        // Taken off before the search for "/" below, so "build/" still matches at any depth, while
        // "/build" and "src/build" are tied to the full relative path.
        if (!line.empty() && line.back() == '/') {
            pattern.folders_only = true;
            line.remove_suffix(1);
        }
        if (line.empty()) continue;
        // A leading "\" quotes "#" and "!"; the matcher reads the other quotes itself.
        if (line.size() >= 2 && line.front() == '\\' && (line[1] == '#' || line[1] == '!')) line.remove_prefix(1);
        pattern.anchored = line.find('/') != std::string_view::npos;
        if (line.front() == '/') line.remove_prefix(1);
        if (line.empty()) continue;
        pattern.glob = std::string(line);
        file.patterns_.push_back(std::move(pattern));
    }
    return file;
}

// Compares anchored patterns with the whole relative path and the others with its last component.
// It tests this one path only, not the folders above it.
IgnoreMatch IgnoreFile::match(std::string_view relative, bool is_folder) const {
    const std::size_t slash = relative.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    // The last matching pattern decides, hence the reverse order: after "*.log" and "!keep.log",
    // keep.log is Kept. None means that no pattern applied.
    for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
        if (it->folders_only && !is_folder) continue;
        if (wildmatch(it->glob, it->anchored ? relative : name))
            return it->negated ? IgnoreMatch::Kept : IgnoreMatch::Ignored;
    }
    return IgnoreMatch::None;
}

// An unreadable file gives nothing, which callers can tell from a readable one without patterns.
std::optional<IgnoreFile> read_ignore_file(const std::filesystem::path& path) {
    const auto text = quillon::read_file(path);
    if (!text) return std::nullopt;
    return IgnoreFile::parse(*text);
}

std::optional<std::filesystem::path> global_git_excludes_file() {
    const char* home = std::getenv("HOME");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::optional<std::filesystem::path> config_home;
    // A variable set to an empty string counts as unset.
    if (xdg != nullptr && *xdg != '\0')
        config_home = std::filesystem::path(xdg);
    else if (home != nullptr && *home != '\0')
        config_home = std::filesystem::path(home) / ".config";

    std::optional<std::string> setting;
    if (config_home) setting = excludes_setting(*config_home / "git" / "config");
    if (home != nullptr && *home != '\0') {
        // The file in the home folder wins over the other one, even with an empty setting, which
        // then leads to the default path below.
        if (auto later = excludes_setting(std::filesystem::path(home) / ".gitconfig")) setting = later;
    }
    if (setting && !setting->empty()) {
        // Only "~/" is expanded, and without HOME there is no path to give. The file's existence
        // is not checked here.
        if (setting->starts_with("~/")) {
            if (home == nullptr || *home == '\0') return std::nullopt;
            return std::filesystem::path(home) / setting->substr(2);
        }
        return std::filesystem::path(*setting);
    }
    if (!config_home) return std::nullopt;
    return *config_home / "git" / "ignore";
}

}  // namespace lumenforge::kb
