#include "app/ui/status_line.h"

#include <string_view>
#include <vector>

#include "app/copy.h"
#include "app/format.h"
#include "app/search/search.h"
#include "app/window/state.h"

namespace quillon::app::ui::footer {
namespace {

constexpr std::string_view kJoin = " \u00B7 ";

std::string selection_part(const state::QuillonWindow& w, std::size_t selected, const SelectionSize& size) {
    std::string part = fill_placeholder(copy_str(w.catalog, "status", "selected"), "{count}", format_count(selected));
    if (!size.counted) return selected > 1 ? part : std::string();
    const SizeLabels labels{copy_str(w.catalog, "metadata", "bytes"), copy_str(w.catalog, "metadata", "kib"),
                            copy_str(w.catalog, "metadata", "mib"), copy_str(w.catalog, "metadata", "gib"),
                            copy_str(w.catalog, "metadata", "tib")};
    part += " (";
    part += format_size(size.bytes, labels, {});
    part += ')';
    return part;
}

}  // namespace

std::string search_status_line(state::QuillonWindow& w) {
    const FolderModel& model = w.tab.model;
    std::vector<std::string> parts;
    const std::size_t rows = w.tab.shown_listing.rows ? w.tab.shown_listing.rows->size() : 0;
    parts.push_back(fill_placeholder(copy_str(w.catalog, "status", "items"), "{count}", format_count(rows)));
    if (const std::size_t selected = model.selection().size(); selected > 0) {
        const bool current = w.selection_size_cache &&
                             w.selection_size_cache->entries_revision == model.entries_revision() &&
                             w.selection_size_cache->selection_revision == model.selection_revision();
        if (!current) w.selection_size_cache = sum_selection(model);
        if (std::string part = selection_part(w, selected, *w.selection_size_cache); !part.empty())
            parts.push_back(std::move(part));
    }
    parts.emplace_back(
        copy_str(w.catalog, "status", search::in_connected_storage(w) ? "source_cloud" : "source_local"));

    std::string line;
    for (const std::string& part : parts) {
        if (!line.empty()) line += kJoin;
        line += part;
    }
    return line;
}

}  // namespace quillon::app::ui::footer
