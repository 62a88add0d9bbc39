// The settings the assistant may propose: the table's readings of ids and values, the
// prompt block, and the check of an answer's changes against a main window opened as
// the program opens one.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/chats/chat.h"
#include "ai/chats/store.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/settings_tool.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_redo.h"
#include "app/files/undo/file_ops.h"
#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "app/tests/window_fixture.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "app/window/window_callbacks.h"
#include "app/window/window_settings.h"
#include "core/log.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace quillon::app::ai {
namespace {

namespace store = ::quillon::ai;
using settings::SettingId;

// Turns the lookup's row pointer into an owned id, so that one comparison covers both a hit and a
// miss: a null row becomes nullopt.
std::optional<std::string> tool_row_id(std::string_view id) {
    const hub::ProposableSetting* row = hub::allowed_setting(id);
    return row ? std::optional<std::string>(row->id) : std::nullopt;
}

// Goes through the table twice, first for the row and then for the value in that row. The row is
// dereferenced unchecked, so `id` must name a setting of the table; only `text` may be unknown,
// which gives nullopt.
std::optional<std::string> tool_value_of(std::string_view id, std::string_view text) {
    const hub::ProposableValue* value = hub::normalize_setting_value(*hub::allowed_setting(id), text);
    return value ? std::optional<std::string>(value->name) : std::nullopt;
}

// The id cases fix how loosely an id is read: case and outer blanks do not count, and a blank or
// hyphen stands for an underscore. Camel case is not split, so "sortDirection" matches nothing,
// and neither does a mere beginning such as "hidden".
TEST(SettingsToolTable, ReadsIdsAndValuesAsWrittenByTheModel) {
    const struct {
        std::string_view id;
        std::optional<std::string> row;
    } ids[] = {
        {"Sort Direction", "sort_direction"},
        {"sort-direction", "sort_direction"},
        {"sortDirection", std::nullopt},
        {"  theme\t", "theme"},
        {"hidden_files", "hidden_files"},
        {"hidden", std::nullopt},
        {"ai_enabled", std::nullopt},
        {"editor", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : ids) EXPECT_EQ(tool_row_id(c.id), c.row) << c.id;

    // Value words are read more loosely than ids. "12", "12 hours" and "12-hour" all end as "12h",
    // a closing full stop is dropped, and "sub-folders" loses its hyphen. Nothing is rounded to a
    // near value, so "13" fails. Words such as "enable" count only for settings that are on or
    // off: "disabled" turns striped_rows off, while "enable" says nothing about a theme.
    const struct {
        std::string_view id;
        std::string_view text;
        std::optional<std::string> value;
    } values[] = {
        {"sort_direction", "Descending", "descending"},
        {"time_format", "12", "12h"},
        {"time_format", "12 hours", "12h"},
        {"time_format", "12-hour", "12h"},
        {"time_format", "24 Hour", "24h"},
        {"time_format", "13", std::nullopt},
        {"folders_first", "Yes", "on"},
        {"striped_rows", "disabled", "off"},
        {"theme", "enable", std::nullopt},
        {"theme", "DARK.", "dark"},
        {"hidden_files", "Only", "only"},
        {"search_scope", "sub-folders", "subfolders"},
        {"view", "", std::nullopt},
    };
    for (const auto& c : values) EXPECT_EQ(tool_value_of(c.id, c.text), c.value) << c.id << " " << c.text;
}

// Ties three things together that are edited apart: the table of settings, the texts in the "ai"
// section of the catalogue, and the codes the settings accept. A new row needs a text for its name
// and a text for each value, or the card would have no label to show.
TEST(SettingsToolTable, EveryLabelIsInTheCatalogueAndTheCodesFitTheirSettings) {
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    const settings::CopySection& texts = catalog.at("ai");
    // Pins the size of the table, so a row added or dropped has to be matched here and in the list
    // of names that the prompt test expects.
    ASSERT_EQ(hub::proposable_settings().size(), 16u);
    for (const hub::ProposableSetting& row : hub::proposable_settings()) {
        EXPECT_TRUE(texts.contains("setting_" + std::string(row.id))) << row.id;
        for (const hub::ProposableValue& value : row.values) {
            EXPECT_TRUE(texts.contains(hub::setting_value_label_key(row, value))) << row.id << " " << value.name;
            // The code is packed into a change in the same form that the undo steps below hold,
            // then checked against the range of its setting; a wrong number in the table shows up
            // here and not first when a card is applied.
            EXPECT_TRUE(settings::setting_value_in_range(settings::setting_change(row.setting, value.code)))
                << row.id << " " << value.name;
        }
    }
    // Values that are just on or off share one text for all settings, so folders_first gives
    // "setting_off" with no row id in it. Named values carry the row id: hidden_files with show
    // gives "setting_hidden_files_show".
    EXPECT_EQ(hub::setting_value_label_key(*hub::allowed_setting("folders_first"), {"off", 0}), "setting_off");
    EXPECT_EQ(hub::setting_value_label_key(*hub::allowed_setting("hidden_files"), {"show", 1}),
              "setting_hidden_files_show");
}

// The block is text the model reads, so its opening, its closing rule and the form of its rows are
// held word for word. A change of wording has to be made in both places.
TEST(SettingsToolTable, ThePromptBlockListsTheSixteenSettingsInTableOrder) {
    const std::string block = hub::settings_prompt_block();
    const std::string opening =
        "The user may ask about or to change Quillon's own settings. You cannot change them; you can only propose a "
        "change, and the user decides on a card. These are the settings you may propose, each with the values it "
        "accepts:\n";
    EXPECT_TRUE(block.starts_with(opening + "- theme: light | dark\n")) << block;
    EXPECT_TRUE(
        block.ends_with("can only be changed in Settings by the user: say so, and give no tag. Never "
                        "mention these tags."));
    // Two neighbouring rows are searched as one string, which also proves that nothing stands
    // between them and that the values keep the order of the table.
    EXPECT_NE(block.find("- hidden_files: hide | show | only\n- striped_rows: on | off\n"), std::string::npos);
    std::vector<std::string> listed;
    // Each row starts with a line break, a dash and a blank, so the name begins three characters
    // after the match and ends before the next colon. For "\n- theme:" found at 0 the colon is at
    // 8, and 8 - 0 - 3 gives the five letters of "theme". The first row is found too, because the
    // opening ends with a line break.
    for (std::size_t at = block.find("\n- "); at != std::string::npos; at = block.find("\n- ", at + 1))
        listed.push_back(block.substr(at + 3, block.find(':', at) - at - 3));
    EXPECT_EQ(listed, (std::vector<std::string>{"theme", "view", "sort", "sort_direction", "folders_first",
                                                "hidden_files", "striped_rows", "icon_style", "time_format",
                                                "search_scope", "enter_key", "git_status", "folder_sizes",
                                                "swipe_navigation", "reopen_last_session", "reopen_last_tabs"}));
}

// A main window and its hub, whose open chat holds a question and a finished answer.
class SettingsCheck : public app::testing::WindowFixture {
protected:
    // The base fixture has to be set up before a window can be opened. The hub is taken from that
    // window, so what the tests change in it is what the window's own code sees; the window must
    // have an assistant with a hub, as the optional is dereferenced unchecked.
    void SetUp() override {
        WindowFixture::SetUp();
        main = open(work());
        hub = *window(main).assistant->hub;
    }

    // The answer after its changes were checked.
    store::ChatMessage checked(std::string answer_text, const std::vector<store::IdValue>& changes) {
        // Runs the check the way the end of an answer does: the finished answer is the last
        // message of the chat, and `changes` still holds the raw words of the model. The result is
        // a copy, so it stays valid when a later call replaces the chat.
        return t.app().update(hub, [&](hub::AiHub& h, hub::HubCx& cx) {
            // A new chat for each call keeps a card or a closing note of an earlier call out of
            // the next result.
            h.chat = store::new_chat();
            store::append_chat_message(h.chat, "Change my settings");
            store::ChatMessage answer;
            answer.who = store::ChatAuthor::Assistant;
            answer.text = std::move(answer_text);
            h.chat.messages.push_back(std::move(answer));
            hub::check_setting_changes(h, cx, changes);
            return h.chat.messages.back();
        });
    }

    window::MainWindowHandle main;
    // Stays usable after the window has closed, which the tests of closed windows rely on.
    hub::HubHandle hub;
};

// Builds an expected row of the card. `id` and `value` are the names in the table, while `label`,
// `from` and `to` are the texts shown to the user; `from` is empty when no window could tell the
// present value.
store::SettingChange tool_card_row(std::string id, std::string value, std::string label, std::string from,
                                   std::string to) {
    return {std::move(id), std::move(value), std::move(label), std::move(from), std::move(to)};
}

// Four proposals go in and three rows come out. The theme is dropped because "enable" is no theme,
// and the others keep the order in which the model gave them, not that of the table.
TEST_F(SettingsCheck, ValidChangesBecomeOnePendingRowPerSettingWithTheWindowsValues) {
    const store::ChatMessage answer = checked(
        "I would sort newest first.",
        {{"Sort Direction", "Descending"}, {"theme", "enable"}, {"hidden_files", "show"}, {"folders_first", "off"}});
    ASSERT_TRUE(answer.settings);
    EXPECT_EQ(answer.settings->state, store::ProposalState::Pending);
    // The rows hold the cleaned names, "sort_direction" for "Sort Direction", and `from` shows
    // what the open window holds at the time of the check.
    EXPECT_EQ(answer.settings->changes,
              (std::vector<store::SettingChange>{
                  tool_card_row("sort_direction", "descending", "Sort order", "Ascending", "Descending"),
                  tool_card_row("hidden_files", "show", "Hidden files", "Hide", "Show"),
                  tool_card_row("folders_first", "off", "Folders first", "On", "Off"),
              }));
    // With a card to show, the words of the answer are left as they are; a closing note is added
    // only when no row remains.
    EXPECT_EQ(answer.text, "I would sort newest first.");

    // The same setting proposed twice gives a single row. Dark stays, as it differs from the light
    // theme of the window, and the later light does not replace it.
    const store::ChatMessage twice = checked("Dark it is.", {{"theme", "dark"}, {"theme", "light"}});
    ASSERT_TRUE(twice.settings);
    EXPECT_EQ(twice.settings->changes,
              (std::vector<store::SettingChange>{tool_card_row("theme", "dark", "Theme", "Light", "Dark")}));
}

// Three ways to end without a card: a valid change that the window already holds, no valid change
// at all, and no change proposed. The first two add a note of their own, the last adds nothing.
TEST_F(SettingsCheck, WithoutARowTheAnswerEndsWithWhySo) {
    // Held by the window already; the unknown change beside it does not count.
    const store::ChatMessage held = checked("Light it is.", {{"theme", "light"}, {"ai_enabled", "on"}});
    EXPECT_FALSE(held.settings);
    // The note follows the answer after an empty line. One held setting is enough for this note,
    // even with an unknown one next to it.
    EXPECT_EQ(held.text, "Light it is.\n\nThat is already how it is set.");

    const store::ChatMessage unknown = checked("", {{"ai_enabled", "on"}, {"theme", "enable"}});
    EXPECT_FALSE(unknown.settings);
    // An empty answer becomes the note alone, without the empty line in front. Both changes fail
    // here, one by its id and the other by its value.
    EXPECT_EQ(unknown.text, "That one can only be changed in Settings.");

    const store::ChatMessage none = checked("Nothing proposed.", {});
    EXPECT_EQ(none.text, "Nothing proposed.");
    EXPECT_FALSE(none.settings);
}

// The check leaves out settings that already have the proposed value, which it can tell only from
// an open window. Without one, the light theme is offered although it may be in use, and the row
// has an empty `from`.
TEST_F(SettingsCheck, WithoutAnOpenWindowNothingIsComparedAndNoValueIsKnown) {
    // A hub of its own that no window was ever linked to. It gets the catalogue because the labels
    // of the card come from there.
    const hub::HubHandle unlinked = t.app().create<hub::AiHub>([](hub::HubCx&) {
        hub::AiHubStart start;
        start.copy = settings::load_copy_catalog();
        return hub::make_ai_hub(std::move(start));
    });
    // Puts a single empty answer into the chat before each check, so calls on the same hub do not
    // affect each other. An empty result means that no card was made.
    const auto proposed = [&](const hub::HubHandle& target) {
        return t.app().update(target, [&](hub::AiHub& h, hub::HubCx& cx) {
            store::ChatMessage answer;
            answer.who = store::ChatAuthor::Assistant;
            h.chat.messages = {answer};
            hub::check_setting_changes(h, cx, {{"theme", "light"}});
            return h.chat.messages.back().settings;
        });
    };
    const std::vector<store::SettingChange> unknown_from{tool_card_row("theme", "light", "Theme", "", "Light")};
    ASSERT_TRUE(proposed(unlinked));
    EXPECT_EQ(proposed(unlinked)->changes, unknown_from);

    // The same proposal against the open window gives no card, which shows that the rows above
    // come from the missing window and not from the change itself.
    EXPECT_FALSE(proposed(hub)) << "the open window holds the light theme";
    // The hub still has its link, but the window behind it is gone; this has to count the same as
    // having no link. The window count is checked first, so that the close is known to be
    // complete.
    t.platform().close_from_system(main.id());
    t.run_until_parked();
    ASSERT_EQ(main_window_count(), 0u);
    ASSERT_TRUE(proposed(hub));
    EXPECT_EQ(proposed(hub)->changes, unknown_from);
}

// A main window whose hub holds an answer with a pending card, answered from the window.
class SettingsCard : public SettingsCheck {
protected:
    // Makes the card from `changes` as the end of an answer does.
    void propose(const std::vector<store::IdValue>& changes) {
        // Each change must be one the table accepts and the window does not hold yet, with no
        // setting named twice. Otherwise the card has fewer rows than `changes` and the size check
        // fails.
        const store::ChatMessage answer = checked("Here is what I would change.", changes);
        ASSERT_TRUE(answer.settings) << "no card";
        ASSERT_EQ(answer.settings->changes.size(), changes.size());
    }
    // The undo answer's restore runs as a task of the window: it waits for its line.
    [[nodiscard]] ::testing::AssertionResult answer_card(std::uint8_t answer) {
        // Read before the answer is given: an undo takes the step off the top, and its label would
        // then be gone or belong to another step.
        const std::string label = w().files->undo_history.undo_top_label;
        app::window::answer_settings_proposal(t.app(), main, answer);
        t.run_until_parked();
        if (answer == app::window::kUndoSettingsAnswer) return settle("Undone: " + label);
        return ::testing::AssertionSuccess();
    }
    // Waits in real time, at most 20 s: the sleep lets other threads get on and the run after it
    // delivers what they finished. The status is compared before the first sleep, so a line that
    // is already showing ends the wait at once; wait only for a line that differs from the present
    // one.
    [[nodiscard]] ::testing::AssertionResult settle(const std::string& line) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (w().status_message != line && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            t.run_until_parked();
        }
        if (w().status_message == line) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "status is \"" << w().status_message << "\", waited for \"" << line << "\"";
    }
    // Gives `fn` the window and its context without the second argument, which no caller needs,
    // and runs the work it set off before returning.
    template <typename F>
    void in_window(F&& fn) {
        main.update(t.app(), [&](app::window::QuillonWindow& w, uikit::Window&,
                                 uikit::Ctx<app::window::QuillonWindow>& cx) { fn(w, cx); });
        t.run_until_parked();
    }
    // Reads the last message and expects a card on it. Once a notice follows the card, the card
    // has to be reached by its index.
    store::ProposalState card_state() { return t.app().read(hub).chat.messages.back().settings->state; }
    const app::window::QuillonWindow& w() { return window(main); }
    // Counts the steps that hold setting values and skips those of other kinds. The newest step is
    // kept apart from the older ones, so both places have to be looked at.
    std::size_t settings_steps() {
        std::size_t count = 0;
        if (w().files->undo_history.undo_top &&
            std::holds_alternative<files::undo::SettingValues>(w().files->undo_history.undo_top->kind))
            ++count;
        for (const files::undo::UndoEntry& entry : w().files->undo_history.undo_history)
            if (std::holds_alternative<files::undo::SettingValues>(entry.step.kind)) ++count;
        return count;
    }
};

// Follows one card all the way: the setting, the status line, the log, the saved chat, the undo
// step and the settings file, then the way back through the undo of the window.
TEST_F(SettingsCard, OneChangeIsAppliedWithOneResultLineAndOneUndoStep) {
    propose({{"time_format", "12-hour"}});
    // Started after the card was made, so it holds only what answering the card writes.
    log::ScopedLogCapture logs(log::Level::Info);
    ASSERT_TRUE(answer_card(app::window::kApplySettingsAnswer));
    EXPECT_EQ(w().settings.time_format, settings::TimeFormat::twelve_hour);
    EXPECT_EQ(w().status_message, "Changed time format. Undo brings it back");
    EXPECT_TRUE(logs.contains("ai settings applied: time_format", "quillon::ai::settings_tool"));
    EXPECT_EQ(card_state(), store::ProposalState::Applied);
    // Loaded from the chat folder and not taken from the hub, since a card that was saved as
    // pending could be answered again after a restart.
    EXPECT_EQ(store::load_chat(t.app().read(hub).chats_dir, t.app().read(hub).chat.id)->messages.back().settings->state,
              store::ProposalState::Applied)
        << "the answered card is saved";
    ASSERT_EQ(settings_steps(), 1u);
    const auto& step = std::get<files::undo::SettingValues>(w().files->undo_history.undo_top->kind);
    // The step keeps codes, not texts: 0 is the 24 hour form the window had and 1 the 12 hour form
    // it got. The undo needs the earlier code to go back.
    EXPECT_EQ(step.values_before, std::vector{settings::setting_change(SettingId::time_format, 0)});
    EXPECT_EQ(step.values_after, std::vector{settings::setting_change(SettingId::time_format, 1)});
    EXPECT_NE(app::testing::read_file(settings_file()).find("12"), std::string::npos) << "saved";

    // The second press finds the card already applied and must add no step; otherwise one undo
    // would no longer bring the old value back.
    ASSERT_TRUE(answer_card(app::window::kApplySettingsAnswer));
    EXPECT_EQ(settings_steps(), 1u) << "an applied card is answered once";
    // Uses the undo of the file history and not the button of the card, to show that changed
    // settings are on the same stack as file steps.
    in_window([](app::window::QuillonWindow& w, auto&) {
        files::history::undo_last(app::window::hosts::files_host(w).ref());
    });
    // The label of the step is the very status line shown after applying, hence the sentence about
    // undo inside it. The word in front sets it apart from the line already showing, so the wait
    // does not end early.
    ASSERT_TRUE(settle("Undone: Changed time format. Undo brings it back"));
    EXPECT_EQ(w().settings.time_format, settings::TimeFormat::twenty_four_hour);
}

// With more than one change the status gives their number and not a name, and all of them go into
// one undo step. Three steps would need three undos to take back one card.
TEST_F(SettingsCard, SeveralChangesAreCountedAndTakenBackTogether) {
    propose({{"view", "grid"}, {"striped_rows", "yes"}, {"enter_key", "open"}});
    ASSERT_TRUE(answer_card(app::window::kApplySettingsAnswer));
    EXPECT_EQ(w().status_message, "Changed 3 settings. Undo brings it back");
    EXPECT_EQ(w().view_mode, settings::ViewMode::grid);
    EXPECT_TRUE(w().settings.striped_rows);
    EXPECT_EQ(w().settings.enter_key, settings::EnterKeyAction::open);
    EXPECT_EQ(settings_steps(), 1u);

    // The undo of the card restores all three values at once and takes the step off the stack, so
    // none is left to be undone a second time.
    ASSERT_TRUE(answer_card(app::window::kUndoSettingsAnswer));
    EXPECT_EQ(w().view_mode, settings::ViewMode::details);
    EXPECT_FALSE(w().settings.striped_rows);
    EXPECT_EQ(w().settings.enter_key, settings::EnterKeyAction::rename);
    EXPECT_EQ(settings_steps(), 0u);
}

// A card can grow old while it waits. Its rows were compared when it was made, so applying has to
// compare again with what the window holds now.
TEST_F(SettingsCard, ChangesMadeByHandMeanwhileLeaveNothingToDo) {
    propose({{"hidden_files", "show"}, {"sort", "size"}});
    // Sets by hand just what the card proposes: code 1 shows hidden files and code 3 sorts by
    // size. Both rows of the card are then without effect.
    in_window([](app::window::QuillonWindow& w, auto& cx) {
        window::apply_setting(w, settings::setting_change(SettingId::hidden, 1), cx);
        window::apply_setting(w, settings::setting_change(SettingId::sort, 3), cx);
    });
    log::ScopedLogCapture logs(log::Level::Info);
    ASSERT_TRUE(answer_card(app::window::kApplySettingsAnswer));
    EXPECT_EQ(w().status_message, "Nothing to change. Those settings are already set that way");
    // The card is done although nothing changed, so it cannot be applied later. No undo step and
    // no log line are written, as there is nothing to take back.
    EXPECT_EQ(card_state(), store::ProposalState::Applied);
    EXPECT_EQ(settings_steps(), 0u);
    EXPECT_FALSE(logs.contains("ai settings applied"));
}

TEST_F(SettingsCard, DecliningOrAnAnswerInFlightChangesNoSetting) {
    propose({{"icon_style", "flat"}});
    // A known text in the status line, so that any message written by declining would be noticed.
    in_window([](app::window::QuillonWindow& w, auto&) { w.status_message = "Before"; });
    const auto control = lumenforge::providers::StopSignal::create();
    // A held control marks an answer as still running. While it is there, both applying and
    // declining leave the card as it is.
    t.app().update(hub, [&](hub::AiHub& h, hub::HubCx&) { h.answer_control = control; });
    ASSERT_TRUE(answer_card(app::window::kApplySettingsAnswer));
    ASSERT_TRUE(answer_card(app::window::kDeclineSettingsAnswer));
    EXPECT_EQ(card_state(), store::ProposalState::Pending) << "nothing is answered while an answer runs";
    EXPECT_EQ(w().settings.icon_style, settings::IconStyle::glass);

    // With the control gone the same card can be answered, which shows that the earlier presses
    // were ignored and not remembered.
    t.app().update(hub, [&](hub::AiHub& h, hub::HubCx&) { h.answer_control.reset(); });
    ASSERT_TRUE(answer_card(app::window::kDeclineSettingsAnswer));
    EXPECT_EQ(card_state(), store::ProposalState::Declined);
    EXPECT_EQ(w().status_message, "Before");
    EXPECT_EQ(w().settings.icon_style, settings::IconStyle::glass);
    // Declining is final: a later press on apply neither changes the setting nor adds an undo
    // step.
    ASSERT_TRUE(answer_card(app::window::kApplySettingsAnswer));
    EXPECT_EQ(card_state(), store::ProposalState::Declined) << "a declined card stays declined";
    EXPECT_EQ(settings_steps(), 0u);
}

// The theme is held twice, by the window and as a flag in the hub. Both have to move together when
// it is applied and again when it is undone.
TEST_F(SettingsCard, ADarkThemeAppliedAndUndoneBringsTheLookBack) {
    propose({{"Theme", "Dark"}});
    ASSERT_TRUE(answer_card(app::window::kApplySettingsAnswer));
    EXPECT_EQ(w().theme, settings::Theme::dark);
    EXPECT_TRUE(t.app().read(hub).dark) << "the hub follows the look";
    ASSERT_TRUE(answer_card(app::window::kUndoSettingsAnswer));
    EXPECT_EQ(w().theme, settings::Theme::light);
    EXPECT_FALSE(t.app().read(hub).dark);
}

// Here the card is answered through the hub alone, and the window to change comes from the link of
// the hub. Three cases differ: an open window is changed, a closed one is passed over in silence,
// and a missing link is answered with a notice.
TEST_F(SettingsCard, TheAssistantWindowsAnswerRunsOnTheLinkedWindowOnly) {
    propose({{"folder_sizes", "on"}});
    answer_setting_card(t.app(), hub, app::window::kApplySettingsAnswer);
    t.run_until_parked();
    EXPECT_TRUE(w().settings.folder_sizes);
    EXPECT_EQ(card_state(), store::ProposalState::Applied);

    // A closed window: nothing at all.
    propose({{"git_status", "off"}});
    t.platform().close_from_system(main.id());
    t.run_until_parked();
    ASSERT_EQ(main_window_count(), 0u);
    // Counted after the window closed and before the answer, so that a notice added by mistake
    // would show as one message more.
    const std::size_t messages = t.app().read(hub).chat.messages.size();
    answer_setting_card(t.app(), hub, app::window::kApplySettingsAnswer);
    EXPECT_EQ(t.app().read(hub).chat.messages.size(), messages);
    EXPECT_EQ(card_state(), store::ProposalState::Pending);

    // No window linked: a notice, saved, and the card still waits.
    t.app().update(hub, [](hub::AiHub& h, hub::HubCx&) { h.window.reset(); });
    answer_setting_card(t.app(), hub, app::window::kApplySettingsAnswer);
    const hub::AiHub& after = t.app().read(hub);
    ASSERT_EQ(after.chat.messages.size(), messages + 1);
    EXPECT_EQ(after.chat.messages.back().who, store::ChatAuthor::Notice);
    EXPECT_EQ(after.chat.messages.back().text, "Open a Quillon window to change settings, then ask again.");
    // The notice is now the last message, so the card is the one before it, at the old count less
    // one. It is still pending and can be applied once a window is linked.
    EXPECT_EQ(after.chat.messages[messages - 1].settings->state, store::ProposalState::Pending);
    // Read back from disk to show that the notice was saved with the chat and not only added in
    // memory.
    const auto saved = store::load_chat(after.chats_dir, after.chat.id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->messages.size(), messages + 1);
}

}  // namespace
}  // namespace quillon::app::ai
