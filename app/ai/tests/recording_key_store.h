#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lumenforge-core/lf-providers/key_store.h"

namespace quillon::app::ai::testing {

// A key store in memory that records every account read from it, from any thread. Reads
// of an account marked failing, or every read once all are told to fail, answer the
// store's failure.
class RecordingKeyStore final : public lumenforge::providers::KeyStore {
public:
    lumenforge::providers::KeyRead read(std::string_view account) override {
        std::lock_guard lock(mutex_);
        asked_.emplace_back(account);
        if (all_fail_) return std::unexpected(*all_fail_);
        if (failing_.contains(account)) return std::unexpected(std::string("the keyring is locked"));
        const auto it = keys_.find(account);
        return it == keys_.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
    }
    std::expected<void, std::string> write(std::string_view account, std::string_view key) override {
        std::lock_guard lock(mutex_);
        keys_.insert_or_assign(std::string(account), std::string(key));
        return {};
    }
    std::expected<void, std::string> remove(std::string_view account) override {
        std::lock_guard lock(mutex_);
        keys_.erase(std::string(account));
        return {};
    }

    // Forgets every key, failure and read: for a test of its own in a shared store.
    void reset() {
        std::lock_guard lock(mutex_);
        keys_.clear();
        failing_.clear();
        asked_.clear();
        all_fail_.reset();
    }
    void set(std::string account, std::string key) {
        std::lock_guard lock(mutex_);
        keys_.insert_or_assign(std::move(account), std::move(key));
    }
    // Every read from now on fails with `text`.
    void fail_reads(std::string text) {
        std::lock_guard lock(mutex_);
        all_fail_ = std::move(text);
    }
    std::size_t reads() const {
        std::lock_guard lock(mutex_);
        return asked_.size();
    }
    void fail_reads_of(std::string account) {
        std::lock_guard lock(mutex_);
        failing_.insert(std::move(account));
    }
    // The accounts asked for so far, in order.
    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> keys_;
    std::set<std::string, std::less<>> failing_;
    std::vector<std::string> asked_;
    std::optional<std::string> all_fail_;
};

// The one store of this test program, installed for the process on first use (the
// process keeps the first store installed). Tests use accounts of their own.
inline RecordingKeyStore& recording_key_store() {
    static RecordingKeyStore* const installed = [] {
        auto store = std::make_unique<RecordingKeyStore>();
        RecordingKeyStore* raw = store.get();
        EXPECT_TRUE(lumenforge::providers::set_key_store(std::move(store))) << "another key store came first";
        return raw;
    }();
    return *installed;
}

}  // namespace quillon::app::ai::testing
