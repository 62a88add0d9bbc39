#include "app/desktop/ecosystem.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace quillon::app::desktop
