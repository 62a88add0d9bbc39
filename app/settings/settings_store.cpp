/*
 * Holds one settings record with its file path and tells observers whenever the record is filled,
 * read again or updated. Observers get the record by reference after it has changed. Each
 * observation lives as long as its move-only subscription, which takes its entry out of the
 * store's list when it ends.
 */
#include "app/settings/settings_store.h"

#include <algorithm>

#include "app/settings/settings.h"
#include "core/log.h"
#include "core/utf8.h"
#include "fs/own_files.h"

namespace quillon::app::settings {

SettingsStore::Subscription::Subscription(Subscription&& other) noexcept : store_(other.store_), id_(other.id_) {
    // Without this, the moved-from object's destructor would end the observation that was just
    // handed over.
    other.store_ = nullptr;
}

SettingsStore::Subscription& SettingsStore::Subscription::operator=(Subscription&& other) noexcept {
    // Moving onto itself would otherwise end its own observation in reset().
    if (this != &other) {
        reset();
        store_ = std::exchange(other.store_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

SettingsStore::Subscription::~Subscription() {
    reset();
}

void SettingsStore::Subscription::reset() {
    if (!store_) return;
    // Goes through a plain pointer, so the store must outlive its subscriptions.
    std::erase_if(store_->observers_, [this](const auto& entry) { return entry.first == id_; });
    store_ = nullptr;
}

void SettingsStore::fill(std::optional<std::filesystem::path> path, Settings settings) {
    path_ = std::move(path);
    settings_ = std::move(settings);
    notify();
}

std::optional<std::filesystem::path> SettingsStore::window_opening(const SetAsideFile& set_aside) {
    // Only a file marked unreadable is read again; otherwise the record in memory stands.
    if (!path_ || !fs::is_unreadable_file(*path_)) return std::nullopt;
    SettingsDocument document = read_settings_document(*path_, set_aside);
    // Still marked: the read failed again and the store keeps what it has.
    if (fs::is_unreadable_file(*path_)) return std::nullopt;
    settings_ = std::move(document.settings);
    notify();
    return document.set_aside_copy;
}

// `change` must not be empty. Observers are told even when the write fails, since the record keeps
// the change; without a path the result is success.
std::expected<void, SystemError> SettingsStore::update(const std::function<void(Settings&)>& change) {
    change(settings_);
    std::expected<void, SystemError> written;
    if (path_) {
        written = write_settings(settings_, *path_);
        if (!written)
            QLOG_WARN("quillon::state", "settings save {}: {}", lossy_utf8(path_->native()), written.error().text);
    }
    notify();
    return written;
}

SettingsStore::Subscription SettingsStore::observe(Observer observer) {
    // Ids only count up, so an ended observation's id does not come to mean a later one.
    const std::uint64_t id = next_id_++;
    observers_.emplace_back(id, std::make_shared<Observer>(std::move(observer)));
    return Subscription(this, id);
}

void SettingsStore::notify() {
    // An observer may end its own or another's observation while being told.
    const auto observers = observers_;
    // The copied list shares ownership, so an observer that ends its own observation is not
    // destroyed while it runs. The lookup skips those ended meanwhile: if 1 ends 2, only 3 is
    // still told. One added during the round waits for the next.
    for (const auto& [id, observer] : observers)
        if (std::any_of(observers_.begin(), observers_.end(), [id = id](const auto& e) { return e.first == id; }))
            (*observer)(settings_);
}

SettingsStore& settings_store() {
    static SettingsStore store;
    return store;
}

}  // namespace quillon::app::settings
