// A finished job's details copied to the clipboard of an X server of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "app/files/job_lists.h"
#include "app/ui/jobs/jobs_list.h"
#include "app_on_own_x_server.h"
#include "linux/tests/support/own_x_server.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::testing {
namespace {

using quillon_linux::testing::OwnXServer;

TEST(JobDetailsClipboard, TwoProblemsReadBackAsTwoLinesWithoutATrailingLineFeed) {
    if (!OwnXServer::installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/packages.txt lists it)";
    AppOnOwnXServer x;
    ASSERT_TRUE(x) << x.failure;
    uikit::App& app = x.app();
    const files::JobOutcome outcome{
        "Moved 2 items", {{"/w/Größe.txt", "the name is taken"}, {"/w/b", "no room"}}, {}, 42};
    ui::jobs::copy_job_details(app, ui::jobs::job_details_text(outcome));
    EXPECT_EQ(uikit::clipboard(app).read_text(), "/w/Größe.txt: the name is taken\n/w/b: no room");
}

}  // namespace
}  // namespace quillon::app::testing
