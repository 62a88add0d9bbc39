/*
 * Pins down how a proposed plan name becomes a usable file name or an error. normalize_plan_name
 * cleans and shortens a name and, when given an extension, appends it; normalize_plan_stem keeps
 * to the same length but hands back the stem alone. The tests call both with literal input and
 * compare either the exact bytes of the result or the PlanNameError.
 */
#include "ai/plan.h"

#include <string>

#include <gtest/gtest.h>

namespace quillon::ai {
namespace {

// " .. " is Invalid because ".." is left once the spaces are gone, while ". ." is neither of the
// two dot names and is Empty once its dots and spaces are stripped.
TEST(NormalizePlanName, RefusesPathsDotsAndNothing) {
    struct Case {
        std::string_view name;
        PlanNameError error;
    };
    const Case cases[] = {
        {"Invoices/2024", PlanNameError::Invalid},
        {"a\\b", PlanNameError::Invalid},
        {"/", PlanNameError::Invalid},
        {" .. ", PlanNameError::Invalid},
        {"..", PlanNameError::Invalid},
        {".", PlanNameError::Invalid},
        {". .", PlanNameError::Empty},
        {"   ", PlanNameError::Empty},
        {"...", PlanNameError::Empty},
        {"\xE2\x80\x8B\xEF\xBB\xBF", PlanNameError::Empty},  // ZWSP, BOM
        {"", PlanNameError::Empty},
    };
    for (const auto& c : cases) {
        auto result = normalize_plan_name(c.name);
        // The dereference runs only when the assertion fails, which is when result does hold a
        // name.
        ASSERT_FALSE(result) << c.name << " gave " << *result;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
}

// Tabs and line breaks vanish without leaving a space, whereas Unicode spaces turn into a plain
// one. Dots are stripped at the ends only, so "v1.2 notes" keeps its own.
TEST(NormalizePlanName, MakesOneCanonicalVisibleSingleSpacedName) {
    struct Case {
        std::string_view name;
        std::string_view expected;
    };
    const Case cases[] = {
        {"Tax\tReturn", "TaxReturn"},
        {"Tax\nReturn", "TaxReturn"},
        {"Tax    Return", "Tax Return"},
        {"Tax\xC2\xA0Return", "Tax Return"},         // no-break space
        {"Tax\xE3\x80\x80Return", "Tax Return"},     // ideographic space
        {"In\xE2\x80\x8Bvoices", "Invoices"},        // zero-width space
        {"\xEF\xBB\xBFInvoices", "Invoices"},        // byte-order mark
        {"evil\xE2\x80\xAEtxt.exe", "eviltxt.exe"},  // right-to-left override
        {"Cafe\xCC\x81", "Caf\xC3\xA9"},             // e + combining acute
        {"..hidden", "hidden"},
        {" . .Trip Photos. . ", "Trip Photos"},
        {"v1.2 notes", "v1.2 notes"},
    };
    for (const auto& c : cases) {
        auto result = normalize_plan_name(c.name);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(*result, c.expected) << c.name;
    }
}

TEST(NormalizePlanName, CutsTo255BytesWithTheExtensionAtWholeCharacters) {
    // ".pdf" takes 4 of the 255 bytes, which leaves 251 for the stem.
    auto long_name = normalize_plan_name(std::string(300, 'a'), "pdf");
    ASSERT_TRUE(long_name);
    EXPECT_EQ(*long_name, std::string(251, 'a') + ".pdf");

    // 125 two-byte letters and one more would split the 126th at byte 251.
    std::string accented;
    for (int i = 0; i < 130; ++i) accented += "\xC3\xA9";
    auto cut = normalize_plan_name(accented, "pdf");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 250u + 4u);
    EXPECT_TRUE(cut->ends_with("\xC3\xA9.pdf"));

    // A cut right after a space drops the space too.
    auto spaced = normalize_plan_name(std::string(250, 'b') + " tail", "pdf");
    // The 255 bytes before the extension are cut to 251, the 250 letters and the space.
    ASSERT_TRUE(spaced);
    EXPECT_EQ(*spaced, std::string(250, 'b') + ".pdf");

    // A slash in the extension gives Rejected, not the Invalid that a slash in the name gives.
    EXPECT_EQ(normalize_plan_name("Report", "a/b").error(), PlanNameError::Rejected);
}

TEST(NormalizePlanStem, KeepsAnExtensionTheModelWroteInTheStem) {
    EXPECT_EQ(normalize_plan_stem("Report.txt", "txt").value(), "Report.txt");
    EXPECT_EQ(normalize_plan_stem("Report", "txt").value(), "Report");
    EXPECT_EQ(normalize_plan_stem("Report.", "").value(), "Report");
    // Room for ".pdf" is held back here too, although the result does not carry it.
    EXPECT_EQ(normalize_plan_stem(std::string(300, 'a'), "pdf").value(), std::string(251, 'a'));
    EXPECT_EQ(normalize_plan_stem("a/b", "pdf").error(), PlanNameError::Invalid);
}

}  // namespace
}  // namespace quillon::ai
