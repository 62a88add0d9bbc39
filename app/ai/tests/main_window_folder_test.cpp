// The folder the assistant's pages read off the main window, against a main window opened
// as the program opens one, with a second window standing for the assistant's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/ai/hub/hub.h"
#include "app/ai/window/state/ai_window.h"
#include "app/scan/navigation.h"
#include "app/search/search.h"
#include "app/settings/settings_types.h"
#include "app/tests/window_fixture.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/state.h"
#include "app/window/window_callbacks.h"
#include "uikit/app.h"
#include "uikit/tests/support/built_view.h"

namespace quillon::app::ai::window {
namespace {

using app::window::QuillonWindow;
using state::main_window_folder;

class MainWindowFolder : public app::testing::WindowFixture {
protected:
    std::optional<std::filesystem::path> folder() { return main_window_folder(*hub, t.app()); }

    // Runs `fn(QuillonWindow&, Window&)` in an update of the main window.
    template <typename F>
    void in_main(const app::window::WindowRef& main, F&& fn) {
        main.update(t.app(),
                    [&](QuillonWindow& w, uikit::Window& window, uikit::Ctx<QuillonWindow>&) { fn(w, window); });
        t.run_until_parked();
    }

    // A window of its own, as the assistant's stays open when the main one closes.
    void open_assistant_stand_in() {
        using View = uikit::testing::BuiltView;
        auto opened =
            t.app().open_window<View>({.title = "assistant", .size = {300, 200}}, [](uikit::Window&, uikit::App& app) {
                return app.create<View>(
                    [](uikit::Ctx<View>&) { return View{[](uikit::Window&) { return uikit::Element(); }}; });
            });
        ASSERT_TRUE(opened.has_value());
        assistant = opened->id();
    }

    std::optional<hub::HubHandle> hub;
    uikit::WindowId assistant;
};

TEST_F(MainWindowFolder, TheShownFolderButNoneWhileSearchingOrWithoutAMainWindow) {
    std::filesystem::create_directories(work() / "sub");
    app::testing::write_file(work() / "notes.txt", "n");
    hub = t.app().create<hub::AiHub>([](hub::HubCx&) { return hub::make_ai_hub(hub::AiHubStart{}); });
    open_assistant_stand_in();
    EXPECT_EQ(folder(), std::nullopt) << "no main window linked";

    const app::window::WindowRef main = open(work());
    hub::link_hub_window(t.app(), *hub, {.handle = uikit::AnyWindowHandle(main.id())}, false);
    EXPECT_EQ(folder(), work());
    in_main(main, [&](QuillonWindow& w, uikit::Window&) { scan::navigate_to(w, work() / "sub"); });
    EXPECT_EQ(folder(), work() / "sub") << "the folder shown now";

    // A search of the subfolders puts its results in the list's place.
    in_main(main, [](QuillonWindow& w, uikit::Window&) {
        w.settings.search_scope = settings::SearchScope::subfolders;
        app::window::hosts::WindowSearchHost host(w);
        search::search_field_changed(host, "notes");
    });
    ASSERT_TRUE(app::window::hosts::search_active(window(main)));
    EXPECT_EQ(folder(), std::nullopt);
    in_main(main, [](QuillonWindow& w, uikit::Window& window) {
        app::window::hosts::WindowSearchHost host(w);
        search::cancel_search_command(host, window);
    });
    ASSERT_FALSE(app::window::hosts::search_active(window(main)));
    EXPECT_EQ(folder(), work() / "sub") << "the folder again once the search closed";

    t.platform().close_from_system(main.id());
    t.run_until_parked();
    ASSERT_EQ(main_window_count(), 0u);
    ASSERT_NE(t.app().window(assistant), nullptr);
    EXPECT_EQ(folder(), std::nullopt) << "the main window closed, the assistant's stays";
}

}  // namespace
}  // namespace quillon::app::ai::window
