/*
 * Exercises the update check and download from start to finish against two local TLS servers, one
 * for the release feed and one for the file. start_update_check and start_download return at once
 * and finish while the test app's loop runs, so tests call wait_idle before they read the final
 * state. Both claim the process-wide busy flag, which is how a second start is turned away and how
 * the tests know that work has ended. The marker rules that decide whether an automatic check is
 * due are tested apart, without servers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/desktop/update.h"
#include "app/tests/test_support.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "tools/digest.h"
#include "uikit/app.h"
#include "uikit/platform/test/test_platform.h"

namespace quillon::app::desktop {
namespace {

namespace stdfs = std::filesystem;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::test_ca_file;
using lumenforge::test_support::Transport;

TEST(UpdateMarker, DecidesWhenTheDailyCheckIsDue) {
    const std::int64_t stamp = 1'700'000'000;
    struct Case {
        std::optional<std::string> marker;
        std::int64_t now;
        bool due;
    };
    // A check is due from 86,400 seconds after the marker on: at 86,399 it is not, at 86,400 it
    // is. A marker later than the clock also counts as due, so a clock set back cannot hold checks
    // off. Text that is no number, or too large for 64 bits, is treated like no marker, while
    // spaces and a plus sign are accepted.
    const Case cases[] = {
        {"1700000000", stamp + 86'399, false},
        {"1700000000", stamp + 86'400, true},
        {" +1700000000\n", stamp + 10, false},
        {"soon", stamp, true},
        {"", stamp, true},
        {"1700000000", stamp - 1, true},
        {std::nullopt, stamp, true},
        {"99999999999999999999", stamp, true},
    };
    for (const Case& c : cases) EXPECT_EQ(update_check_due(c.marker, c.now), c.due) << c.marker.value_or("<none>");

    const stdfs::path settings = "/home/u/.config/quillon/settings.toml";
    // The marker lives beside the settings file; without a settings path there is no place for it.
    EXPECT_EQ(update_check_stamp_for(settings), stdfs::path("/home/u/.config/quillon/update-check"));
    EXPECT_FALSE(update_check_stamp_for(std::nullopt));
    // Three things must hold together: a settings path, the setting switched on, and a due marker.
    // Each of the next three lines takes one away.
    EXPECT_TRUE(automatic_check_wanted(settings, true, "1700000000", stamp + 86'400));
    EXPECT_FALSE(automatic_check_wanted(settings, false, "1700000000", stamp + 86'400));
    EXPECT_FALSE(automatic_check_wanted(std::nullopt, true, std::nullopt, stamp));
    EXPECT_FALSE(automatic_check_wanted(settings, true, "1700000000", stamp + 5));
}

class UpdateTasks : public ::testing::Test {
protected:
    void SetUp() override {
        endpoints_.service_base = service_.base_url() + "/api/v1/";
        endpoints_.download_base = site_.base_url() + "/";
        endpoints_.site_host = "www.example";
        // Resolver requests would land on the site server too, so a site count of 0 also shows
        // that no resolver was asked.
        endpoints_.resolver_first = endpoints_.resolver_second = site_.base_url();
        endpoints_.ca_file = test_ca_file();
        endpoints_.current_version = "1.7.1";
        endpoints_.download_dir = dir_ / "Downloads";
        endpoints_.check_stamp = dir_ / "update-check";

        // The feed must carry the true SHA-256 of body_, as the download is expected to end in
        // Ready. Change the body and the digest follows.
        tools::Digest digest(tools::DigestKind::Sha256);
        digest.update(std::string_view(body_));
        const std::string feed = R"({"releases":[{"version":"1.8.0","platform":"linux","architecture":"x86_64",)"
                                 R"("package":"tar","url":")" +
                                 endpoints_.download_base + R"(quillon-v1.8.0-linux-x86_64.tar.gz","sha256":")" +
                                 std::move(digest).finish() + R"("}]})";
        // The feed is captured by value because the server answers after SetUp has returned.
        service_.set_responder([feed](const auto&) { return FakeAnswer::text(200, feed); });
        site_.set_responder(
            [body = body_](const auto&) { return FakeAnswer::text(200, body, "application/octet-stream"); });
        set_update_state(update::Idle{});
    }

    // Waits until no update work runs, the test's own included.
    [[nodiscard]] ::testing::AssertionResult wait_idle() {
        if (t_.run_until(
                [] {
                    // Getting the flag proves that nobody holds it; it is given back at once, or
                    // the probe itself would block the next start.
                    if (!try_begin_update_work()) return false;
                    end_update_work();
                    return true;
                },
                std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "update work still ran after 30 s";
    }

    // Removed with everything in it when the test ends, also when it fails.
    const quillon::app::testing::TempDir folder_;
    const stdfs::path& dir_ = folder_.path();
    uikit::TestApp t_;
    FakeHttpServer service_{"127.0.0.1", Transport::Tls};
    FakeHttpServer site_{"127.0.0.1", Transport::Tls};
    const std::string body_ = std::string(300'000, 'z');
    UpdateEndpoints endpoints_;
};

TEST_F(UpdateTasks, ManualCheckNeverDownloadsAndTheButtonDoes) {
    start_update_check(t_.app(), false, endpoints_, InstallKind{});
    // Set before the call returns, while the app's loop has not run yet.
    EXPECT_EQ(current_update_state(), UpdateState(update::Checking{}));
    // The marker is written when the check starts, not when it succeeds.
    EXPECT_TRUE(stdfs::exists(dir_ / "update-check"));
    // A second check while one runs does nothing.
    start_update_check(t_.app(), false, endpoints_, InstallKind{});
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(std::holds_alternative<update::Available>(current_update_state()));
    // One request for two calls, so the second check was dropped and not queued.
    EXPECT_EQ(service_.request_count(), 1u);
    // With false as the second argument the check stops at Available and leaves the file alone.
    EXPECT_EQ(site_.request_count(), 0u);

    start_download(t_.app(), endpoints_);
    ASSERT_FALSE(try_begin_update_work());  // the download holds the flag
    start_download(t_.app(), endpoints_);   // a second press does nothing
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(current_update_state(),
              UpdateState(update::Ready{"1.8.0", dir_ / "Downloads" / "quillon-v1.8.0-linux-x86_64.tar.gz"}));
    EXPECT_EQ(site_.request_count(), 1u);
}

TEST_F(UpdateTasks, AutomaticCheckDownloadsWhatItFound) {
    start_update_check(t_.app(), true, endpoints_, InstallKind{});
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(current_update_state(),
              UpdateState(update::Ready{"1.8.0", dir_ / "Downloads" / "quillon-v1.8.0-linux-x86_64.tar.gz"}));
    // With true, the check goes on to the download by itself, with no start_download call.
    EXPECT_EQ(site_.request_count(), 1u);
    // Download outside Available does nothing.
    start_download(t_.app(), endpoints_);
    // The flag is free right after the call, so start_download gave up without claiming it.
    EXPECT_TRUE(try_begin_update_work());
    end_update_work();
}

}  // namespace
}  // namespace quillon::app::desktop
