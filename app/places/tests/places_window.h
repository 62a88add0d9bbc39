#pragma once

// Main windows on the test platform for the pins, the places, the name field and the dock
// menu: a window in the work folder, its entity changed through updates, the pins as
// state.toml holds them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/places/pins.h"
#include "app/places/places_record.h"
#include "app/settings/state_file.h"
#include "app/window/state.h"
#include "uikit/app.h"
#include "window_fixture.h"

namespace quillon::app::places::testing {

class PlacesWindow : public app::testing::WindowFixture {
protected:
    using Fn = std::function<void(window::QuillonWindow&, uikit::Window&, uikit::Ctx<window::QuillonWindow>&)>;

    // Runs `fn` on the window's entity, then lets the loop settle.
    void act(const window::MainWindowHandle& handle, const Fn& fn) {
        handle.update(t.app(), [&](window::QuillonWindow& w, uikit::Window& ui, uikit::Ctx<window::QuillonWindow>& cx) {
            fn(w, ui, cx);
        });
        t.run_until_parked();
    }
    void act(const Fn& fn) { act(main, fn); }

    const window::QuillonWindow& w() { return window(main); }

    // Runs `fn(PlacesRecord&, uikit::Ctx<PlacesRecord>&)` in an update of the window's
    // places record, as the places' background hand-backs do; its notifies and events go
    // out as it ends.
    template <typename F>
    void update_record(F fn) {
        t.app().update(w().places.handle(), fn);
    }
    // How many times the window's places record notified (each redraws the window) since
    // the first ask.
    std::uint64_t record_notices() {
        if (!notices_) {
            const uikit::Handle<PlacesRecord> record = w().places.handle();
            notices_ = t.app().create<RecordNotices>([&](uikit::Ctx<RecordNotices>& cx) {
                RecordNotices made;
                made.seen = cx.observe(record, [](RecordNotices& self, const uikit::Handle<PlacesRecord>&,
                                                  uikit::Ctx<RecordNotices>&) { ++self.count; });
                return made;
            });
        }
        return t.app().read(*notices_).count;
    }
    uikit::Window& ui() { return *t.app().window(main.id()); }
    const std::vector<Pin>& pins() { return pin_store().pins(); }

    // The pins as state.toml holds them now.
    std::vector<Pin> saved_pins() {
        const auto value = settings::state_value(state_file(), "pins");
        return load_pins(value ? &*value : nullptr);
    }
    // Writes the `pins` key as the program would.
    void write_pins(const std::vector<Pin>& list) {
        ASSERT_TRUE(settings::write_state_key(state_file(), "pins", pins_value(list)));
    }

    static std::vector<Pin> pins_of(const std::vector<std::filesystem::path>& paths) {
        std::vector<Pin> out;
        for (const auto& path : paths) out.push_back(Pin{path, std::nullopt});
        return out;
    }
    static std::vector<std::filesystem::path> paths_of(const std::vector<Pin>& list) {
        std::vector<std::filesystem::path> out;
        for (const Pin& pin : list) out.push_back(pin.path);
        return out;
    }

    // Waits until the pins check found `folder` to be a pinned folder.
    [[nodiscard]] ::testing::AssertionResult wait_for_check_of(const std::filesystem::path& folder) {
        if (t.run_until([&] { return holds_path(pin_store().pinned_folders(), folder); }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the pins check never found " << folder << " pinned";
    }

    window::MainWindowHandle main;

private:
    struct RecordNotices {
        std::uint64_t count = 0;
        uikit::Subscription seen;
    };
    std::optional<uikit::Handle<RecordNotices>> notices_;
};

}  // namespace quillon::app::places::testing
