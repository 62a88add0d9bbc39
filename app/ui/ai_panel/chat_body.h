#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ai/chats/chat.h"
#include "app/ai/chat_state.h"
#include "app/ai/knowledge/status.h"
#include "uikit/element/element.h"

// The chat view's whole frame: the header, the status caption, the focus line, the
// content (the saved chats, the running folder task, the messages or the welcome), the
// "Building knowledge" card, the task card and the composer. Each frame first takes what
// it needs of the hub (the messages' texts stay there: the list reads the rows it lays out), keeps the one-second
// redraw going while work with a clock runs and keeps the per-message state in step with the open chat. Everything here
// runs on the main thread.
namespace quillon::app::ui::ai_panel {

// The view's render: the steps above, then the elements from that snapshot and the view.
uikit::Element render_chat_body(ai::ChatView& view, uikit::Window& window, ai::ChatViewCx& cx);

// ---- The frame's first steps.

// Keeps the per-message state with the open chat, `chat_id` with its `messages`: another
// chat empties it; then
// the cache holds one entry per message, and a message whose author changed, or which
// started arriving again after it had finished, starts with fresh state: a new selection,
// an empty cache entry, and no open reasoning, expanded steps or waited fade. State of
// messages past the end of the chat goes with their cache entries.
void keep_chat_state(ai::ChatView& view, const std::string& chat_id, const std::vector<ai::MessageMark>& messages,
                     ai::ChatViewCx& cx);

// ---- What the body decides.

// The wall clock the greeting reads, in seconds since the Unix epoch; an empty function
// restores the system clock. Tests set it.
void set_greeting_clock(std::function<std::int64_t()> clock);

// The catalogue key of the greeting at the local hour `hour` (0 to 23).
std::string_view greeting_key(int hour);

// The local hour (0 to 23) of `seconds` since the Unix epoch.
int local_hour(std::int64_t seconds);

// The time a task has run, as whole minutes, a colon and two-digit seconds ("3:07");
// "0:00" when `now` lies before `start`.
std::string elapsed_text(uikit::TimePoint start, uikit::TimePoint now);

// What the knowledge card shows for a status that reads or learns: its line, whether the
// bar fills to a fraction, that fraction, and the percentage (only with a fraction).
struct KnowledgeFigures {
    std::string line;
    float fraction = 0;
    bool determinate = false;
    std::optional<std::string> percent;
    bool operator==(const KnowledgeFigures&) const = default;
};
KnowledgeFigures knowledge_figures(const settings::CopyCatalog& catalog, const ai::knowledge::KnowledgeStatus& status);

// `fraction` × 100 with no decimals (a tie goes to the even neighbour) and "%".
std::string percent_text(float fraction);

// The status caption: the provider and the model (with a model), then the knowledge
// line, joined with " · "; none when there is nothing to say.
std::optional<std::string> status_caption(const ai::ChatBodySnapshot& snapshot);

}  // namespace quillon::app::ui::ai_panel
