#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fs/network_mount.h"

// The name index of the wider searches: a frozen list of every item below a search root,
// built by one sequential walk, queried with the typo-tolerant matcher into ranked hits;
// and the walk plans, result rows and tag collection built on it.
namespace quillon::search {

// What one walk covers.
struct WalkRoots {
    std::filesystem::path root;                // every item is stored relative to it
    std::vector<std::filesystem::path> roots;  // walked in order, to any depth
    bool shallow_root = false;                 // `root` itself is walked first, its children only
};

// The tags of the item at an absolute path (the tag view passes the tag attribute's reader).
using TagReader = std::function<std::vector<std::string>(const std::filesystem::path&)>;

// How a walk goes.
struct WalkOptions {
    std::uint64_t max_names = 500'000;
    TagReader tag_reader;         // none: no tags are read
    bool include_hidden = false;  // names beginning with "." are walked and stored
};

// The frozen result of one walk. Items are numbered in walk order; each has a path
// relative to `root` (as text, ill-formed bytes replaced by U+FFFD), its name (the text
// after the path's last "/") and whether it is a folder. Paths and names share one buffer.
class WalkIndex {
public:
    std::filesystem::path root;
    std::chrono::steady_clock::time_point built_at{};
    std::unordered_map<std::uint32_t, std::string> raw_paths;  // exact relative path where it is not UTF-8
    std::unordered_map<std::uint32_t, std::vector<std::string>> tags;
    bool truncated = false;
    // Folders the walk could not open or read to their end (denied, out of descriptors,
    // failing storage): what lies below them is missing. Folders that went away while the
    // walk ran are not counted.
    std::uint64_t unreadable = 0;

    std::size_t size() const { return is_dir_.size(); }
    std::string_view path(std::size_t item) const {
        const std::size_t begin = item == 0 ? 0 : ends_[item - 1];
        return std::string_view(text_).substr(begin, ends_[item] - begin);
    }
    std::string_view name(std::size_t item) const { return path(item).substr(name_starts_[item]); }
    bool is_dir(std::size_t item) const { return is_dir_[item] != 0; }
    // The exact relative path of an item: its raw bytes, or its text when that is exact.
    std::string_view exact_path(std::size_t item) const;

    // Adds an item; `path` is text, relative, non-empty.
    void append(std::string_view path, bool is_dir);

private:
    std::string text_;
    std::vector<std::size_t> ends_;
    std::vector<std::uint32_t> name_starts_;
    std::vector<std::uint8_t> is_dir_;
};

// Called by a walk with the running count of the entries it met; tests use it to make
// the walk stale part of the way.
using WalkEntryHook = std::function<void(std::uint64_t counted)>;

// Walks the trees of `roots` depth first (a folder before its contents, entries in the
// file system's order), not through links, across mounts, without ignore files; version
// control data, virtual environments, package and build outputs and ".Trash" are left
// out, and hidden names unless asked. Returns nothing once `counter` stops holding
// `generation` (looked at every 512 entries and at the end); an index that reached
// `max_names` is marked truncated. Holds at most a few dozen folder descriptors however
// deep the tree, and gives some up when the process runs out of them.
std::optional<WalkIndex> walk_tree(const WalkRoots& roots, const WalkOptions& options,
                                   const std::atomic<std::uint64_t>& counter, std::uint64_t generation,
                                   const WalkEntryHook& on_entry = {});

// Whether a folder named `name` is left out of walks ("target" only beside a Cargo.toml,
// which `parent_has_cargo_toml` answers when asked).
bool is_walk_excluded_folder(std::string_view name, const std::function<bool()>& parent_has_cargo_toml);

// One row of the results area, for search hits and virtual-view rows alike.
struct SearchHit {
    std::filesystem::path path;                               // what opening, revealing and dragging act on
    std::string label;                                        // the text shown
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // highlights in the name, from name_start
    std::size_t name_start = 0;                               // where the last component begins in `label`
    std::uint16_t score = 0;                                  // 0 for rows not made by a query
    bool is_dir = false;
};

// One matching item inside a query.
struct WalkMatch {
    std::uint32_t index = 0;
    std::uint16_t score = 0;
    bool name_has_query = false;  // the name holds the trimmed query byte for byte
};

// The ranking of a query's matches: a pre-cut to the scores reaching the 2,401st best,
// the order (score, literal name match, path length, path bytes) with at most 300 kept,
// and the cut of scores under 60% of the best. Fills `name_has_query`.
std::vector<WalkMatch> rank_walk_matches(const WalkIndex& index, std::string_view trimmed_query,
                                         std::vector<WalkMatch> matches);

// Called by a query once its matching threads are done, with the number of matches.
using QueryMatchedHook = std::function<void(std::size_t matches)>;

// The hits of `query` in `index`, best first, at most 300, with the matched characters of
// each name highlighted. One word is matched against names, a query holding white space
// or "/" against relative paths; typos are allowed by the query's length. Matching runs on
// up to four threads, joined before the call returns. Returns nothing when `counter` no
// longer holds `generation`; a blank query or an empty index gives an empty list.
std::optional<std::vector<SearchHit>> query_walk_index(const WalkIndex& index, std::string_view query,
                                                       const std::atomic<std::uint64_t>& counter,
                                                       std::uint64_t generation,
                                                       const QueryMatchedHook& after_match = {});

// Why a folder cannot be the root of a tree search.
enum class TreeRefusal : std::uint8_t {
    RootHasNoParent = 0,  // the file-system root, an empty path, or one ending in no name
    InsideExcluded = 1,   // inside one of the excluded folders
    NotAFolder = 2,       // cannot be examined, or is not a folder
};

// The folders a search from `root` walks: `root` itself, or, for the home folder, its
// well-known folders (else its other visible folders) below its own direct children.
std::expected<WalkRoots, TreeRefusal> home_walk_roots(const std::filesystem::path& root,
                                                      const std::filesystem::path& home,
                                                      const std::vector<std::filesystem::path>& excluded);

// A row for a plain path: the name is its last component as text, or the whole path when
// it ends in no name; the label is `prefix`, "/" and the name.
SearchHit hit_from_path(const std::filesystem::path& path, bool is_dir, std::string_view prefix);

// A row labelled `prefix` (trailing "/" removed), "/" and `name`, or `name` alone.
SearchHit make_hit(const std::filesystem::path& path, bool is_dir, std::string_view name, std::string_view prefix);

// The items below a folder tree that carry a tag, listed through a tag index of the tree
// that is kept for 60 s for the same root. One cache serves the whole process.
class TagCollection {
public:
    explicit TagCollection(fs::MonotonicClock clock = [] { return std::chrono::steady_clock::now(); });

    // The first 2,000 items below `root` (treated as a home folder, hidden names left out)
    // whose tags hold `tag` exactly, in walk order; labels are relative paths.
    std::vector<SearchHit> collect(const std::filesystem::path& root, std::string_view tag, const TagReader& reader);

    static TagCollection& shared();

private:
    fs::MonotonicClock clock_;
    std::mutex mutex_;
    std::filesystem::path root_;
    std::chrono::steady_clock::time_point stored_at_{};
    std::shared_ptr<const WalkIndex> index_;
};

// `TagCollection::shared().collect(...)`.
std::vector<SearchHit> walk_collect(const std::filesystem::path& root, std::string_view tag, const TagReader& reader);

}  // namespace quillon::search
