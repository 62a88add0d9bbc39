#pragma once

#include <expected>
#include <optional>
#include <string>

#include "app/ai/hub/providers.h"
#include "uikit/exec/task.h"

// The provider form's key work, each a job on the process's line of provider-key work so
// that it runs behind the removals and stores queued before it: storing a typed key and
// reading a saved provider's key. Keys go to the installed key store, else to the desktop
// secret store's per-provider entry. No key text reaches a log line or an error text.
namespace quillon::app::ai::hub {

// Stores `key`, trimmed, as the key of provider `id`; the store's error text otherwise.
uikit::Task<std::expected<void, std::string>> store_provider_key(ProviderKeyQueue& queue, std::string id,
                                                                 std::string key);

// The key stored for provider `id` as stored; none when nothing is stored or the store
// fails.
uikit::Task<std::optional<std::string>> load_stored_key(ProviderKeyQueue& queue, std::string id);

}  // namespace quillon::app::ai::hub
