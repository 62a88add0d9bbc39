#include "app/desktop/ecosystem.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../../tests/window_fixture.h"
#include "app/desktop/desktop_record.h"
#include "app/window/ecosystem_window.h"

namespace quillon::app::desktop {
namespace {

using Paths = std::vector<std::string>;

TEST(TarnwelRegistrations, OnlyTheSiblingsOwn) {
    struct Case {
        const char* registrations;
        Paths paths;
    };
    const Case cases[] = {
        {R"([{"apps": ["tarnwel"], "path": "/a"}])", {"/a"}},
        {R"([{"apps": ["tarnwel", "quillon"], "path": "/a"}])", {}},
        {R"([{"apps": ["Tarnwel"], "path": "/a"}])", {}},
        {R"([{"apps": ["tarnwel"], "path": 7}, {"apps": ["tarnwel"], "path": "/b"}])", {"/b"}},
        {R"([{"apps": ["tarnwel"], "path": "/1"}, {"apps": [3, "tarnwel"], "path": "/2"},
             {"apps": ["tarnwel"], "path": "/3"}])",
         {"/1", "/2", "/3"}},
        {R"([1, "x", {"apps": []}, {"apps": "tarnwel", "path": "/a"}, {"path": "/a"}])", {}},
        {R"({"apps": ["tarnwel"], "path": "/a"})", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tarnwel_registration_paths(nlohmann::json::parse(c.registrations)), c.paths) << c.registrations;
}

TEST(TarnwelPresence, NeverFoundHere) {
    EXPECT_EQ(probe_tarnwel(), TarnwelPresence(TarnwelAbsent{}));
    open_tarnwel();  // does nothing and never fails
}

class TarnwelWindow : public testing::WindowFixture {};

TEST_F(TarnwelWindow, UndetectedUntilProbedThenAbsentHere) {
    const auto main = open();
    EXPECT_EQ(window(main).desktop->tarnwel_presence, std::nullopt);
    auto root = *uikit::AnyWindowHandle(main.id()).root<window::QuillonWindow>(t.app());
    t.app().update(root, [&](window::QuillonWindow& w, uikit::Ctx<window::QuillonWindow>& cx) {
        // A stale answer is replaced, version and all.
        store_tarnwel_presence(w, cx, TarnwelPresent{"2.1"});
        detect_tarnwel(w, cx);
    });
    EXPECT_EQ(window(main).desktop->tarnwel_presence, TarnwelPresence(TarnwelPresent{"2.1"}));
    t.run_until([&] { return window(main).desktop->tarnwel_presence != TarnwelPresence(TarnwelPresent{"2.1"}); });
    EXPECT_EQ(window(main).desktop->tarnwel_presence, TarnwelPresence(TarnwelAbsent{}));
}

}  // namespace
}  // namespace quillon::app::desktop
