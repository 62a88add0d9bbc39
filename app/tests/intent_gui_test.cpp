// A sentence typed into the command palette through the X server goes to a scripted model
// on 127.0.0.1, and its answer moves the window to the folder it names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ai/config.h"
#include "app/ai/tests/request_support.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "linux/process.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "test_support.h"
#include "x_server_window.h"

namespace quillon::app::testing {
namespace {

namespace gui_script = ::quillon::app::ai::testing;
using window::QuillonWindow;

// Drives a real window with xdotool key strokes and reads the result both from the window's state
// and from its title on the X server. The scripted answer and the settings file must be in place
// before the window opens, and each step is pumped until its effect shows. The title helper strips
// line ends and gives an empty text when xdotool fails, so a failed read simply counts as not yet
// there.
std::string window_name(const std::string& x_id) {
    const auto named = quillon_linux::run_capture("xdotool", {"getwindowname", x_id}, testing::kXdotoolLimit);
    if (!named) return {};
    std::string name = *named;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return name;
}

TEST(TypedRequestOnTheXServer, ASentenceInThePaletteGoesToTheFolderTheModelNamed) {
    if (!x_server_installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/packages.txt lists it)";
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "work" / "docs");
    lumenforge::test_support::FakeHttpServer server;
    // Queued before anything is typed, so the answer is ready when the request arrives.
    server.push(gui_script::answer_stream({R"({"intent":"navigate","path":"docs"})"}));
    std::filesystem::create_directories(dir.path() / "config");
    // The provider's address is the fake server's own, so the request stays on this machine.
    const ::quillon::ai::AiSettings settings = gui_script::settings_with(
        {gui_script::provider("scripted", lumenforge::providers::ProviderKind::Ollama, server.base_url() + "/v1")});
    ASSERT_TRUE(::quillon::ai::write_ai_settings(dir.path() / "config" / "ai.toml", settings).has_value());

    XServerWindow x(dir.path(), dir.path() / "work");
    ASSERT_EQ(x.failure, "");
    x.app().update(x.root,
                   [&](QuillonWindow& win, uikit::Ctx<QuillonWindow>& cx) { window::set_ai_enabled(win, true, cx); });
    ASSERT_TRUE(x.pump([&] { return x.w().settings.ai_enabled; }));

    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+shift+p"}));
    // The palette must be open before the typing starts, or the letters would go to the window
    // behind it.
    ASSERT_TRUE(x.pump([&] { return !x.w().modal->empty(); }));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "go to the docs folder please"}));
    ASSERT_TRUE(x.pump([&] { return true; }));
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "Return"}));
    // The model answered only "docs", so the window has to resolve it against the open folder,
    // "work".
    ASSERT_TRUE(x.pump([&] { return x.w().tab.folder == dir.path() / "work" / "docs"; })) << x.w().status_message;
    ASSERT_TRUE(x.pump([&] { return window_name(x.x_id) == "docs — Quillon"; })) << window_name(x.x_id);
}

}  // namespace
}  // namespace quillon::app::testing
