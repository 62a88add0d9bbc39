// The URI list a copy publishes, on the clipboard of an X server of the test's own:
// other programs read it back, and the framework's text clipboard sees no text in it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/files/clipboard.h"
#include "app_on_own_x_server.h"
#include "linux/exec.h"
#include "linux/system.h"
#include "linux/tests/support/own_x_server.h"
#include "test_support.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::testing {
namespace {

using quillon_linux::testing::OwnXServer;

namespace stdfs = std::filesystem;

std::string clipboard_uri_list() {
    return quillon_linux::run_capture("xclip", {"-selection", "clipboard", "-t", "text/uri-list", "-o"}).value_or("");
}

TEST(UriListClipboard, APublishedListReadsBackAsPathsAndAsNoText) {
    if (!OwnXServer::installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/packages.txt lists it)";
    AppOnOwnXServer x;
    ASSERT_TRUE(x) << x.failure;
    uikit::App& app = x.app();
    // The framework's window answers other programs' requests only while its events are
    // read, which this test does not do: it owns the clipboard only at the end.
    uikit::Clipboard framework = uikit::clipboard(app);

    TempDir dir;
    const std::vector<stdfs::path> paths{dir / "a b.txt", dir / "x%y"};
    for (const stdfs::path& path : paths) write_file(path, "x");
    ASSERT_TRUE(files::publish_uri_list(paths));
    // The writer takes the selection in the background once it has read its input.
    const std::string payload = files::uri_list_payload(paths);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (clipboard_uri_list() != payload && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(clipboard_uri_list(), payload);

    EXPECT_EQ(quillon_linux::read_clipboard_paths(), paths);
    const std::optional<std::string> text = framework.read_text();
    EXPECT_TRUE(!text || text->empty()) << *text;

    // Text written afterwards takes the clipboard from the writer, which then ends.
    framework.write_text("after");
    EXPECT_EQ(framework.read_text(), "after");
}

}  // namespace
}  // namespace quillon::app::testing
