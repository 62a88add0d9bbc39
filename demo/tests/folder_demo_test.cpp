// The folder demo on the X server the tests run under (./test starts Xvfb): a real folder
// of 100,000 files read, listed, scrolled and selected, driven by xdotool like a user
// would, and checked through the element tree and the window title.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo/folder_demo.h"
#include "renderer/window/window_gpu.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::size_t file_count = 100'000;

std::string name_of(std::size_t n) {
    return "file-" + std::to_string(n);
}

// Runs a shell command; answers its standard output without the final line end.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

class FolderDemoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0) return;
        std::string pattern = (fs::temp_directory_path() / "quillon-demo-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder = new fs::path(pattern);
        // Created in reverse, so that neither the order of creation nor byte order is
        // what the list shows: "file-10" comes after "file-9" only in natural order.
        for (std::size_t n = file_count; n >= 1; --n) {
            const int fd = ::open((*folder / name_of(n)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
    static void TearDownTestSuite() {
        if (!folder) return;
        std::error_code ignored;
        fs::remove_all(*folder, ignored);
        delete folder;
        folder = nullptr;
    }

    void SetUp() override {
        if (!folder) GTEST_SKIP() << "needs an X display (./test starts Xvfb) and xdotool";
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        auto platform = SdlPlatform::create();
        ASSERT_TRUE(platform.has_value()) << platform.error();
        sdl = platform->get();
        app = std::make_unique<App>(std::move(*platform));
        auto installed = quillon::renderer::install(*app);
        ASSERT_TRUE(installed.has_value()) << installed.error();
        auto opened = demo::open_folder_demo(*app, *folder, {800, 600});
        ASSERT_TRUE(opened.has_value()) << opened.error();
        handle = *opened;
        xid = std::to_string(sdl->native_window(handle.id()).window);
    }
    void TearDown() override {
        app.reset();
        unsetenv("SDL_VIDEODRIVER");
    }

    const demo::FolderDemo& view() { return app->read(*AnyWindowHandle(handle.id()).root<demo::FolderDemo>(*app)); }
    const Frame& frame() { return app->window(handle.id())->frame(); }
    const FoundElement* find(const ElementId& id) { return frame().find(id); }
    const FoundElement* row(std::size_t n) { return find(ElementId("row", name_of(n))); }
    bool selected(std::size_t n) { return find(ElementId("selected", name_of(n))) != nullptr; }
    std::string title() { return output_of("xdotool getwindowname " + xid); }

    void pump_for(std::chrono::milliseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            sdl->wait(sdl->now() + 10ms);
            app->run_until_parked();
        }
    }
    // Runs the loop until `done` holds, for at most `limit`.
    bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            sdl->wait(sdl->now() + 10ms);
            app->run_until_parked();
            if (done()) return true;
        }
        return false;
    }
    // xdotool acting on the demo's window: keys go to it once it holds the X focus.
    void xdo(const std::string& args) {
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + xid + " " + args).c_str()), 0) << args;
    }
    void key(const std::string& keys) { xdo("key --delay 30 " + keys); }
    // The pointer to the middle of an element, in window px.
    void point_at(const FoundElement* element, float dx = 0) {
        ASSERT_NE(element, nullptr);
        const auto b = element->bounds;
        xdo("mousemove --window " + xid + " " + std::to_string(static_cast<int>(b.origin.x + b.size.width / 2 + dx)) +
            " " + std::to_string(static_cast<int>(b.origin.y + b.size.height / 2)));
    }

    [[nodiscard]] ::testing::AssertionResult wait_for_all_names() {
        if (!pump_until([&] { return !view().reading() && view().names().size() == file_count; }, 120s))
            return ::testing::AssertionFailure() << view().names().size() << " names arrived";
        if (!pump_until([&] { return title() == demo::demo_title(file_count, 0, false); }))
            return ::testing::AssertionFailure() << "the title reads " << title();
        return ::testing::AssertionSuccess();
    }

    static fs::path* folder;
    SdlPlatform* sdl = nullptr;
    std::unique_ptr<App> app;
    WindowHandle<demo::FolderDemo> handle;
    std::string xid;
};

fs::path* FolderDemoTest::folder = nullptr;

TEST_F(FolderDemoTest, ReadsAllNamesInNaturalOrderThenScrollsAndSelectsByKey) {
    ASSERT_TRUE(wait_for_all_names());
    ASSERT_NE(row(1), nullptr);
    ASSERT_NE(row(2), nullptr);
    EXPECT_FLOAT_EQ(row(2)->bounds.origin.y, row(1)->bounds.origin.y + demo::row_height);
    ASSERT_NE(row(9), nullptr);
    ASSERT_NE(row(10), nullptr);
    EXPECT_FLOAT_EQ(row(10)->bounds.origin.y, row(9)->bounds.origin.y + demo::row_height)
        << "file-10 comes right after file-9";

    // End: the last name's row is in the tree, the first's is not.
    key("End");
    ASSERT_TRUE(pump_until([&] { return row(file_count) && selected(file_count); }));
    EXPECT_EQ(row(1), nullptr);

    // PageUp moves the selection a page up and the visible range with it.
    key("Prior");
    ASSERT_TRUE(pump_until([&] { return row(file_count) == nullptr; }));
    EXPECT_FALSE(selected(file_count));
    EXPECT_EQ(view().model().selection().size(), 1u);
    const std::string focused = *view().model().focus();
    ASSERT_NE(find(ElementId("row", focused)), nullptr);
    EXPECT_TRUE(find(ElementId("selected", focused)));

    // The wheel moves the visible range too, without touching the selection.
    const float focused_y = find(ElementId("row", focused))->bounds.origin.y;
    point_at(find(ElementId("row", focused)));
    xdo("click --repeat 2 5");  // wheel down
    ASSERT_TRUE(pump_until([&] {
        const FoundElement* f = find(ElementId("row", focused));
        return !f || f->bounds.origin.y < focused_y;
    }));
    EXPECT_TRUE(view().model().selection().contains(focused));

    // Home, two rows down, then two more with Shift: rows 3 to 5 are selected.
    key("Home Down Down");
    ASSERT_TRUE(pump_until([&] { return selected(3) && !selected(1); }));
    key("shift+Down shift+Down");
    ASSERT_TRUE(pump_until([&] { return selected(5); }));
    for (std::size_t n : {3, 4, 5}) EXPECT_TRUE(selected(n)) << n;
    for (std::size_t n : {1, 2, 6}) EXPECT_FALSE(selected(n)) << n;
    ASSERT_TRUE(pump_until([&] { return title() == demo::demo_title(file_count, 3, false); })) << title();
}

TEST_F(FolderDemoTest, MouseSelectionTooltipAndContextMenu) {
    ASSERT_TRUE(wait_for_all_names());
    // Click selects one row; Ctrl-click adds another.
    point_at(row(2));
    xdo("click 1");
    ASSERT_TRUE(pump_until([&] { return selected(2); }));
    // Ctrl goes down in a step of its own: SDL reports a button's modifiers as they are
    // when the event is taken from its queue, not as they were when it happened.
    point_at(row(7));
    xdo("keydown ctrl");
    pump_for(100ms);
    xdo("click 1");
    ASSERT_TRUE(pump_until([&] { return selected(7); }));
    xdo("keyup ctrl");
    pump_for(100ms);
    EXPECT_TRUE(selected(2));
    EXPECT_FALSE(selected(3));
    point_at(row(4));
    xdo("click 1");
    ASSERT_TRUE(pump_until([&] { return selected(4) && !selected(2) && !selected(7); }));

    // A rest on a row shows its tooltip on a layer; leaving the row takes it away.
    point_at(row(9));
    EXPECT_EQ(find("tooltip"), nullptr);
    ASSERT_TRUE(pump_until([&] { return find("tooltip") != nullptr; }, 5s));
    point_at(find("status"));
    ASSERT_TRUE(pump_until([&] { return find("tooltip") == nullptr; }));

    // A right click adds the menu layer; Escape removes it.
    point_at(row(4));
    xdo("click 3");
    ASSERT_TRUE(pump_until([&] { return find("menu") != nullptr; }));
    EXPECT_TRUE(selected(4));
    key("Escape");
    ASSERT_TRUE(pump_until([&] { return find("menu") == nullptr; }));

    // So does a click outside it, which reaches nothing behind the menu's layer.
    point_at(row(6));
    xdo("click 3");
    ASSERT_TRUE(pump_until([&] { return find("menu") != nullptr && selected(6); }));
    point_at(row(12), 200);
    xdo("click 1");
    ASSERT_TRUE(pump_until([&] { return find("menu") == nullptr; }));
    pump_for(100ms);
    EXPECT_TRUE(selected(6));
    EXPECT_FALSE(selected(12));

    // The menu's own items act on the model.
    point_at(row(6));
    xdo("click 3");
    ASSERT_TRUE(pump_until([&] { return find("menu-select-all") != nullptr; }));
    point_at(find("menu-select-all"));
    xdo("click 1");
    ASSERT_TRUE(pump_until([&] { return find("menu") == nullptr && selected(1) && selected(20); }));
    ASSERT_TRUE(pump_until([&] { return title() == demo::demo_title(file_count, file_count, false); })) << title();
}

}  // namespace
