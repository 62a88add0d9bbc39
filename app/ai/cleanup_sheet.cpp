/*
 * Picks the starting tick of a clean-up find from which alternative its reason variant holds; an
 * alternative not listed here starts unticked.
 */
#include "app/ai/cleanup_sheet.h"

namespace quillon::app::ai {

bool cleanup_starts_ticked(const ::quillon::ai::CleanupReason& reason) {
    namespace cleanup = ::quillon::ai::cleanup;
    return std::holds_alternative<cleanup::Cache>(reason) || std::holds_alternative<cleanup::Build>(reason) ||
           std::holds_alternative<cleanup::Temp>(reason) || std::holds_alternative<cleanup::Partial>(reason) ||
           std::holds_alternative<cleanup::Empty>(reason);
}

}  // namespace quillon::app::ai
