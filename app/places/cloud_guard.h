#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/places/dialogs.h"
#include "app/places/storage/drives.h"

// Files kept by cloud services: the service behind a connected-storage folder, and the
// guard of commands that read whole files, which asks before items whose contents are
// only in the cloud are downloaded by reading them.
namespace quillon::app::places {

enum class CloudService : std::uint8_t { GoogleDrive = 0, Dropbox = 1, OneDrive = 2, ICloud = 3, Box = 4 };

// The service of a connected-storage folder, from its name and path; none for others.
std::optional<CloudService> is_cloud_synced_path(const storage::ConnectedStorage& entry);
// The icon of a storage row with that service ("hard-drive" without one).
std::string_view cloud_service_icon(std::optional<CloudService> service);

// Runs `command` with the items once a background look at them found none only in the
// cloud; otherwise the window asks whether to download them or skip them. The record
// keeps the command while the look runs; nothing runs when the window is gone first.
void guard_cloud_items(PlacesHost& host, std::vector<std::filesystem::path> items, CloudCommand command);
// The look behind guard number `guard` found `cloud` only in the cloud: the command the
// record kept runs with every item when none is, else the question goes in the slot.
void cloud_items_checked(PlacesHost& host, std::uint64_t guard, std::vector<std::filesystem::path> cloud);

// The question's answer, its dialog already out of the slot: Download keeps every item,
// Skip Those the items not only in the cloud. The command runs with them unless none are
// left.
void collect_action_paths(PlacesHost& host, std::unique_ptr<CloudGuardOutcome> outcome, bool download);

// The items of `items` found only in the cloud, in order. On Linux no file is marked so:
// each item's metadata is read (links not followed) and none counts, unless a test marks it.
std::vector<std::filesystem::path> cloud_only_items(const std::vector<std::filesystem::path>& items);

namespace testing {
// Marks items as only in the cloud, for the items whose metadata could be read.
void set_cloud_only_marker(std::function<bool(const std::filesystem::path&)> marker);
}  // namespace testing

}  // namespace quillon::app::places
