#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings/fwd.h"
#include "uikit/element/element.h"

// The small controls both lists of saved chats share: the delete cross a row shows under
// the pointer, the one-line question that takes a row's place while its deletion is
// confirmed, and "Clear All" with its question. Stateless builders: whether a question
// shows is the caller's state, which the handlers change. No handler here stops the click
// from reaching an enclosing element; handlers inside a clickable row stop it themselves.
// Their texts are Inter at 0.625 rem, weight 500, on a 0.875 rem line.
namespace quillon::app::ui::ai_panel {

using ClickHandler = uikit::Listener<uikit::ClickEvent>;

// Which of a question's two choices a button is: the primary one is filled in red.
enum class ConfirmChoice : std::uint8_t { primary, secondary };

// The delete cross of one row: its element id, the name of the row's hover group and
// the accessible label.
struct DeleteCross {
    std::string id;
    std::string row_group;
    std::string label;
};

// A 20 px cross, invisible until the row's group is under the pointer; grey, and red on
// a faint red disc while the pointer is on the cross itself. A click calls `on_click`.
uikit::Box chat_delete_cross(DeleteCross cross, const settings::ExtendedPalette& palette, ClickHandler on_click);

// The texts of a row's question.
struct InlineConfirmTexts {
    std::string question;
    std::string yes;
    std::string no;
};

// The row's question in red, cut with "…" where it does not fit, then the yes (primary)
// and no (secondary) buttons, which always stay whole. `suffix` is the row's position and
// keeps the buttons' ids apart: "ai-history-yes-{suffix}", "ai-history-no-{suffix}".
uikit::Box inline_confirm(std::string_view suffix, InlineConfirmTexts texts, const settings::ExtendedPalette& palette,
                          ClickHandler on_yes, ClickHandler on_no);

// One button of a row's question: "ai-history-{kind}-{suffix}", 20 px high.
uikit::Box inline_confirm_button(std::string_view suffix, std::string_view kind, std::string label,
                                 ConfirmChoice choice, const settings::ExtendedPalette& palette, ClickHandler on_click);

// The texts of "Clear All": the button's label, then its question and the two choices.
struct ClearAllTexts {
    std::string label;
    std::string question;
    std::string confirm;
    std::string cancel;
};

// Whether "Clear All" is asking its question and whether it can be used at all (a list
// with no chats cannot be cleared).
struct ClearAllState {
    bool asking = false;
    bool enabled = true;
};

struct ClearAllHandlers {
    ClickHandler ask;
    ClickHandler confirm;
    ClickHandler cancel;
};

// The "Clear All" button "{prefix}-clear" or, while asking, the question box
// "{prefix}-clear-ask" with its confirm and cancel buttons. A disabled button is faded,
// shows the not-allowed cursor, ignores clicks and never asks.
uikit::Box clear_all_control(std::string_view prefix, ClearAllTexts texts, const settings::ExtendedPalette& palette,
                             ClearAllState state, ClearAllHandlers handlers);

// One button of the question box: "{prefix}-clear-{kind}", 24 px high.
uikit::Box clear_confirm_button(std::string_view prefix, std::string_view kind, std::string label, ConfirmChoice choice,
                                const settings::ExtendedPalette& palette, ClickHandler on_click);

}  // namespace quillon::app::ui::ai_panel
