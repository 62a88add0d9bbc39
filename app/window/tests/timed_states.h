#pragma once

// A main window over a work folder of three files, with no tour offer in the way, for the
// tests of the window's timed states on the fake clock.

#include <chrono>
#include <functional>

#include "app/tests/window_fixture.h"
#include "app/window/state.h"

namespace quillon::app::testing {

class TimedStates : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(work() / name, name);
        write_file(state_file(), "tour = \"done\"\n");
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<window::QuillonWindow>(t.app());
        ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning; }, std::chrono::seconds(30)));
    }

    const window::QuillonWindow& w() { return t.app().read(main); }
    void act(const std::function<void(window::QuillonWindow&, uikit::Ctx<window::QuillonWindow>&)>& fn) {
        t.app().update(main, [&](window::QuillonWindow& win, uikit::Ctx<window::QuillonWindow>& cx) {
            fn(win, cx);
            (void)win.take_redraw();
            cx.notify();
        });
        t.run_until_parked();
    }
    void close_window() {
        t.platform().close_from_system(handle.id());
        t.run_until_parked();
    }
    bool window_open() { return t.app().window(handle.id()) != nullptr; }

    window::MainWindowHandle handle;
    uikit::Handle<window::QuillonWindow> main;
};

}  // namespace quillon::app::testing
