// Files dropped by another program on a real X11 window: SDL's drop carries no position,
// so the drop goes to the element under the pointer as the X server has it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "uikit/app.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace {

using namespace quillon::uikit;

// A view of two boxes side by side, each 100 by 100 px, so in the test's 200 by 100 window x below
// 100 is the left one. Each path dropped on a box is noted with that box's side, in the order
// given.
struct Halves {
    std::vector<std::string> got;  // "left:<path>" or "right:<path>"
    Element render(Window&, Ctx<Halves>&) {
        auto half = [this](std::string side) {
            Box b;
            // The listener runs long after render has returned, so it takes its own copy of the
            // side. It writes through this, so the view must still be alive when a drop arrives.
            b.w(px(100)).h(px(100)).on_drop<ExternalPaths>([this, side](const ExternalPaths& p, Modifiers, EventCx&) {
                for (const auto& path : p.paths) got.push_back(side + ":" + path.native());
            });
            return b;
        };
        return std::move(Box().size_full().flex_row().child(half("left")).child(half("right")));
    }
};

TEST(FileDrop, GoesToTheElementUnderTheX11Pointer) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    // SDL reads this variable when its video part starts, so it is set before the platform is
    // created.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    auto platform = SdlPlatform::create();
    ASSERT_TRUE(platform.has_value()) << platform.error();
    // Taken before the move below: the app owns the platform from then on, and this pointer is
    // good only while the app lives.
    SdlPlatform* sdl = platform->get();
    App app(std::move(*platform));
    auto opened = app.open_window<Halves>({.title = "drop", .size = {200, 100}}, [](Window&, App& a) {
        return a.create<Halves>([](Ctx<Halves>&) { return Halves{}; });
    });
    ASSERT_TRUE(opened.has_value()) << opened.error();
    const std::uint32_t sdl_id = sdl->sdl_window_id(opened->id());
    SDL_Window* window = SDL_GetWindowFromID(sdl_id);
    ASSERT_NE(window, nullptr);
    app.run_until_parked();

    // Plays the events of one drop in SDL's order: begin, one file, complete. The pointer moves
    // first, as its place is what tells one drop from the next.
    auto drop_at = [&](int x, int y, const char* file) {
        SDL_WarpMouseInWindow(window, x, y);
        SDL_Event e{};
        e.type = SDL_DROPBEGIN;
        e.drop.windowID = sdl_id;
        SDL_PushEvent(&e);
        e.type = SDL_DROPFILE;
        // The receiver of a drop event frees the name with SDL_free, so it gets an SDL allocation
        // and not the literal.
        e.drop.file = SDL_strdup(file);
        SDL_PushEvent(&e);
        e.type = SDL_DROPCOMPLETE;
        // The name went out with the file event, so the closing event must not carry the same
        // pointer again.
        e.drop.file = nullptr;
        SDL_PushEvent(&e);
        sdl->wait(sdl->now());
        app.run_until_parked();
    };
    // At x 150 the pointer is over the right box. The byte 0xff is not valid UTF-8, so the path
    // has to come through as plain bytes.
    drop_at(150, 50, "/tmp/r\xff");
    drop_at(20, 80, "/tmp/l");
    const Halves& halves = app.read(*AnyWindowHandle(opened->id()).root<Halves>(app));
    EXPECT_EQ(halves.got, (std::vector<std::string>{"right:/tmp/r\xff", "left:/tmp/l"}));
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // choice of driver.
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
