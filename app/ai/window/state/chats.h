#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// First, before this namespace is declared: inside quillon::app::ai the hub names the
// main window's area as `window::`.
#include "ai/chats/store.h"
#include "app/ai/hub/hub.h"
#include "app/settings/fwd.h"
#include "core/datetime.h"
#include "uikit/fwd.h"

// What the AI window's chats list reads and does: the saved chats grouped by day (a pure
// step over the saved chats, a query and the clock), the clock it dates by, the clear-all
// question and the list's keys.
namespace quillon::app::ai::window::state {

struct AiWindow;

// The first and the last second the list dates: the start of year -9999 and the end of
// year 9999, UTC.
inline constexpr std::int64_t kFirstChatSecond = -377'705'116'800;
inline constexpr std::int64_t kLastChatSecond = 253'402'300'799;

// What the list reads of the clock: the wall-clock time in whole seconds since the epoch
// (0 before it) and the local offset from UTC at that time, one for every chat.
struct ChatsListTime {
    std::int64_t now = 0;
    ::quillon::UtcOffset offset;
};
using ChatsListClock = std::function<ChatsListTime()>;

// The system's clock and time-zone rules.
ChatsListTime system_chats_list_time();

// The Julian day number of the local date of `t` seen at `offset`; 0 for a time outside
// kFirstChatSecond … kLastChatSecond or whose local date falls outside years -9999 … 9999.
std::int64_t chat_day_number(::quillon::UtcOffset offset, std::int64_t t);

// The groups of the list, in the order they are drawn.
enum class ChatGroup : std::uint8_t { today, yesterday, this_week, older };
inline constexpr std::size_t kChatGroupCount = 4;

// The catalogue key of a group's header.
std::string_view chat_group_key(ChatGroup group);

// The chats a query matches, by group, and their ids in the order of the saved chats
// (which, the saved chats being newest first, is also the order the rows are drawn in).
struct SavedChatGroups {
    std::array<std::vector<const ::quillon::ai::ChatSummary*>, kChatGroupCount> groups;
    std::vector<std::string> visible_ids;
};

// Matches every chat whose lower-cased title holds `lowered_query` (already lower-cased;
// empty matches all) and puts it in its group by the days between its `updated` time and
// `now`: none or fewer (a time to come) today, one yesterday, two to six this week, more
// older. The references point into `chats`.
SavedChatGroups group_saved_chats(std::span<const ::quillon::ai::ChatSummary> chats, std::string_view lowered_query,
                                  std::int64_t now, ::quillon::UtcOffset offset);

// The clear-all question: "Delete all {count} chats?" counting every saved chat, also
// those the search hides.
std::string clear_all_question(const AiWindow& w);

// The list's keys: "up" and "down" move `highlighted_chat` (an unset one counts as row 0)
// within `visible_ids`; "enter" or "return" brings the chat page back and opens the
// highlighted chat; "delete" or "backspace" asks to delete it; "escape" closes the
// clear-all question when it shows. With no visible chats nothing happens; otherwise the
// window redraws after every key. Answers whether the key stops here: the named keys do,
// also with a highlight past the end, and escape only when it closed the question.
bool chats_list_keys(AiWindow& w, std::span<const std::string> visible_ids, std::string_view key,
                     uikit::Ctx<AiWindow>& cx);

}  // namespace quillon::app::ai::window::state
