// The batch-rename dialog's optional rows in a main window on the test platform: the rule
// editor's rows of each mode and of every mode, the pattern's token buttons, and the order
// section, driven by element ids, with the state, the chips drawn selected and the preview
// rows that follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/window_link.h"
#include "batch_rename_fixture.h"
#include "core/path.h"
#include "tools/tests/photo_fixtures.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
using files::BatchRenameState;
using files::RenameOrderKey;

// Tall enough for the whole body with every row of Format mode.
constexpr Size<float> kTall = {1400, 1500};

class BatchRenameOptions : public BatchRenameWindow {
protected:
    // Exactly chip `selected` of the strip `base` is drawn selected, and the strip has
    // `count` chips.
    void expect_strip(const std::string& base, std::size_t count, std::size_t selected) {
        SCOPED_TRACE(base);
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(drawn_selected(chip(base, i)), i == selected) << "chip " << i;
        EXPECT_FALSE(find(chip(base, count)));
    }
    static ElementId chip(const std::string& base, std::size_t i) { return ElementId(base + "-" + std::to_string(i)); }
    float top(const ElementId& id) { return found(id).bounds.origin.y; }
    float left(const ElementId& id) { return found(id).bounds.origin.x; }
    const ui::components::TextInput& input(std::size_t field) { return t.app().read(dialog().inputs[field]); }
    void update_input(std::size_t field, const std::function<void(ui::components::TextInput&)>& fn) {
        t.app().update(dialog().inputs[field],
                       [&](ui::components::TextInput& in, ui::components::TextInput::Cx&) { fn(in); });
        frame_now();
    }
    // The preview row of the item called `old_name`: its new name and its note.
    std::pair<std::string, std::string> row_of(const std::string& old_name) {
        for (std::size_t p = 0; p < dialog().order.size(); ++p) {
            if (last_path_name(dialog().paths[dialog().order[p]].native()) != old_name) continue;
            const FoundElement* note = find(ElementId("batch-row-note", p));
            return {name_of(ElementId("batch-row", p)), note ? note->accessible_name : std::string()};
        }
        ADD_FAILURE() << "no row of " << old_name;
        return {};
    }
};

// ---- The mode's rows.

TEST_F(BatchRenameOptions, ReplaceShowsTheRegexNoteBetweenItsRowsOnlyWhileRegexIsOn) {
    ASSERT_TRUE(open_on({"b.txt"}));
    ASSERT_TRUE(open_dialog({"a.txt", "b.txt"}));
    click_id("batch-more");
    ASSERT_TRUE(find("batch-rule-editor"));

    // Two rows: the toggles side by side, then Matches.
    EXPECT_FALSE(find("batch-regex-note"));
    const float toggles = top("batch-match-case");
    EXPECT_FLOAT_EQ(top("batch-regex"), toggles);
    EXPECT_GT(left("batch-regex"), left("batch-match-case"));
    EXPECT_GT(top("batch-occurrence-0"), toggles);
    expect_strip("batch-occurrence", 3, 0);

    click_id("batch-regex");
    EXPECT_TRUE(dialog().use_regex);
    EXPECT_FALSE(dialog().match_case);
    ASSERT_TRUE(find("batch-regex-note"));
    EXPECT_EQ(name_of("batch-regex-note"), "Use $1 or ${name} in Replace with for groups");
    EXPECT_GT(top("batch-regex-note"), toggles);
    EXPECT_LT(top("batch-regex-note"), top("batch-occurrence-0"));

    click_id("batch-occurrence-2");
    EXPECT_EQ(dialog().occurrence, Occurrence::last);
    expect_strip("batch-occurrence", 3, 2);
    click_id("batch-occurrence-2");
    EXPECT_EQ(dialog().occurrence, Occurrence::last) << "choosing the selected chip again keeps it";
    expect_strip("batch-occurrence", 3, 2);

    click_id("batch-match-case");
    EXPECT_TRUE(dialog().match_case);
    EXPECT_TRUE(dialog().use_regex);
    click_id("batch-regex");
    EXPECT_FALSE(dialog().use_regex);
    EXPECT_FALSE(find("batch-regex-note"));
}

TEST_F(BatchRenameOptions, AddAndFormatRowsSitInTheirPlaces) {
    ASSERT_TRUE(open_on({"b.txt"}, kTall));
    ASSERT_TRUE(open_dialog({"a.txt", "b.txt"}));
    click_id("batch-more");

    // Add: the At character field in its 180 px holder with the side strip beside it.
    click_id("batch-tab-1");
    const Bounds<float> position = found(ElementId("batch-field", files::kPositionField)).bounds;
    EXPECT_FLOAT_EQ(position.size.width, 180);
    EXPECT_GT(left("batch-from-0"), position.origin.x + 180);
    EXPECT_NEAR(top("batch-from-0") + found("batch-from-0").bounds.size.height / 2,
                position.origin.y + position.size.height / 2, 0.5f);
    expect_strip("batch-from", 2, 0);
    click_id("batch-from-1");
    EXPECT_EQ(dialog().position_from, files::PositionFrom::from_end);
    expect_strip("batch-from", 2, 1);

    // Format: nine rows in order whatever the content chip.
    click_id("batch-tab-2");
    const std::vector<ElementId> rows = {"batch-text-place-0",
                                         ElementId("batch-field", files::kStepField),
                                         "batch-digits-0",
                                         "batch-separator-0",
                                         "batch-date-source-0",
                                         "batch-date-style-0",
                                         "batch-restart",
                                         ElementId("batch-field", files::kPatternField),
                                         ElementId("batch-token", 0)};
    for (std::size_t content = 0; content < 3; ++content) {
        SCOPED_TRACE(content);
        click_id(chip("batch-content", content));
        for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GT(top(rows[i]), top(rows[i - 1])) << rows[i].name;
    }
    EXPECT_FLOAT_EQ(found(ElementId("batch-field", files::kStepField)).bounds.size.width, 96);
    EXPECT_FLOAT_EQ(left(ElementId("batch-field", files::kPatternField)),
                    left(ElementId("batch-field", files::kStepField)));

    // Auto exactly while no count is fixed, a number exactly when the count is it.
    expect_strip("batch-digits", 6, 0);
    for (std::size_t n : {3u, 5u, 1u, 0u}) {
        click_id(chip("batch-digits", n));
        EXPECT_EQ(dialog().digits, n == 0 ? std::nullopt : std::optional<std::uint8_t>(n));
        expect_strip("batch-digits", 6, n);
    }
    EXPECT_EQ(name_of("batch-digits-4"), "4");

    const std::vector<std::pair<std::string, std::vector<std::string>>> labels = {
        {"batch-text-place", {"First", "Last"}},
        {"batch-separator", {"Space", "-", "_", "None"}},
        {"batch-date-source", {"Modified", "Created", "Photo taken"}},
        {"batch-date-style", {"2026-10-29", "20261029", "2026-10-29 14.05"}},
    };
    for (const auto& [base, names] : labels)
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(name_of(chip(base, i)), names[i]);

    click_id("batch-separator-3");
    click_id("batch-date-style-2");
    click_id("batch-text-place-1");
    click_id("batch-date-source-1");
    click_id("batch-restart");
    EXPECT_EQ(dialog().separator, files::Separator::none);
    EXPECT_EQ(dialog().date_style, DateStyle::dashed_with_time);
    EXPECT_EQ(dialog().name_place, files::NamePlace::last);
    EXPECT_EQ(dialog().date_source, DateSource::created);
    EXPECT_TRUE(dialog().restart_per_folder);
    EXPECT_EQ(dialog().mode, files::RenameMode::format) << "no chip of the editor touches another field";
}

TEST_F(BatchRenameOptions, TokensGoIntoThePatternAtItsOwnCaretAndFocusIt) {
    ASSERT_TRUE(open_on({"b.txt"}, kTall));
    ASSERT_TRUE(open_dialog({"a.txt", "b.txt"}));
    click_id("batch-more");
    click_id("batch-tab-2");
    EXPECT_EQ(name_of(ElementId("batch-token", 0)), "{name}");
    EXPECT_EQ(name_of(ElementId("batch-token", 3)), "{folder}");

    type(files::kPatternField, "Trip ");
    click_id(ElementId("batch-token", 2));
    EXPECT_EQ(input(files::kPatternField).text, "Trip {date}");
    EXPECT_EQ(input(files::kPatternField).selected_range, (ByteRange{11, 11}));
    EXPECT_TRUE(field_focused(files::kPatternField));
    EXPECT_EQ(dialog().focused_field, files::kPatternField);

    // A selected part is replaced.
    update_input(files::kPatternField, [](ui::components::TextInput& in) { in.selected_range = {0, 4}; });
    click_id(ElementId("batch-token", 1));
    EXPECT_EQ(input(files::kPatternField).text, "{n} {date}");
    EXPECT_EQ(input(files::kPatternField).selected_range, (ByteRange{3, 3}));

    // With Start at focused the token still lands at the pattern's own caret.
    update_input(files::kPatternField, [](ui::components::TextInput& in) { in.selected_range = {3, 3}; });
    ui::components::focus_search_input(window(), dialog().inputs[files::kStartField]);
    frame_now();
    ASSERT_TRUE(field_focused(files::kStartField));
    click_id(ElementId("batch-token", 0));
    EXPECT_EQ(input(files::kPatternField).text, "{n}{name} {date}");
    EXPECT_EQ(input(files::kPatternField).selected_range, (ByteRange{9, 9}));
    EXPECT_EQ(input(files::kStartField).text, "");
    EXPECT_TRUE(field_focused(files::kPatternField));

    // The preview follows the pattern the tokens built.
    type(files::kPatternField, "");
    click_id(ElementId("batch-token", 1));
    click_id(ElementId("batch-token", 0));
    frame_now();
    EXPECT_EQ(input(files::kPatternField).text, "{n}{name}");
    EXPECT_EQ(row_of("a.txt").first, "1a.txt");
    EXPECT_EQ(row_of("b.txt").first, "2b.txt");
}

// ---- The rows of every mode.

TEST_F(BatchRenameOptions, EveryModeShowsTheSameSixRowsWithTheSameChoices) {
    ASSERT_TRUE(open_on({"b.txt"}, kTall));
    ASSERT_TRUE(open_dialog({"a.txt", "b.txt"}));
    click_id("batch-more");

    click_id("batch-case-3");
    EXPECT_EQ(dialog().letter_case, LetterCase::title);
    EXPECT_EQ(dialog().extension_case, LetterCase::keep) << "Title leaves the extension case alone";
    click_id("batch-extension-case-2");
    click_id("batch-scope-2");
    click_id("batch-spaces-3");
    click_id("batch-include-1");
    click_id("batch-collapse");
    // A click on the label flips the toggle as one on its box does.
    const Bounds<float> trim = found("batch-trim").bounds;
    click({trim.origin.x + trim.size.width - 4, trim.origin.y + trim.size.height / 2});
    frame_now();
    EXPECT_TRUE(dialog().collapse_spaces);
    EXPECT_TRUE(dialog().trim_spaces);
    EXPECT_EQ(dialog().extension_case, LetterCase::upper);
    EXPECT_EQ(dialog().letter_case, LetterCase::title);

    const std::vector<std::string> spaces = {"Keep", "_", "-", "From _"};
    for (std::size_t i = 0; i < spaces.size(); ++i) EXPECT_EQ(name_of(chip("batch-spaces", i)), spaces[i]);
    EXPECT_EQ(name_of("batch-case-4"), "Sentence");
    EXPECT_EQ(name_of("batch-extension-case-2"), "UPPER");

    const auto expect_common_rows = [&](const char* mode) {
        SCOPED_TRACE(mode);
        expect_strip("batch-scope", 3, 2);
        expect_strip("batch-case", 5, 3);
        expect_strip("batch-extension-case", 3, 2);
        expect_strip("batch-spaces", 4, 3);
        expect_strip("batch-include", 3, 1);
        EXPECT_TRUE(find("batch-collapse"));
        EXPECT_TRUE(find("batch-trim"));
        // The rows follow the divider in their order.
        const std::vector<ElementId> rows = {"batch-rule-divider",     "batch-scope-0",  "batch-case-0",
                                             "batch-extension-case-0", "batch-spaces-0", "batch-collapse",
                                             "batch-include-0"};
        for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GT(top(rows[i]), top(rows[i - 1])) << rows[i].name;
    };
    expect_common_rows("replace");
    click_id("batch-tab-1");
    expect_common_rows("add");
    click_id("batch-tab-2");
    expect_common_rows("format");

    // A long control never widens the label column.
    const float pattern_left = left(ElementId("batch-field", files::kPatternField));
    type(files::kPatternField, std::string(400, 'w'));
    EXPECT_FLOAT_EQ(left(ElementId("batch-field", files::kPatternField)), pattern_left);
    const Bounds<float> panel = found("batch-rule-editor").bounds;
    const Bounds<float> pattern = found(ElementId("batch-field", files::kPatternField)).bounds;
    EXPECT_LE(pattern.origin.x + pattern.size.width, panel.origin.x + panel.size.width);

    // Closing and opening the panel shows every option as left.
    click_id("batch-more");
    EXPECT_FALSE(find("batch-rule-editor"));
    click_id("batch-more");
    expect_common_rows("reopened");

    // Suggested has no rows of its own: the divider comes first.
    dialog().ai_names = std::vector<std::string>{"x", "y"};
    dialog().mode = files::RenameMode::suggested;
    frame_now();
    expect_common_rows("suggested");
    EXPECT_FALSE(find("batch-match-case"));
    EXPECT_FALSE(find("batch-from-0"));
    EXPECT_FALSE(find("batch-text-place-0"));
    EXPECT_FALSE(find("batch-order"));
    EXPECT_NEAR(top("batch-rule-divider") - found("batch-rule-editor").bounds.origin.y, 12 + 4, 0.5f);

    // A click that arrives after the dialog closed changes nothing.
    const Point<float> keep = middle(found("batch-case-0").bounds);
    window::Modal taken = std::exchange(*w().modal, window::Modal());
    click(keep);
    EXPECT_TRUE(w().modal->empty());
    ASSERT_TRUE(taken.get<window::BatchRename>());
    EXPECT_EQ(taken.get<window::BatchRename>()->state->letter_case, LetterCase::title);
}

TEST_F(BatchRenameOptions, TheOptionsReachThePreview) {
    write_file(folder() / "photo.jpeg", "p");
    write_file(folder() / "backup.tar.gz", "b");
    std::filesystem::create_directory(folder() / "album");
    ASSERT_TRUE(open_on({}, kTall));
    ASSERT_TRUE(open_dialog({"photo.jpeg", "backup.tar.gz", "album"}));
    click_id("batch-more");

    click_id("batch-extension-case-2");
    EXPECT_EQ(row_of("photo.jpeg"), (std::pair<std::string, std::string>{"photo.JPEG", ""}));

    click_id("batch-extension-case-0");
    click_id("batch-scope-2");
    type(files::kFindField, "tar.gz");
    type(files::kReplaceField, "zip");
    EXPECT_EQ(row_of("backup.tar.gz"), (std::pair<std::string, std::string>{"backup.zip", "The extension changes"}));
    EXPECT_EQ(row_of("album").second, "");

    click_id("batch-include-1");
    EXPECT_EQ(row_of("album").second, "Left out");
    EXPECT_EQ(row_of("backup.tar.gz").first, "backup.zip");
}

// ---- The order section.

TEST_F(BatchRenameOptions, TheOrderSectionChoosesReversesAndShowsACustomOrder) {
    // Larger files come first in the list, so that the size order turns it around.
    write_file(folder() / "b.txt", std::string(30, 'b'));
    write_file(folder() / "c.txt", std::string(20, 'c'));
    write_file(folder() / "d.txt", std::string(10, 'd'));
    ASSERT_TRUE(open_on({}, kTall));
    ASSERT_TRUE(open_dialog({"b.txt", "c.txt", "d.txt"}));
    EXPECT_FALSE(find("batch-order-0")) << "no order section in Replace";
    // Ctrl+digits keep the focus in a field the mode draws, so that the row keys reach the dialog.
    Modifiers ctrl;
    ctrl.ctrl = true;
    key("2", ctrl);
    EXPECT_FALSE(find("batch-order-0")) << "no order section in Add";
    key("3", ctrl);
    expect_strip("batch-order", 6, 0);
    EXPECT_EQ(name_of("batch-order-0"), "List");
    EXPECT_EQ(name_of("batch-order-4"), "Photo taken");
    EXPECT_EQ(name_of("batch-order-hint"), "Drag rows, or press Alt+\u2191 Alt+\u2193, to change the order");
    EXPECT_FLOAT_EQ(left("batch-order-hint") - left("batch-order-section"), 132);
    // The chips wrap rather than push Reverse out of the dialog.
    const Bounds<float> section = found("batch-order-section").bounds;
    const Bounds<float> reverse = found("batch-reverse").bounds;
    EXPECT_LE(reverse.origin.x + reverse.size.width, section.origin.x + section.size.width);
    EXPECT_LE(found("batch-order").bounds.origin.x + found("batch-order").bounds.size.width, reverse.origin.x);
    EXPECT_EQ(order(), (std::vector<std::size_t>{0, 1, 2}));

    click_id("batch-order-5");
    EXPECT_EQ(dialog().order_key, RenameOrderKey::size);
    EXPECT_EQ(order(), (std::vector<std::size_t>{2, 1, 0}));
    expect_strip("batch-order", 6, 5);
    click_id("batch-reverse");
    EXPECT_TRUE(dialog().reverse);
    EXPECT_EQ(order(), (std::vector<std::size_t>{0, 1, 2}));
    click_id("batch-reverse");
    EXPECT_FALSE(dialog().reverse);
    EXPECT_EQ(order(), (std::vector<std::size_t>{2, 1, 0}));

    // A row moved by hand makes the order Custom, its chip the seventh, Reverse empty.
    click_id(ElementId("batch-row", 0));
    Modifiers alt;
    alt.alt = true;
    key("down", alt);
    frame_now();
    EXPECT_EQ(order(), (std::vector<std::size_t>{1, 2, 0}));
    expect_strip("batch-order", 7, 6);
    EXPECT_EQ(name_of("batch-order-6"), "Custom");
    EXPECT_FALSE(dialog().reverse);
    EXPECT_EQ(dialog().selected_row, 1u);

    // Reverse turns a custom order around in place and stays off.
    click_id("batch-reverse");
    EXPECT_EQ(order(), (std::vector<std::size_t>{0, 2, 1}));
    EXPECT_FALSE(dialog().reverse);
    EXPECT_EQ(dialog().selected_row, 1u);
    expect_strip("batch-order", 7, 6);
    click_id("batch-reverse");
    EXPECT_EQ(order(), (std::vector<std::size_t>{1, 2, 0}));

    // Custom cannot be chosen.
    click_id("batch-order-6");
    EXPECT_EQ(dialog().order_key, RenameOrderKey::custom);
    EXPECT_EQ(order(), (std::vector<std::size_t>{1, 2, 0}));
    EXPECT_EQ(dialog().selected_row, 1u);

    // Name orders again and clears the picked row, each time it is chosen.
    click_id("batch-order-1");
    EXPECT_EQ(order(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_FALSE(dialog().selected_row);
    expect_strip("batch-order", 6, 1);
    click_id(ElementId("batch-row", 2));
    ASSERT_EQ(dialog().selected_row, 2u);
    dialog().order = {2, 0, 1};
    click_id("batch-order-1");
    EXPECT_EQ(order(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_FALSE(dialog().selected_row);

    // The preview numbers in the order chosen.
    type(files::kFormatNameField, "n");
    click_id("batch-order-5");
    EXPECT_EQ(row_of("d.txt").first, "n 1.txt");
    EXPECT_EQ(row_of("b.txt").first, "n 3.txt");

    // The order stays as chosen in the other modes, where the section is not drawn.
    click_id("batch-tab-0");
    EXPECT_FALSE(find("batch-order-0"));
    EXPECT_EQ(dialog().order_key, RenameOrderKey::size);
}

TEST_F(BatchRenameOptions, PhotoOrderTakesWhatTheItemsHoldAndOrdersAgainWhenTheDatesArrive) {
    namespace photo = tools::testing;
    write_file(folder() / "a.jpg", photo::jpeg_with(photo::exif_tiff({"2023:01:01 10:00:00", {}, {}})));
    write_file(folder() / "b.jpg", photo::jpeg_with(photo::exif_tiff({"2021:01:01 10:00:00", {}, {}})));
    write_file(folder() / "c.jpg", photo::jpeg_with(photo::exif_tiff({"2022:01:01 10:00:00", {}, {}})));
    ASSERT_TRUE(open_on({}, kTall));
    ASSERT_TRUE(open_dialog({"a.jpg", "b.jpg", "c.jpg"}));
    click_id("batch-tab-2");

    // A reading already under way: the dialog starts no other, and the dates come only
    // when the test hands them over.
    dialog().photo_dates = files::PhotoDatesProgress::reading;
    click_id("batch-order-4");
    EXPECT_EQ(dialog().order_key, RenameOrderKey::photo_taken);
    EXPECT_EQ(order(), (std::vector<std::size_t>{0, 1, 2})) << "no item holds a date yet";
    expect_strip("batch-order", 6, 4);

    dialog().selected_row = 0;
    const std::uint64_t serial = dialog().serial;
    files::photo_dates_task(files::window_slot(window::hosts::files_link(w())), serial, dialog().paths)
        .start_on(t.app().foreground())
        .detach();
    ASSERT_TRUE(
        t.run_until([&] { return dialog().photo_dates == files::PhotoDatesProgress::read; }, std::chrono::seconds(30)));
    EXPECT_EQ(order(), (std::vector<std::size_t>{1, 2, 0}));
    EXPECT_FALSE(dialog().selected_row);
}

}  // namespace
}  // namespace quillon::app::testing
