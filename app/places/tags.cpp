/*
 * Reads and writes the tags of items and keeps the window's cache, the settings' tag list and open
 * tag views in step with them. File work runs on the background executor; each result comes back
 * through the places link, is stored in the cache and leaves as an event for the host to act on.
 * Loads go from load_tags to finish_tag_load and register_read_tags, changes from toggle_tag or
 * apply_tag_change_everywhere through apply_tag_change to store_tag_results and
 * report_tag_results. Settings are edited before the items are written, so the list shows a change
 * while the writes still run.
 */
#include "app/places/tags.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <type_traits>

#include "app/places/places_events.h"
#include "app/places/places_host.h"
#include "app/places/places_record.h"
#include "app/places/virtual_view.h"
#include "app/settings/copy.h"
#include "core/log.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "search/walk_index.h"

namespace quillon::app::places {

namespace {

namespace stdfs = std::filesystem;
using LoadResults = std::vector<std::pair<stdfs::path, std::vector<ItemTag>>>;

constexpr std::string_view kLog = "quillon::tags";

// Every change of the process holds it from its first read to its last write, so a change
// started while another runs reads what that one wrote instead of writing over it.
std::mutex& change_lock() {
    static std::mutex lock;
    return lock;
}
// Numbers the changes in the order in which they got the lock; store_tag_results compares these
// numbers to tell a late report from a new one.
std::uint64_t changes_run = 0;  // under change_lock()

// Whether a stored piece is the tag shown as `name`.
bool names(const ItemTag& piece, std::string_view name) {
    // A stored name may be bytes that are not valid text, while `name` comes from the interface,
    // so the piece is decoded before the comparison.
    return lossy_utf8(piece.name) == name;
}
bool holds(const std::vector<ItemTag>& tags, std::string_view name) {
    return std::ranges::any_of(tags, [&](const ItemTag& tag) { return names(tag, name); });
}

// A clock set before the epoch gives a negative count, which as an unsigned number would be huge
// and put the tag first in sort_tags for good; it becomes 0 instead.
std::uint64_t seconds_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// The pointer goes into the vector, so it must not be used after an entry is added or erased.
settings::TagEntry* find_entry(std::vector<settings::TagEntry>& registry, std::string_view name) {
    const auto found = std::ranges::find(registry, name, &settings::TagEntry::name);
    return found == registry.end() ? nullptr : &*found;
}

// The new list of an item, or nothing when the change leaves `before` as it is. Names are
// matched as shown; a tag that stands for several pieces (names that read alike only
// after decoding) changes in all of them.
std::optional<std::vector<ItemTag>> changed_tags(const std::vector<ItemTag>& before, const TagChange& change) {
    using Out = std::optional<std::vector<ItemTag>>;
    return std::visit(
        [&](const auto& c) -> Out {
            using C = std::decay_t<decltype(c)>;
            std::vector<ItemTag> after = before;
            if constexpr (std::is_same_v<C, tag_change::Add>) {
                const bool same = std::ranges::any_of(
                    before, [&](const ItemTag& tag) { return names(tag, c.name) && tag.color == c.color; });
                if (same) return std::nullopt;
                // A new tag goes to the end, which leaves the stored order of the others as it
                // was; a tag already there keeps its place and only takes the colour.
                if (!holds(after, c.name)) {
                    after.push_back({c.name, c.color});
                    return after;
                }
                for (ItemTag& tag : after)
                    if (names(tag, c.name)) tag.color = c.color;
                return after;
            } else if constexpr (std::is_same_v<C, tag_change::Remove>) {
                if (!holds(before, c.name)) return std::nullopt;
                std::erase_if(after, [&](const ItemTag& tag) { return names(tag, c.name); });
                return after;
            } else if constexpr (std::is_same_v<C, tag_change::Rename>) {
                if (!holds(before, c.from)) return std::nullopt;
                // When the item already carries the new name, the old pieces are dropped and the
                // existing tag keeps its place and colour: renaming a to c turns [a, b, c] into
                // [b, c]. Otherwise the first matching piece takes the name and further ones are
                // dropped, so a to d gives [d, b, c].
                const bool merge = holds(before, c.to);
                bool renamed = merge;
                std::erase_if(after, [&](ItemTag& tag) {
                    if (!names(tag, c.from)) return false;
                    if (renamed) return true;
                    tag.name = c.to;  // in its place, with its colour
                    renamed = true;
                    return false;
                });
                return after;
            } else if constexpr (std::is_same_v<C, tag_change::Recolor>) {
                const bool differs = std::ranges::any_of(
                    before, [&](const ItemTag& tag) { return names(tag, c.name) && tag.color != c.color; });
                if (!differs) return std::nullopt;
                for (ItemTag& tag : after)
                    if (names(tag, c.name)) tag.color = c.color;
                return after;
            } else {
                // What remains is the clear: an item without tags counts as unchanged, so it is
                // not written.
                if (before.empty()) return std::nullopt;
                return std::vector<ItemTag>{};
            }
        },
        change);
}

// The name the result line shows: the new one for a rename, none for a clear.
std::string shown_name(const TagChange& change) {
    return std::visit(
        [](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, tag_change::Rename>)
                return c.to;
            else if constexpr (std::is_same_v<C, tag_change::Clear>)
                return {};
            else
                return c.name;
        },
        change);
}

std::string_view echo_key(const TagChange& change) {
    // Indexed by the position of the change in the variant, so the keys must keep the order in
    // which TagChange lists its alternatives; moving one without the other shows the wrong
    // message.
    static constexpr std::string_view kKeys[] = {"tagged", "untagged", "tag_renamed", "tag_recolored", "tags_cleared"};
    return kKeys[change.index()];
}

// Enters the loaded tags into the list; whether anything changed.
bool register_loaded_tags(std::vector<settings::TagEntry>& registry, const LoadResults& results) {
    bool changed = false;
    for (const auto& [path, tags] : results) {
        for (const ItemTag& tag : tags) {
            if (settings::TagEntry* entry = find_entry(registry, tag.name)) {
                // A colour read from an item replaces the one in the list, but an uncoloured tag
                // says nothing about it and leaves the entry alone. When items disagree, the last
                // one read decides.
                if (tag.color != TagColor::none && tag.color != entry->color) {
                    entry->color = tag.color;
                    changed = true;
                }
                continue;
            }
            // The colour is chosen from the list as grown so far, so two new uncoloured tags in
            // one batch get different colours while free ones remain. The use time of 0 sorts them
            // behind tags that have been applied.
            const TagColor color = tag.color != TagColor::none ? tag.color : next_tag_color(registry);
            registry.push_back({tag.name, color, 0});
            changed = true;
        }
    }
    return changed;
}

// Adding counts as a use even when name and colour are already known, which moves the tag to the
// front of sort_tags.
void register_added_tag(std::vector<settings::TagEntry>& registry, const tag_change::Add& add, std::uint64_t now) {
    if (settings::TagEntry* entry = find_entry(registry, add.name)) {
        if (add.color != TagColor::none && add.color != entry->color) entry->color = add.color;
        entry->used = now;
        return;
    }
    registry.push_back({add.name, add.color != TagColor::none ? add.color : next_tag_color(registry), now});
}

uikit::Task<void> tag_load_task(PlacesLink link, std::vector<stdfs::path> batch) {
    // Awaited through a named task: GCC destroys temporaries of an awaited expression twice.
    auto job = link.app().background().spawn([batch = std::move(batch)] {
        LoadResults results;
        results.reserve(batch.size());
        for (const stdfs::path& path : batch) {
            auto tags = quillon_linux::read_tags(path);
            // An item that can't be read gets an empty list, so it is cached as untagged and not
            // asked for again until the cache is emptied.
            results.emplace_back(path, tags ? std::move(*tags) : std::vector<ItemTag>{});
        }
        return results;
    });
    LoadResults results = co_await job;
    link.update(
        [&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) { finish_tag_load(record, cx, std::move(results)); });
}

// The tag view of the tag a change renamed or removed, shown again in the active tab once
// the items carry their new tags.
void show_changed_tag_view(PlacesHost& host, const TagChange& change) {
    const VirtualView* view = host.shown_view(host.tab().id);
    if (!view || view->kind != VirtualView::Kind::tag) return;
    // For a rename, shown_name gives the new name. That matches because rename_tag has already put
    // the new name into the view's text; a removed tag's view still holds the name that was
    // removed.
    const bool renamed = std::holds_alternative<tag_change::Rename>(change);
    const bool removed = std::holds_alternative<tag_change::Remove>(change);
    if ((renamed || removed) && view->text == shown_name(change)) host.reload_view(VirtualView(*view));
}

uikit::Task<void> tag_change_task(PlacesLink link, std::vector<stdfs::path> paths, TagChange change) {
    // The job takes a copy of the change, because the original is still needed for the event once
    // the result is back.
    auto job =
        link.app().background().spawn([paths = std::move(paths), change] { return apply_tag_change(paths, change); });
    TagChangeResult result = co_await job;
    link.update([&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) {
        store_tag_results(record, cx, std::move(change), std::move(result), false);
    });
}

uikit::Task<void> everywhere_task(PlacesLink link, ::quillon::search::TagReader reader, stdfs::path home,
                                  std::string name, std::vector<stdfs::path> seen, TagChange change) {
    auto job = link.app().background().spawn(
        [reader = std::move(reader), home = std::move(home), name, seen = std::move(seen), change] {
            // The walk under `home` can't find items elsewhere, so the ones seen carrying the tag
            // are added, leaving out those already found so that no item is handled twice. A path
            // that no longer carries the tag does no harm: changed_tags leaves it as it is.
            std::vector<stdfs::path> paths;
            for (::quillon::search::SearchHit& hit : ::quillon::search::walk_collect(home, name, reader))
                paths.push_back(std::move(hit.path));
            for (const stdfs::path& path : seen) {
                const bool listed =
                    std::ranges::any_of(paths, [&](const stdfs::path& found) { return same_path(found, path); });
                if (!listed) paths.push_back(path);
            }
            return apply_tag_change(paths, change);
        });
    TagChangeResult result = co_await job;
    link.update([&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) {
        store_tag_results(record, cx, std::move(change), std::move(result), true);
    });
}

}  // namespace

// With the colours 1, 2 and 4 in use the result is 3. Once all seven are taken, the number of
// entries picks one in turn: 7 entries give 1, 9 entries give 9 % 7 + 1 = 3.
TagColor next_tag_color(const std::vector<settings::TagEntry>& registry) {
    for (std::uint8_t value = 1; value <= 7; ++value) {
        const auto color = static_cast<TagColor>(value);
        if (std::ranges::find(registry, color, &settings::TagEntry::color) == registry.end()) return color;
    }
    return static_cast<TagColor>(registry.size() % 7 + 1);
}

std::vector<settings::TagEntry> sort_tags(const std::vector<settings::TagEntry>& entries) {
    std::vector<settings::TagEntry> sorted = entries;
    // The sort is stable, so tags with equal use times, such as those never applied, keep the
    // order of the list.
    std::ranges::stable_sort(sorted, std::greater<>{}, &settings::TagEntry::used);
    return sorted;
}

// Items tagged {a, b} and {b, c} give `every` = {b} and `some` = {a, c}. An item that is not
// cached counts as carrying nothing, which empties `every`. Without paths both sets are empty.
TagStates tag_states_for_selection(const TagCache& cache, std::span<const stdfs::path> paths) {
    TagStates states;
    if (paths.empty()) return states;
    std::set<std::string> every;
    std::set<std::string> all;
    bool first = true;
    for (const stdfs::path& path : paths) {
        std::set<std::string> carried;
        for (const ItemTag& tag : cached_tags(cache, path)) carried.insert(tag.name);
        all.insert(carried.begin(), carried.end());
        // The first item seeds the intersection; starting from an empty set would leave it empty
        // whatever the items carry.
        if (first) {
            every = std::move(carried);
            first = false;
        } else {
            std::erase_if(every, [&](const std::string& name) { return !carried.contains(name); });
        }
    }
    for (const std::string& name : all)
        if (!every.contains(name)) states.some.insert(name);
    states.every = std::move(every);
    return states;
}

void load_tags(PlacesHost& host, std::vector<stdfs::path> paths) {
    if (!host.tabs().self.is_valid()) return;
    TagCache& cache = host.record().tag_cache;
    std::vector<stdfs::path> batch;
    for (const stdfs::path& path : paths) {
        stdfs::path key = tag_cache_key(path);
        // The insert is both the test and the mark: an item that is cached, already being read or
        // listed twice in `paths` is skipped, so each one has at most one read under way.
        if (cache.by_path.contains(key) || !cache.pending.insert(key).second) continue;
        batch.push_back(std::move(key));
    }
    if (batch.empty()) return;
    QLOG_DEBUG(kLog, "reading the tags of {} items", batch.size());
    tag_load_task(host.link(), std::move(batch)).start_on(host.app().foreground()).detach();
}

void finish_tag_load(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx, LoadResults results) {
    const bool tagged = std::ranges::any_of(results, [](const auto& result) { return !result.second.empty(); });
    TagCache& cache = record.tag_cache;
    for (const auto& [path, tags] : results) {
        // The pending mark is also cleared by set_cached_tags, so when a change stored its list
        // while this read ran, the possibly older list read here is dropped as well.
        const stdfs::path key = tag_cache_key(path);
        // Not pending any more: the cache was emptied while the read ran.
        if (cache.pending.erase(key) == 0) continue;
        // Written straight into `by_path`, so a read adds nothing to `by_tag`.
        cache.by_path.insert_or_assign(key, tags);
    }
    // Untagged items bring no names to the list.
    if (!tagged) return;
    // The event takes the whole batch, including lists that were not cached above, since their
    // names are still of use to the tag list.
    cx.emit(PlacesEvent{places_event::TagsRead{std::move(results)}});
    cx.notify();
}

void register_read_tags(PlacesHost& host, const LoadResults& results) {
    // A trial run on a copy finds out whether the batch brings anything new, so that settings are
    // saved only when it does; the same step is then repeated on the settings being saved.
    std::vector<settings::TagEntry> registry = host.settings().tags;
    if (register_loaded_tags(registry, results))
        host.save_settings([&](settings::Settings& settings) { (void)register_loaded_tags(settings.tags, results); });
}

void toggle_tag(PlacesHost& host, std::vector<stdfs::path> paths, TagChange change) {
    if (paths.empty()) return;
    // `add` points into `change`, so the list must be updated before the change is moved into the
    // task. Only an add touches the list here; the other changes are entered by their callers.
    if (const auto* add = std::get_if<tag_change::Add>(&change)) {
        const std::uint64_t now = seconds_now();
        host.save_settings([&](settings::Settings& settings) { register_added_tag(settings.tags, *add, now); });
    }
    if (!host.tabs().self.is_valid()) return;
    uikit::App& app = host.app();
    tag_change_task(host.link(), std::move(paths), std::move(change)).start_on(app.foreground()).detach();
}

void apply_tag_change_everywhere(PlacesHost& host, const std::string& name, TagChange change) {
    // Copied out of the cache, because the walk runs in the background while the cache may go on
    // changing.
    std::vector<stdfs::path> seen;
    if (const auto found = host.record().tag_cache.by_tag.find(name); found != host.record().tag_cache.by_tag.end())
        seen.assign(found->second.begin(), found->second.end());
    if (!host.tabs().self.is_valid()) return;
    uikit::App& app = host.app();
    everywhere_task(host.link(), host.tag_names_reader(), host.tabs().home, name, std::move(seen), std::move(change))
        .start_on(app.foreground())
        .detach();
}

TagChangeResult apply_tag_change(std::span<const stdfs::path> paths, const TagChange& change,
                                 const quillon_linux::XattrCalls& calls) {
    // Held for the whole batch, so another change waits until the last item is written. That is
    // why this runs on the background executor when called from the tasks above.
    const std::lock_guard held(change_lock());
    TagChangeResult result;
    result.order = ++changes_run;
    for (const stdfs::path& path : paths) {
        auto before = quillon_linux::read_tag_pieces(path, calls);
        if (!before) {
            // A failed item is noted and the rest go on, so one result can hold both failures and
            // outcomes.
            result.failures.push_back({path, before.error().text});
            continue;
        }
        std::optional<std::vector<ItemTag>> after = changed_tags(*before, change);
        if (!after) {
            // An unchanged item is still reported, with equal lists: the cache gets the freshly
            // read tags, while store_tag_results leaves it out of the undo step.
            result.outcomes.push_back({path, *before, *before});
            continue;
        }
        if (auto written = quillon_linux::write_tags(path, *after, calls); !written) {
            result.failures.push_back({path, written.error().text});
            continue;
        }
        result.outcomes.push_back({path, std::move(*before), std::move(*after)});
    }
    return result;
}

void store_tag_results(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx, TagChange change, TagChangeResult result,
                       bool everywhere) {
    TagCache& cache = record.tag_cache;
    std::vector<TagOutcome> changed;
    for (TagOutcome& outcome : result.outcomes) {
        // A first entry starts at 0 and orders start at 1, so a first report is always stored. If
        // change 6 reports before change 5, `newest` is 6 and the later report of 5 leaves the
        // cache alone. Equal orders pass, so an item listed twice in one change ends with its last
        // outcome.
        std::uint64_t& newest = cache.change_order[tag_cache_key(outcome.path)];
        if (newest <= result.order) {
            newest = result.order;
            set_cached_tags(cache, outcome.path, outcome.after);
        }
        // Older reports still count here, since their writes did happen and must be undoable. The
        // outcome is moved away, so the cache has to take its list first.
        if (outcome.before != outcome.after) changed.push_back(std::move(outcome));
    }
    cx.emit(PlacesEvent{
        places_event::TagsWritten{std::move(change), std::move(changed), std::move(result.failures), everywhere}});
    cx.notify();
}

void report_tag_results(PlacesHost& host, places_event::TagsWritten written) {
    const TagChange& change = written.change;
    std::vector<TagOutcome>& changed = written.changed;
    const std::vector<TagFailure>& failures = written.failures;
    if (failures.empty()) {
        // The message counts at least one item, even when every item already had the wanted tags.
        const std::size_t count = std::max<std::size_t>(changed.size(), 1);
        host.echo(settings::fill_placeholder(
            settings::fill_placeholder(settings::copy_text(host.catalog(), "echo", echo_key(change)), "{tag}",
                                       shown_name(change)),
            "{count}", std::to_string(count)));
    } else {
        // The message gives the number of failures but only the first reason.
        const TagFailure& first = failures.front();
        QLOG_WARN(kLog, "tag {}: {}", shown(first.path), first.reason);
        host.echo(settings::fill_placeholder(
            settings::fill_placeholder(settings::counted_str(host.catalog(), "errors", "tag_failed", failures.size()),
                                       "{count}", std::to_string(failures.size())),
            "{reason}", first.reason));
    }
    // Items that were written are recorded even when others failed, so a partly failed change can
    // still be undone.
    if (!changed.empty()) host.record_tags_step(std::move(changed));
    host.redraw();
    host.notify();
    if (written.everywhere) show_changed_tag_view(host, change);
}

// Takes the tag off only when every item carries it; with a mixed selection it is added, so the
// items that lack it catch up. A tag not in the list gets the colour a new one would.
void toggle_tag_on_items(PlacesHost& host, const std::vector<stdfs::path>& items, const std::string& name) {
    const TagStates states = tag_states_for_selection(host.record().tag_cache, items);
    if (states.every.contains(name)) {
        toggle_tag(host, items, tag_change::Remove{name});
        return;
    }
    const auto found = std::ranges::find(host.settings().tags, name, &settings::TagEntry::name);
    const TagColor color = found != host.settings().tags.end() ? found->color : next_tag_color(host.settings().tags);
    toggle_tag(host, items, tag_change::Add{name, color});
}

// The entry leaves the list at once, while the items lose the tag in the background.
void delete_tag(PlacesHost& host, const std::string& name) {
    host.save_settings([&](settings::Settings& settings) {
        std::erase_if(settings.tags, [&](const settings::TagEntry& entry) { return entry.name == name; });
    });
    apply_tag_change_everywhere(host, name, tag_change::Remove{name});
}

void set_tag_color(PlacesHost& host, const std::string& name, TagColor color) {
    host.save_settings([&](settings::Settings& settings) {
        // A name missing from the list adds no entry, but the items carrying it are still
        // recoloured.
        if (settings::TagEntry* entry = find_entry(settings.tags, name)) entry->color = color;
    });
    apply_tag_change_everywhere(host, name, tag_change::Recolor{name, color});
}

void rename_tag(PlacesHost& host, const std::string& old_name, std::string_view typed) {
    const std::string new_name(unicode::trim_white_space(typed));
    if (new_name.empty() || new_name == old_name) return;
    host.save_settings([&](settings::Settings& settings) {
        // Renaming onto a tag that exists merges the two: the old entry goes and the existing one
        // keeps its colour and use time, as changed_tags does for the items. Otherwise the entry
        // is renamed in place.
        if (find_entry(settings.tags, new_name)) {
            std::erase_if(settings.tags, [&](const settings::TagEntry& entry) { return entry.name == old_name; });
        } else if (settings::TagEntry* entry = find_entry(settings.tags, old_name)) {
            entry->name = new_name;
        }
    });
    std::vector<std::uint64_t> tabs{host.tab().id};
    for (const scan::TabState& other : host.tabs().other_tabs) tabs.push_back(other.id);
    std::ranges::sort(tabs);
    // Views of the old tag in all tabs take the new name before the items are written, because
    // show_changed_tag_view later looks for the new name. Only the active tab's view is reloaded
    // now, and once more when the writes are reported.
    for (const std::uint64_t tab : tabs) {
        VirtualView* view = host.view_to_change(tab);
        if (!view || view->kind != VirtualView::Kind::tag || view->text != old_name) continue;
        view->text = new_name;
        if (tab == host.tab().id) host.reload_view(VirtualView(*view));
    }
    apply_tag_change_everywhere(host, old_name, tag_change::Rename{old_name, new_name});
}

}  // namespace quillon::app::places
