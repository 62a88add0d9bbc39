/*
 * Walks a folder tree one file at a time and keeps the state between calls, so a caller can stop
 * or pause at any file. Each open folder is a frame on a stack; entering one pushes its ignore
 * rules, leaving it takes them off again, so the rules in force always fit the folder being read.
 * An entry must pass the ignore rules and name tests, and a file also the privacy policy, the
 * excluded folders and the size limit. The functions at the end are small database helpers for the
 * knowledge store and do not touch the walk.
 */
#include "lumenforge-core/lf-kb/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstring>
#include <utility>

#include "core/utf8.h"
#include "lumenforge-core/lf-kb/ignore_rules.h"
#include "lumenforge-core/lf-providers/path_verdict.h"

namespace lumenforge::kb {
namespace {

namespace fs = std::filesystem;

// An ignore file and the folder its patterns are relative to ("/" between components,
// no "/" at the end except for the file system's root).
struct RuleFile {
    std::string base;
    IgnoreFile rules;
};

// Some file systems do not report a kind while listing; the type is then DT_UNKNOWN and the walk
// asks for it separately.
struct Listed {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// One folder the walk is inside: its listing and what it added to the ignore rules.
struct Frame {
    std::string path;  // as the walk names it: the root path, then names joined by "/"
    std::string real;  // the absolute form that ignore bases are compared with
    std::vector<Listed> entries;
    // Index of the entry to look at next, which lets the walk resume here after a subfolder or a
    // returned file.
    std::size_t next = 0;
    std::size_t dot_ignores = 0;  // sizes of the rule stacks before this folder's files
    std::size_t git_ignores = 0;
    // Repository state to bring back when the folder is left.
    bool saved_in_repo = false;
    std::optional<IgnoreFile> saved_exclude;
    std::vector<RuleFile> saved_git;
    std::string saved_top;
    bool opened_repository = false;
};

std::string join(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // Avoids a double slash below the file system's root: "/" and "etc" give "/etc".
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// `path` below `base`, without a leading "/"; `path` always lies below `base` here.
std::string_view relative_to(std::string_view path, std::string_view base) {
    // For "/top/root/b.md" and base "/top" this leaves "/root/b.md" and the next step takes the
    // slash off. With base "/" there is no slash left to remove.
    std::string_view rest = path.substr(base.size());
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return rest;
}

bool exists_no_follow(const std::string& path) {
    struct stat st {};
    // lstat succeeds for any kind of entry, so a .git that is a plain file or a broken link counts
    // as well.
    return ::lstat(path.c_str(), &st) == 0;
}

// Null means the folder could not be opened, which differs from an empty list. The whole listing
// is read and the handle closed before the walk goes deeper, so a deep tree does not hold one open
// handle per level.
std::optional<std::vector<Listed>> list_folder(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<Listed> entries;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        entries.push_back({entry->d_name, entry->d_type});
    }
    ::closedir(dir);
    return entries;
}

bool has_entry(const std::vector<Listed>& entries, std::string_view name) {
    for (const Listed& entry : entries)
        if (entry.name == name) return true;
    return false;
}

bool is_skipped_name(std::string_view name) {
    for (const char* skipped : kSkippedNames)
        if (name == skipped) return true;
    return false;
}

// The verdict of a stack of files of one source: the deepest file with a match decides.
IgnoreMatch stack_verdict(const std::vector<RuleFile>& files, std::string_view real, bool is_folder) {
    // Files are stacked outermost first, so going backwards asks the innermost first. A Kept
    // verdict ends the search as well, which is how a deeper negation overrides a pattern further
    // up.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        const IgnoreMatch match = it->rules.match(relative_to(real, it->base), is_folder);
        if (match != IgnoreMatch::None) return match;
    }
    return IgnoreMatch::None;
}

}  // namespace

WalkSettings WalkSettings::from_environment() {
    return WalkSettings{global_git_excludes_file()};
}

struct IndexWalk::State {
    fs::path root;
    providers::PrivacyPolicy policy;
    std::vector<fs::path> excluded;
    WalkSettings settings;

    bool started = false;
    // The folders from the root down to the current one. An empty stack after the start means the
    // walk is over, and later calls keep returning nothing.
    std::vector<Frame> frames;
    std::vector<RuleFile> dot_ignores;  // .ignore files, outermost first
    std::vector<RuleFile> git_ignores;  // .gitignore files of the current repository, outermost first
    bool in_repo = false;
    std::optional<IgnoreFile> repo_exclude;  // base: the repository's top
    std::string repo_top;
    std::optional<IgnoreFile> global;  // read once, applied inside repositories
    bool global_read = false;

    void load_global() {
        if (global_read) return;
        // Set before reading, so a file that gives no rules is not tried again at each repository.
        global_read = true;
        if (settings.global_excludes) global = read_ignore_file(*settings.global_excludes);
    }

    // A folder that holds ".git" or ".jj" starts a repository: the ignore files above it
    // stop applying and its own exclude file starts.
    void open_repository(const std::string& real) {
        in_repo = true;
        repo_top = real;
        // Drops the rules of an outer repository for good, so a caller that must return to them
        // has to save them first, as enter does. The .ignore files are left alone because they
        // apply across repository borders.
        git_ignores.clear();
        repo_exclude = read_ignore_file(join(real, ".git/info/exclude"));
        load_global();
    }

    void read_folder_rules(const std::string& real, bool has_dot_ignore, bool has_git_ignore) {
        if (has_dot_ignore) {
            // Files without patterns are not stacked, which spares every later entry a useless
            // match.
            if (auto rules = read_ignore_file(join(real, ".ignore")); rules && !rules->empty())
                dot_ignores.push_back({real, std::move(*rules)});
        }
        // Outside a repository a .gitignore has no effect, so open_repository must run before this
        // for a folder that starts one.
        if (in_repo && has_git_ignore) {
            if (auto rules = read_ignore_file(join(real, ".gitignore")); rules && !rules->empty())
                git_ignores.push_back({real, std::move(*rules)});
        }
    }

    // The rules of the folders above the root, from the file system's root down.
    void read_ancestor_rules(const fs::path& absolute_root) {
        std::vector<std::string> ancestors;
        // Starts above the root, whose own files are read when it is entered, and ends at the
        // folder that is its own parent. For /a/b this collects "/a" and "/", then the loop below
        // takes them in reverse.
        for (fs::path folder = absolute_root.parent_path();; folder = folder.parent_path()) {
            ancestors.push_back(folder.native());
            if (folder == folder.parent_path()) break;
        }
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
            const std::string& folder = *it;
            // Nothing is saved here, since the walk does not leave these folders. When several of
            // them hold a repository, the innermost is the one that stays in force.
            if (exists_no_follow(join(folder, ".git")) || exists_no_follow(join(folder, ".jj")))
                open_repository(folder);
            read_folder_rules(folder, true, true);
        }
    }

    bool enter(std::string path, std::string real) {
        auto entries = list_folder(path);
        // Nothing has been changed yet, so a folder that can't be listed needs no undoing.
        if (!entries) return false;
        Frame frame;
        // Must be taken before the folder's own files are read; leave cuts the stacks back to
        // these sizes.
        frame.dot_ignores = dot_ignores.size();
        frame.git_ignores = git_ignores.size();
        if (has_entry(*entries, ".git") || has_entry(*entries, ".jj")) {
            frame.opened_repository = true;
            frame.saved_in_repo = in_repo;
            // The outer repository's rules are moved into the frame because open_repository
            // overwrites them, and they return when this folder is left.
            frame.saved_exclude = std::move(repo_exclude);
            frame.saved_git = std::move(git_ignores);
            frame.saved_top = repo_top;
            frame.git_ignores = 0;
            open_repository(real);
        }
        read_folder_rules(real, has_entry(*entries, ".ignore"), has_entry(*entries, ".gitignore"));
        // The strings and the listing are moved only now, after the rule reading above has used
        // them.
        frame.path = std::move(path);
        frame.real = std::move(real);
        frame.entries = std::move(*entries);
        frames.push_back(std::move(frame));
        return true;
    }

    void leave() {
        Frame& frame = frames.back();
        // With two .ignore files in force and one added by this folder, this goes from three back
        // to two.
        dot_ignores.resize(frame.dot_ignores);
        if (frame.opened_repository) {
            in_repo = frame.saved_in_repo;
            repo_exclude = std::move(frame.saved_exclude);
            git_ignores = std::move(frame.saved_git);
            repo_top = std::move(frame.saved_top);
        } else {
            git_ignores.resize(frame.git_ignores);
        }
        // Comes last, because the frame being read above lives in the stack and is destroyed here.
        frames.pop_back();
    }

    // The ignore test: the first source with a matching pattern decides.
    IgnoreMatch ignore_verdict(const std::string& real, bool is_folder) {
        if (IgnoreMatch m = stack_verdict(dot_ignores, real, is_folder); m != IgnoreMatch::None) return m;
        // Also guards the lines below: repo_top is meaningful only inside a repository.
        if (!in_repo) return IgnoreMatch::None;
        if (IgnoreMatch m = stack_verdict(git_ignores, real, is_folder); m != IgnoreMatch::None) return m;
        const std::string_view below_top = relative_to(real, repo_top);
        if (repo_exclude) {
            if (IgnoreMatch m = repo_exclude->match(below_top, is_folder); m != IgnoreMatch::None) return m;
        }
        // The global file has no folder of its own, so its patterns are matched from the
        // repository's top, like those of the exclude file.
        if (global) return global->match(below_top, is_folder);
        return IgnoreMatch::None;
    }

    std::optional<WalkItem> next() {
        if (!started) {
            started = true;
            std::error_code error;
            fs::path absolute = fs::absolute(root, error);
            if (error) return std::nullopt;
            absolute = providers::normalize_lexically(absolute);
            // Two forms of each path are carried along: this absolute one for the ignore rules,
            // and the root as the caller wrote it for the paths in the results. Links in the root
            // are not resolved in either.
            std::string real = absolute.native();
            while (real.size() > 1 && real.back() == '/') real.pop_back();
            // Has to come before the root is entered, so that outer rules lie below the root's own
            // in the stacks.
            read_ancestor_rules(fs::path(real));
            if (!enter(root.native(), real)) return std::nullopt;
        }
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.next >= frame.entries.size()) {
                leave();
                continue;
            }
            // A copy, with the index moved on at once: entering a subfolder below may move the
            // frames in memory, and every early continue then goes to the next entry.
            const Listed entry = frame.entries[frame.next++];
            std::string real = join(frame.real, entry.name);
            std::string path = join(frame.path, entry.name);

            unsigned char type = entry.type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                // An entry that vanished since the listing is simply passed over.
                if (::lstat(path.c_str(), &st) != 0) continue;
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                       : S_ISLNK(st.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
            }
            const bool is_folder = type == DT_DIR;

            const IgnoreMatch verdict = ignore_verdict(real, is_folder);
            // An ignored folder is not entered, so no pattern inside it can bring a file back.
            if (verdict == IgnoreMatch::Ignored) continue;
            // A hidden name needs an explicit negation such as "!.shown.md"; having no matching
            // rule is not enough.
            if (entry.name.front() == '.' && verdict != IgnoreMatch::Kept) continue;
            // Tested whatever the verdict was, so a negated pattern does not rescue a skipped
            // name.
            if (is_skipped_name(entry.name)) continue;

            if (is_folder) {
                // The result is dropped on purpose: an unreadable subfolder is left out and the
                // walk goes on with its siblings.
                enter(std::move(path), std::move(real));
                continue;
            }
            if (type != DT_REG) continue;

            const fs::path file(path);
            if (providers::path_verdict(policy, file).access == providers::FolderAccess::Never) continue;
            bool excluded_file = false;
            for (const fs::path& folder : excluded) {
                // Only files are tested here, so an excluded folder is still listed and its files
                // are refused one by one.
                if (providers::path_is_under(providers::normalize_lexically(file), folder)) {
                    excluded_file = true;
                    break;
                }
            }
            if (excluded_file) continue;
            WalkItem item{file, {}};
            // Asked afresh even when the kind is known, because the entry may have been replaced
            // since the listing. The kind and size are checked on the same status that goes out
            // with the item.
            if (::lstat(path.c_str(), &item.status) != 0) continue;
            if (!S_ISREG(item.status.st_mode)) continue;
            if (static_cast<std::uint64_t>(item.status.st_size) > kIndexSizeLimit) continue;
            return item;
        }
        return std::nullopt;
    }
};

IndexWalk::IndexWalk(fs::path root, providers::PrivacyPolicy policy, std::vector<fs::path> excluded_folders,
                     WalkSettings settings)
    : state_(std::make_unique<State>()) {
    // Only stores the arguments; the file system is first touched by the first call of next.
    state_->root = std::move(root);
    state_->policy = std::move(policy);
    state_->excluded = std::move(excluded_folders);
    state_->settings = std::move(settings);
}

// Defined here, where State is complete, because destroying or replacing the unique_ptr needs the
// full type.
IndexWalk::~IndexWalk() = default;
IndexWalk::IndexWalk(IndexWalk&&) noexcept = default;
IndexWalk& IndexWalk::operator=(IndexWalk&&) noexcept = default;

std::optional<WalkItem> IndexWalk::next() {
    // A walk that has been moved from no longer has a state, so next must not be called on it.
    return state_->next();
}

IndexWalk walk_index_files(fs::path root, providers::PrivacyPolicy policy, std::vector<fs::path> excluded_folders,
                           WalkSettings settings) {
    return IndexWalk(std::move(root), std::move(policy), std::move(excluded_folders), std::move(settings));
}

// Store operations ----------------------------------------------------------------------

std::expected<std::vector<RootRow>, SqlError> list_roots(KnowledgeStore& store) {
    auto statement = store.prepare("SELECT id, path FROM roots ORDER BY path");
    if (!statement) return std::unexpected(std::move(statement.error()));
    std::vector<RootRow> rows;
    while (true) {
        auto row = statement->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        // One row with an id that is not an integer or with a null path fails the whole list,
        // instead of passing on a converted value.
        if (!statement->column_is_integer(0) || statement->column_is_null(1))
            return std::unexpected(SqlError{SQLITE_MISMATCH, "datatype mismatch", {}});
        rows.push_back({statement->column_int64(0), std::string(statement->column_text(1))});
    }
    return rows;
}

std::expected<std::int64_t, SqlError> delete_file_rows(KnowledgeStore& store, std::string path) {
    auto statement = store.cached("DELETE FROM files WHERE path = ?1");
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = (*statement)->bind_text(1, path); !bound) return std::unexpected(std::move(bound.error()));
    if (auto done = (*statement)->step(); !done) return std::unexpected(std::move(done.error()));
    // Read directly after the delete, before another statement can change the count; 0 means no
    // row had this path.
    return store.changes();
}

std::expected<void, SqlError> commit_transaction(KnowledgeStore& store) {
    auto committed = store.execute("COMMIT");
    // A COMMIT can fail and leave the transaction open, for example when the database is busy.
    // Rolling back frees the store for the next one, while the caller still gets the result of the
    // COMMIT.
    if (store.in_transaction()) (void)store.execute("ROLLBACK");
    return committed;
}

void abandon_transaction(KnowledgeStore& store) {
    // Does nothing without an open transaction, so it can be called on error paths where SQLite
    // has already rolled back by itself.
    if (store.in_transaction()) (void)store.execute("ROLLBACK");
}

std::string path_text(const fs::path& path) {
    // File names on POSIX systems are bytes that need not be valid UTF-8, hence the conversion.
    // The result is meant as text and may not lead back to the file.
    return quillon::lossy_utf8(path.native());
}

}  // namespace lumenforge::kb
