/*
 * Checks choose_font_match() against a table in which each row names the candidate that must win,
 * and the mapping of width classes to stretch factors. The rows follow CSS font matching: width
 * first, then style, then weight, with a tie going to the earlier face. No width is passed in, and
 * the rows expect the face nearest the normal width of 1, narrower before wider.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "renderer/text/font_match.h"

namespace quillon::renderer {
namespace {

using S = FontStyle;

// Candidates are written as weight, stretch, style. `expected` is an index into them, so
// reordering a row's candidates changes its answer.
struct MatchCase {
    const char* name;
    std::vector<FontMatchProperties> candidates;
    float weight;
    FontStyle style;
    std::size_t expected;
};

TEST(FontMatch, ChoosesByWidthThenStyleThenWeight) {
    // For a wanted weight from 400 to 500, heavier faces up to 500 come first, then lighter ones,
    // then the rest: 420 takes 500 over 300, but 450 takes 400 over 700. Below 400 lighter faces
    // are tried first, above 500 heavier ones.
    const std::vector<MatchCase> cases = {
        {"exact weight", {{300, 1, S::Normal}, {400, 1, S::Normal}}, 400, S::Normal, 1},
        {"450 among 400 and 700 takes 400", {{400, 1, S::Normal}, {700, 1, S::Normal}}, 450, S::Normal, 0},
        {"420 among 300 and 500 takes 500", {{300, 1, S::Normal}, {500, 1, S::Normal}}, 420, S::Normal, 1},
        {"600 among 300 and 400 takes 400", {{300, 1, S::Normal}, {400, 1, S::Normal}}, 600, S::Normal, 1},
        {"300 among 400 and 700 takes 400", {{400, 1, S::Normal}, {700, 1, S::Normal}}, 300, S::Normal, 0},
        {"600 takes the lightest heavier",
         {{400, 1, S::Normal}, {900, 1, S::Normal}, {700, 1, S::Normal}},
         600,
         S::Normal,
         2},
        {"350 takes the heaviest lighter",
         {{200, 1, S::Normal}, {300, 1, S::Normal}, {500, 1, S::Normal}},
         350,
         S::Normal,
         1},
        {"italic among normal and oblique", {{400, 1, S::Normal}, {400, 1, S::Oblique}}, 400, S::Italic, 1},
        {"oblique among normal and italic", {{400, 1, S::Normal}, {400, 1, S::Italic}}, 400, S::Oblique, 1},
        {"normal prefers oblique to italic", {{400, 1, S::Italic}, {400, 1, S::Oblique}}, 400, S::Normal, 1},
        {"italic falls back to normal", {{400, 1, S::Normal}}, 400, S::Italic, 0},
        {"condensed beats expanded", {{400, 1.25f, S::Normal}, {400, 0.75f, S::Normal}}, 400, S::Normal, 1},
        {"widest condensed first", {{400, 0.5f, S::Normal}, {400, 0.875f, S::Normal}}, 400, S::Normal, 1},
        {"narrowest expanded without condensed", {{400, 2.0f, S::Normal}, {400, 1.125f, S::Normal}}, 400, S::Normal, 1},
        {"width decides before weight", {{400, 0.75f, S::Normal}, {700, 1.0f, S::Normal}}, 400, S::Normal, 1},
        {"style decides before weight", {{400, 1, S::Normal}, {700, 1, S::Italic}}, 400, S::Italic, 1},
        {"equal faces keep the earlier", {{400, 1, S::Normal}, {400, 1, S::Normal}}, 400, S::Normal, 0},
        {"NaN weight still picks one", {{400, 1, S::Normal}}, std::nanf(""), S::Normal, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_font_match(c.candidates, c.weight, c.style), c.expected) << c.name;
}

TEST(FontMatch, WidthClassesMapToCssStretch) {
    // Exact comparison works because these factors are sums of powers of two, which a float holds
    // without rounding.
    EXPECT_EQ(stretch_of_width_class(1), 0.5f);
    EXPECT_EQ(stretch_of_width_class(3), 0.75f);
    EXPECT_EQ(stretch_of_width_class(5), 1.0f);
    EXPECT_EQ(stretch_of_width_class(7), 1.25f);
    EXPECT_EQ(stretch_of_width_class(9), 2.0f);
}

}  // namespace
}  // namespace quillon::renderer
