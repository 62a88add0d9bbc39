// The updater as windows show it: the update section drawn on the test platform, its
// buttons, the ready notice in every main window and the daily loop on the fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/desktop/update.h"
#include "app/settings/settings_store.h"
#include "app/ui/settings_view/update_section.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "tools/digest.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::ui::settings_view {
namespace {

using namespace quillon::app::desktop;

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::test_ca_file;
using lumenforge::test_support::Transport;

// ---- The section in a window

struct SectionView {
    // No state is handed in: both sections read the shared update state when they are rendered.
    // The flag is the layout, true for the centred form and false for the one starting at the
    // leading edge.
    uikit::Element render(uikit::Window&, uikit::Ctx<SectionView>&) {
        const ui::settings_view::UpdateSectionColours colours{{0, 0, 0, 1}, {0.2f, 0.4f, 0.9f, 1}, {1, 1, 1, 1}};
        uikit::Box root;
        root.flex_col().w(uikit::px(600));
        uikit::Box about;
        about.w(uikit::px(600)).child(ui::settings_view::render_update_section("about", true, colours));
        uikit::Box settings;
        settings.w(uikit::px(600)).child(ui::settings_view::render_update_section("settings", false, colours));
        root.child(std::move(about)).child(std::move(settings));
        return root;
    }
};

// The About window's and the settings page's sections, one above the other, 600 px wide.
class UpdateSectionWindow : public ::testing::Test {
protected:
    // The fixed text system goes in before the window is opened, so that its first layout already
    // uses it.
    void SetUp() override {
        t_.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        auto opened = t_.app().open_window<SectionView>(
            {.title = "update", .size = {600, 400}}, [](uikit::Window&, uikit::App& app) {
                return app.create<SectionView>([](auto&) { return SectionView{}; });
            });
        ASSERT_TRUE(opened.has_value());
        id_ = opened->id();
        window_ = t_.app().window(id_);
        // The update state belongs to the process and not to the window, so a value left by an
        // earlier test would otherwise be drawn here.
        set_update_state(update::Idle{});
    }

    // Draws the window for the current state.
    void show(UpdateState state) {
        // Setting the state this way involves no window, so a frame is requested by hand and run
        // before find() looks at the result.
        set_update_state(std::move(state));
        window_->request_frame();
        t_.run_until_parked();
    }
    // Searches the last drawn frame and gives null for an element that the current state does not
    // show.
    const uikit::FoundElement* find(const std::string& id) const { return window_->frame().find(uikit::ElementId(id)); }
    void click(const std::string& id) {
        const uikit::FoundElement* element = find(id);
        // Throwing fails the test with the missing id, where going on would dereference a null
        // pointer.
        if (element == nullptr) throw std::runtime_error("no element " + id);
        const auto& b = element->bounds;
        t_.platform().system_click(id_, {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
        t_.run_until_parked();
    }

    uikit::TestApp t_;
    uikit::WindowId id_;
    uikit::Window* window_ = nullptr;
};

TEST_F(UpdateSectionWindow, RowsFollowTheStateInBothPlaces) {
    struct Case {
        UpdateState state;
        std::optional<std::string> status;
        std::optional<std::string> button;
    };
    const std::string check = "Check for Updates";
    // Downloading takes the version, the bytes received and the total: 3 of 4 gives 75%. A total
    // of 0 shows 0% without dividing by it, and 5 of 4 is held at 100%. A missing status or button
    // means that the element must be absent, not empty.
    const Case cases[] = {
        {update::Idle{}, std::nullopt, check},
        {update::Checking{}, "Checking for updates…", std::nullopt},
        {update::Downloading{"1.8.0", 3, 4}, "Downloading 1.8.0… 75%", std::nullopt},
        {update::Downloading{"1.8.0", 3, 0}, "Downloading 1.8.0… 0%", std::nullopt},
        {update::Downloading{"1.8.0", 5, 4}, "Downloading 1.8.0… 100%", std::nullopt},
        {update::Ready{"1.8.0", "/d/q.tar.gz"}, "Quillon 1.8.0 is ready to install", "Install"},
        {update::Installed{"1.8.0"}, "Quillon 1.8.0 is installed — restart to use it", "Restart to Update"},
        {update::Failed{"Permission denied"}, "Permission denied", check},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.value_or("<no status>"));
        show(c.state);
        for (const std::string prefix : {"about", "settings"}) {
            const auto* status = find(prefix + "-update-status");
            const auto* action = find(prefix + "-update-action");
            // Compares presence in both directions. Since it stops the test on a mismatch, the
            // optionals dereferenced below are known to hold a value.
            ASSERT_EQ(status != nullptr, c.status.has_value()) << prefix;
            ASSERT_EQ(action != nullptr, c.button.has_value()) << prefix;
            if (status) {
                EXPECT_EQ(status->accessible_name, *c.status);
            }
            if (action) {
                EXPECT_EQ(action->accessible_name, *c.button);
                EXPECT_EQ(action->role, uikit::Role::Button);
            }
        }
    }
}

TEST_F(UpdateSectionWindow, AboutIsCentredAndSettingsStartsAtTheLeadingEdge) {
    show(update::Ready{"1.8.0", "/d/q.tar.gz"});
    for (const char* part : {"-update-status", "-update-action"}) {
        SCOPED_TRACE(part);
        const auto& about = find(std::string("about") + part)->bounds;
        const auto& settings = find(std::string("settings") + part)->bounds;
        // 300 is the middle of the 600 px column. An element filling the whole width would be
        // centred there too, which is why the next check requires it to be narrower.
        EXPECT_NEAR(about.origin.x + about.size.width / 2, 300.f, 1.f);
        EXPECT_LT(about.size.width, 600.f);
        EXPECT_NEAR(settings.origin.x, 0.f, 1.f);
    }
    // The status line above the button.
    EXPECT_LT(find("about-update-status")->bounds.origin.y, find("about-update-action")->bounds.origin.y);
}

TEST_F(UpdateSectionWindow, InstallAndRestartButtonsActOnTheSharedUpdater) {
    // This test program is neither an AppImage nor a package: Install shows the download.
    show(update::Ready{"1.8.0", "/d/q.tar.gz"});
    click("about-update-action");
    // The test platform notes what it was asked to reveal. Showing the file installs nothing, so
    // the state has to remain Ready.
    EXPECT_EQ(t_.platform().revealed_items(), std::vector<stdfs::path>{"/d/q.tar.gz"});
    EXPECT_EQ(current_update_state(), UpdateState(update::Ready{"1.8.0", "/d/q.tar.gz"}));

    // The other section's button is used this time, as both act on the same state.
    show(update::Installed{"1.8.0"});
    click("settings-update-action");
    // The link /proc/self/exe leads to the running program, which here is the test itself. The
    // platform records the restart without carrying it out.
    EXPECT_EQ(t_.platform().restarts(), std::vector<stdfs::path>{stdfs::read_symlink("/proc/self/exe")});
    EXPECT_TRUE(t_.app().is_quitting());
    EXPECT_EQ(current_update_state(), UpdateState(update::Installed{"1.8.0"}));
}

TEST(UpdateRestart, AnAppImageCopyRestartsAsTheReplacedImage) {
    uikit::TestApp t;
    // The path given in the install kind is the one to start again, not the running executable as
    // in the test above.
    restart_to_update(t.app(), InstallKind{InstallKind::Kind::AppImage, "/opt/q/Quillon.AppImage"});
    EXPECT_EQ(t.platform().restarts(), std::vector<stdfs::path>{"/opt/q/Quillon.AppImage"});
    EXPECT_TRUE(t.app().is_quitting());
}

// ---- Main windows: the ready notice and the daily loop

class UpdateMainWindows : public testing::WindowFixture {
protected:
    // Two local TLS servers stand in for the network: service_ answers with the release feed and
    // site_ with the archive. The endpoints name the test certificate file so that their
    // connections can be verified.
    void SetUp() override {
        WindowFixture::SetUp();
        endpoints_.service_base = service_.base_url() + "/api/v1/";
        endpoints_.download_base = site_.base_url() + "/";
        endpoints_.site_host = "www.example";
        endpoints_.resolver_first = endpoints_.resolver_second = site_.base_url();
        endpoints_.ca_file = test_ca_file();
        // Lower than the 1.8.0 offered by the feed, so that the check finds something newer.
        endpoints_.current_version = "1.7.1";
        endpoints_.download_dir = work() / "Downloads";

        // Taken over the very bytes site_ serves, so the finished download matches the checksum in
        // the feed.
        tools::Digest digest(tools::DigestKind::Sha256);
        digest.update(std::string_view(body_));
        release_.version = "1.8.0";
        release_.platform = "linux";
        release_.architecture = "x86_64";
        release_.package = "tar";
        release_.url = endpoints_.download_base + "quillon-v1.8.0-linux-x86_64.tar.gz";
        release_.sha256 = std::move(digest).finish();
        // The version, platform, architecture and package are written out again here and have to
        // agree with release_ above; the address and checksum are taken from it.
        const std::string feed = R"({"releases":[{"version":"1.8.0","platform":"linux","architecture":"x86_64",)"
                                 R"("package":"tar","url":")" +
                                 release_.url + R"(","sha256":")" + release_.sha256 + R"("}]})";
        // The feed is captured by value because the responder is called long after this function
        // has returned.
        service_.set_responder([feed](const auto&) { return FakeAnswer::text(200, feed); });
        site_.set_responder(
            [body = body_](const auto&) { return FakeAnswer::text(200, body, "application/octet-stream"); });
        set_update_state(update::Idle{});
    }

    // Waits until no update work runs, the test's own included.
    [[nodiscard]] ::testing::AssertionResult wait_idle() {
        if (t.run_until(
                [] {
                    // Work can begin only when none is running, so a successful begin proves that
                    // the updater is idle. The slot is given back at once; keeping it would block
                    // the next check or download.
                    if (!try_begin_update_work()) return false;
                    end_update_work();
                    return true;
                },
                std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "update work still ran after 30 s";
    }
    // Holds the time of the last check as text, in Unix seconds, next to the settings file.
    stdfs::path marker() const { return settings_file().parent_path() / "update-check"; }
    static std::int64_t unix_now() {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    FakeHttpServer service_{"127.0.0.1", Transport::Tls};
    FakeHttpServer site_{"127.0.0.1", Transport::Tls};
    const std::string body_ = std::string(100'000, 'q');
    ReleaseFile release_;
    UpdateEndpoints endpoints_;
};

TEST_F(UpdateMainWindows, OnlyAnAutomaticDownloadAnnouncesItselfInEveryMainWindow) {
    const auto first = open();
    const auto second = open();
    const std::string notice = "Quillon 1.8.0 is downloaded — install it from About Quillon";

    // The Download button: Ready, and no notice.
    set_update_state(update::Available{release_});
    start_download(t.app(), endpoints_);
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(std::holds_alternative<update::Ready>(current_update_state()));
    // The result line may have moved on meanwhile (the clock jumps to the next timer while
    // the download runs): what matters is that neither window shows the notice.
    EXPECT_NE(window(first).echo(), notice);
    EXPECT_NE(window(second).echo(), notice);

    // An automatic check finds the release and fetches it again.
    stdfs::remove_all(work() / "Downloads");
    start_update_check(t.app(), true, endpoints_, InstallKind{});
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(std::holds_alternative<update::Ready>(current_update_state()));
    EXPECT_EQ(site_.request_count(), 2u);
    EXPECT_EQ(window(first).echo(), notice);
    EXPECT_EQ(window(second).echo(), notice);
}

TEST_F(UpdateMainWindows, TheLoopLooksAfterAMinuteThenHourlyAndChecksWhenDueAndOn) {
    // Timers run on the fake clock but the marker is compared with the system clock. Advancing the
    // test therefore does not make a check due; rewriting the marker does.
    testing::write_file(marker(), std::to_string(unix_now()));
    auto_update_loop(t.app(), endpoints_, InstallKind{});
    // Stops one second short of the minute, so that the next step lands exactly on the first look
    // at 60 s.
    t.advance(59s);
    t.advance(1s);  // the first look: checked less than a day ago
    EXPECT_EQ(current_update_state(), UpdateState(update::Idle{}));

    // Exactly 86,400 s old, one full day, which already counts as due.
    testing::write_file(marker(), std::to_string(unix_now() - 86'400));
    // Being due is not enough: the loop notices it at its next hourly look. At 3599 s nothing has
    // been asked, and the one second after it completes the 3600.
    t.advance(3599s);
    EXPECT_EQ(current_update_state(), UpdateState(update::Idle{}));
    EXPECT_EQ(service_.request_count(), 0u);
    t.advance(1s);
    EXPECT_EQ(current_update_state(), UpdateState(update::Checking{}));
    ASSERT_TRUE(wait_idle());
    // An automatic check downloads what it found; the marker says when it started.
    ASSERT_TRUE(std::holds_alternative<update::Ready>(current_update_state()));
    EXPECT_EQ(service_.request_count(), 1u);
    EXPECT_NEAR(static_cast<double>(std::stoll(testing::read_file(marker()))), static_cast<double>(unix_now()), 60.0);

    // With automatic updates off nothing is checked, due or not.
    ASSERT_TRUE(settings::settings_store().update([](settings::Settings& s) { s.auto_update = false; }));
    // Zero is the start of 1970, so a check is long overdue and the setting alone holds it back.
    testing::write_file(marker(), "0");
    set_update_state(update::Idle{});
    // Long enough for two hourly looks, after which the request count is still the 1 from before.
    t.advance(7200s);
    EXPECT_EQ(current_update_state(), UpdateState(update::Idle{}));
    EXPECT_EQ(service_.request_count(), 1u);
}

}  // namespace
}  // namespace quillon::app::ui::settings_view
