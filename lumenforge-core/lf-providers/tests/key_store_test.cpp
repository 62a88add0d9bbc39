#include <gtest/gtest.h>

#include <map>

#include "lumenforge-core/lf-providers/key_store.h"

namespace {

using namespace lumenforge::providers;

// A store that answers from a map and counts its reads.
class MapKeyStore : public KeyStore {
public:
    MapKeyStore(std::map<std::string, std::string> keys, int* reads) : keys_(std::move(keys)), reads_(reads) {}
    KeyRead read(std::string_view account) override {
        ++*reads_;
        if (account == "broken") return std::unexpected(std::string("the vault is busy"));
        const auto found = keys_.find(std::string(account));
        if (found == keys_.end()) return std::optional<std::string>{};
        return std::optional<std::string>{found->second};
    }
    std::expected<void, std::string> write(std::string_view, std::string_view) override { return {}; }
    std::expected<void, std::string> remove(std::string_view) override { return {}; }

private:
    std::map<std::string, std::string> keys_;
    int* reads_;
};

// The slot is process-wide and set once, so this is the one test of this program that fills it.
TEST(KeyStore, TheFirstInstalledStoreAnswersEveryRead) {
    int first_reads = 0;
    int second_reads = 0;
    ASSERT_TRUE(set_key_store(
        std::make_unique<MapKeyStore>(std::map<std::string, std::string>{{"work", " sk-1 "}}, &first_reads)));
    KeyStore* const first = installed_key_store();
    EXPECT_FALSE(set_key_store(
        std::make_unique<MapKeyStore>(std::map<std::string, std::string>{{"work", "other"}}, &second_reads)));
    EXPECT_FALSE(set_key_store(nullptr));
    EXPECT_EQ(installed_key_store(), first);

    EXPECT_EQ(provider_key_entry("work"), KeyRead(std::optional<std::string>(" sk-1 ")));  // as stored, untrimmed
    EXPECT_EQ(provider_key_entry("home"), KeyRead(std::optional<std::string>()));
    EXPECT_EQ(provider_key_entry("broken"), KeyRead(std::unexpected(std::string("the vault is busy"))));
    EXPECT_EQ(first_reads, 3);
    EXPECT_EQ(second_reads, 0);
}

}  // namespace
