// A finished job's details copied to the clipboard of an X server of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "app/files/job_lists.h"
#include "app/ui/jobs/jobs_list.h"
#include "linux/tests/support/own_x_server.h"
#include "test_support.h"
#include "uikit/platform/clipboard.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace quillon::app::testing {
namespace {

using quillon_linux::testing::OwnXServer;

TEST(JobDetailsClipboard, TwoProblemsReadBackAsTwoLinesWithoutATrailingLineFeed) {
    if (!OwnXServer::installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/packages.txt lists it)";
    OwnXServer server;
    ASSERT_TRUE(server.start());
    ScopedEnv env;
    env.set("DISPLAY", server.display());
    env.set("SDL_VIDEODRIVER", "x11");
    auto platform = uikit::SdlPlatform::create();
    ASSERT_TRUE(platform.has_value()) << platform.error();
    uikit::App app(std::move(*platform));
    const files::JobOutcome outcome{
        "Moved 2 items", {{"/w/Größe.txt", "the name is taken"}, {"/w/b", "no room"}}, {}, 42};
    ui::jobs::copy_job_details(app, ui::jobs::job_details_text(outcome));
    EXPECT_EQ(uikit::clipboard(app).read_text(), "/w/Größe.txt: the name is taken\n/w/b: no room");
}

}  // namespace
}  // namespace quillon::app::testing
