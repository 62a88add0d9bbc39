#include "search/walk_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <thread>

#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/dir_fd.h"
#include "search/fuzzy.h"

namespace quillon::search {
namespace {

// The staleness check is amortised over this many entries.
constexpr std::uint64_t kCheckEvery = 512;

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_utf8(std::string_view text) {
    return is_ascii(text) || is_valid_utf8(text);
}

// Folder descriptors one walk holds at once. A folder deeper in the tree than that has
// the rest of its entries read ahead and its descriptor closed; the walk opens it again
// by its path when it comes back to enter one of its folders.
constexpr std::size_t kMaxOpenFolders = 32;

// Open failures that mean the folder is gone or is no folder any more (swapped for a
// file or a link while the walk ran), not that it could not be read.
bool is_gone(int error_number) {
    return error_number == ENOENT || error_number == ENOTDIR || error_number == ELOOP;
}

bool is_out_of_descriptors(int error_number) {
    return error_number == EMFILE || error_number == ENFILE;
}

// One sequential walk filling an index.
class Walker {
public:
    Walker(WalkIndex& index, const WalkOptions& options, const std::atomic<std::uint64_t>& counter,
           std::uint64_t generation, const WalkEntryHook& on_entry)
        : index_(index), options_(options), counter_(counter), generation_(generation), on_entry_(on_entry) {}

    enum class Outcome { Done, Superseded, Full };

    // Walks the tree below `start`, whose path relative to the index root is `relative`,
    // down to `depth_limit` levels (0: no limit).
    Outcome walk(const std::filesystem::path& start, const std::string& relative, std::size_t depth_limit) {
        start_ = start;
        // The walk root itself may be a link (a well-known folder kept elsewhere).
        auto fd = fs::open_dir_at(AT_FDCWD, start.c_str(), fs::FollowLinks::Yes);
        if (!fd) {
            if (!is_gone(fd.error().os_error)) ++index_.unreadable;
            return Outcome::Done;
        }
        path_ = relative;
        invalid_below_ = is_utf8(relative) ? kValid : 0;
        push(std::move(*fd), std::string(), 1);
        const Outcome outcome = run(depth_limit);
        levels_.clear();
        open_count_ = 0;
        return outcome;
    }

private:
    static constexpr std::size_t kValid = SIZE_MAX;

    // An entry that passed the filters, with what the walk needs to know of it.
    struct Item {
        std::string name;
        bool folder = false;  // its own type is a folder
        bool is_dir = false;  // a folder, or a link to one
    };

    // Why a closed folder could not be opened again.
    enum class Lost : std::uint8_t { no, gone, unreadable };

    // One folder on the way down from the walk root.
    struct Level {
        UniqueFd fd;                            // none while closed
        std::unique_ptr<fs::DirReader> reader;  // while its entries are read as the walk goes
        std::vector<Item> ahead;                // else the rest of them, read before it was closed
        std::size_t next_ahead = 0;
        Lost lost = Lost::no;
        std::optional<bool> has_cargo_toml;  // asked once, when a "target" shows up
        std::string name;                    // raw, in the folder above; empty for the walk root
        std::size_t depth = 1;               // of its entries
        std::size_t parent_length = 0;       // `path_` and `invalid_below_` above it
        std::size_t parent_invalid = kValid;
        dev_t device = 0;  // which folder it was, taken when it was closed
        ino_t inode = 0;
    };

    Outcome run(std::size_t depth_limit) {
        while (!levels_.empty()) {
            Level& level = *levels_.back();
            std::optional<Item> item = next_item(level);
            if (!item) {
                pop();
                continue;
            }
            ++counted_;
            if (on_entry_) on_entry_(counted_);
            if (counted_ % kCheckEvery == 0 && counter_.load(std::memory_order_acquire) != generation_)
                return Outcome::Superseded;
            if (index_.size() >= options_.max_names) return Outcome::Full;

            const std::size_t parent_length = path_.size();
            const std::size_t parent_invalid = invalid_below_;
            if (!path_.empty()) path_ += '/';
            path_ += item->name;
            if (invalid_below_ == kValid && !is_utf8(item->name)) invalid_below_ = level.depth;
            store(item->is_dir);

            if (item->folder && (depth_limit == 0 || level.depth < depth_limit)) {
                if (auto child = open_child(item->name)) {
                    push(std::move(*child), std::move(item->name), level.depth + 1);
                    levels_.back()->parent_length = parent_length;
                    levels_.back()->parent_invalid = parent_invalid;
                    continue;
                }
            }
            path_.resize(parent_length);
            invalid_below_ = parent_invalid;
        }
        return Outcome::Done;
    }

    void push(UniqueFd fd, std::string name, std::size_t depth) {
        auto level = std::make_unique<Level>();
        level->reader = std::make_unique<fs::DirReader>(fd.get());
        level->fd = std::move(fd);
        level->name = std::move(name);
        level->depth = depth;
        levels_.push_back(std::move(level));
        ++open_count_;
        while (open_count_ > kMaxOpenFolders && close_one(levels_.size() - 1)) {
        }
    }

    void pop() {
        Level& level = *levels_.back();
        if (level.fd) --open_count_;
        path_.resize(level.parent_length);
        invalid_below_ = level.parent_invalid;
        levels_.pop_back();
    }

    // The next entry of a folder that passes the filters; nothing at its end. A folder
    // whose reading fails part of the way counts as unreadable.
    std::optional<Item> next_item(Level& level) {
        if (!level.reader) {
            if (level.next_ahead >= level.ahead.size()) return std::nullopt;
            return std::move(level.ahead[level.next_ahead++]);
        }
        for (;;) {
            auto next = level.reader->next();
            if (!next || !*next) {
                if (!next) ++index_.unreadable;
                level.reader.reset();
                return std::nullopt;
            }
            if (auto item = resolve(level, **next)) return item;
        }
    }

    // Applies the hidden-name and folder filters to an entry of `level`, whose descriptor
    // is open; nothing for an entry left out or one that cannot be examined.
    std::optional<Item> resolve(Level& level, const fs::DirEntry& entry) {
        const std::string_view name = entry.name;
        if (!options_.include_hidden && name.starts_with('.')) return std::nullopt;
        const int fd = level.fd.get();
        fs::EntryType type = entry.type;
        if (type == fs::EntryType::Unknown) {
            auto st = fs::stat_at(fd, std::string(name).c_str(), fs::FollowLinks::No);
            if (!st) return std::nullopt;
            type = fs::entry_type_of(st->st_mode);
        }
        if (type == fs::EntryType::Directory) {
            const bool excluded = is_walk_excluded_folder(name, [&] {
                if (!level.has_cargo_toml) {
                    auto st = fs::stat_at(fd, "Cargo.toml", fs::FollowLinks::Yes);
                    level.has_cargo_toml = st && S_ISREG(st->st_mode);
                }
                return *level.has_cargo_toml;
            });
            if (excluded) return std::nullopt;
        }
        // Only a link needs a second look: whether its target is a folder.
        bool is_dir = type == fs::EntryType::Directory;
        if (type == fs::EntryType::Symlink) {
            auto st = fs::stat_at(fd, std::string(name).c_str(), fs::FollowLinks::Yes);
            is_dir = st && S_ISDIR(st->st_mode);
        }
        return Item{std::string(name), type == fs::EntryType::Directory, is_dir};
    }

    // Opens the folder `name` of the deepest level, opening that level again first when
    // it was closed. A folder that cannot be opened counts as unreadable; one that went
    // away does not.
    std::optional<UniqueFd> open_child(const std::string& name) {
        const std::size_t at = levels_.size() - 1;
        Level& level = *levels_[at];
        if (!level.fd && level.lost == Lost::no) level.lost = reopen(at);
        if (level.lost != Lost::no) {
            if (level.lost == Lost::unreadable) ++index_.unreadable;
            return std::nullopt;
        }
        auto child = open_with_room(level.fd.get(), name.c_str(), fs::FollowLinks::No, at);
        if (!child) {
            if (!is_gone(child.error().os_error)) ++index_.unreadable;
            return std::nullopt;
        }
        return std::move(*child);
    }

    // Opens the closed level `at` again, name by name from the nearest open level above
    // it (or from the walk root's path) and never through a link, and checks that it is
    // still the folder that was closed.
    Lost reopen(std::size_t at) {
        const auto failed = [](const SystemError& error) {
            return is_gone(error.os_error) ? Lost::gone : Lost::unreadable;
        };
        std::optional<std::size_t> base;
        for (std::size_t i = at; i-- > 0;)
            if (levels_[i]->fd) {
                base = i;
                break;
            }
        UniqueFd fd;  // the folder reached, unless it is the base level's own
        int reached = -1;
        if (base) {
            reached = levels_[*base]->fd.get();
        } else {
            auto root = open_with_room(AT_FDCWD, start_.c_str(), fs::FollowLinks::Yes, 0);
            if (!root) return failed(root.error());
            fd = std::move(*root);
            reached = fd.get();
        }
        // Levels under the base may be closed to make room; the base itself and the
        // folders opened on the way are in use.
        const std::size_t room_below = base.value_or(0);
        for (std::size_t i = base ? *base + 1 : 1; i <= at; ++i) {
            auto next = open_with_room(reached, levels_[i]->name.c_str(), fs::FollowLinks::No, room_below);
            if (!next) return failed(next.error());
            fd = std::move(*next);
            reached = fd.get();
        }
        Level& level = *levels_[at];
        auto st = fs::stat_fd(fd.get());
        if (!st) return failed(st.error());
        if (st->st_dev != level.device || st->st_ino != level.inode) return Lost::gone;
        level.fd = std::move(fd);
        ++open_count_;
        return Lost::no;
    }

    // Opens a folder; when the process is out of descriptors, closes open levels above
    // level `limit` one by one and tries again.
    std::expected<UniqueFd, SystemError> open_with_room(int parent, const char* name, fs::FollowLinks follow,
                                                        std::size_t limit) {
        for (;;) {
            auto fd = fs::open_dir_at(parent, name, follow);
            if (fd || !is_out_of_descriptors(fd.error().os_error) || !close_one(limit)) return fd;
        }
    }

    // Closes the deepest open level above level `limit`, reading the rest of its entries
    // ahead; answers false when there is none.
    bool close_one(std::size_t limit) {
        for (std::size_t i = limit; i-- > 0;) {
            Level& level = *levels_[i];
            if (!level.fd) continue;
            read_ahead(level);
            if (auto st = fs::stat_fd(level.fd.get())) {
                level.device = st->st_dev;
                level.inode = st->st_ino;
            } else {
                level.lost = Lost::unreadable;
            }
            level.fd.reset();
            --open_count_;
            return true;
        }
        return false;
    }

    void read_ahead(Level& level) {
        if (!level.reader) return;
        for (;;) {
            auto next = level.reader->next();
            if (!next || !*next) {
                if (!next) ++index_.unreadable;
                break;
            }
            if (auto item = resolve(level, **next)) level.ahead.push_back(std::move(*item));
        }
        level.reader.reset();
    }

    void store(bool is_dir) {
        const auto item = static_cast<std::uint32_t>(index_.size());
        if (options_.tag_reader) {
            std::vector<std::string> tags = options_.tag_reader(index_.root / path_);
            if (!tags.empty()) index_.tags.emplace(item, std::move(tags));
        }
        if (invalid_below_ == kValid) {
            index_.append(path_, is_dir);
        } else {
            index_.append(lossy_utf8(path_), is_dir);
            index_.raw_paths.emplace(item, path_);
        }
    }

    WalkIndex& index_;
    const WalkOptions& options_;
    const std::atomic<std::uint64_t>& counter_;
    const std::uint64_t generation_;
    const WalkEntryHook& on_entry_;
    std::uint64_t counted_ = 0;
    std::filesystem::path start_;
    std::vector<std::unique_ptr<Level>> levels_;
    std::size_t open_count_ = 0;
    std::string path_;                    // raw bytes of the current relative path
    std::size_t invalid_below_ = kValid;  // depth of the first component that is not UTF-8
};

}  // namespace

std::string_view WalkIndex::exact_path(std::size_t item) const {
    if (!raw_paths.empty()) {
        auto it = raw_paths.find(static_cast<std::uint32_t>(item));
        if (it != raw_paths.end()) return it->second;
    }
    return path(item);
}

void WalkIndex::append(std::string_view path, bool is_dir) {
    const std::size_t slash = path.rfind('/');
    text_ += path;
    ends_.push_back(text_.size());
    name_starts_.push_back(slash == std::string_view::npos ? 0 : static_cast<std::uint32_t>(slash + 1));
    is_dir_.push_back(is_dir ? 1 : 0);
}

bool is_walk_excluded_folder(std::string_view name, const std::function<bool()>& parent_has_cargo_toml) {
    static constexpr std::array<std::string_view, 10> kAlways = {
        ".git", ".hg", ".svn", ".venv", "venv", ".tox", ".gradle", ".Trash", "__pycache__", "node_modules"};
    if (std::find(kAlways.begin(), kAlways.end(), name) != kAlways.end()) return true;
    return name == "target" && parent_has_cargo_toml();
}

std::optional<WalkIndex> walk_tree(const WalkRoots& roots, const WalkOptions& options,
                                   const std::atomic<std::uint64_t>& counter, std::uint64_t generation,
                                   const WalkEntryHook& on_entry) {
    WalkIndex index;
    index.built_at = std::chrono::steady_clock::now();
    index.root = roots.root;

    std::vector<std::pair<std::filesystem::path, std::size_t>> walks;
    if (roots.shallow_root) walks.emplace_back(roots.root, 1);
    for (const auto& root : roots.roots) walks.emplace_back(root, 0);

    Walker walker(index, options, counter, generation, on_entry);
    for (const auto& [start, depth_limit] : walks) {
        // Items outside the search root would have no relative path; such a walk stores nothing.
        const auto relative = path_below(start.native(), roots.root.native());
        if (!relative) continue;
        switch (walker.walk(start, *relative, depth_limit)) {
            case Walker::Outcome::Superseded:
                return std::nullopt;
            case Walker::Outcome::Full:
                index.truncated = true;
                return index;
            case Walker::Outcome::Done:
                break;
        }
    }
    if (counter.load(std::memory_order_acquire) != generation) return std::nullopt;
    return index;
}

namespace {

constexpr std::size_t kCandidatesPerThread = 2'000;
constexpr std::size_t kMaxThreads = 4;
constexpr std::size_t kPreCutRank = 2'401;
constexpr std::size_t kMaxHits = 300;

void match_range(const WalkIndex& index, const TypoPattern& pattern, bool paths, std::size_t begin, std::size_t end,
                 std::vector<WalkMatch>& out) {
    MatchText text;
    for (std::size_t i = begin; i < end; ++i) {
        text.assign(paths ? index.path(i) : index.name(i));
        if (auto score = pattern.score(text)) out.push_back({static_cast<std::uint32_t>(i), *score, false});
    }
}

std::vector<WalkMatch> match_all(const WalkIndex& index, const TypoPattern& pattern, bool paths) {
    const std::size_t n = index.size();
    const std::size_t threads = std::min(kMaxThreads, (n + kCandidatesPerThread - 1) / kCandidatesPerThread);
    std::vector<std::vector<WalkMatch>> parts(std::max<std::size_t>(threads, 1));
    if (threads <= 1) {
        match_range(index, pattern, paths, 0, n, parts[0]);
        return std::move(parts[0]);
    }
    const auto bounds = [&](std::size_t part) { return n * part / threads; };
    std::vector<std::thread> workers;
    std::vector<std::size_t> left_over;  // parts whose thread could not be started
    for (std::size_t part = 1; part < threads; ++part) {
        try {
            workers.emplace_back(
                [&, part] { match_range(index, pattern, paths, bounds(part), bounds(part + 1), parts[part]); });
        } catch (const std::system_error&) {
            left_over.push_back(part);
        }
    }
    match_range(index, pattern, paths, bounds(0), bounds(1), parts[0]);
    for (std::size_t part : left_over) match_range(index, pattern, paths, bounds(part), bounds(part + 1), parts[part]);
    for (auto& worker : workers) worker.join();
    std::vector<WalkMatch> all;
    std::size_t total = 0;
    for (const auto& part : parts) total += part.size();
    all.reserve(total);
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::size_t count_non_white_space(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedChar c = decode_utf8(text, pos);
        if (!c.valid || !unicode::is_white_space(c.code_point)) ++count;
        pos += c.length;
    }
    return count;
}

bool has_white_space_or_slash(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedChar c = decode_utf8(text, pos);
        if (c.code_point == '/' || (c.valid && unicode::is_white_space(c.code_point))) return true;
        pos += c.length;
    }
    return false;
}

// Highlight ranges over whole characters of `name`, from the matched byte offsets.
std::vector<std::pair<std::size_t, std::size_t>> ranges_over(std::string_view name,
                                                             const std::vector<std::uint32_t>& offsets) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    auto next = offsets.begin();
    for (std::size_t pos = 0; pos < name.size() && next != offsets.end();) {
        const std::size_t length = decode_utf8(name, pos).length;
        while (next != offsets.end() && *next < pos) ++next;
        if (next != offsets.end() && *next == pos) {
            if (!ranges.empty() && ranges.back().second == pos)
                ranges.back().second = pos + length;
            else
                ranges.emplace_back(pos, pos + length);
        }
        pos += length;
    }
    return ranges;
}

}  // namespace

std::vector<WalkMatch> rank_walk_matches(const WalkIndex& index, std::string_view trimmed_query,
                                         std::vector<WalkMatch> matches) {
    if (matches.size() > kPreCutRank) {
        std::vector<std::uint16_t> scores(matches.size());
        std::transform(matches.begin(), matches.end(), scores.begin(), [](const WalkMatch& m) { return m.score; });
        std::nth_element(scores.begin(), scores.begin() + (kPreCutRank - 1), scores.end(), std::greater<>());
        const std::uint16_t threshold = scores[kPreCutRank - 1];
        std::erase_if(matches, [&](const WalkMatch& m) { return m.score < threshold; });
    }
    for (WalkMatch& m : matches) m.name_has_query = index.name(m.index).find(trimmed_query) != std::string_view::npos;
    const auto better = [&](const WalkMatch& a, const WalkMatch& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.name_has_query != b.name_has_query) return a.name_has_query;
        const std::string_view pa = index.path(a.index);
        const std::string_view pb = index.path(b.index);
        if (pa.size() != pb.size()) return pa.size() < pb.size();
        return pa < pb;  // char_traits<char> compares as unsigned bytes
    };
    if (matches.size() > kMaxHits) {
        std::nth_element(matches.begin(), matches.begin() + (kMaxHits - 1), matches.end(), better);
        matches.resize(kMaxHits);
    }
    std::sort(matches.begin(), matches.end(), better);
    if (!matches.empty()) {
        const long best = matches.front().score;
        std::erase_if(matches, [&](const WalkMatch& m) { return long{m.score} * 10 < best * 6; });
    }
    return matches;
}

std::optional<std::vector<SearchHit>> query_walk_index(const WalkIndex& index, std::string_view query,
                                                       const std::atomic<std::uint64_t>& counter,
                                                       std::uint64_t generation, const QueryMatchedHook& after_match) {
    const std::string_view trimmed = unicode::trim_white_space(query);
    if (trimmed.empty() || index.size() == 0) return std::vector<SearchHit>{};
    if (counter.load(std::memory_order_acquire) != generation) return std::nullopt;

    const TypoPattern pattern(trimmed, typo_allowance(count_non_white_space(trimmed)));
    std::vector<WalkMatch> matches = match_all(index, pattern, has_white_space_or_slash(trimmed));
    if (after_match) after_match(matches.size());
    if (counter.load(std::memory_order_acquire) != generation) return std::nullopt;

    matches = rank_walk_matches(index, trimmed, std::move(matches));
    std::vector<SearchHit> hits;
    hits.reserve(matches.size());
    MatchText text;
    for (const WalkMatch& m : matches) {
        SearchHit hit;
        hit.label = index.path(m.index);
        hit.name_start = index.path(m.index).size() - index.name(m.index).size();
        const std::string_view name = std::string_view(hit.label).substr(hit.name_start);
        if (!name.empty()) {
            text.assign(name);
            if (auto offsets = pattern.matched_offsets(text)) hit.ranges = ranges_over(name, *offsets);
        }
        hit.path = index.root / index.exact_path(m.index);
        hit.score = m.score;
        hit.is_dir = index.is_dir(m.index);
        hits.push_back(std::move(hit));
    }
    return hits;
}

namespace {

constexpr std::array<std::string_view, 14> kWellKnownHomeFolders = {
    "Desktop",   "Documents", "Downloads", "Pictures", "Movies", "Music", "Public",
    "Developer", "Projects",  "Code",      "src",      "dev",    "Sites", "Work"};

bool is_folder(const std::filesystem::path& path) {
    auto st = fs::stat_at(AT_FDCWD, path.c_str(), fs::FollowLinks::Yes);
    return st && S_ISDIR(st->st_mode);
}

// The last meaningful component of a path ("" for "/" and ""), "." components skipped.
std::string_view last_component(std::string_view path) {
    while (!path.empty()) {
        while (path.ends_with('/')) path.remove_suffix(1);
        const std::size_t slash = path.rfind('/');
        const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (last != ".") return last;
        path = path.substr(0, slash == std::string_view::npos ? 0 : slash);
    }
    return {};
}

// The visible folders of a home folder that has none of the well-known ones.
std::vector<std::filesystem::path> fallback_home_roots(const std::filesystem::path& home) {
    std::vector<std::filesystem::path> roots;
    auto fd = fs::open_dir_at(AT_FDCWD, home.c_str(), fs::FollowLinks::Yes);
    if (!fd) return roots;
    fs::DirReader reader(fd->get());
    for (;;) {
        auto next = reader.next();
        if (!next || !*next) break;
        const std::string name((*next)->name);
        fs::EntryType type = (*next)->type;
        if (type == fs::EntryType::Unknown) {
            auto st = fs::stat_at(fd->get(), name.c_str(), fs::FollowLinks::No);
            if (!st) continue;
            type = fs::entry_type_of(st->st_mode);
        }
        if (type != fs::EntryType::Directory || name.starts_with('.') || name == "Applications" || name == "Library")
            continue;
        roots.push_back(home / name);
    }
    std::sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });
    return roots;
}

}  // namespace

std::expected<WalkRoots, TreeRefusal> home_walk_roots(const std::filesystem::path& root,
                                                      const std::filesystem::path& home,
                                                      const std::vector<std::filesystem::path>& excluded) {
    const std::string_view last = last_component(root.native());
    if (last.empty() || last == "..") return std::unexpected(TreeRefusal::RootHasNoParent);
    for (const auto& folder : excluded)
        if (path_below(root.native(), folder.native())) return std::unexpected(TreeRefusal::InsideExcluded);
    if (!is_folder(root)) return std::unexpected(TreeRefusal::NotAFolder);
    if (!same_path(root, home)) return WalkRoots{root, {root}, false};

    WalkRoots plan{home, {}, true};
    for (std::string_view name : kWellKnownHomeFolders) {
        std::filesystem::path folder = home / name;
        if (is_folder(folder)) plan.roots.push_back(std::move(folder));
    }
    if (plan.roots.empty()) plan.roots = fallback_home_roots(home);
    return plan;
}

SearchHit make_hit(const std::filesystem::path& path, bool is_dir, std::string_view name, std::string_view prefix) {
    while (prefix.ends_with('/')) prefix.remove_suffix(1);
    SearchHit hit;
    hit.path = path;
    hit.is_dir = is_dir;
    if (prefix.empty()) {
        hit.label = name;
    } else {
        hit.label.reserve(prefix.size() + 1 + name.size());
        hit.label.append(prefix).append("/").append(name);
    }
    hit.name_start = hit.label.size() - name.size();
    return hit;
}

SearchHit hit_from_path(const std::filesystem::path& path, bool is_dir, std::string_view prefix) {
    const std::string_view last = last_component(path.native());
    const std::string name = lossy_utf8(last.empty() || last == ".." ? std::string_view(path.native()) : last);
    return make_hit(path, is_dir, name, prefix);
}

namespace {

constexpr auto kTagIndexLifetime = std::chrono::seconds(60);
constexpr std::size_t kMaxTaggedRows = 2'000;
constexpr std::uint64_t kTagWalkNames = 500'000;

}  // namespace

TagCollection::TagCollection(fs::MonotonicClock clock) : clock_(std::move(clock)) {}

TagCollection& TagCollection::shared() {
    static TagCollection collection;
    return collection;
}

std::vector<SearchHit> TagCollection::collect(const std::filesystem::path& root, std::string_view tag,
                                              const TagReader& reader) {
    std::shared_ptr<const WalkIndex> index;
    {
        // Held through the walk, so that callers for the same tree wait for one walk.
        std::lock_guard lock(mutex_);
        const auto now = clock_();
        const bool fresh = index_ && same_path(root_, root) &&
                           (now < stored_at_ ||
                            std::chrono::duration_cast<std::chrono::seconds>(now - stored_at_) < kTagIndexLifetime);
        if (fresh) {
            index = index_;
        } else {
            auto plan = home_walk_roots(root, root, {});
            if (!plan) return {};
            const std::atomic<std::uint64_t> never_superseded{1};
            auto built = walk_tree(*plan, WalkOptions{kTagWalkNames, reader, false}, never_superseded, 1);
            if (!built) return {};
            index = std::make_shared<const WalkIndex>(std::move(*built));
            root_ = root;
            stored_at_ = clock_();
            index_ = index;
        }
    }

    std::vector<std::uint32_t> items;
    for (const auto& [item, tags] : index->tags)
        if (std::find(tags.begin(), tags.end(), tag) != tags.end()) items.push_back(item);
    std::sort(items.begin(), items.end());
    if (items.size() > kMaxTaggedRows) items.resize(kMaxTaggedRows);

    std::vector<SearchHit> rows;
    rows.reserve(items.size());
    for (std::uint32_t item : items) {
        const std::string_view text = index->path(item);
        const std::size_t slash = text.rfind('/');
        const std::string_view prefix = slash == std::string_view::npos ? std::string_view{} : text.substr(0, slash);
        rows.push_back(hit_from_path(root / index->exact_path(item), index->is_dir(item), prefix));
    }
    return rows;
}

std::vector<SearchHit> walk_collect(const std::filesystem::path& root, std::string_view tag, const TagReader& reader) {
    return TagCollection::shared().collect(root, tag, reader);
}

}  // namespace quillon::search
