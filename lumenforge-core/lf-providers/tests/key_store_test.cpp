/*
 * Checks that the first key store installed stays in place and that provider_key_entry passes on
 * its answers unchanged, whether a key, no key or a failure. A map-backed store counts its reads,
 * so the test can tell which of two stores was asked. The checks run in a child process and reach
 * the parent as text on stderr.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "lumenforge-core/lf-providers/key_store.h"

namespace {

using namespace lumenforge::providers;

// A store that answers from a map and counts its reads.
class MapKeyStore : public KeyStore {
public:
    // `reads` is borrowed: the counter belongs to the test and must outlive the store, which is
    // handed over for good.
    MapKeyStore(std::map<std::string, std::string> keys, int* reads) : keys_(std::move(keys)), reads_(reads) {}
    KeyRead read(std::string_view account) override {
        // Counted before the lookup, so missing and failing accounts count too: "work", "home" and
        // "broken" make 3.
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

// The slot is process-wide and set once: the store is installed in a forked child, so
// that the other tests of this program, which read through the desktop secret store,
// never meet it nor its counters once they are gone.
TEST(KeyStore, TheFirstInstalledStoreAnswersEveryRead) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The fast style forks and runs the block straight from here, whereas the threadsafe style
    // would start the test program again.
    GTEST_FLAG_SET(death_test_style, "fast");
    // A failed EXPECT inside the child would not fail the parent's test, so the verdict is the
    // stderr text: the exit code is 0 either way, and only an empty list matches the pattern.
    // Leaving through _Exit skips destructors and exit handlers, so the installed store never
    // outlives its counters.
    EXPECT_EXIT(
        {
            std::string failures;
            const auto check = [&](bool held, const char* what) {
                // Collects instead of stopping, so one run names every check that failed.
                if (!held) failures += std::string(what) + "; ";
            };
            int first_reads = 0;
            int second_reads = 0;
            check(set_key_store(std::make_unique<MapKeyStore>(std::map<std::string, std::string>{{"work", " sk-1 "}},
                                                              &first_reads)),
                  "the first store was installed");
            KeyStore* const first = installed_key_store();
            check(!set_key_store(std::make_unique<MapKeyStore>(std::map<std::string, std::string>{{"work", "other"}},
                                                               &second_reads)),
                  "a second store is dropped");
            check(!set_key_store(nullptr), "no store is not installed");
            check(installed_key_store() == first, "the first store stays");

            check(provider_key_entry("work") == KeyRead(std::optional<std::string>(" sk-1 ")),
                  "a key is read as stored, untrimmed");
            check(provider_key_entry("home") == KeyRead(std::optional<std::string>()), "a missing key is no key");
            check(provider_key_entry("broken") == KeyRead(std::unexpected(std::string("the vault is busy"))),
                  "the store's failure is the read's");
            check(first_reads == 3, "the first store answered every read");
            check(second_reads == 0, "the second store answered none");
            std::fprintf(stderr, "failed: %s\n", failures.c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^failed: \n$");
    // The flag is shared by the whole test program, so later death tests get their earlier style
    // back.
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
