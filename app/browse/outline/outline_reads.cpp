/*
 * Lists folders from disk for the outline and returns the result as values. One folder takes three
 * steps: names and kinds from the directory, metadata for the kept names together, then sorting by
 * own name before the relative path is put in front. The subtree read repeats this for folders
 * taken from a queue, and a folder that fails is recorded with its error instead of ending the
 * walk.
 */
#include "app/browse/outline/outline_reads.h"

#include <atomic>
#include <deque>
#include <unordered_set>

#include "app/browse/browser.h"
#include "core/categories.h"
#include "fs/metadata.h"

namespace quillon::app::browse::outline {

namespace {

bool keeps(settings::HiddenMode mode, bool hidden) {
    switch (mode) {
        case settings::HiddenMode::hide:
            return !hidden;
        case settings::HiddenMode::show:
            return true;
        case settings::HiddenMode::only:
            return hidden;
    }
    return true;
}

}  // namespace

OutlineListing read_outline_folder(const std::filesystem::path& base, const std::string& relative, const SortSpec& spec,
                                   settings::HiddenMode hidden, const fs::ScanCalls& calls) {
    const std::filesystem::path folder = base / relative;
    // A copy per folder: the system's entry step remembers a failed read of its listing.
    const fs::ScanCalls own = calls;
    auto dir = own.open_folder(folder);
    if (!dir) return std::unexpected(dir.error());
    const std::vector<std::string> listed_hidden = fs::parse_hidden_names(fs::read_hidden_file(dir->get()));
    // The views point into `listed_hidden`, which has to stay alive and unchanged for as long as
    // the set is used.
    const std::unordered_set<std::string_view> hidden_file(listed_hidden.begin(), listed_hidden.end());

    std::vector<FileEntry> entries;
    fs::DirReader reader(dir->get());
    while (true) {
        auto next = own.next_entry(reader);
        // An error skips this one entry and the loop goes on; an empty result marks the end of the
        // folder.
        if (!next) continue;
        if (!*next) break;
        const fs::DirEntry& item = **next;
        FileEntry entry;
        entry.name.assign(item.name);
        entry.hidden = is_hidden_name(entry.name) || hidden_file.contains(entry.name);
        // Filtered before the type lookup and the metadata read, so items left out cost neither.
        if (!keeps(hidden, entry.hidden)) continue;
        if (item.type == fs::EntryType::Unknown) {
            auto type = own.lstat_type(folder / entry.name.view());
            entry.kind = type ? fs::kind_of(*type) : EntryKind::other;
        } else {
            entry.kind = fs::kind_of(item.type);
        }
        entries.push_back(std::move(entry));
    }

    std::vector<EntryName> names;
    names.reserve(entries.size());
    for (const FileEntry& entry : entries) names.push_back(entry.name);
    const std::atomic<bool> never{false};
    std::vector<fs::MetadataResult> read = fs::spawn_list_workers(folder, 0, names, never);
    for (std::size_t i = 0; i < entries.size() && i < read.size(); ++i) {
        // A result counts only if its name matches the entry at the same index; otherwise the
        // entry keeps the kind found above and has no metadata.
        if (!read[i].result || read[i].name != entries[i].name) continue;
        entries[i].metadata = *read[i].result;
        entries[i].kind = read[i].result->kind;
    }

    // Ordered by their own names, then named by their place under the tab's folder.
    std::vector<FileEntry> sorted = sorted_entry_names(entries, spec);
    for (FileEntry& entry : sorted) entry.name = relative + "/" + std::string(entry.name);
    return sorted;
}

SubtreeListing read_outline_subtree(const std::filesystem::path& base, const std::string& relative,
                                    std::uint64_t budget, const SortSpec& spec, settings::HiddenMode hidden,
                                    const fs::ScanCalls& calls) {
    SubtreeListing out;
    std::deque<std::string> queue{relative};
    std::uint64_t total = 0;
    while (!queue.empty()) {
        // Checked between folders, never within one. With a budget of 10, a first folder of 8 rows
        // lets a second of 50 be read whole; a third still queued then makes the result capped,
        // while an empty queue does not.
        if (total >= budget) {
            out.capped = true;
            break;
        }
        std::string folder = std::move(queue.front());
        queue.pop_front();
        OutlineListing listing = read_outline_folder(base, folder, spec, hidden, calls);
        if (listing) {
            total += listing->size();
            // Entry names are already relative to `base`, so they can be queued as they are.
            for (const FileEntry& entry : *listing)
                if (entry.kind == EntryKind::directory) queue.emplace_back(entry.name);
        }
        out.folders.emplace_back(std::move(folder), std::move(listing));
    }
    return out;
}

}  // namespace quillon::app::browse::outline
