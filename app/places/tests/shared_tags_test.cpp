// The window's share state on the test platform: "net usershare info" answered by the
// fake program of the Linux tests (installed as net in a folder of its own on PATH), the
// listing's age read on a clock the test moves, and the cloud check of folders inside
// the cloud drive folders.
#include "app/places/shared_tags.h"
#include "app/places/places_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "core/tests/support/test_paths.h"
#include "places_window.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using window::QuillonWindow;
using Paths = std::vector<stdfs::path>;

class ShareWindow : public testing::PlacesWindow {
protected:
    void SetUp() override {
        PlacesWindow::SetUp();
        stdfs::create_directories(bin());
        stdfs::copy_file(QUILLON_FAKE_PROGRAM, bin() / "net");
        for (const char* name : {"FAKE_LOG", "FAKE_STDOUT", "FAKE_SLEEP", "FAKE_EXIT"}) env.unset(name);
        env.set("PATH", bin().native());
        env.set("FAKE_LOG", (dir.path() / "net.log").native());
        env.set("FAKE_STDOUT", "[docs]\npath=" + (work() / "docs").native() + "\ncomment=\n");
        main = open(work());
        // The file list's rows ask on their own; only the test's calls ask from here on.
        act([&](QuillonWindow& w, auto&, auto&) {
            w.settings_open = true;
            request_shared_state(app::window::hosts::places_host(w).ref(), {});
        });
        ASSERT_TRUE(t.run_until([&] { return !w().places->shares.loading && w().places->shares.checked_at; },
                                std::chrono::seconds(30)));
        // The first listing, as if applied now on the test's clock.
        act([&](QuillonWindow& w, auto&, auto&) {
            w.places->shares.clock = [this] { return now; };
            w.places->shares.checked_at = now;
        });
        runs_before = net_runs();
    }

    stdfs::path bin() const { return dir.path() / "bin"; }
    // How often net has run so far.
    int net_runs() const {
        std::ifstream in(dir.path() / "net.log");
        int runs = 0;
        for (std::string line; std::getline(in, line);) runs += line == "program net";
        return runs;
    }
    void request(const Paths& folders = {}) {
        act([&](QuillonWindow& w, auto&, auto&) {
            request_shared_state(app::window::hosts::places_host(w).ref(), folders);
        });
    }
    [[nodiscard]] ::testing::AssertionResult wait_for_listing() {
        if (t.run_until([&] { return !w().places->shares.loading; }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the shares listing never ended";
    }

    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1000h;
    int runs_before = 0;
};

TEST_F(ShareWindow, OneListingAtATimeAndAtMostOneAMinute) {
    EXPECT_TRUE(is_network_share(w().places->shares, work() / "docs/"));

    // Exactly a minute old: fresh.
    now += 60s;
    request();
    EXPECT_FALSE(w().places->shares.loading);
    // Any fraction more: one listing, and none more while it runs.
    now += 1ns;
    act([&](QuillonWindow& w, auto&, auto&) {
        request_shared_state(app::window::hosts::places_host(w).ref(), {});
        EXPECT_TRUE(w.places->shares.loading);
        request_shared_state(app::window::hosts::places_host(w).ref(), {});
    });
    request();
    ASSERT_TRUE(wait_for_listing());
    EXPECT_EQ(net_runs(), runs_before + 1);
    EXPECT_EQ(w().places->shares.checked_at, now);

    // A clock that reads earlier than the last listing counts as fresh.
    now -= 5min;
    request();
    EXPECT_FALSE(w().places->shares.loading);
}

TEST_F(ShareWindow, OnlyAChangedListingRedraws) {
    const auto apply = [&](const Paths& paths) {
        update_record([&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) { apply_usershares(record, cx, paths); });
    };
    const std::uint64_t before = record_notices();
    apply({work() / "docs"});
    EXPECT_EQ(record_notices(), before);
    apply({work() / "docs", "/srv/music"});
    EXPECT_EQ(record_notices(), before + 1);
    EXPECT_TRUE(is_network_share(w().places->shares, "/srv//music"));
    apply({"/srv/music"});
    EXPECT_EQ(record_notices(), before + 2);
    EXPECT_FALSE(is_network_share(w().places->shares, work() / "docs"));
}

TEST_F(ShareWindow, AMissingOrHungNetListsNothing) {
    stdfs::remove(bin() / "net");
    now += 61s;
    request();
    ASSERT_TRUE(wait_for_listing());
    EXPECT_TRUE(w().places->shares.shared_folders.empty());

    stdfs::copy_file(QUILLON_FAKE_PROGRAM, bin() / "net");
    env.set("FAKE_SLEEP", "60");
    update_record(
        [&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) { apply_usershares(record, cx, {work() / "docs"}); });
    now += 61s;
    const auto started = std::chrono::steady_clock::now();
    request();
    ASSERT_TRUE(wait_for_listing());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "given up at the helpers' limit";
    EXPECT_TRUE(w().places->shares.shared_folders.empty());
}

TEST_F(ShareWindow, CloudFoldersAreCheckedOnceAndOthersNever) {
    const Paths folders = {work() / "a", work() / "b"};
    request(folders);
    EXPECT_TRUE(w().places->shares.cloud_pending.empty());
    EXPECT_TRUE(w().places->shares.cloud_sharing.empty());

    const stdfs::path cloud = home() / "Library/Mobile Documents/com~apple~CloudDocs";
    const Paths inside = {cloud / "x", cloud / "y"};
    act([&](QuillonWindow& w, auto&, auto&) {
        w.tab.folder = cloud;
        request_shared_state(app::window::hosts::places_host(w).ref(), inside);
        EXPECT_EQ(w.places->shares.cloud_pending.size(), 2u);
        request_shared_state(app::window::hosts::places_host(w).ref(), inside);  // pending: not asked again
    });
    ASSERT_TRUE(t.run_until([&] { return w().places->shares.cloud_pending.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().places->shares.cloud_sharing.size(), 2u);
    EXPECT_FALSE(is_cloud_shared(w().places->shares, cloud / "x"));

    // Answered: asked never again.
    act([&](QuillonWindow& w, auto&, auto&) {
        request_shared_state(app::window::hosts::places_host(w).ref(), inside);
        EXPECT_TRUE(w.places->shares.cloud_pending.empty());
    });
    // A shared answer redraws; a folder not shared does not.
    const std::uint64_t before = record_notices();
    update_record([&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) {
        apply_cloud_sharing(record, cx, {{cloud / "z", false}});
    });
    EXPECT_EQ(record_notices(), before);
    update_record([&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) {
        apply_cloud_sharing(record, cx, {{cloud / "z", true}});
    });
    EXPECT_EQ(record_notices(), before + 1);
    EXPECT_TRUE(is_cloud_shared(w().places->shares, cloud / "z"));
}

}  // namespace
}  // namespace quillon::app::places
