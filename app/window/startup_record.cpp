/*
 * Keeps at most one start-up record in a process-wide slot, with each access under one mutex.
 * Taking moves the record out, while peeking copies only its settings and leaves it in place.
 */
#include "app/window/startup_record.h"

#include <mutex>
#include <utility>

#include "app/window/startup_slot.h"
#include "core/path.h"

namespace quillon::app::window {
namespace {

std::mutex slot_mutex;
std::optional<StartupRecord> slot;

}  // namespace

void fill_startup_slot(StartupRecord record) {
    std::lock_guard lock(slot_mutex);
    slot = std::move(record);
}

std::optional<StartupRecord> take_startup_slot() {
    std::lock_guard lock(slot_mutex);
    // A plain move would leave the optional engaged with a moved-from record; the exchange makes
    // the next take return nothing.
    return std::exchange(slot, std::nullopt);
}

void clear_startup_slot() {
    // Dropped once the lock is given back: its warm-ups are joined as it goes.
    (void)take_startup_slot();
}

std::optional<StartupRecord> take_startup_slot_for(const std::optional<std::filesystem::path>& settings_file,
                                                   const std::optional<std::filesystem::path>& start_folder) {
    std::lock_guard lock(slot_mutex);
    if (!slot) return std::nullopt;
    // Comparing `has_value` first means the paths are dereferenced only when both are set.
    const bool same_settings = settings_file.has_value() == slot->settings_file.has_value() &&
                               (!settings_file || same_path(*settings_file, *slot->settings_file));
    // No requested folder matches any record, but a requested one never matches a record without a
    // folder.
    const bool same_folder = !start_folder || (slot->start_folder && same_path(*start_folder, *slot->start_folder));
    if (!same_settings || !same_folder) return std::nullopt;
    return std::exchange(slot, std::nullopt);
}

std::optional<settings::Settings> peek_startup_settings() {
    std::lock_guard lock(slot_mutex);
    if (!slot) return std::nullopt;
    return slot->settings;
}

}  // namespace quillon::app::window
