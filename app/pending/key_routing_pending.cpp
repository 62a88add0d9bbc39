#include "app/pending/key_routing_pending.h"

#include "app/pending/window_pending.h"
#include "app/window/state.h"
#include "core/log.h"

namespace quillon::app::pending {

namespace {

std::optional<std::uint64_t>& focused_terminal_answer() {
    static std::optional<std::uint64_t> answer;
    return answer;
}

}  // namespace

std::optional<std::uint64_t> find_terminal_view(const state::QuillonWindow&, const uikit::Window&) {
    return focused_terminal_answer();
}

void answer_terminal_view(std::optional<std::uint64_t> tab) {
    focused_terminal_answer() = tab;
}

void terminal_command(state::QuillonWindow&, std::uint64_t terminal, BindingCommand command, uikit::Window&,
                      KeyWindowCx&) {
    QLOG_DEBUG(kLog, "terminal_command {} {}", terminal, command.command);
}

void record_shortcut_key(state::QuillonWindow&, const uikit::KeyDownEvent& key) {
    QLOG_DEBUG(kLog, "record_shortcut_key {}", key.key);
}

void leave_shortcuts_page(state::QuillonWindow&) {
    QLOG_DEBUG(kLog, "leave_shortcuts_page");
}

bool ai_panel_open(const state::QuillonWindow&) {
    return false;
}

bool chat_has_focus(const state::QuillonWindow&, std::optional<uikit::FocusId>) {
    return false;
}

bool ai_sheet_key(state::QuillonWindow&, const uikit::KeyDownEvent& key) {
    QLOG_DEBUG(kLog, "ai_sheet_key {}", key.key);
    return false;
}

bool info_card_key(state::QuillonWindow&, const uikit::KeyDownEvent&) {
    return false;
}

void commit_rename(state::QuillonWindow&, uikit::Window&, KeyWindowCx&) {
    QLOG_DEBUG(kLog, "commit_rename");
}

void cancel_rename(state::QuillonWindow&, uikit::Window&, KeyWindowCx&) {
    QLOG_DEBUG(kLog, "cancel_rename");
}

void tag_picker_step(state::QuillonWindow&, bool down, KeyWindowCx&) {
    QLOG_DEBUG(kLog, "tag_picker_step down={}", down);
}

void tag_picker_confirm(state::QuillonWindow&, uikit::Window&, KeyWindowCx&) {
    QLOG_DEBUG(kLog, "tag_picker_confirm");
}

void focus_form_field(state::QuillonWindow&, std::size_t field, uikit::Window&, KeyWindowCx&) {
    QLOG_DEBUG(kLog, "focus_form_field {}", field);
}

void move_batch_row(state::QuillonWindow&, bool down, KeyWindowCx&) {
    QLOG_DEBUG(kLog, "move_batch_row down={}", down);
}

bool edit_info_warning_shown(const state::QuillonWindow&) {
    return false;
}

}  // namespace quillon::app::pending
