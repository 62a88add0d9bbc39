// The title bar's tab area with one pane, on the test platform: the folder title of a single
// tab, the chips that fit the bar's width around the shown tab, and the menu of the rest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/browse/tabs.h"
#include "app/ui/title_bar/tab_area.h"
#include "app/window/commands/command_types.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "title_bar_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
namespace title_bar = ui::title_bar;
using window::commands::command_call;
namespace payload = window::commands::payload;

TEST(TabBudget, TheRoomLeftDecidesHowManyTabsShowAroundTheShownOne) {
    EXPECT_EQ(title_bar::tab_room(1400, 260, 40), 367);
    EXPECT_EQ(title_bar::tab_room(1400, 260, 92), 315) << "with the assistant button";
    EXPECT_EQ(title_bar::tab_room(900, 260, 40), 0);
    EXPECT_EQ(title_bar::tab_room(std::numeric_limits<float>::quiet_NaN(), 40, 0), 0);

    struct Case {
        const char* name;
        std::size_t tabs;
        std::size_t active;
        float room;
        title_bar::VisibleTabs shown;
    };
    const Case cases[] = {
        {"first of ten", 10, 0, 367, {0, 3}},
        {"middle of ten", 10, 5, 367, {3, 3}},
        {"last of ten", 10, 9, 367, {7, 3}},
        {"second of ten: the first three", 10, 1, 367, {0, 3}},
        {"still three beside the assistant", 10, 5, 315, {3, 3}},
        {"no room still shows the shown tab", 10, 6, 95, {6, 1}},
        {"all fit", 3, 2, 367, {0, 3}},
        {"exactly four slots", 10, 9, 384, {6, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(title_bar::visible_tabs(c.tabs, c.active, c.room), c.shown);
    }
}

class TabArea : public TitleBarFixture {
protected:
    // Ten tabs in the one pane: Documents and t1 to t9, the last one shown.
    void open_ten() {
        act([&](QuillonWindow& win, Window&, auto&) {
            for (int i = 1; i < 10; ++i) {
                const std::filesystem::path folder = work() / "Documents" / ("t" + std::to_string(i));
                std::filesystem::create_directories(folder);
                browse::open_tab_in_pane(app::window::hosts::browse_host(win).ref(), 0, folder);
            }
        });
        ASSERT_EQ(tabs().size(), 10u);
    }
    const std::vector<std::uint64_t>& tabs() { return w().panes.front().tabs; }
    void show(std::size_t index) {
        const std::uint64_t id = tabs()[index];
        act([&](QuillonWindow& win, Window&, auto&) {
            browse::activate_tab(app::window::hosts::browse_host(win).ref(), id);
        });
    }
    // The indices of the tabs whose chips the title bar shows.
    std::vector<std::size_t> chips() {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < tabs().size(); ++i)
            if (find(ElementId("tab", tabs()[i]))) out.push_back(i);
        return out;
    }
    void width(float viewport) {
        t.platform().resize(id(), {viewport, 700}, 1);
        draw();
    }
};

TEST_F(TabArea, ASingleTabShowsItsFolderTitleUntilASecondPaneOpens) {
    ASSERT_TRUE(start());
    width(1400);
    const FoundElement* title = find("folder-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->accessible_name, "Documents");
    EXPECT_EQ(text->family_of["Documents"], "Inter");
    EXPECT_EQ(find("more-tabs"), nullptr);
    EXPECT_TRUE(chips().empty());

    act([&](QuillonWindow& win, Window&, auto&) {
        browse::open_in_other_pane(app::window::hosts::browse_host(win).ref(), work() / "Documents" / "inner");
    });
    ASSERT_EQ(w().panes.size(), 2u);
    EXPECT_EQ(find("folder-title"), nullptr);
    EXPECT_EQ(find("title-tabs"), nullptr);
}

TEST_F(TabArea, TheChipsThatFitEndAtTheShownTabAndTheRestWaitInTheMoreMenu) {
    ASSERT_TRUE(start());
    open_ten();
    width(1400);  // 1400 - 733 - 260 (the full field) - 40 (side by side) = 367: three chips
    ASSERT_EQ(find("folder-title"), nullptr);
    struct Case {
        std::size_t shown;
        std::vector<std::size_t> chips;
        std::vector<std::string> hidden;
    };
    const Case cases[] = {
        {0, {0, 1, 2}, {"t3", "t4", "t5", "t6", "t7", "t8", "t9"}},
        {5, {3, 4, 5}, {"Documents", "t1", "t2", "t6", "t7", "t8", "t9"}},
        {9, {7, 8, 9}, {"Documents", "t1", "t2", "t3", "t4", "t5", "t6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        show(c.shown);
        EXPECT_EQ(chips(), c.chips);
        ASSERT_NE(find("more-tabs"), nullptr);
        EXPECT_EQ(found("more-tabs").accessible_name, "7 more");
        EXPECT_TRUE(text->family_of.contains("7 more"));
        EXPECT_EQ(fake().moves, 0u);

        click("more-tabs");
        ASSERT_NE(menu(), nullptr);
        EXPECT_EQ(labels(menu()->items), c.hidden);
        for (const Item& row : menu()->items) {
            EXPECT_TRUE(row.enabled);
            EXPECT_FALSE(row.checked);
        }
        act([](QuillonWindow& win, Window&, auto&) { win.modal->clear(); });
    }

    // Chosen from the menu, a hidden tab is shown and becomes the last chip.
    show(0);
    const std::uint64_t t6 = tabs()[6];
    click("more-tabs");
    ASSERT_NE(menu(), nullptr);
    EXPECT_TRUE(menu()->items[3].command == window::commands::CommandCall(window::commands::command_call(
                                                "activate_tab", window::commands::payload::Numbered{t6})));
    click(ElementId("menu-row", 3));
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().tab.id, t6);
    EXPECT_EQ(chips(), (std::vector<std::size_t>{4, 5, 6}));
}

TEST_F(TabArea, TheBarsWidthDecidesHowManyChipsShow) {
    ASSERT_TRUE(start());
    open_ten();
    show(6);
    width(1000);  // no room: the shown tab alone
    EXPECT_EQ(chips(), std::vector<std::size_t>{6});
    EXPECT_EQ(found("more-tabs").accessible_name, "9 more");
    width(1400 + 96);
    EXPECT_EQ(chips(), (std::vector<std::size_t>{3, 4, 5, 6}));

    // Pressing and dragging on the chips or on the more element never moves the window.
    for (const ElementId& el : {ElementId("tab", tabs()[4]), ElementId("more-tabs")}) {
        const Point<float> at = centre(el);
        press(at);
        drag_to({at.x + 10, at.y + 10});
        release({at.x + 10, at.y + 10});
        act([](QuillonWindow& win, Window&, auto&) { win.modal->clear(); });
    }
    EXPECT_EQ(fake().moves, 0u);

    // When every tab fits, nothing more is offered.
    act([](QuillonWindow& win, Window&, auto&) {
        std::vector<std::uint64_t> gone = win.panes.front().tabs;
        const std::uint64_t keep = gone[6];
        gone.erase(gone.begin() + 5, gone.begin() + 7);
        browse::close_tabs(app::window::hosts::browse_host(win).ref(), keep, gone);
    });
    ASSERT_EQ(tabs().size(), 2u);
    EXPECT_EQ(chips(), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(find("more-tabs"), nullptr);
}

}  // namespace
}  // namespace quillon::app::testing
