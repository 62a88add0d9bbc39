// Keys, clipboard and the composed-input bridge of the text input.

#include "app/settings/command_ids.h"
#include "app/ui/components/text_input.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::ui::components {

// Clipboard

void TextInput::copy(Cx& cx) {
    // With an empty selection or a masked field `selected_text` gives none, so the clipboard keeps
    // what it held and masked text never reaches it from here.
    if (auto selected = selected_text()) uikit::clipboard(cx.app()).write_text(*selected);
}

// Cutting is a copy followed by the same delete that Backspace runs.
void TextInput::cut(Cx& cx) {
    auto selected = selected_text();
    // Without this return `delete_backward` would still run for an empty selection or a masked
    // field, with nothing put on the clipboard first.
    if (!selected) return;
    uikit::clipboard(cx.app()).write_text(*selected);
    delete_backward(cx);
}

void TextInput::paste(Cx& cx) {
    const auto pasted = uikit::clipboard(cx.app()).read_text();
    // An empty clipboard, or one without text, leaves the field alone, so the selection is not
    // replaced by nothing.
    if (!pasted || pasted->empty()) return;
    insert_text(*pasted, cx);
}

// Keys

bool TextInput::key_down(const uikit::KeyDownEvent& event, Cx& cx) {
    // The answer says whether the key belongs to the input, not whether anything changed: Ctrl+C
    // with nothing selected is still used, and so is Left with the caret already at the start.
    const bool control = event.modifiers.ctrl;
    const bool alt = event.modifiers.alt;
    const bool shift = event.modifiers.shift;
    const std::string& key = event.key;

    // The size is in bytes, so this branch takes the one-byte keys, while named keys such as
    // "home" go on to the comparisons below. A letter without Ctrl is refused here because typed
    // text arrives by the other road, `TextInputHandler::replace_text_in_range`.
    if (key.size() == 1) {
        // Shift is not looked at for these letters; with Alt they belong to someone else.
        if (!control || alt) return false;
        switch (key[0]) {
            case 'a':
                select_all_text(cx);
                return true;
            case 'c':
                copy(cx);
                return true;
            case 'x':
                cut(cx);
                return true;
            case 'v':
                paste(cx);
                return true;
            default:
                return false;
        }
    }
    if (key == "home") {
        move_to_start(shift, cx);
        return true;
    }
    if (key == "end") {
        move_to_end(shift, cx);
        return true;
    }
    // Ctrl is tested before Alt, so Ctrl+Alt+Left goes to the start like Ctrl+Left. Shift does not
    // choose the distance, it only extends: Alt+Shift+Right becomes `move_word(Right, true)`, and
    // Ctrl+Shift+Left becomes `move_to_start(true)`.
    if (key == "left" || key == "right") {
        const bool left = key == "left";
        if (control) {
            left ? move_to_start(shift, cx) : move_to_end(shift, cx);
        } else if (alt) {
            move_word(left ? WordDirection::Left : WordDirection::Right, shift, cx);
        } else if (shift) {
            left ? select_left(cx) : select_right(cx);
        } else {
            left ? move_left(cx) : move_right(cx);
        }
        return true;
    }
    // Modifiers make no difference here: Ctrl+Delete does the same as Delete.
    if (key == "delete") {
        delete_forward(cx);
        return true;
    }
    if (key == "backspace") {
        // The same order as for the arrows: Ctrl reaches to the start, Alt takes a word, and Ctrl
        // with Alt counts as Ctrl. Shift is ignored.
        if (control)
            delete_to_start(cx);
        else if (alt)
            delete_word_backward(cx);
        else
            delete_backward(cx);
        return true;
    }
    // Enter, Tab, Escape and the up and down arrows end here, so a multi-line owner has to call
    // `insert_newline` and `move_line` itself.
    return false;
}

// The window has already turned the keys into a command, so no modifiers are read: what Shift
// decides in `key_down` is a fixed `extend` argument here. As there, true means the command was
// the input's own, even when it changed nothing. A new text command needs a case here, or it falls
// to the default and is reported as unused.
bool TextInput::run_binding(settings::CommandId command, Cx& cx) {
    using C = settings::CommandId;
    switch (command) {
        case C::search_select_all:
            select_all_text(cx);
            return true;
        case C::search_copy:
            copy(cx);
            return true;
        case C::search_cut:
            cut(cx);
            return true;
        case C::search_paste:
            paste(cx);
            return true;
        case C::search_backspace:
            delete_backward(cx);
            return true;
        case C::search_delete_to_start:
            delete_to_start(cx);
            return true;
        case C::search_delete:
            delete_forward(cx);
            return true;
        case C::search_left:
            move_left(cx);
            return true;
        case C::search_right:
            move_right(cx);
            return true;
        case C::search_select_left:
            select_left(cx);
            return true;
        case C::search_select_right:
            select_right(cx);
            return true;
        // For the word, home and end commands the flag is `extend`: false moves the caret alone,
        // true keeps the other end of the selection in place.
        case C::search_word_left:
            move_word(WordDirection::Left, false, cx);
            return true;
        case C::search_word_right:
            move_word(WordDirection::Right, false, cx);
            return true;
        case C::search_select_word_left:
            move_word(WordDirection::Left, true, cx);
            return true;
        case C::search_select_word_right:
            move_word(WordDirection::Right, true, cx);
            return true;
        case C::search_home:
            move_to_start(false, cx);
            return true;
        case C::search_select_home:
            move_to_start(true, cx);
            return true;
        case C::search_end:
            move_to_end(false, cx);
            return true;
        case C::search_select_end:
            move_to_end(true, cx);
            return true;
        default:
            // The search's own commands (cancel, commit, the hit moves) and every command
            // outside the text field are not the input's.
            return false;
    }
}

bool input_key_down(uikit::App& app, const uikit::Handle<TextInput>& input, const uikit::KeyDownEvent& event) {
    // The update hands back the lambda's bool, so the lambda has run by the time this returns and
    // may capture the arguments by reference.
    return app.update(input, [&](TextInput& in, TextInput::Cx& cx) { return in.key_down(event, cx); });
}

bool run_input_binding(uikit::App& app, const uikit::Handle<TextInput>& input, settings::CommandId command) {
    return app.update(input, [&](TextInput& in, TextInput::Cx& cx) { return in.run_binding(command, cx); });
}

// The composed-input bridge

const TextInput* TextInputHandler::read() const {
    // The handler holds its input weakly and so does not keep a closed field alive. The strong
    // handle ends with this function, so callers use the pointer at once and do not store it.
    auto strong = input_.upgrade();
    if (!strong) return nullptr;
    return &app_->read(*strong);
}

// Being private and used only in this file, the template can be defined here instead of in the
// header. When the input is gone the function is not run and the edit is dropped without a report.
template <typename F>
void TextInputHandler::update(F&& fn) {
    if (auto strong = input_.upgrade()) app_->update(*strong, std::forward<F>(fn));
}

std::optional<uikit::Utf16Range> TextInputHandler::selected_range() {
    const TextInput* in = read();
    if (!in) return std::nullopt;
    return in->selected_range_utf16();
}

// None has two meanings here: the input is gone, or it holds no text being composed.
std::optional<uikit::Utf16Range> TextInputHandler::marked_range() {
    const TextInput* in = read();
    if (!in) return std::nullopt;
    return in->marked_range_utf16();
}

std::optional<std::string> TextInputHandler::text_for_range(uikit::Utf16Range range) {
    const TextInput* in = read();
    if (!in) return std::nullopt;
    // The input may round the range to whole characters; the range it really covered is the pair's
    // second half and is dropped here.
    return in->text_for_range(range).first;
}

void TextInputHandler::replace_text_in_range(std::optional<uikit::Utf16Range> range, std::string_view text) {
    update([&](TextInput& in, TextInput::Cx& cx) { in.replace_text_in_range(range, text, cx); });
}

void TextInputHandler::replace_and_mark_text_in_range(std::optional<uikit::Utf16Range> range, std::string_view text,
                                                      std::optional<uikit::Utf16Range> selection) {
    update([&](TextInput& in, TextInput::Cx& cx) { in.replace_and_mark_text_in_range(range, text, selection, cx); });
}

void TextInputHandler::unmark_text() {
    update([&](TextInput& in, TextInput::Cx& cx) { in.unmark_text(cx); });
}

std::optional<uikit::Bounds<float>> TextInputHandler::bounds_for_range(uikit::Utf16Range range,
                                                                       uikit::Bounds<float> element_bounds) {
    const TextInput* in = read();
    // A field that is gone answers with the element's bounds, the same fallback the input uses
    // before its first paint, so this override never answers none.
    if (!in) return element_bounds;
    return in->bounds_for_range(range, element_bounds);
}

std::optional<std::size_t> TextInputHandler::character_index_for_point(uikit::Point<float> point) {
    const TextInput* in = read();
    if (!in) return std::nullopt;
    return in->character_index_for_point(point);
}

}  // namespace quillon::app::ui::components
