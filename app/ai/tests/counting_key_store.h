#pragma once

#include <cstddef>
#include <cstdlib>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lumenforge-core/lf-providers/key_store.h"

namespace quillon::app::ai::testing {

// The provider keys of a test program, in memory: it counts its reads and can be told to
// fail them. Installed once for the process (the key store slot is filled only once), so
// each test starts with `reset`.
class CountingKeyStore final : public lumenforge::providers::KeyStore {
public:
    // The store installed for this program.
    static CountingKeyStore& installed() {
        static CountingKeyStore* const store = [] {
            auto made = std::make_unique<CountingKeyStore>();
            CountingKeyStore* kept = made.get();
            if (!lumenforge::providers::set_key_store(std::move(made))) std::abort();
            return kept;
        }();
        return *store;
    }

    void reset() {
        std::lock_guard lock(mutex_);
        keys_.clear();
        reads_ = 0;
        failure_.reset();
    }
    void set(std::string account, std::string key) {
        std::lock_guard lock(mutex_);
        keys_[std::move(account)] = std::move(key);
    }
    // Every read from now on fails with `text`.
    void fail_reads(std::string text) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(text);
    }
    std::size_t reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

    lumenforge::providers::KeyRead read(std::string_view account) override {
        std::lock_guard lock(mutex_);
        ++reads_;
        if (failure_) return std::unexpected(*failure_);
        const auto it = keys_.find(std::string(account));
        if (it == keys_.end()) return std::optional<std::string>();
        return std::optional<std::string>(it->second);
    }
    std::expected<void, std::string> write(std::string_view account, std::string_view key) override {
        set(std::string(account), std::string(key));
        return {};
    }
    std::expected<void, std::string> remove(std::string_view account) override {
        std::lock_guard lock(mutex_);
        keys_.erase(std::string(account));
        return {};
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> keys_;
    std::optional<std::string> failure_;
    std::size_t reads_ = 0;
};

}  // namespace quillon::app::ai::testing
