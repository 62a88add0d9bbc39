// What the file lists' record asks of a main window on the test platform: an event
// emitted from an update of the record, as a background hand-back emits it, reaches the
// window, which acts on it with its host.
#include "app/browse/browse_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <variant>

#include "app/browse/browse_record.h"
#include "app/browse/folder_menu.h"
#include "app/menus/command_types.h"
#include "app/menus/menu_rows.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "listing_settled.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using window::QuillonWindow;

class BrowseEvents : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        write_file(state_file(), "tour = \"done\"\n");
        write_file(work() / "a.txt", "a");
        main = open(work());
        ASSERT_TRUE(t.run_until([&] { return listing_settled(window(main).tab); }, std::chrono::seconds(30)));
    }

    // Emits `event` from an update of the window's file-lists record.
    void emit(browse::BrowseEvent event) {
        t.app().update(window(main).browse.handle(),
                       [&](browse::BrowseRecord&, uikit::Ctx<browse::BrowseRecord>& cx) { cx.emit(std::move(event)); });
        t.run_until_parked();
    }
    // Whether the popup menu shows an enabled Paste entry; none without a popup menu.
    std::optional<bool> paste_enabled() {
        const menus::OverlayMenu* menu = window(main).modal->get<menus::OverlayMenu>();
        if (!menu) return std::nullopt;
        for (const menus::OverlayMenuItem& item : menu->items)
            if (item.is_entry() && item.command == menus::command_call("paste_items")) return item.enabled;
        return std::nullopt;
    }

    window::MainWindowHandle main;
};

TEST_F(BrowseEvents, APasteAnswerEnablesPasteInTheMenuOpenedAtItsAnchorOnly) {
    const uikit::Point<float> at{100, 300};
    (void)main.update(t.app(), [&](QuillonWindow& win, uikit::Window&, uikit::Ctx<QuillonWindow>&) {
        browse::folder_background_menu(window::hosts::browse_host(win).ref(), at);
    });
    t.run_until_parked();
    ASSERT_EQ(paste_enabled(), false);

    emit(browse::browse_event::PasteAvailable{{120, 300}});
    EXPECT_EQ(paste_enabled(), false) << "the answer for another menu";
    emit(browse::browse_event::PasteAvailable{at});
    EXPECT_EQ(paste_enabled(), true);
}

}  // namespace
}  // namespace quillon::app::testing
