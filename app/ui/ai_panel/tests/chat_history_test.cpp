// The list of saved chats under the chat header, drawn from real chat files in a temp
// settings folder on the test platform with text measured by hand: the empty note, "Clear
// All" and its count, the open chat's tint, the rows' questions and clicks, the deletes
// against the store, hover after a wheel, long titles and the list's drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "ai/chats/store.h"
#include "app/ai/chat_state.h"
#include "app/ai/tests/header_world.h"
#include "app/ai/tests/look_scene.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "uikit/anim/animation.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

using namespace std::chrono_literals;
using ai::testing::HeaderWorld;
using ai::testing::same_colour;

// The tests save chats through HeaderWorld, open the list with the header's button and compare the
// drawn rows with both the view's state and the store. Rows are addressed by position, with 0 the
// newest, while the view remembers a chat by its id, so a row's number can pass to another chat
// after a delete. The header button toggles, which means the list has to be closed before a helper
// opens it. Hover fills depend on where the pointer was left, so it is moved on purpose before
// fills are read.
const settings::ExtendedPalette kListLight = settings::extended_palette(false);

// A world with `count` saved chats, "Question 0" the oldest; answers their ids newest first.
std::vector<std::string> save_chats(HeaderWorld& h, std::size_t count) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < count; ++i)
        ids.push_back(h.save_chat("Question " + std::to_string(i), 1000 + static_cast<std::int64_t>(i)));
    // The times rise by one per chat, so the order has no ties. Three chats get 1000, 1001 and
    // 1002, and after the reversal ids[0] is "Question 2", matching row(0).
    std::ranges::reverse(ids);
    return ids;
}

// Returns on the opening frame, with the drop still at its start. The function is void because
// ASSERT_TRUE returns from it on failure.
void open_list_now(HeaderWorld& h) {
    h.w.click("ai-history");
    ASSERT_TRUE(h.list_open());
}

// Opens the list and lets it finish dropping in.
void open_list(HeaderWorld& h) {
    open_list_now(h);
    h.w.after(300ms);
}

uikit::ElementId row(std::size_t i) {
    return uikit::ElementId("ai-history-" + std::to_string(i));
}

// The fill a row paints for itself; transparent when it paints none.
uikit::Hsla row_fill(HeaderWorld& h, std::size_t i) {
    const auto& quads = h.w.found(row(i)).quads;
    return quads.empty() ? uikit::Hsla{0, 0, 0, 0} : quads.front().background.solid;
}

std::size_t rows_shown(HeaderWorld& h) {
    // Counts up to the first missing id, so it relies on rows being numbered from 0 without gaps.
    std::size_t n = 0;
    while (h.w.has(row(n))) ++n;
    return n;
}

TEST(ChatHistory, AnEmptyStoreSaysSoAndOffersNoClearAll) {
    HeaderWorld h;
    open_list(h);
    EXPECT_TRUE(h.w.has("ai-history-empty"));
    EXPECT_TRUE(h.laid_out("No earlier chats yet."));
    EXPECT_FALSE(h.w.has("ai-history-clear"));
    EXPECT_EQ(rows_shown(h), 0u);
}

TEST(ChatHistory, ClearAllAsksWithTheCountInTheSingularForOne) {
    for (const auto& [count, question] :
         std::vector<std::pair<std::size_t, std::string>>{{3, "Delete all 3 chats?"}, {1, "Delete the 1 chat?"}}) {
        // A new world for each count; otherwise the second case would find the first one's three
        // chats as well.
        HeaderWorld h;
        save_chats(h, count);
        open_list(h);
        EXPECT_FALSE(h.w.has("ai-history-empty"));
        EXPECT_EQ(rows_shown(h), count);
        h.w.click("ai-history-clear");
        EXPECT_TRUE(h.w.has("ai-history-clear-ask"));
        EXPECT_TRUE(h.laid_out(question)) << question;

        h.w.click("ai-history-clear-cancel");
        EXPECT_FALSE(h.w.has("ai-history-clear-ask"));
        EXPECT_TRUE(h.list_open());
        // Cancelling takes away the question only: the list stays open and the store is untouched.
        EXPECT_EQ(h.saved().size(), count);
    }
}

TEST(ChatHistory, RowsComeNewestFirstNamedByTheirTitlesAndOnlyTheOpenChatIsTinted) {
    HeaderWorld h;
    const std::vector<std::string> ids = save_chats(h, 3);
    open_list(h);
    for (std::size_t i = 0; i < 3; ++i) {
        // Row 0 is the newest chat, so i = 0 expects "Question 2" and i = 2 expects "Question 0".
        EXPECT_EQ(h.w.found(row(i)).accessible_name, "Question " + std::to_string(2 - i));
        EXPECT_EQ(h.w.found(row(i)).role, uikit::Role::Button);
        EXPECT_EQ(h.w.bounds(row(i)).size.height, 32);
        EXPECT_EQ(row_fill(h, i).a, 0) << "no saved chat is open yet";
    }

    h.w.click(row(1));
    EXPECT_FALSE(h.list_open()) << "opening a chat closes the list";
    EXPECT_EQ(h.open_chat_id(), ids[1]);
    open_list(h);
    h.w.move({600, 390});  // away from the rows
    EXPECT_TRUE(same_colour(row_fill(h, 1), kListLight.accent_wash));
    EXPECT_EQ(row_fill(h, 0).a, 0);
    EXPECT_EQ(row_fill(h, 2).a, 0);

    // Hover uses another colour than the open chat's tint, so the two states can be told apart.
    h.w.move(h.w.centre_of(row(2)));
    EXPECT_TRUE(same_colour(row_fill(h, 2), kListLight.surface_raised));
}

TEST(ChatHistory, TheCrossAsksInItsRowOnlyAndTheRowStillOpensTheChat) {
    HeaderWorld h;
    const std::vector<std::string> ids = save_chats(h, 3);
    open_list(h);
    const std::string before = h.open_chat_id();
    // Forgets the text laid out so far, so that the question found below was laid out after this
    // point.
    h.forget_text();
    h.w.move(h.w.centre_of(row(1)));
    h.w.click("ai-history-delete-1");
    // The pending question is held as a chat id, not as a row number.
    EXPECT_EQ(h.view().history_confirm, ids[1]);
    EXPECT_TRUE(h.list_open()) << "the cross does not open the chat";
    EXPECT_EQ(h.open_chat_id(), before);
    EXPECT_TRUE(h.laid_out("Delete this chat?"));
    EXPECT_TRUE(h.w.has("ai-history-yes-1"));
    EXPECT_TRUE(h.w.has("ai-history-no-1"));
    for (const char* other : {"ai-history-yes-0", "ai-history-yes-2"}) EXPECT_FALSE(h.w.has(other)) << other;
    EXPECT_TRUE(h.w.has("ai-history-delete-0"));
    // The question takes the place of the cross in its own row; the other rows keep theirs.
    EXPECT_FALSE(h.w.has("ai-history-delete-1"));

    // Cancel keeps everything.
    h.w.click("ai-history-no-1");
    EXPECT_FALSE(h.w.has("ai-history-yes-1"));
    EXPECT_TRUE(h.list_open());
    EXPECT_EQ(h.saved().size(), 3u);

    // Asked again, a press on the row beside its buttons opens the chat.
    h.w.move(h.w.centre_of(row(1)));
    h.w.click("ai-history-delete-1");
    const uikit::Bounds<float> asking = h.w.bounds(row(1));
    // A point 4 px in from the left edge, at half height, is clear of the yes and no buttons.
    h.w.press({asking.origin.x + 4, asking.origin.y + asking.size.height / 2});
    EXPECT_FALSE(h.list_open());
    EXPECT_EQ(h.open_chat_id(), ids[1]);
    // Opening the chat also drops the unanswered question, and nothing is deleted.
    EXPECT_FALSE(h.view().history_confirm);
    EXPECT_EQ(h.saved().size(), 3u);
}

TEST(ChatHistory, ConfirmingADeleteRemovesTheRowAndKeepsTheListOpen) {
    HeaderWorld h;
    const std::vector<std::string> ids = save_chats(h, 3);
    open_list(h);
    h.w.move(h.w.centre_of(row(0)));
    h.w.click("ai-history-delete-0");
    h.w.click("ai-history-yes-0");
    EXPECT_TRUE(h.list_open());
    EXPECT_FALSE(h.view().history_confirm);
    EXPECT_EQ(rows_shown(h), 2u);
    // The rows are renumbered after the delete: row 0 was "Question 2" and is now "Question 1".
    EXPECT_EQ(h.w.found(row(0)).accessible_name, "Question 1");
    const std::vector<::quillon::ai::ChatSummary> left = h.saved();
    ASSERT_EQ(left.size(), 2u);
    // Only ids[0] is gone, and the other two keep their newest-first order in the store.
    EXPECT_EQ(left[0].id, ids[1]);
    EXPECT_EQ(left[1].id, ids[2]);
}

TEST(ChatHistory, ConfirmingClearAllEmptiesTheStoreAndClosesTheList) {
    HeaderWorld h;
    save_chats(h, 3);
    open_list(h);
    h.w.click("ai-history-clear");
    h.w.click("ai-history-clear-confirm");
    // Clearing everything closes the list, whereas deleting one chat leaves it open. That is also
    // why open_list can be used again below.
    EXPECT_FALSE(h.list_open());
    EXPECT_FALSE(h.view().confirm_clear_all);
    EXPECT_TRUE(h.saved().empty());
    open_list(h);
    EXPECT_TRUE(h.w.has("ai-history-empty"));
}

// The two questions are separate state, confirm_clear_all and history_confirm, so asking one must
// not cancel the other.
TEST(ChatHistory, BothQuestionsCanShowAtOnce) {
    HeaderWorld h;
    save_chats(h, 2);
    open_list(h);
    h.w.click("ai-history-clear");
    h.w.move(h.w.centre_of(row(1)));
    h.w.click("ai-history-delete-1");
    EXPECT_TRUE(h.w.has("ai-history-clear-ask"));
    EXPECT_TRUE(h.w.has("ai-history-yes-1"));
}

TEST(ChatHistory, AfterAWheelTurnRowsUnderAStillPointerLightUpOnlyOnceItMoves2Px) {
    HeaderWorld h;
    // Sixteen rows of 32 px need at least 512 px, enough to leave the list room to scroll.
    save_chats(h, 16);
    open_list(h);
    const uikit::Point<float> at = h.w.centre_of(row(3));
    const float top = h.w.bounds(row(3)).origin.y;
    h.w.move(at);
    EXPECT_TRUE(same_colour(row_fill(h, 3), kListLight.surface_raised));

    // The wheel event carries the pointer's position without moving it. Row 3 rises 40 px, more
    // than its 32 px height, and slides out from under the pointer, which stood at its centre.
    h.w.send(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {0, -40}}, at, {}});
    h.w.redraw();
    EXPECT_EQ(h.w.bounds(row(3)).origin.y, top - 40) << "the list scrolled";
    for (std::size_t i = 0; i < rows_shown(h); ++i) EXPECT_EQ(row_fill(h, i).a, 0) << i;

    // One pixel each way is about 1.41 px from where the wheel turned, still short of 2, so no row
    // lights up.
    h.w.move({at.x + 1, at.y + 1});
    for (std::size_t i = 0; i < rows_shown(h); ++i) EXPECT_EQ(row_fill(h, i).a, 0) << i;

    // Now exactly 2 px from the wheel's position, though only about 1.41 px from the previous
    // move. Comparing with the last move alone would never reach the limit here.
    h.w.move({at.x, at.y + 2});
    std::size_t lit = 0;
    for (std::size_t i = 0; i < rows_shown(h); ++i)
        if (same_colour(row_fill(h, i), kListLight.surface_raised)) ++lit;
    EXPECT_EQ(lit, 1u);

    // Opened again, the list starts at its top.
    h.w.click("ai-history");
    open_list(h);
    // The position was taken before the wheel turned, so a kept scroll offset would show up as 40
    // px of difference.
    EXPECT_EQ(h.w.bounds(row(3)).origin.y, top);
}

TEST(ChatHistory, ALongTitleEndsInAnEllipsisAndTheCrossStaysWhole) {
    HeaderWorld h;
    // Fifty wide letters without a space cannot be wrapped at a word, and the words after them
    // make the title longer still.
    h.save_chat(std::string(50, 'W') + " and more words to make it long", 100);
    open_list(h);
    h.w.move(h.w.centre_of(row(0)));
    const uikit::Bounds<float> title = h.w.bounds("ai-history-title-0");
    const uikit::Bounds<float> cross = h.w.bounds("ai-history-delete-0");
    const uikit::Bounds<float> whole = h.w.bounds(row(0));
    EXPECT_EQ(cross.size, (uikit::Size<float>{20, 20}));
    EXPECT_LE(title.origin.x + title.size.width, cross.origin.x);
    // The row keeps 12 px free at its right edge; 0.01 allows for float rounding.
    EXPECT_LE(cross.origin.x + cross.size.width, whole.origin.x + whole.size.width - 12 + 0.01f);
    // The test's glyph ids are compared with characters directly, so this asks whether an ellipsis
    // was ever rendered.
    const bool ellipsis = std::ranges::any_of(
        h.w.text->asked, [](const uikit::RenderGlyphParams& glyph) { return glyph.glyph_id == U'…'; });
    EXPECT_TRUE(ellipsis);
    // The title's box can be right while its letters spill over, so each drawn glyph is checked
    // against the cross too.
    for (const auto& sprite : h.w.sprites_in("ai-history-title-0"))
        EXPECT_LE(sprite.bounds.origin.x + sprite.bounds.size.width, cross.origin.x + 0.01f);
}

// ---- The drop.

float list_top(HeaderWorld& h) {
    return h.w.bounds("ai-history-list").origin.y;
}

TEST(ChatHistoryDrop, TheListDropsInWhenOpenedAgainAndAfterAReset) {
    HeaderWorld h;
    save_chats(h, 2);
    // The height serves as the header's bottom edge, which holds while the header starts at y 0.
    const float header_bottom = h.w.bounds("ai-chat-header").size.height;
    open_list_now(h);
    EXPECT_NEAR(list_top(h), header_bottom - 8, 0.01f);
    h.w.after(125ms);
    // The list starts 8 px too high. After 125 ms a share of 0.0625 is left, which is 8 * 0.0625 =
    // 0.5 px.
    EXPECT_NEAR(list_top(h), header_bottom - 8 * 0.0625f, 0.01f);
    h.w.after(200ms);
    EXPECT_NEAR(list_top(h), header_bottom, 0.01f);

    // Closes the list without a reset, so the count in the clock's id stays the same and the drop
    // must still start over.
    h.w.click("ai-history");
    open_list_now(h);
    EXPECT_NEAR(list_top(h), header_bottom - 8, 0.01f) << "reopened";
    h.w.after(300ms);

    // The new chat closes the list and raises the reset count to 1, the number the drop's clock is
    // looked up by below.
    h.w.click("ai-new-chat");
    open_list_now(h);
    EXPECT_TRUE(uikit::animation_clocks(h.w.app()).was_drawn(*h.w.window, uikit::ElementId("ai-history-drop", 1)));
    EXPECT_NEAR(list_top(h), header_bottom - 8, 0.01f) << "after a reset";
}

TEST(ChatHistoryDrop, WithAnimationsOffTheListShowsAtOnce) {
    app::settings::animations_off.store(true);
    HeaderWorld h;
    save_chats(h, 2);
    open_list_now(h);
    // Compared exactly and on the opening frame: there is no 8 px offset to recover from, and no
    // clock is started for it.
    EXPECT_EQ(list_top(h), h.w.bounds("ai-chat-header").size.height);
    EXPECT_FALSE(uikit::animation_clocks(h.w.app()).was_drawn(*h.w.window, uikit::ElementId("ai-history-drop", 0)));
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
