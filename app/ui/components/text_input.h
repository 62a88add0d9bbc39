#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings/keybinding_types.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/input/input_handler.h"
#include "uikit/text/text_system.h"

// The text input behind every field where the user types: the text, the selection and
// the text being composed, all as byte offsets on character boundaries of the UTF-8 text,
// with the edits, moves, mouse selection, keys and clipboard work a field needs. It draws
// nothing; the single-line field and the multi-line area (app/ui/components/) draw it.
namespace quillon::app::ui::components {

using uikit::ByteRange;

// The input's one event: the whole text after an edit.
struct InputChanged {
    std::string text;
};

// The single-line field's layout of the last frame: the shaped display text, where its
// top left went in the window (scroll applied) and the line height.
struct FieldLayout {
    uikit::ShapedLine line;
    uikit::Point<float> origin;
    float line_height = 0;
};

// The multi-line area's layout of the last frame: one wrapped layout per source line (the
// text between line feeds), where each starts in the text and how far below the origin its
// first row lies.
struct AreaLayout {
    std::vector<uikit::WrappedLine> lines;
    std::vector<std::size_t> line_starts;
    std::vector<float> line_tops;
    uikit::Point<float> origin;  // window position of the text's top left, scroll applied
    float line_height = 0;

    // The caret position before byte `index`, relative to the origin.
    uikit::Point<float> position_of(std::size_t index) const;
    // The byte index nearest to a point relative to the origin; points above or below the
    // text count as on its first or last row.
    std::size_t index_near(uikit::Point<float> point) const;
    // The byte index nearest to a window position.
    std::size_t index_at(uikit::Point<float> window_point) const;
};

// The text a field shapes and draws: the text itself, or one bullet per grapheme when
// masked, with the selection in offsets of that text.
struct DisplayText {
    std::string text;
    std::size_t selection_start = 0;
    std::size_t selection_end = 0;
};

enum class WordDirection { Left, Right };
enum class LineDirection { Up, Down };

// Text rules every field shares, as plain functions.
namespace text_input {

// Typed or pasted text as a field stores it: single-line, carriage returns and line feeds
// become spaces and tabs go; multi-line, CR LF and CR become LF and a tab four spaces.
// None for a text made only of line breaks, which is ignored.
std::optional<std::string> normalize(std::string_view text, bool multiline);
// Start of the last grapheme before `offset`; 0 when there is none.
std::size_t previous_boundary(std::string_view text, std::size_t offset);
// End of the grapheme that starts at `offset`; the text length when there is none.
std::size_t next_boundary(std::string_view text, std::size_t offset);
// Where a word move from `from` lands: the end of the next word or the start of the
// previous one. Words are word-boundary segments holding a letter or a digit.
std::size_t word_move_target(std::string_view text, std::size_t from, WordDirection direction);
// What a double click at `index` selects: its word segment, narrowed to the part between
// full stops ("final" in "report.final.pdf").
ByteRange word_at(std::string_view text, std::size_t index);
// `offset` moved back to the start of the character it falls in.
std::size_t floor_char_boundary(std::string_view text, std::size_t offset);
// UTF-16 offsets to bytes: each end goes to the first character boundary whose count of
// units reaches it (inside a surrogate pair: the end of that character), at most the
// text length.
ByteRange utf16_to_byte_range(std::string_view text, uikit::Utf16Range range);
uikit::Utf16Range byte_to_utf16_range(std::string_view text, ByteRange range);
std::size_t utf16_length(std::string_view text);

}  // namespace text_input

// The text input entity. Owners create one per field, read `text` when they need it and
// subscribe to `InputChanged`; every operation that changes what is shown redraws.
class TextInput {
public:
    using Cx = uikit::Ctx<TextInput>;

    std::string text;
    ByteRange selected_range;
    bool selection_reversed = false;  // the caret is `start`, not `end`
    std::optional<ByteRange> marked_range;
    std::optional<std::size_t> drag_anchor;  // while the left button is held after a single click
    uikit::FocusHandle focus_handle;
    std::optional<FieldLayout> last_layout;
    std::optional<AreaLayout> last_lines;
    float scroll_x = 0;
    float scroll_y = 0;
    bool masked = false;
    bool has_focus = true;  // the caret shows only while true
    bool multiline = false;

    // The caret end of the selection, and the other one.
    std::size_t head() const { return selection_reversed ? selected_range.start : selected_range.end; }
    std::size_t tail() const { return selection_reversed ? selected_range.end : selected_range.start; }
    // The selected slice; none when the selection is empty or the field is masked.
    std::optional<std::string> selected_text() const;
    DisplayText display_text() const;
    // A text offset in the display text.
    std::size_t display_offset(std::size_t offset) const;

    // The one road by which text changes under the user's hand. `range` (UTF-16) or else
    // the marked text or else the selection is replaced by `new_text` under the
    // line-break and tab rules; answers the byte length inserted, none when the text was
    // ignored.
    std::optional<std::size_t> replace_selection(std::optional<uikit::Utf16Range> range, std::string_view new_text,
                                                 Cx& cx);

    // Owner operations.
    void set_text(std::string_view s, Cx& cx);
    void set_text_selected(std::string_view s, Cx& cx);
    // Selects the part of the stored text that the first `n` bytes of `s` became (a name
    // without its extension).
    void set_text_select_prefix(std::string_view s, std::size_t n, Cx& cx);
    void set_text_quietly(std::string_view s, Cx& cx);
    void clear_text(Cx& cx);
    void clear_text_quietly(Cx& cx);
    void insert_text(std::string_view s, Cx& cx);
    void set_masked(bool flag, Cx& cx);
    void set_has_focus(bool flag, Cx& cx);
    // Gives the window's keyboard focus to the field.
    void focus(uikit::Window& window, Cx& cx);

    // Selection and caret.
    void move_left(Cx& cx);
    void move_right(Cx& cx);
    void select_left(Cx& cx);
    void select_right(Cx& cx);
    void move_word(WordDirection direction, bool extend, Cx& cx);
    void move_to_start(bool extend, Cx& cx);
    void move_to_end(bool extend, Cx& cx);
    void select_all_text(Cx& cx);

    // Deleting.
    void delete_backward(Cx& cx);
    void delete_forward(Cx& cx);
    void delete_word_backward(Cx& cx);
    void delete_to_start(Cx& cx);

    // Multi-line only: a line feed at the selection; and the caret one visual row up or
    // down, answering whether it moved (it does not from the first or last row).
    void insert_newline(Cx& cx);
    bool move_line(LineDirection direction, bool extend, Cx& cx);

    // Mouse.
    void select_by_mouse(uikit::Point<float> position, int click_count, bool shift, uikit::Window& window, Cx& cx);
    void extend_mouse_selection(uikit::Point<float> position, Cx& cx);
    void end_mouse_selection(Cx& cx);
    // The byte offset nearest to a window position, from the last frame's layout.
    std::size_t caret_index_at(uikit::Point<float> position) const;

    // Clipboard: copy and cut take the selection unless it is empty or masked; paste
    // inserts the clipboard's text.
    void copy(Cx& cx);
    void cut(Cx& cx);
    void paste(Cx& cx);

    // Keys of views that take their keys themselves; answers whether the key was used.
    bool key_down(const uikit::KeyDownEvent& event, Cx& cx);
    // The window's search-field commands (select all, clipboard, deletes and moves);
    // answers false for any other command.
    bool run_binding(settings::CommandId command, Cx& cx);

    // Composed input, in UTF-16 units of the text.
    uikit::Utf16Range selected_range_utf16() const;
    std::optional<uikit::Utf16Range> marked_range_utf16() const;
    // The text of `range` rounded to whole characters, with the range it covers.
    std::pair<std::string, uikit::Utf16Range> text_for_range(uikit::Utf16Range range) const;
    void replace_text_in_range(std::optional<uikit::Utf16Range> range, std::string_view new_text, Cx& cx);
    void replace_and_mark_text_in_range(std::optional<uikit::Utf16Range> range, std::string_view new_text,
                                        std::optional<uikit::Utf16Range> new_selected_range, Cx& cx);
    void unmark_text(Cx& cx);
    void select_range(uikit::Utf16Range range, Cx& cx);
    // Window bounds of `range`; the element's bounds before the field was first painted.
    uikit::Bounds<float> bounds_for_range(uikit::Utf16Range range, uikit::Bounds<float> element_bounds) const;
    std::size_t character_index_for_point(uikit::Point<float> point) const;

private:
    // The selection spans `tail` and `head`, the caret being `head`.
    void select_between(std::size_t tail, std::size_t head);
    void caret_at(std::size_t offset);
    // Tells the platform's composed-input machinery that the selection or the text changed;
    // the window places the input method from the next frame.
    void notice(Cx& cx);
};

// A new input with its own focus handle; empty, or holding `text` with the caret at its end.
uikit::Handle<TextInput> new_text_input(uikit::App& app);
uikit::Handle<TextInput> new_text_input_with_text(uikit::App& app, std::string_view text);
// The chat composer's input: line feeds are kept.
uikit::Handle<TextInput> new_multiline_text_input(uikit::App& app);
// The field's text as typed, or nothing when it is empty (or the field is gone).
std::optional<std::string> read_input_text(uikit::App& app, const uikit::Handle<TextInput>& field);

// Gives the window's keyboard focus to the input and redraws.
void focus_search_input(uikit::Window& window, const uikit::Handle<TextInput>& input);

// The direct route: a view that takes its keys itself passes each key-down here; true
// when the input used it (the caller then stops the key).
bool input_key_down(uikit::App& app, const uikit::Handle<TextInput>& input, const uikit::KeyDownEvent& event);

// The window route: a search-field binding acting on the focused input; false for the
// commands that are not the input's own (cancel, commit, up and down).
bool run_input_binding(uikit::App& app, const uikit::Handle<TextInput>& input, settings::CommandId command);

// What a field registers with the window on every paint so that typed and composed text
// reach its input. It holds the input weakly.
class TextInputHandler final : public uikit::InputHandler {
public:
    TextInputHandler(uikit::App& app, uikit::WeakHandle<TextInput> input) : app_(&app), input_(std::move(input)) {}

    std::optional<uikit::Utf16Range> selected_range() override;
    std::optional<uikit::Utf16Range> marked_range() override;
    std::optional<std::string> text_for_range(uikit::Utf16Range range) override;
    void replace_text_in_range(std::optional<uikit::Utf16Range> range, std::string_view text) override;
    void replace_and_mark_text_in_range(std::optional<uikit::Utf16Range> range, std::string_view text,
                                        std::optional<uikit::Utf16Range> selection) override;
    void unmark_text() override;
    std::optional<uikit::Bounds<float>> bounds_for_range(uikit::Utf16Range range,
                                                         uikit::Bounds<float> element_bounds) override;
    std::optional<std::size_t> character_index_for_point(uikit::Point<float> point) override;

private:
    const TextInput* read() const;
    template <typename F>
    void update(F&& fn);

    uikit::App* app_;
    uikit::WeakHandle<TextInput> input_;
};

}  // namespace quillon::app::ui::components
