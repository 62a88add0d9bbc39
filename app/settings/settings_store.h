#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/settings/set_aside.h"
#include "app/settings/settings_types.h"
#include "core/sys/system_error.h"

// The one settings record every main window of the process shares. Windows read it,
// change fields through it and are told after each change; every change is written to
// settings.toml at once, so no window's save can undo another's. Main thread only.
namespace quillon::app::settings {

class SettingsStore {
public:
    using Observer = std::function<void(const Settings&)>;

    // Ends an observation when destroyed.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription();

    private:
        friend class SettingsStore;
        Subscription(SettingsStore* store, std::uint64_t id) : store_(store), id_(id) {}
        void reset();
        SettingsStore* store_ = nullptr;
        std::uint64_t id_ = 0;
    };

    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The start-up's careful read; no path: the defaults, never saved.
    void fill(std::optional<std::filesystem::path> path, Settings settings);

    // A window opening: while the path is marked unreadable the careful read is tried
    // again and, on success, its record replaces the store's (observers are told).
    // Answers where the bytes of an unparsable file were kept, when that happened now.
    std::optional<std::filesystem::path> window_opening(const SetAsideFile& set_aside = default_set_aside());

    const Settings& settings() const { return settings_; }
    const std::optional<std::filesystem::path>& path() const { return path_; }

    // Applies `change` to the record, writes the whole file and tells every observer.
    // A failed write is logged and answered; the changed record stays.
    std::expected<void, SystemError> update(const std::function<void(Settings&)>& change);

    [[nodiscard]] Subscription observe(Observer observer);

private:
    void notify();

    std::optional<std::filesystem::path> path_;
    Settings settings_;
    std::uint64_t next_id_ = 1;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> observers_;
};

// The process's one store.
SettingsStore& settings_store();

}  // namespace quillon::app::settings
