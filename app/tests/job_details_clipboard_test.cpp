// A finished job's details copied to the clipboard of the X server the tests run under.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/files/job_lists.h"
#include "app/ui/jobs/jobs_list.h"
#include "uikit/platform/clipboard.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace quillon::app::testing {
namespace {

TEST(JobDetailsClipboard, TwoProblemsReadBackAsTwoLinesWithoutATrailingLineFeed) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    setenv("SDL_VIDEODRIVER", "x11", 1);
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
