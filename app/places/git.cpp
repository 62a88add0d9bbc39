/*
 * Gathers the git state of a folder from two sources: root, HEAD and fetch time come straight from
 * the file system, status and last commit from a child process whose output is parsed here.
 * read_git_status drives the work: it climbs to the root, resolves the git directory, then runs
 * the reader for the status and, only if that answered, for the log. The parsing functions take
 * text and touch no files. A step that fails leaves its own fields empty while those already
 * filled stand. The one changeable state shared between calls is the reader override, guarded by a
 * mutex.
 */
#include "app/places/git.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <future>
#include <mutex>
#include <thread>

#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/network_mount.h"
#include "fs/regular_file.h"
#include "linux/process.h"

namespace quillon::app::places {

namespace {

namespace stdfs = std::filesystem;

// An exit is noticed up to about this much late, and the deadline can be overrun by as much, since
// both are looked at only between sleeps.
constexpr std::chrono::milliseconds kPollInterval{15};
constexpr std::string_view kReaderName = "quillon-git-read";

// Any lstat failure, a refused permission included, counts as no entry.
bool has_git_entry(const stdfs::path& folder) {
    struct stat st {};
    return ::lstat((folder / ".git").c_str(), &st) == 0;
}

// A small regular file as trimmed UTF-8 text; nothing when it cannot be read so.
std::optional<std::string> read_small_text(const stdfs::path& path) {
    auto bytes = fs::read_regular_file(path, fs::kSmallFileLimit);
    if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
    return std::string(unicode::trim_white_space(*bytes));
}

// A fixed ASCII set, independent of the locale; unlike std::isspace it also accepts negative char
// values.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The whole text must be the number: from_chars stops at the first foreign character, so "12x"
// fails on the end check, and a value too large for Number fails with an error. A leading plus is
// refused too, so callers strip it.
template <typename Number>
std::optional<Number> parse_whole(std::string_view digits) {
    Number value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

// "+3 -1" gives {3, 1}. Both signs are required and cut off before parsing, because the unsigned
// parse takes neither. "+0 -0" gives {0, 0}, which differs from no answer. Words after the second
// are ignored.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_ahead_behind(std::string_view rest) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < rest.size()) {
        while (at < rest.size() && is_space(rest[at])) ++at;
        std::size_t end = at;
        while (end < rest.size() && !is_space(rest[end])) ++end;
        // After trailing blanks end equals at, and no empty word is added.
        if (end > at) words.push_back(rest.substr(at, end - at));
        at = end;
    }
    if (words.size() < 2 || !words[0].starts_with('+') || !words[1].starts_with('-')) return std::nullopt;
    auto ahead = parse_whole<std::uint32_t>(words[0].substr(1));
    auto behind = parse_whole<std::uint32_t>(words[1].substr(1));
    if (!ahead || !behind) return std::nullopt;
    return std::pair{*ahead, *behind};
}

std::mutex reader_mutex;
// The outer optional tells whether an override was set, the inner one holds it. Setting an empty
// program therefore means "no reader" and does not fall back to the one beside the executable.
std::optional<std::optional<stdfs::path>> reader_override;

std::optional<stdfs::path> reader_beside_executable() {
    std::error_code error;
    const stdfs::path self = stdfs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    stdfs::path reader = self.parent_path() / kReaderName;
    // Both tests are needed: folders usually carry the execute bit as well, so access alone would
    // accept one.
    if (!stdfs::is_regular_file(reader, error) || ::access(reader.c_str(), X_OK) != 0) return std::nullopt;
    return reader;
}

}  // namespace

std::optional<stdfs::path> find_git_dir(const stdfs::path& folder) {
    stdfs::path current = folder;
    for (;;) {
        // Tested before the stop conditions, so the topmost folder is looked at too: /a/b is tried
        // as /a/b, /a and then /.
        if (has_git_entry(current)) return current;
        if (!current.has_relative_path()) return std::nullopt;
        stdfs::path parent = current.parent_path();
        if (parent == current) return std::nullopt;
        current = std::move(parent);
    }
}

std::optional<stdfs::path> resolve_git_dir(const stdfs::path& root) {
    const stdfs::path entry = root / ".git";
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return entry;
    const auto text = read_small_text(entry);
    if (!text || text->size() < 7 || !text->starts_with("gitdir:")) return std::nullopt;
    const std::string_view target = unicode::trim_white_space(std::string_view(*text).substr(7));
    if (target.empty()) return std::nullopt;
    if (target.starts_with('/')) return stdfs::path(target);
    // In root /w/x, "gitdir: ../m/.git/worktrees/x" becomes /w/x/../m/.git/worktrees/x; the path
    // is neither normalised nor checked to exist.
    return root / target;
}

GitHead parse_head(std::string_view text) {
    text = unicode::trim_white_space(text);
    if (text.size() >= 4 && text.starts_with("ref:")) {
        std::string_view ref = unicode::trim_white_space(text.substr(4));
        if (ref.starts_with("refs/heads/")) ref.remove_prefix(11);
        return GitHead::branch(std::string(ref));
    }
    // Counts characters but cuts at bytes, so a multi-byte character is not split. The minimum
    // step of 1 keeps the loop moving if a decode reports length zero.
    std::size_t cut = 0;
    for (int taken = 0; taken < 7 && cut < text.size(); ++taken)
        cut += std::max<std::size_t>(decode_utf8(text, cut).length, 1);
    return GitHead::detached(std::string(text.substr(0, cut)));
}

GitHead read_head(const stdfs::path& git_dir) {
    const auto text = read_small_text(git_dir / "HEAD");
    if (!text) return {};
    return parse_head(*text);
}

std::optional<std::string> run_git(const stdfs::path& program, const stdfs::path& folder,
                                   const std::vector<std::string>& args,
                                   std::chrono::steady_clock::time_point deadline) {
    quillon_linux::Command command(program.string());
    command.args = args;
    command.working_dir = folder;
    command.set_env("GIT_OPTIONAL_LOCKS", "0")
        .set_env("GIT_TERMINAL_PROMPT", "0")
        .set_env("GIT_ASKPASS", "")
        .set_env("SSH_ASKPASS", "")
        .set_env("GCM_INTERACTIVE", "never");
    command.in = quillon_linux::Stdio::Null;
    command.out = quillon_linux::Stdio::Pipe;
    command.err = quillon_linux::Stdio::Null;
    auto child = quillon_linux::spawn(command);
    if (!child) return std::nullopt;
    // The reader thread is left behind on every failing path; it ends when the pipe closes.
    auto output = quillon_linux::read_in_background(child->take_stdout());
    for (;;) {
        const auto polled = child->try_wait();
        if (polled && *polled) {
            if (!(*polled)->success()) return std::nullopt;
            return output.get();
        }
        // Comes after the exit check, so a child found finished is accepted even when the deadline
        // has just passed. The wait after the kill reaps the child, which would otherwise stay a
        // zombie.
        if (!polled || std::chrono::steady_clock::now() >= deadline) {
            (void)child->kill();
            (void)child->wait();
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

GitStatusFields parse_git_status(std::string_view output) {
    GitStatusFields fields;
    bool skip_source = false;
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t end = output.find('\0', at);
        if (end == std::string_view::npos) end = output.size();
        const std::string_view raw = output.substr(at, end - at);
        at = end + 1;
        if (raw.empty()) continue;
        // A rename's source path is a record of its own. It is dropped before any prefix test, or
        // a source named "? x" would count as an untracked entry.
        if (std::exchange(skip_source, false)) continue;
        const std::string piece = lossy_utf8(raw);
        const std::string_view p = piece;
        if (p.starts_with("# branch.ab ")) {
            fields.ahead_behind = parse_ahead_behind(p.substr(12));
        } else if (p.starts_with("# branch.upstream ")) {
            fields.upstream = std::string(unicode::trim_white_space_end(p.substr(18)));
        } else if (p.starts_with('#') || p.starts_with("! ")) {
            // Other headers and ignored paths must not reach the entry count, which decides
            // whether the folder is dirty.
            continue;
        } else {
            ++fields.entries;
            if (p.starts_with('?')) ++fields.changes.untracked;
            if (p.starts_with('u')) ++fields.changes.conflicted;
            // Positions 2 and 3 are the index and work tree letters, with a dot for unchanged. "1
            // MM" adds one to staged and one to unstaged but is a single entry, so the counts can
            // sum to more than entries.
            if ((p.starts_with("1 ") || p.starts_with("2 ")) && p.size() >= 4) {
                if (p[2] != '.') ++fields.changes.staged;
                if (p[3] != '.') ++fields.changes.unstaged;
            }
            if (p.starts_with("2 ")) skip_source = true;
        }
    }
    return fields;
}

// For "Fix", NUL, "a1b2c3d", NUL, "1700000000", first is 3 and second is 11, so the hash is the 7
// characters between them. An empty subject is accepted, with first at 0.
std::optional<GitCommit> parse_last_commit(std::string_view output) {
    const std::string text = lossy_utf8(output);
    const std::string_view trimmed = unicode::trim_white_space_end(text);
    const std::size_t first = trimmed.find('\0');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = trimmed.find('\0', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    std::string_view time = trimmed.substr(second + 1);
    if (const std::size_t third = time.find('\0'); third != std::string_view::npos) time = time.substr(0, third);
    time = unicode::trim_white_space(time);
    if (time.starts_with('+')) time.remove_prefix(1);
    const auto seconds = parse_whole<std::int64_t>(time);
    if (!seconds) return std::nullopt;
    return GitCommit{std::string(trimmed.substr(0, first)), std::string(trimmed.substr(first + 1, second - first - 1)),
                     *seconds};
}

std::optional<stdfs::path> git_reader_program() {
    {
        const std::lock_guard lock(reader_mutex);
        if (reader_override) return *reader_override;
    }
    // Looked up once per process, outside the lock; a reader installed later is not noticed until
    // a restart.
    static const std::optional<stdfs::path> beside = reader_beside_executable();
    return beside;
}

// Affects tools built from now on; a GitReadTools made earlier keeps its own copy.
void set_git_reader_program(std::optional<stdfs::path> program) {
    const std::lock_guard lock(reader_mutex);
    reader_override = std::move(program);
}

GitReadTools GitReadTools::standard() {
    return GitReadTools{git_reader_program(), [](const stdfs::path& path) { return fs::is_on_network_mount(path); },
                        kGitReadLimit};
}

GitState read_git_status(const stdfs::path& folder, const GitReadTools& tools) {
    GitState state;
    // Comes before the first access to the folder, since file calls on a stalled network mount can
    // block for long.
    if (tools.on_network_mount && tools.on_network_mount(folder)) return state;
    state.root = find_git_dir(folder);
    if (!state.root) return state;
    const stdfs::path& root = *state.root;
    if (const auto git_dir = resolve_git_dir(root)) state.head = read_head(*git_dir);
    // This return also leaves fetched_at empty and unanswered false.
    if (!tools.reader) return state;

    // With a limit of 2000 ms, a status run of 1500 ms leaves about 500 ms for the log.
    const auto deadline = std::chrono::steady_clock::now() + tools.limit;
    if (const auto status = run_git(*tools.reader, root, {"status"}, deadline)) {
        GitStatusFields fields = parse_git_status(*status);
        state.dirty = fields.entries != 0;
        state.entries = fields.entries;
        state.changes = fields.changes;
        state.ahead_behind = fields.ahead_behind;
        state.upstream = std::move(fields.upstream);
        // A failed log run does not set unanswered; in a repository without commits the reader
        // exits with 1 here, and last_commit just stays empty.
        if (const auto log = run_git(*tools.reader, root, {"log"}, deadline))
            state.last_commit = parse_last_commit(*log);
    } else {
        state.unanswered = true;
    }

    // Done even when the status went unanswered. Without a FETCH_HEAD file the time stays empty.
    if (const auto git_dir = resolve_git_dir(root)) {
        struct stat st {};
        if (::stat((*git_dir / "FETCH_HEAD").c_str(), &st) == 0)
            state.fetched_at = GitFetchTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                            static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
    }
    return state;
}

// Keeps the order and duplicates of the input, and does not look at parent folders.
std::vector<std::pair<stdfs::path, bool>> check_repository_folders(const std::vector<stdfs::path>& paths) {
    std::vector<std::pair<stdfs::path, bool>> answers;
    answers.reserve(paths.size());
    for (const stdfs::path& path : paths) answers.emplace_back(path, has_git_entry(path));
    return answers;
}

bool is_in_repository(const stdfs::path& folder) {
    if (fs::is_on_network_mount(folder)) return false;
    return find_git_dir(folder).has_value();
}

}  // namespace quillon::app::places
