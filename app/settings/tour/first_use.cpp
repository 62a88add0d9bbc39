/*
 * Records tour and tip progress in the state file. Failures are logged as warnings and not
 * reported to the caller, so losing a write never stops the program flow here.
 */
#include "app/settings/tour/first_use.h"

#include <algorithm>

#include "core/log.h"

namespace quillon::app::settings::tour {

void first_use_state(const std::filesystem::path& state_path, const std::set<std::string>& seen,
                     const settings::SetAsideFile& set_aside) {
    const auto written = [&]() -> std::expected<void, SystemError> {
        // The lock is held until the lambda returns, covering load, merge and store, so another
        // holder cannot write in between and have its change overwritten.
        settings::StateLock lock;
        auto table = settings::load_state_for_write(state_path, set_aside);
        if (!table) return std::unexpected(table.error());
        const auto found = table->find("first_use");
        std::vector<std::string> names = settings::string_elements(found == table->end() ? nullptr : &found->second);
        for (const std::string& name : seen) {
            // Names already stored keep their place and are not repeated: stored b with seen a and
            // b gives b, a.
            if (std::ranges::find(names, name) == names.end()) names.push_back(name);
        }
        fs::TomlArray array(names.begin(), names.end());
        (*table)["first_use"] = fs::TomlValue(std::move(array));
        return settings::store_state(state_path, *table);
    }();
    if (!written) QLOG_WARN("quillon::first_use", "first-use tips: {}", written.error().text);
}

// The two keys are written independently, so a failure of the first does not prevent the second.
void save_tour_state(const std::filesystem::path& state_path, TourEnding ending) {
    if (ending.write_tour) {
        auto written = settings::write_state_key(state_path, "tour", ending.skipped ? "skipped" : "done");
        if (!written) QLOG_WARN("quillon::tour", "tour: {}", written.error().text);
    }
    if (ending.write_ai_tour) {
        auto written = settings::write_state_key(state_path, "ai_tour", "seen");
        if (!written) QLOG_WARN("quillon::tour", "tour: {}", written.error().text);
    }
}

}  // namespace quillon::app::settings::tour
