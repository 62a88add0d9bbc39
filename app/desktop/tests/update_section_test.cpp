/*
 * Checks the pure mapping from an update state to what the user sees: the settings section's
 * status line and button, and the chip's label and tooltip. One table lists a state beside its
 * expected texts, and the loop feeds it to both update_section_model and update_chip, so the two
 * views cannot drift apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/desktop/update.h"

namespace quillon::app::desktop {
namespace {

TEST(UpdateSection, StatusButtonAndChipFollowTheState) {
    ReleaseFile release;
    release.version = "1.8.0";
    struct Case {
        UpdateState state;
        std::optional<std::string> status;
        std::optional<UpdateAction> action;
        std::string label;
        std::optional<std::string> chip;
    };
    const std::string check = "Check for Updates";
    // The Downloading rows fix the percentage's edges: 3 of 4 gives 75, an unknown total of 0
    // gives 0 instead of dividing by zero, and 9 of 4 is capped at 100. The Failed row holds
    // braces to show that its text is passed on as it is, not used as a format.
    const Case cases[] = {
        {update::Idle{}, std::nullopt, UpdateAction::Check, check, std::nullopt},
        {update::Checking{}, "Checking for updates…", std::nullopt, "", std::nullopt},
        {update::UpToDate{}, "Quillon is up to date", UpdateAction::Check, check, std::nullopt},
        {update::Available{release}, "Quillon 1.8.0 is available", UpdateAction::Download, "Download", "Update 1.8.0"},
        {update::Downloading{"1.8.0", 3, 4}, "Downloading 1.8.0… 75%", std::nullopt, "", "Updating… 75%"},
        {update::Downloading{"1.8.0", 3, 0}, "Downloading 1.8.0… 0%", std::nullopt, "", "Updating… 0%"},
        {update::Downloading{"1.8.0", 9, 4}, "Downloading 1.8.0… 100%", std::nullopt, "", "Updating… 100%"},
        {update::Ready{"1.8.0", "/d/q"}, "Quillon 1.8.0 is ready to install", UpdateAction::Install, "Install",
         "Install 1.8.0"},
        {update::Installed{"1.8.0"}, "Quillon 1.8.0 is installed — restart to use it", UpdateAction::Restart,
         "Restart to Update", "Restart to update"},
        {update::Failed{"gone {version}"}, "gone {version}", UpdateAction::Check, check, std::nullopt},
    };
    for (const Case& c : cases) {
        const UpdateSectionModel model = update_section_model(c.state);
        EXPECT_EQ(model.status, c.status) << c.label;
        EXPECT_EQ(model.action, c.action) << c.label;
        EXPECT_EQ(model.action_label, c.label);
        const auto chip = update_chip(c.state);
        EXPECT_EQ(chip ? std::optional(chip->label) : std::nullopt, c.chip);
        if (chip) {
            EXPECT_EQ(chip->tooltip, c.status);
        }
    }
    // Multiplying the byte count by 100 in 64 bits would overflow here.
    EXPECT_EQ(update_percent(UINT64_MAX, UINT64_MAX), 100u);
}

}  // namespace
}  // namespace quillon::app::desktop
