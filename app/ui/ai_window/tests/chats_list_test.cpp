// The AI window's sidebar over a main window with its hub and real chat files in its
// chats folder, dated by a fixed clock: the days the chats are grouped by, the search, the
// keys, the rows' fills, renaming in place, the delete questions, "Clear All", the row
// menu and the page links.
#include "app/ai/window/state/chats.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ai/chats/store.h"
#include "app/ai/tests/panel_world.h"
#include "app/ai/window/ai_window.h"
#include "app/settings/theme.h"
#include "app/ui/components/text_input.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"

namespace quillon::app::testing {
namespace {

namespace aiw = ai::window::state;

// The local date of the fixed clock is 2026-12-15, at 12:00, two hours east of UTC.
constexpr int kListOffset = 7200;
// 56 years of 365 days and 14 leap days reach 2026-01-01 at 20,454, and 348 more days reach
// December 15.
constexpr std::int64_t kDecember15 = 20'802;  // days from 1970-01-01

// Seconds of the local time `hour`:`minute` on 2026-12-15 plus `days`.
std::int64_t local_at(int days, int hour, int minute = 0) {
    // The local wall time is counted as if it were UTC and then moved back by the offset. Noon on
    // day 0 is 1,797,292,800 + 43,200 - 7,200 = 1,797,328,800, which is 10:00 UTC. Negative `days`
    // give earlier dates.
    return (kDecember15 + days) * 86'400 + hour * 3600 + minute * 60 - kListOffset;
}
const ::quillon::UtcOffset kListUtcOffset = ::quillon::UtcOffset::from_seconds(kListOffset);
const std::int64_t kListNow = local_at(0, 12);

::quillon::ai::ChatSummary summary(std::string id, std::string title, std::int64_t updated) {
    return {std::move(id), std::move(title), updated};
}

// The groups hold pointers to summaries, not copies, so the tests keep the summaries in a named
// vector while they read a group.
std::vector<std::string> ids_of(const std::vector<const ::quillon::ai::ChatSummary*>& chats) {
    std::vector<std::string> out;
    for (const auto* chat : chats) out.push_back(chat->id);
    return out;
}

TEST(ChatsListDays, DayNumbersAreJulianAndZeroOutsideTheDatedYears) {
    const ::quillon::UtcOffset utc{};
    // The Unix epoch is Julian day 2,440,588, and 20,802 days later gives the 2,461,390 expected
    // below.
    EXPECT_EQ(aiw::chat_day_number(utc, 0), 2'440'588);
    EXPECT_EQ(aiw::chat_day_number(kListUtcOffset, local_at(0, 0)), 2'461'390);
    // Local midnight is 22:00 UTC on December 14, so both instants share one UTC date. The
    // different numbers show that the offset is added before the day is taken.
    EXPECT_EQ(aiw::chat_day_number(kListUtcOffset, local_at(0, 0) - 1), 2'461'389) << "a second before midnight";
    // Zero stands for "no date". The two limits themselves still have one, as the checks below
    // show.
    EXPECT_EQ(aiw::chat_day_number(utc, aiw::kFirstChatSecond - 1), 0);
    EXPECT_EQ(aiw::chat_day_number(utc, aiw::kLastChatSecond + 1), 0);
    EXPECT_NE(aiw::chat_day_number(utc, aiw::kFirstChatSecond), 0);
    EXPECT_NE(aiw::chat_day_number(utc, aiw::kLastChatSecond), 0);
    // The second is within the limits, but the offset moves the local time out of them. The range
    // therefore has to hold for the local date and not just for the UTC second.
    EXPECT_EQ(aiw::chat_day_number(::quillon::UtcOffset::from_seconds(-3600), aiw::kFirstChatSecond), 0)
        << "the local date falls in year -10000";
    EXPECT_EQ(aiw::chat_day_number(kListUtcOffset, aiw::kLastChatSecond), 0) << "the local date falls in year 10000";
}

TEST(ChatsListDays, ChatsGoToTheirDaysInTheSavedOrder) {
    const std::vector<::quillon::ai::ChatSummary> chats = {
        summary("f0", "Tomorrow", local_at(1, 10)),
        summary("f1", "Midnight", local_at(0, 0)),
        summary("f2", "Late yesterday", local_at(-1, 23, 59)),
        summary("f3", "Two days", local_at(-2, 9)),
        summary("f4", "Six days", local_at(-6, 9)),
        summary("f5", "Seven days", local_at(-7, 23, 59)),
        summary("f6", "Out of range", aiw::kLastChatSecond + 1),
    };
    // Calendar days decide, not elapsed hours: "f5" is 6 days, 12 hours and 1 minute before now,
    // yet its date is seven days back, so it is older.
    const aiw::SavedChatGroups grouped = aiw::group_saved_chats(chats, "", kListNow, kListUtcOffset);
    using G = aiw::ChatGroup;
    // A chat dated in the future goes under today, so a clock that was ahead when the chat was
    // saved does not hide it.
    EXPECT_EQ(ids_of(grouped.groups[std::size_t(G::today)]), (std::vector<std::string>{"f0", "f1"}));
    EXPECT_EQ(ids_of(grouped.groups[std::size_t(G::yesterday)]), (std::vector<std::string>{"f2"}));
    // This group takes dates two to six days back.
    EXPECT_EQ(ids_of(grouped.groups[std::size_t(G::this_week)]), (std::vector<std::string>{"f3", "f4"}));
    // "f6" has day number 0 and falls into the last group instead of being dropped.
    EXPECT_EQ(ids_of(grouped.groups[std::size_t(G::older)]), (std::vector<std::string>{"f5", "f6"}));
    // The visible ids are the groups one after the other, and the keys count rows by them. Nothing
    // is sorted here: "f6" has the latest time of all and still comes last, as in the input.
    EXPECT_EQ(grouped.visible_ids, (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "f6"}));
}

TEST(ChatsListDays, TheQueryMatchesTitlesAsSubstringsOnly) {
    const std::vector<::quillon::ai::ChatSummary> chats = {
        summary("a1", "Quarterly report", kListNow),
        summary("a2", "r e p", kListNow),
        summary("a3", "Ärger im Repo", kListNow),
    };
    // "rep" is found inside "report" and, in spite of its capital, inside "Repo". The letters of
    // "r e p" are in the right order but not adjacent, so that title does not match.
    EXPECT_EQ(aiw::group_saved_chats(chats, "rep", kListNow, kListUtcOffset).visible_ids,
              (std::vector<std::string>{"a1", "a3"}));
    // The lower-case "är" finds "Ärger", so ignoring case works beyond ASCII letters too.
    EXPECT_EQ(aiw::group_saved_chats(chats, "är", kListNow, kListUtcOffset).visible_ids,
              (std::vector<std::string>{"a3"}));
    // With its trailing space kept, "rep " would need a space after "rep", but an "o" follows in
    // both titles.
    EXPECT_EQ(aiw::group_saved_chats(chats, "rep ", kListNow, kListUtcOffset).visible_ids, std::vector<std::string>{})
        << "the query is not trimmed";
}

// Whether an element paints `expected` as its own first fill; `none` asks for no fill.
bool paints(const uikit::FoundElement* found, std::optional<uikit::Rgba> expected) {
    // A missing element fails even when no fill is expected, so a row that was not drawn cannot
    // pass as an unlit one.
    if (!found) return false;
    // A first quad with zero alpha counts as no fill, the same as having no quads.
    if (found->quads.empty() || found->quads.front().background.solid.a == 0) return !expected;
    if (!expected) return false;
    const uikit::Hsla drawn = found->quads.front().background.solid;
    // Both colours are compared as HSLA with a small tolerance, because the conversion from RGBA
    // leaves rounding differences in the floats.
    const uikit::Hsla e = uikit::to_hsla(*expected);
    return std::abs(drawn.h - e.h) < 1e-3 && std::abs(drawn.s - e.s) < 1e-3 && std::abs(drawn.l - e.l) < 1e-3 &&
           std::abs(drawn.a - e.a) < 1e-3;
}

// The tests take slot 2 as the fill of a hovered or highlighted row and slot 15 as the fill of the
// open chat and of the current page's link.
const settings::ExtendedPalette kSidebarLight = settings::extended_palette(false);

// A test first saves its chats and then calls open_saved. After that it acts through real input
// (click, key, right_press) or directly on the state (in_ai, ask_ai), and checks the state, the
// drawn elements and the files. Each helper that acts runs the app until it is idle, so a check
// can follow at once.
class ChatsListWorld : public PanelWorld {
protected:
    template <typename F>
    void in_ai(F&& fn) {
        (void)ai::window::find_ai_window(t.app())->update(
            t.app(), [&](aiw::AiWindow& w, uikit::Window& window, aiw::AiWindowCx& cx) { fn(w, window, cx); });
        t.run_until_parked();
    }
    // The same, answering what `fn` answers.
    template <typename F>
    auto ask_ai(F&& fn) {
        // The lambda returns by value, so the answer is a copy taken inside the update and is not
        // changed by the work that runs afterwards.
        auto result = ai::window::find_ai_window(t.app())->update(
            t.app(), [&](aiw::AiWindow& w, uikit::Window& window, aiw::AiWindowCx& cx) { return fn(w, window, cx); });
        t.run_until_parked();
        return result.value();
    }
    // Writes a chat file; the newest chat comes first in the list.
    void save(std::string id, std::string title, std::int64_t updated) {
        ::quillon::ai::Chat chat;
        chat.id = std::move(id);
        chat.title = std::move(title);
        chat.created = updated;
        chat.updated = updated;
        ::quillon::ai::ChatMessage question;
        question.who = ::quillon::ai::ChatAuthor::User;
        question.text = "hello";
        chat.messages.push_back(std::move(question));
        ASSERT_TRUE(::quillon::ai::write_chat_file(chats_folder(), chat));
    }
    std::filesystem::path chats_folder() {
        // The folder is made on first use and left as it is later, so saving before any window is
        // open and reading after everything was cleared both work.
        const std::filesystem::path folder = dir.path() / "chats-of-the-list";
        std::filesystem::create_directories(folder);
        return folder;
    }
    // Saves the three chats "c1", "c2" and "c3", newest first.
    void save_three() {
        // Two chats of today and one of yesterday: the list has two headers, but the keys number
        // the rows 0, 1 and 2 across them.
        save("c1", "First", local_at(0, 11));
        save("c2", "Second", local_at(0, 10));
        save("c3", "Third", local_at(-1, 10));
    }
    // The hub reads and writes the chats in the list's folder.
    void use_list_folder() {
        in_hub([&](ai::hub::AiHub& h, ai::hub::HubCx&) { h.chats_dir = chats_folder(); });
    }
    // Opens the main window and the AI window over the list's folder on the fixed clock.
    void open_saved() {
        open_work();
        use_list_folder();
        ai::window::open_ai_window(t.app());
        t.run_until_parked();
        // The clock is replaced once the window exists. The notification then has the rows grouped
        // again by the fixed day instead of the machine's date.
        in_ai([](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) {
            w.chats_clock = [] { return aiw::ChatsListTime{kListNow, kListUtcOffset}; };
            cx.notify();
        });
    }

    uikit::WindowId ai_id() { return ai::window::find_ai_window(t.app()).value().id(); }
    uikit::Handle<aiw::AiWindow> ai_root() { return *uikit::AnyWindowHandle(ai_id()).root<aiw::AiWindow>(t.app()); }
    const aiw::AiWindow& ai() { return t.app().read(ai_root()); }
    const uikit::FoundElement* find(std::string_view id) {
        // The lookup waits for a frame drawn now, so each call reflects the state at that moment.
        uikit::Window* w = t.app().window(ai_id());
        w->request_frame();
        t.run_until_parked();
        return w->frame().find(uikit::ElementId(id));
    }
    uikit::Point<float> centre(std::string_view id) {
        const uikit::FoundElement* found = find(id);
        // ASSERT cannot be used in a function that returns a value, so a missing element marks the
        // test as failed and the point {0, 0} is returned.
        EXPECT_NE(found, nullptr) << id;
        if (!found) return {};
        const uikit::Bounds<float> b = found->bounds;
        return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    }
    void input(const uikit::InputEvent& event) {
        t.platform().input(ai_id(), event);
        t.run_until_parked();
    }
    void click(std::string_view id) {
        const uikit::Point<float> at = centre(id);
        // The pointer is moved there before the press, as with a real mouse, so the element is
        // already hovered when the click comes.
        input(uikit::MouseMoveEvent{at, std::nullopt, {}});
        t.platform().system_click(ai_id(), at);
        t.run_until_parked();
    }
    void right_press(uikit::Point<float> at) {
        input(uikit::MouseMoveEvent{at, std::nullopt, {}});
        // Press and release both go to the given point, so the caller can compare that same point
        // with where the menu opens.
        input(uikit::MouseDownEvent{uikit::MouseButton::Right, at, {}, 1});
        input(uikit::MouseUpEvent{uikit::MouseButton::Right, at, {}, 1});
    }
    void key(std::string name) {
        // Called for the frame it draws: the key then goes through an element tree that fits the
        // current focus and state.
        find("ai-window");
        input(uikit::KeyDownEvent{std::move(name), {}, std::nullopt, false});
    }
    void focus_list() {
        in_ai([](aiw::AiWindow& w, uikit::Window& window, aiw::AiWindowCx&) { window.focus(w.focus_handle); });
    }
    void set_search(std::string text) {
        // The whole text is replaced without key events, so this works wherever the focus is.
        in_ai([&](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) {
            cx.update(w.search_input, [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
                input.set_text(text, icx);
            });
        });
    }
    void set_rename_text(std::string text) {
        in_ai([&](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) {
            cx.update(w.rename_input, [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
                input.set_text(text, icx);
            });
        });
    }
    std::vector<std::string> saved_titles() {
        // Read back from the files and not from the window, so the tests see what was really
        // stored, in the saved order.
        std::vector<std::string> out;
        for (const auto& chat : ::quillon::ai::list_saved_chats(chats_folder())) out.push_back(chat.title);
        return out;
    }
    bool row_shown(std::string_view id) { return find(fmt::format("ai-window-chat-{}", id)) != nullptr; }
    // The group headers drawn, top to bottom.
    std::vector<std::string> headers() {
        // Each header's height is copied at once together with its key. Pairs compare by the first
        // part, so sorting puts the headers in the order they have on screen, whatever order they
        // were looked up in.
        std::vector<std::pair<float, std::string>> found;
        for (const char* key : {"today", "yesterday", "this_week", "older"})
            if (const uikit::FoundElement* header = find(fmt::format("ai-window-group-{}", key)))
                found.emplace_back(header->bounds.origin.y, key);
        std::ranges::sort(found);
        std::vector<std::string> out;
        for (auto& [y, key] : found) out.push_back(key);
        return out;
    }
};

// ---- Days and search

TEST_F(ChatsListWorld, RowsSitUnderTheirDaysAndEmptyDaysDrawNoHeader) {
    // The dates lie on the edges of the groups: a day ahead, the first second of today, and six
    // and seven days back. None is from yesterday, so that header must be missing.
    save("d1", "Tomorrow", local_at(1, 8));
    save("d2", "Midnight", local_at(0, 0));
    save("d3", "Last week", local_at(-6, 12));
    save("d4", "Long ago", local_at(-7, 12));
    open_saved();
    EXPECT_EQ(headers(), (std::vector<std::string>{"today", "this_week", "older"}));
    // Starts below zero so that an element at the very top passes the strict comparison too.
    float last = -1;
    for (const char* id :
         {"ai-window-group-today", "ai-window-chat-d1", "ai-window-chat-d2", "ai-window-group-this_week",
          "ai-window-chat-d3", "ai-window-group-older", "ai-window-chat-d4"}) {
        const uikit::FoundElement* found = find(id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_GT(found->bounds.origin.y, last) << id;
        last = found->bounds.origin.y;
    }
    EXPECT_EQ(find("ai-window-sidebar")->bounds.size.width, 220);
}

TEST_F(ChatsListWorld, ASearchInCapitalsFindsTheTitleAndANoMatchLeavesKeysAlone) {
    save("e1", "Quarterly report", local_at(0, 9));
    save("e2", "r e p", local_at(0, 8));
    open_saved();
    // Neither the capitals in the query nor those in the title matter, while "r e p" is still not
    // matched.
    set_search("REP");
    EXPECT_TRUE(row_shown("e1"));
    EXPECT_FALSE(row_shown("e2"));

    set_search("nothing like it");
    EXPECT_TRUE(headers().empty());
    EXPECT_FALSE(row_shown("e1"));
    focus_list();
    // With no rows there is nothing to move to, so the highlight stays unset instead of becoming
    // 0.
    key("down");
    EXPECT_FALSE(ai().highlighted_chat);
    // Whether the key stopped cannot be seen from the state, so the handler is called directly for
    // its answer.
    const bool stopped = ask_ai([](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) {
        return aiw::chats_list_keys(w, std::vector<std::string>{}, "enter", cx);
    });
    EXPECT_FALSE(stopped) << "the key goes on";
}

TEST_F(ChatsListWorld, AnEmptyStoreDrawsNoRowsAndClearAllNeverAsks) {
    open_saved();
    EXPECT_TRUE(headers().empty());
    ASSERT_NE(find("ai-window-clear"), nullptr);
    click("ai-window-clear");
    EXPECT_FALSE(ai().confirm_clear_all) << "drawn disabled";
    // The flag is forced on past the disabled button. The question still stays away, because
    // drawing it needs at least one chat as well as the flag.
    in_ai([](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) {
        w.confirm_clear_all = true;
        cx.notify();
    });
    EXPECT_EQ(find("ai-window-clear-ask"), nullptr);
    EXPECT_NE(find("ai-window-clear"), nullptr);
    focus_list();
    // Not even escape stops here, although the clear-all flag is set: the empty list comes before
    // what each key does.
    for (const char* name : {"down", "enter", "delete", "escape"}) {
        const bool stopped = ask_ai([&](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) {
            return aiw::chats_list_keys(w, std::vector<std::string>{}, name, cx);
        });
        EXPECT_FALSE(stopped) << name;
    }
    key("down");
    EXPECT_FALSE(ai().highlighted_chat);
    EXPECT_TRUE(ai().confirm_clear_all) << "escape in an empty list does nothing";
}

// ---- Keys

TEST_F(ChatsListWorld, DownWalksTheRowsAndEnterOpensTheHighlightedChatOnThePageOfChats) {
    save_three();
    open_saved();
    focus_list();
    std::vector<std::uint32_t> walked;
    for (int i = 0; i < 3; ++i) {
        key("down");
        // 99 is no row of this list, so an unset highlight would show up as a mismatch and not be
        // taken for row 0.
        walked.push_back(ai().highlighted_chat.value_or(99));
    }
    // The unset highlight counts as row 0, so the first down gives 1, the next 2, and the third
    // stays on the last row.
    EXPECT_EQ(walked, (std::vector<std::uint32_t>{1, 2, 2}));
    EXPECT_TRUE(paints(find("ai-window-chat-c3"), kSidebarLight.slot(2))) << "the highlighted row";

    // Enter is pressed from another page, to show that opening a chat also turns back to the page
    // of chats.
    in_ai([](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) { aiw::show_page(w, aiw::kProvidersPage, cx); });
    focus_list();
    key("enter");
    EXPECT_EQ(ai().page, aiw::kChatPage);
    EXPECT_EQ(hub().chat.id, "c3");

    // Three times up from row 2 goes 1, 0, 0: the top row does not wrap around to the last.
    key("up");
    key("up");
    key("up");
    EXPECT_EQ(ai().highlighted_chat, 0u);
}

TEST_F(ChatsListWorld, DeleteAskInTheListAndPastTheEndChangesNothingButStops) {
    save_three();
    open_saved();
    focus_list();
    key("down");
    key("backspace");
    EXPECT_EQ(ai().delete_ask, "c2");
    EXPECT_NE(find("ai-history-yes-c2"), nullptr) << "the row asks";
    key("up");
    // The highlight went from row 1 to row 0, so the question passes from "c2" to "c1". There is a
    // single delete_ask, hence no two rows ask at once.
    key("delete");
    EXPECT_EQ(ai().delete_ask, "c1") << "the question moves";

    const std::vector<std::string> ids = {"c1", "c2", "c3"};
    for (const char* name : {"delete", "backspace", "enter"}) {
        const auto [stopped, ask, page] = ask_ai([&](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) {
            // Index 3 is one past the last of three rows. Down would come back to the last row,
            // but these keys act on a chat, and finding none they do nothing. They still stop, so
            // they do not reach another handler.
            w.highlighted_chat = 3;
            w.page = aiw::kKnowledgePage;
            const bool stop = aiw::chats_list_keys(w, ids, name, cx);
            // Taken inside the same update, before a redraw or other work can touch the fields.
            return std::tuple{stop, w.delete_ask, w.page};
        });
        EXPECT_TRUE(stopped) << name;
        EXPECT_EQ(ask, "c1") << name;
        EXPECT_EQ(page, aiw::kKnowledgePage) << name;
    }
    EXPECT_EQ(saved_titles().size(), 3u);
}

TEST_F(ChatsListWorld, EscapeClosesOnlyAShowingClearAllQuestion) {
    save_three();
    open_saved();
    focus_list();
    // Both questions are open at once, so the test can tell which of them escape closes.
    in_ai([](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) {
        w.delete_ask = "c2";
        w.confirm_clear_all = true;
        cx.notify();
    });
    EXPECT_NE(find("ai-window-clear-ask"), nullptr);
    key("escape");
    EXPECT_FALSE(ai().confirm_clear_all);
    EXPECT_EQ(ai().delete_ask, "c2") << "the row's question stays";
    EXPECT_EQ(find("ai-window-clear-ask"), nullptr);

    // The list passed here has a row, so the false answer comes from the closed question and not
    // from the rule for empty lists.
    const bool stopped = ask_ai([](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) {
        return aiw::chats_list_keys(w, std::vector<std::string>{"c1"}, "escape", cx);
    });
    EXPECT_FALSE(stopped) << "nothing to close: the key goes on";
}

// ---- Rows

TEST_F(ChatsListWorld, TheOpenChatIsTintedOnlyOnThePageOfChats) {
    save_three();
    open_saved();
    click("ai-window-chat-c2");
    EXPECT_EQ(hub().chat.id, "c2");
    // The pointer still rests on the clicked row, where the hover fill would cover the tint, so it
    // is moved out of the sidebar first.
    input(uikit::MouseMoveEvent{{700, 700}, std::nullopt, {}});
    EXPECT_TRUE(paints(find("ai-window-chat-c2"), kSidebarLight.slot(15)));
    EXPECT_TRUE(paints(find("ai-window-chat-c1"), std::nullopt));
    // The chat stays open in the hub while these pages show; its row just loses the tint.
    for (std::uint8_t page : {aiw::kKnowledgePage, aiw::kProvidersPage, aiw::kPrivacyPage}) {
        in_ai([&](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) { aiw::show_page(w, page, cx); });
        EXPECT_TRUE(paints(find("ai-window-chat-c2"), std::nullopt)) << int(page);
    }
}

TEST_F(ChatsListWorld, AfterAWheelNoRowLightsUpUntilThePointerMovesTwoPixels) {
    // Forty rows make the list long enough to scroll. Each chat is one second older than the one
    // before, so "b00" is on top and all of them belong to today.
    for (int i = 0; i < 40; ++i) save(fmt::format("b{:02}", i), fmt::format("Chat {}", i), local_at(0, 11) - i);
    open_saved();
    const uikit::Point<float> at = centre("ai-window-chat-b05");
    input(uikit::MouseMoveEvent{at, std::nullopt, {}});
    EXPECT_TRUE(paints(find("ai-window-chat-b05"), kSidebarLight.slot(2))) << "hover before the wheel";
    const float top = find("ai-window-chat-b05")->bounds.origin.y;

    // The rows move up under a pointer that stays where it is, so a different row now lies beneath
    // it.
    input(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {0, -40}}, at, {}});
    ASSERT_LT(find("ai-window-chat-b05")->bounds.origin.y, top) << "the list scrolled";
    // Counts over the whole list, since after the scroll the row under the pointer need no longer
    // be "b05".
    auto lit = [&] {
        std::size_t n = 0;
        for (int i = 0; i < 40; ++i)
            if (paints(find(fmt::format("ai-window-chat-b{:02}", i)), kSidebarLight.slot(2))) ++n;
        return n;
    };
    EXPECT_EQ(lit(), 0u);
    // One pixel each way is about 1.4 pixels from where the wheel turned, still under two.
    input(uikit::MouseMoveEvent{{at.x + 1, at.y + 1}, std::nullopt, {}});
    EXPECT_EQ(lit(), 0u);
    // Two pixels from the wheel's position, but again just 1.4 from the last move. The row lights
    // up, so the distance is measured from the wheel's position and not from step to step.
    input(uikit::MouseMoveEvent{{at.x, at.y + 2}, std::nullopt, {}});
    EXPECT_EQ(lit(), 1u);
}

// ---- Renaming

TEST_F(ChatsListWorld, RenameFillsAndFocusesTheFieldAndStoresTheTrimmedTitle) {
    save_three();
    open_saved();
    // The row's menu knows which chat it was opened for, so the rename entry needs no id of its
    // own.
    right_press(centre("ai-window-chat-c2"));
    click("ai-window-chat-rename");
    EXPECT_EQ(ai().renaming, "c2");
    EXPECT_FALSE(ai().chat_menu);
    EXPECT_EQ(t.app().read(ai().rename_input).text, "Second");
    // Draws a frame before the focus is read.
    find("ai-window");
    EXPECT_EQ(t.app().window(ai_id())->focused(), std::optional(t.app().read(ai().rename_input).focus_handle.id()));
    ASSERT_NE(find("ai-window-chat-rename-field"), nullptr);

    click("ai-window-search");
    EXPECT_EQ(ai().renaming, "c2") << "a click elsewhere leaves it open";
    // The click on the search took the focus away. It is given back here, as Enter would otherwise
    // go to the search field and not finish the rename.
    in_ai([](aiw::AiWindow& w, uikit::Window& window, aiw::AiWindowCx& cx) {
        ui::components::focus_search_input(window, w.rename_input);
        cx.notify();
    });

    set_rename_text("  Plan  ");
    key("enter");
    EXPECT_FALSE(ai().renaming);
    // "Plan" keeps the second place, so a rename does not move the chat to the top of the
    // newest-first list.
    EXPECT_EQ(saved_titles(), (std::vector<std::string>{"First", "Plan", "Third"}));
}

TEST_F(ChatsListWorld, SpacesOrEscapeCloseTheFieldWithoutARename) {
    save_three();
    open_saved();
    for (const char* finish : {"enter", "escape"}) {
        in_ai([](aiw::AiWindow& w, uikit::Window& window, aiw::AiWindowCx& cx) {
            aiw::start_chat_rename(w, "c1", window, cx);
        });
        // Each key gets the text that tests it: spaces trim to an empty title, which Enter must
        // not store, while "Other" would be a valid title, so Escape has to be what discards it.
        set_rename_text(std::string(finish) == "enter" ? "   " : "Other");
        key(finish);
        EXPECT_FALSE(ai().renaming) << finish;
        EXPECT_EQ(saved_titles(), (std::vector<std::string>{"First", "Second", "Third"})) << finish;
    }

    // No saved chat has this id. The field opens all the same, and its empty text shows that
    // "Other" from the round before was not left in it.
    in_ai([](aiw::AiWindow& w, uikit::Window& window, aiw::AiWindowCx& cx) {
        aiw::start_chat_rename(w, "gone", window, cx);
    });
    EXPECT_EQ(ai().renaming, "gone");
    EXPECT_EQ(t.app().read(ai().rename_input).text, "") << "a chat gone meanwhile starts empty";
}

// ---- Deleting

TEST_F(ChatsListWorld, TheCrossAsksInTheRowAndDeleteOrCancelAnswer) {
    save_three();
    open_saved();
    // The pointer is put on the row before its cross is looked up, as a user would reach it.
    input(uikit::MouseMoveEvent{centre("ai-window-chat-c2"), std::nullopt, {}});
    click("ai-window-chat-delete-c2");
    EXPECT_EQ(ai().delete_ask, "c2");
    // The cross lies inside the row, so its click must not go on to the row and open the chat.
    EXPECT_NE(hub().chat.id, "c2") << "the row did not open";
    click("ai-history-no-c2");
    EXPECT_FALSE(ai().delete_ask);
    EXPECT_TRUE(row_shown("c2"));

    // The second way to the same question: the menu sets the same delete_ask, so the row answers
    // it with the same two buttons.
    right_press(centre("ai-window-chat-c2"));
    click("ai-window-chat-delete");
    EXPECT_EQ(ai().delete_ask, "c2") << "the menu asks the same";
    EXPECT_FALSE(ai().chat_menu);
    click("ai-history-yes-c2");
    EXPECT_FALSE(ai().delete_ask);
    EXPECT_EQ(saved_titles(), (std::vector<std::string>{"First", "Third"}));
    EXPECT_FALSE(row_shown("c2"));
}

TEST_F(ChatsListWorld, ClearAllCountsEveryChatAndStartsANewOne) {
    save_three();
    open_saved();
    // Opens a chat that is about to be deleted, so that the end of the test can tell whether the
    // hub moved on to a new one.
    click("ai-window-chat-c1");
    set_search("third");
    EXPECT_FALSE(row_shown("c1"));
    click("ai-window-clear");
    EXPECT_TRUE(ai().confirm_clear_all);
    ASSERT_NE(find("ai-window-clear-ask"), nullptr);
    // The search leaves one row on screen, but the question counts all saved chats, because the
    // hidden ones are deleted as well.
    EXPECT_EQ(aiw::clear_all_question(ai()), "Delete all 3 chats?");
    click("ai-window-clear-cancel");
    EXPECT_FALSE(ai().confirm_clear_all);

    click("ai-window-clear");
    click("ai-window-clear-confirm");
    EXPECT_FALSE(ai().confirm_clear_all);
    // The files of the two chats hidden by the search are gone too.
    EXPECT_TRUE(saved_titles().empty());
    EXPECT_NE(hub().chat.id, "c1") << "a new chat";
    EXPECT_FALSE(row_shown("c3"));
}

// ---- The row menu

TEST_F(ChatsListWorld, ARightPressOpensTheMenuThereAndTheBackdropOnlyClosesIt) {
    save_three();
    open_saved();
    const uikit::Point<float> at = centre("ai-window-chat-c1");
    right_press(at);
    ASSERT_TRUE(ai().chat_menu);
    EXPECT_EQ(ai().chat_menu->first, "c1");
    const uikit::FoundElement* menu = find("ai-window-chat-menu");
    ASSERT_NE(menu, nullptr);
    const uikit::Point<float> sidebar = find("ai-window-sidebar")->bounds.origin;
    EXPECT_EQ(menu->bounds.origin.x, sidebar.x + at.x);
    EXPECT_EQ(menu->bounds.origin.y, sidebar.y + at.y);

    // A right press on another row while the menu is open goes to that row and moves the menu
    // there, unlike the left click below.
    right_press(centre("ai-window-chat-c3"));
    ASSERT_TRUE(ai().chat_menu);
    EXPECT_EQ(ai().chat_menu->first, "c3") << "the menu moved";

    const std::string open_before = hub().chat.id;
    // With the menu open this click lands on the backdrop, which lies over the rows. It closes the
    // menu and goes no further.
    click("ai-window-chat-c2");
    EXPECT_FALSE(ai().chat_menu);
    EXPECT_EQ(find("ai-window-chat-menu-backdrop"), nullptr);
    EXPECT_EQ(hub().chat.id, open_before) << "the row under the backdrop did not open";
}

// ---- Links and buttons

TEST_F(ChatsListWorld, LinksTurnThePageAndRowsAndNewChatBringTheChatsBack) {
    save_three();
    open_saved();
    struct {
        const char* id;
        std::uint8_t page;
    } links[] = {{"ai-window-knowledge", aiw::kKnowledgePage},
                 {"ai-window-providers", aiw::kProvidersPage},
                 {"ai-window-privacy", aiw::kPrivacyPage}};
    for (const auto& link : links) {
        click(link.id);
        EXPECT_EQ(ai().page, link.page) << link.id;
        // A hovered link has a fill of its own, so the pointer leaves it before the current page's
        // fill is checked.
        input(uikit::MouseMoveEvent{{700, 700}, std::nullopt, {}});
        EXPECT_TRUE(paints(find(link.id), kSidebarLight.slot(15))) << link.id;
        // The ids are compared as pointers. That is enough here, since both loops read the same
        // array and each entry points to a different text.
        for (const auto& other : links)
            if (other.id != link.id) {
                EXPECT_TRUE(paints(find(other.id), std::nullopt)) << other.id;
            }
    }
    // The last link left the window on the privacy page, so this click has to turn the page as
    // well as open the chat.
    click("ai-window-chat-c3");
    EXPECT_EQ(ai().page, aiw::kChatPage);
    EXPECT_EQ(hub().chat.id, "c3");

    // Leaves the page of chats again, so that the new chat button has a page to turn back from.
    click("ai-window-knowledge");
    click("ai-window-new-chat");
    EXPECT_EQ(ai().page, aiw::kChatPage);
    EXPECT_NE(hub().chat.id, "c3");
}

TEST_F(ChatsListWorld, TheSidebarsTopWithTheMarkMovesTheWindow) {
    // Set before the windows open, so that they are created as on Wayland.
    t.platform().set_wayland(true);
    open_saved();
    ASSERT_NE(find("ai-mark-window"), nullptr);
    EXPECT_EQ(t.platform().hit_test(ai_id(), centre("ai-window-chats-header")), uikit::WindowHit::Draggable);
    // A button has to stay out of the area that moves the window, or a press on it would start a
    // drag instead of a click.
    EXPECT_EQ(t.platform().hit_test(ai_id(), centre("ai-window-new-chat")), uikit::WindowHit::Normal);
}

TEST_F(ChatsListWorld, TheSearchFieldTakesItsEditingKeys) {
    save_three();
    open_saved();
    // The extra letter makes the query match no title. One Backspace in the field then brings
    // "First" back and with it just the row "c1".
    set_search("Firstx");
    EXPECT_FALSE(row_shown("c1"));
    click("ai-window-search");
    key("backspace");
    EXPECT_EQ(t.app().read(ai().search_input).text, "First");
    EXPECT_TRUE(row_shown("c1"));
    EXPECT_FALSE(row_shown("c2"));
    // The key was used up by the field; in the list the same Backspace would have asked to delete
    // a chat.
    EXPECT_FALSE(ai().delete_ask);
}

}  // namespace
}  // namespace quillon::app::testing
