/*
 * Works out what the clean-up sheet displays from its finds and their ticks: which reasons start
 * ticked, tallies per reason, and totals of the ticked rows. Tallies and totals stop at the
 * shorter of the two lists, while the confirm count reads the whole tick list, so they agree only
 * while no tick lies past the last find.
 */
#include "app/ai/cleanup/sheet.h"

#include <algorithm>
#include <variant>

namespace quillon::app::ai::cleanup {

bool cleanup_starts_ticked(const ::quillon::ai::CleanupReason& reason) {
    namespace cleanup = ::quillon::ai::cleanup;
    return std::holds_alternative<cleanup::Cache>(reason) || std::holds_alternative<cleanup::Build>(reason) ||
           std::holds_alternative<cleanup::Temp>(reason) || std::holds_alternative<cleanup::Partial>(reason) ||
           std::holds_alternative<cleanup::Empty>(reason);
}

std::size_t cleanup_reason_code(const ::quillon::ai::CleanupReason& reason) {
    // The code is the variant's own position, so reordering the reasons would shift it away from
    // kCleanupAiCode.
    return reason.index();
}

std::size_t cleanup_shown_rows(const CleanupSheet& sheet) {
    return std::min(sheet.finds.size(), sheet.ticks.size());
}

CleanupTallies cleanup_tallies(const CleanupSheet& sheet) {
    CleanupTallies tallies;
    const std::size_t shown = cleanup_shown_rows(sheet);
    for (std::size_t i = 0; i < shown; ++i) {
        const ::quillon::ai::CleanupFind& find = sheet.finds[i];
        CleanupGroupTally& tally = tallies[cleanup_reason_code(find.reason)];
        ++tally.rows;
        if (find.size) tally.size += *find.size;
        if (sheet.ticks[i]) ++tally.ticked;
    }
    return tallies;
}

CleanupTicked cleanup_ticked(const CleanupSheet& sheet) {
    CleanupTicked ticked;
    const std::size_t shown = cleanup_shown_rows(sheet);
    for (std::size_t i = 0; i < shown; ++i) {
        if (!sheet.ticks[i]) continue;
        const ::quillon::ai::CleanupFind& find = sheet.finds[i];
        // A folder holding 2 entries counts as 3 items.
        ticked.items += find.entries ? *find.entries + 1 : 1;
        if (find.size) ticked.size += *find.size;
    }
    return ticked;
}

std::uint64_t cleanup_confirm_count(const CleanupSheet& sheet) {
    return static_cast<std::uint64_t>(std::ranges::count(sheet.ticks, true));
}

}  // namespace quillon::app::ai::cleanup
