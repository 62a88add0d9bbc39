#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Ignore files in git's pattern language (.gitignore, .ignore, info/exclude, the global
// excludes file), read and matched without git: blank lines and "#" comments, "!"
// negation, a trailing "/" for folders only, a leading or inner "/" anchoring the
// pattern to the file's folder, "*", "?", "[...]" and "**", all case-sensitive.
namespace lumenforge::kb {

// Whether `pattern` matches all of `text` the way git matches a path: "*" and "?" never
// cross a "/", "**" between slashes (or at either end) spans any number of folders, a
// backslash quotes the next character.
bool wildmatch(std::string_view pattern, std::string_view text);

// The verdict of one ignore file, or of several.
enum class IgnoreMatch : unsigned char {
    None,     // no pattern matched
    Ignored,  // the last matching pattern excludes the path
    Kept,     // the last matching pattern is a negated one: the path is let through
};

// The patterns of one ignore file, in file order.
class IgnoreFile {
public:
    // The patterns of a file's text; lines that hold no pattern are skipped.
    static IgnoreFile parse(std::string_view text);

    // The verdict for `relative`, the path below the file's folder with "/" between
    // components and no leading "/"; the last matching pattern decides.
    IgnoreMatch match(std::string_view relative, bool is_folder) const;

    bool empty() const { return patterns_.empty(); }

private:
    struct Pattern {
        std::string glob;  // without "!", the leading "/" and the trailing "/"
        bool negated = false;
        bool folders_only = false;
        bool anchored = false;  // held a "/" before its end: matched against the whole relative path
    };
    std::vector<Pattern> patterns_;
};

// The patterns of the file at `path`; nothing when it is missing or cannot be read.
std::optional<IgnoreFile> read_ignore_file(const std::filesystem::path& path);

// The global excludes file the user's git configuration names (core.excludesFile in
// $XDG_CONFIG_HOME/git/config or ~/.gitconfig, the latter winning), else git's default
// $XDG_CONFIG_HOME/git/ignore (~/.config/git/ignore); nothing without a home folder.
std::optional<std::filesystem::path> global_git_excludes_file();

}  // namespace lumenforge::kb
