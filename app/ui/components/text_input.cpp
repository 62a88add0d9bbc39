/*
 * Holds the editing model behind the text fields: the text as UTF-8, a selection in byte offsets,
 * and an optional marked range for text still being composed. Edits mostly funnel through
 * replace_selection, which applies the line-break and tab rules, places the caret, notifies and
 * emits InputChanged. Input methods speak UTF-16, so their calls are converted to bytes on entry
 * and back on return. Mouse and line movement work from the layout stored by the last drawn frame,
 * which may lag behind the text, so offsets from it are brought back to character boundaries.
 */
#include "app/ui/components/text_input.h"

#include <algorithm>
#include <cmath>

#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::app::ui::components {

namespace text_input {

namespace {

constexpr std::size_t kBulletBytes = 3;  // U+2022 in UTF-8

// The line-break and tab rules alone, for any text.
std::string apply_rules(std::string_view text, bool multiline) {
    // Going byte by byte is sound because CR, LF and tab cannot occur inside a multi-byte UTF-8
    // character. "a\r\nb\tc" becomes "a  bc" with two spaces on a single line, and "a\nb    c" in
    // a multi-line input.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!multiline) {
            if (c == '\r' || c == '\n')
                out += ' ';
            else if (c != '\t')
                out += c;
        } else if (c == '\r') {
            out += '\n';
            // Takes the LF of a CR LF pair along, so the pair makes one line break and not two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\t') {
            out += "    ";
        } else {
            out += c;
        }
    }
    return out;
}

bool holds_alphanumeric(std::string_view segment) {
    for (std::size_t i = 0; i < segment.size();) {
        // Decodes whole characters, so letters outside ASCII count as well.
        const DecodedChar d = decode_utf8(segment, i);
        if (unicode::is_alphabetic(d.code_point) || unicode::is_numeric(d.code_point)) return true;
        i += d.length;
    }
    return false;
}

// Word-boundary segments with their byte ranges.
std::vector<ByteRange> segment_ranges(std::string_view text, bool words_only) {
    std::vector<ByteRange> out;
    // Offsets are summed from the segment sizes, so skipped segments such as spaces must still
    // advance `at`.
    std::size_t at = 0;
    for (const auto& segment : unicode::word_segments(text)) {
        const std::size_t start = at;
        at += segment.text.size();
        if (!words_only || holds_alphanumeric(segment.text)) out.push_back({start, at});
    }
    return out;
}

std::size_t units_of(char32_t c) {
    // Code points above U+FFFF take a surrogate pair in UTF-16.
    return c > 0xFFFF ? 2 : 1;
}

// A target in the middle of a surrogate pair moves on past the character. In "a😀b" units 2 and 3
// both give byte 5. A target past the end gives the text's size.
std::size_t byte_offset_of_units(std::string_view text, std::size_t target) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (units >= target) return i;
        const DecodedChar d = decode_utf8(text, i);
        units += units_of(d.code_point);
        i += d.length;
    }
    return text.size();
}

// An offset inside a character counts the whole character, since the loop adds its units as soon
// as its first byte lies before the offset.
std::size_t units_before(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t units = 0;
    for (std::size_t i = 0; i < offset;) {
        const DecodedChar d = decode_utf8(text, i);
        units += units_of(d.code_point);
        i += d.length;
    }
    return units;
}

}  // namespace

std::optional<std::string> normalize(std::string_view text, bool multiline) {
    // Text made of nothing but line breaks is turned away, in multi-line inputs too;
    // insert_newline is the way to add one. Empty text passes as an empty string, which the delete
    // methods depend on.
    if (!text.empty() && text.find_first_not_of("\r\n") == std::string_view::npos) return std::nullopt;
    return apply_rules(text, multiline);
}

// Steps over a whole grapheme cluster, so a letter with combining marks counts as one step. At 0
// it stays at 0.
std::size_t previous_boundary(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const auto clusters = unicode::graphemes(text.substr(0, offset));
    if (clusters.empty()) return 0;
    return offset - clusters.back().size();
}

// Segments the text from `offset` on, so `offset` should itself be a cluster boundary.
std::size_t next_boundary(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return text.size();
    const auto clusters = unicode::graphemes(text.substr(offset));
    return clusters.empty() ? text.size() : offset + clusters.front().size();
}

// In "foo bar", right from 3 gives 7, the end of "bar"; left from 7 gives 4 and from 4 gives 0.
// Segments without a letter or digit are passed over, and with no word left the move goes to the
// end or the start of the text.
std::size_t word_move_target(std::string_view text, std::size_t from, WordDirection direction) {
    const auto words = segment_ranges(text, true);
    if (direction == WordDirection::Right) {
        for (const ByteRange& w : words)
            if (w.end > from) return w.end;
        return text.size();
    }
    std::size_t found = 0;
    // The ranges ascend, so the last match is the nearest word start before `from`.
    for (const ByteRange& w : words)
        if (w.start < from) found = w.start;
    return found;
}

// Narrows the word segment at `index` to the part between dots, since segmentation keeps
// "example.com" whole. Index 2 gives "example" and index 9 gives "com"; on the dot itself, index
// 7, it gives "example".
ByteRange word_at(std::string_view text, std::size_t index) {
    index = std::min(index, text.size());
    if (text.empty()) return {index, index};
    const auto segments = segment_ranges(text, false);
    ByteRange segment = segments.back();  // the one ending at the text's end
    for (const ByteRange& s : segments)
        if (s.start <= index && index < s.end) {
            segment = s;
            break;
        }
    std::size_t p = segment.start;
    for (std::size_t k = segment.start; k < index; ++k)
        if (text[k] == '.') p = k + 1;
    std::size_t q = segment.end;
    for (std::size_t k = index; k < segment.end; ++k)
        if (text[k] == '.') {
            q = k;
            break;
        }
    // A segment that is just a dot leaves nothing between the dots, so the segment itself is
    // returned.
    if (p < q) return {p, q};
    return segment;
}

std::size_t floor_char_boundary(std::string_view text, std::size_t offset) {
    // Clamps first, then steps back over UTF-8 continuation bytes (10xxxxxx). The text's size is a
    // valid boundary and is kept.
    offset = std::min(offset, text.size());
    while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
    return offset;
}

// Accepts a reversed range and orders it; ends beyond the text are clamped to its size.
ByteRange utf16_to_byte_range(std::string_view text, uikit::Utf16Range range) {
    const std::size_t a = byte_offset_of_units(text, std::min(range.start, range.end));
    const std::size_t b = byte_offset_of_units(text, std::max(range.start, range.end));
    return {a, b};
}

uikit::Utf16Range byte_to_utf16_range(std::string_view text, ByteRange range) {
    return {units_before(text, range.start), units_before(text, range.end)};
}

std::size_t utf16_length(std::string_view text) {
    return units_before(text, text.size());
}

namespace {

// The text's length after the line-break and tab rules, for the first `n` bytes of it.
std::size_t ruled_prefix_length(std::string_view text, std::size_t n, bool multiline) {
    // Running the rules on the prefix accounts for characters that grow or vanish: in a multi-line
    // input the first 2 bytes of "\tab" become 5.
    return apply_rules(utf8_prefix(text, n), multiline).size();
}

// Counts the clusters that end at or before `offset` and gives three bytes to each. In "añb"
// offset 3 lies after two clusters and maps to 6.
std::size_t masked_offset(std::string_view text, std::size_t offset) {
    std::size_t count = 0, at = 0;
    for (const auto cluster : unicode::graphemes(text)) {
        at += cluster.size();
        if (at > offset) break;
        ++count;
    }
    return count * kBulletBytes;
}

// The reverse of masked_offset: display index 6 in "añb" skips two clusters and gives byte 3. An
// index inside a bullet rounds down to that bullet's start.
std::size_t unmasked_offset(std::string_view text, std::size_t display_index) {
    std::size_t skip = display_index / kBulletBytes, at = 0;
    for (const auto cluster : unicode::graphemes(text)) {
        if (skip == 0) return at;
        at += cluster.size();
        --skip;
    }
    return text.size();
}

}  // namespace

}  // namespace text_input

namespace ti = text_input;

// AreaLayout

uikit::Point<float> AreaLayout::position_of(std::size_t index) const {
    // line_starts and line_tops run parallel to `lines`. The last line starting at or before
    // `index` holds it, and the result is relative to the layout, so callers add `origin` for
    // window coordinates.
    if (lines.empty()) return {0, 0};
    std::size_t line = 0;
    for (std::size_t i = 0; i < line_starts.size(); ++i)
        if (line_starts[i] <= index) line = i;
    const float top = line_tops[line];
    if (auto at = lines[line].position_for_index(index - line_starts[line], line_height)) return {at->x, at->y + top};
    return {0, top};
}

std::size_t AreaLayout::index_near(uikit::Point<float> point) const {
    if (lines.empty()) return 0;
    // Points left of or above the text count as on its edge.
    const float x = std::max(0.0f, point.x);
    const float y = std::max(0.0f, point.y);
    std::size_t line = 0;
    for (std::size_t i = 0; i < line_tops.size(); ++i)
        if (line_tops[i] <= y) line = i;
    const uikit::WrappedLine& wrapped = lines[line];
    // Below the line's last row counts as on that row, so a point under the text finds the
    // nearest place on the last row rather than the end of the text.
    const float rows = static_cast<float>(wrapped.line_count());
    // With two rows of 20 px the limit is 30, the middle of the second row.
    const float within = std::min(y - line_tops[line], std::max(0.0f, rows * line_height - line_height / 2));
    const auto found = wrapped.index_for_position({x, within}, line_height);
    // A miss still carries an index in its error, and that one is used; the clamp below keeps it
    // inside this line.
    const std::size_t index = found ? *found : found.error();
    return line_starts[line] + std::min(index, wrapped.unwrapped().len());
}

std::size_t AreaLayout::index_at(uikit::Point<float> window_point) const {
    return index_near(window_point - origin);
}

// TextInput: reading

std::optional<std::string> TextInput::selected_text() const {
    // A masked input gives nothing here, even when a range is selected.
    if (masked || selected_range.start >= selected_range.end) return std::nullopt;
    return text.substr(selected_range.start, selected_range.end - selected_range.start);
}

std::size_t TextInput::display_offset(std::size_t offset) const {
    return masked ? text_input::masked_offset(text, offset) : offset;
}

DisplayText TextInput::display_text() const {
    if (!masked) return {text, selected_range.start, selected_range.end};
    DisplayText out;
    // One bullet for each grapheme cluster, so the offsets must be mapped too: selecting all of
    // "abc" gives 0 to 9, not 0 to 3.
    for (std::size_t n = unicode::graphemes(text).size(); n > 0; --n) out.text += "\u2022";
    out.selection_start = display_offset(selected_range.start);
    out.selection_end = display_offset(selected_range.end);
    return out;
}

// TextInput: editing

void TextInput::select_between(std::size_t tail_at, std::size_t head_at) {
    // The range is stored in ascending order, and the flag records that the head is its lower end.
    // Tail 5 and head 2 give {2, 5}, reversed.
    selected_range = {std::min(tail_at, head_at), std::max(tail_at, head_at)};
    selection_reversed = head_at < tail_at;
}

void TextInput::caret_at(std::size_t offset) {
    selected_range = {offset, offset};
    selection_reversed = false;
}

void TextInput::notice(Cx& cx) {
    cx.notify();
}

std::optional<std::size_t> TextInput::replace_selection(std::optional<uikit::Utf16Range> range,
                                                        std::string_view new_text, Cx& cx) {
    // The order of choice matters: an explicit range wins, then the text being composed, then the
    // selection. A caller that means the selection must clear marked_range first.
    ByteRange target = range ? text_input::utf16_to_byte_range(text, *range) : marked_range.value_or(selected_range);
    // Both ends are brought to character boundaries, and start is held at or below end, so the
    // replacement cannot split a character or get a negative length.
    target.end = text_input::floor_char_boundary(text, target.end);
    target.start = text_input::floor_char_boundary(text, std::min(target.start, target.end));
    const auto inserted = text_input::normalize(new_text, multiline);
    // Rejected input returns before anything has changed, with no notify and no event.
    if (!inserted) return std::nullopt;
    text.replace(target.start, target.end - target.start, *inserted);
    // The caret goes by the size of the normalized text, which can differ from that of `new_text`.
    caret_at(target.start + inserted->size());
    marked_range.reset();
    notice(cx);
    cx.emit(InputChanged{text});
    return inserted->size();
}

void TextInput::set_text(std::string_view s, Cx& cx) {
    // The whole text goes, even while something is being composed in it.
    marked_range.reset();
    selected_range = {0, text.size()};
    replace_selection(std::nullopt, s, cx);
    caret_at(text.size());
}

void TextInput::set_text_selected(std::string_view s, Cx& cx) {
    set_text(s, cx);
    // set_text left selection_reversed false, so the head is at the text's end.
    selected_range = {0, text.size()};
}

void TextInput::set_text_select_prefix(std::string_view s, std::size_t n, Cx& cx) {
    set_text(s, cx);
    // The first n bytes of `s` went through the same rules as the rest of it.
    const std::size_t end = text_input::ruled_prefix_length(s, std::min(n, s.size()), multiline);
    selected_range = {0, text_input::floor_char_boundary(text, end)};
}

// Emits no InputChanged and does not apply the line-break and tab rules: `s` is stored as it
// comes.
void TextInput::set_text_quietly(std::string_view s, Cx& cx) {
    text = s;
    caret_at(text.size());
    marked_range.reset();
    cx.notify();
}

void TextInput::clear_text(Cx& cx) {
    clear_text_quietly(cx);
    notice(cx);
    // Sent even when the text was already empty; clear_text_quietly is the variant without the
    // event.
    cx.emit(InputChanged{});
}

void TextInput::clear_text_quietly(Cx& cx) {
    text.clear();
    caret_at(0);
    marked_range.reset();
    cx.notify();
}

void TextInput::insert_text(std::string_view s, Cx& cx) {
    replace_selection(std::nullopt, s, cx);
}

void TextInput::set_masked(bool flag, Cx& cx) {
    // Setting the same value again causes no redraw. The selection needs no change, as its offsets
    // refer to the real text either way.
    if (masked == flag) return;
    masked = flag;
    cx.notify();
}

void TextInput::set_has_focus(bool flag, Cx& cx) {
    if (has_focus == flag) return;
    has_focus = flag;
    cx.notify();
}

void TextInput::focus(uikit::Window& window, Cx& cx) {
    // Moves the window's focus but leaves has_focus alone; set_has_focus changes that flag, and
    // the caret is drawn by it.
    window.focus(focus_handle);
    cx.notify();
}

// TextInput: moving

void TextInput::move_left(Cx& cx) {
    // Drops the mark but not the marked text, which stays as ordinary text.
    marked_range.reset();
    // With a selection the key collapses it and goes no further: {2, 5} puts the caret at 2, where
    // move_right would put it at 5.
    if (selected_range.start < selected_range.end)
        caret_at(selected_range.start);
    else
        caret_at(text_input::previous_boundary(text, selected_range.start));
    notice(cx);
}

void TextInput::move_right(Cx& cx) {
    marked_range.reset();
    if (selected_range.start < selected_range.end)
        caret_at(selected_range.end);
    else
        caret_at(text_input::next_boundary(text, selected_range.end));
    notice(cx);
}

void TextInput::select_left(Cx& cx) {
    marked_range.reset();
    // The tail stays and the head moves, so the selection can shrink and turn over: from a caret
    // at 3 in ASCII text this gives {2, 3} reversed, and select_right then returns to {3, 3}.
    select_between(tail(), text_input::previous_boundary(text, head()));
    notice(cx);
}

void TextInput::select_right(Cx& cx) {
    marked_range.reset();
    select_between(tail(), text_input::next_boundary(text, head()));
    notice(cx);
}

void TextInput::move_word(WordDirection direction, bool extend, Cx& cx) {
    // Without extending, the move starts from the selection's edge in the direction of travel, not
    // from the head.
    const std::size_t from =
        extend ? head() : (direction == WordDirection::Left ? selected_range.start : selected_range.end);
    const std::size_t to = text_input::word_move_target(text, from, direction);
    marked_range.reset();
    if (extend)
        select_between(tail(), to);
    else
        caret_at(to);
    notice(cx);
}

void TextInput::move_to_start(bool extend, Cx& cx) {
    marked_range.reset();
    if (extend)
        select_between(tail(), 0);
    else
        caret_at(0);
    notice(cx);
}

void TextInput::move_to_end(bool extend, Cx& cx) {
    marked_range.reset();
    // In a multi-line input this is the end of the whole text, not of the current line.
    if (extend)
        select_between(tail(), text.size());
    else
        caret_at(text.size());
    notice(cx);
}

void TextInput::select_all_text(Cx& cx) {
    selected_range = {0, text.size()};
    selection_reversed = false;
    notice(cx);
}

// TextInput: deleting. Each deletes the selection it computed, not a pre-edit.

void TextInput::delete_backward(Cx& cx) {
    // The mark must go first, or replace_selection would take the marked range over the one set
    // here.
    marked_range.reset();
    // An empty selection is widened by one cluster. At the start of the text it stays empty, and
    // InputChanged is still emitted with the text unchanged.
    if (selected_range.start == selected_range.end)
        selected_range.start = text_input::previous_boundary(text, selected_range.start);
    replace_selection(std::nullopt, "", cx);
}

void TextInput::delete_forward(Cx& cx) {
    marked_range.reset();
    if (selected_range.start == selected_range.end)
        selected_range.end = text_input::next_boundary(text, selected_range.end);
    replace_selection(std::nullopt, "", cx);
}

void TextInput::delete_word_backward(Cx& cx) {
    // Leaves the word selected for delete_backward to remove: "foo bar" with the caret at 7
    // selects {4, 7} and leaves "foo ".
    move_word(WordDirection::Left, true, cx);
    delete_backward(cx);
}

void TextInput::delete_to_start(Cx& cx) {
    marked_range.reset();
    // The end stays where it is, so a selection goes along with what precedes it: {4, 6} deletes
    // bytes 0 to 6.
    selected_range.start = 0;
    replace_selection(std::nullopt, "", cx);
}

// TextInput: multi-line

void TextInput::insert_newline(Cx& cx) {
    if (!multiline) return;
    // Edits the text directly, because normalize rejects a lone line break; caret, mark, notify
    // and event therefore have to be handled here too.
    text.replace(selected_range.start, selected_range.end - selected_range.start, "\n");
    caret_at(selected_range.start + 1);
    marked_range.reset();
    notice(cx);
    cx.emit(InputChanged{text});
}

bool TextInput::move_line(LineDirection direction, bool extend, Cx& cx) {
    // Returns false when there is no multi-line layout or no row to move to, and then nothing has
    // changed.
    if (!last_lines) return false;
    const float h = last_lines->line_height;
    const uikit::Point<float> at = last_lines->position_of(head());
    std::size_t to = 0;
    if (direction == LineDirection::Up) {
        // position_of gives a row's top, so half a line up is the middle of the row above. With h
        // = 20 and the caret at y = 20 it aims at 10; moving down it aims at 50, the middle of the
        // next row.
        if (at.y < h / 2) return false;
        to = last_lines->index_near({at.x, at.y - h / 2});
    } else {
        to = last_lines->index_near({at.x, at.y + 1.5f * h});
        // On the last row index_near stays on that row and finds the same place, which is how the
        // end is recognized.
        if (to == head()) return false;
    }
    // The layout may be older than the text, so its index is clamped and aligned before use.
    to = text_input::floor_char_boundary(text, to);
    if (extend)
        select_between(tail(), to);
    else
        caret_at(to);
    marked_range.reset();
    notice(cx);
    return true;
}

// TextInput: mouse

std::size_t TextInput::caret_index_at(uikit::Point<float> position) const {
    if (last_lines) return text_input::floor_char_boundary(text, last_lines->index_at(position));
    // Before the first layout there is nothing to measure against, so the end of the selection
    // stands in.
    if (!last_layout) return selected_range.end;
    // The origin already includes the scroll, so the difference is a position in the whole line,
    // including the part out of view.
    const std::size_t d = last_layout->line.closest_index_for_x(position.x - last_layout->origin.x);
    // The index counts bytes of the bullet string here and has to be mapped back to the real text.
    if (masked) return text_input::unmasked_offset(text, d);
    return text_input::floor_char_boundary(text, d);
}

void TextInput::select_by_mouse(uikit::Point<float> position, int click_count, bool shift, uikit::Window& window,
                                Cx& cx) {
    window.focus(focus_handle);
    const std::size_t i = caret_index_at(position);
    marked_range.reset();
    drag_anchor.reset();
    if (click_count <= 1) {
        std::size_t anchor = i;
        // Shift keeps the far end of the selection. With {4, 8}, a click at 2 gives {2, 8}
        // reversed and a click at 6 gives {4, 6}.
        if (shift) anchor = i < selected_range.start ? selected_range.end : selected_range.start;
        select_between(anchor, i);
        // Just the single click sets an anchor, so a double or triple click does not start a drag.
        drag_anchor = anchor;
    } else if (click_count == 2 && !masked) {
        selected_range = text_input::word_at(text, i);
        selection_reversed = false;
    } else {
        // Reached by a triple click, and by a double click in a masked input, where no word is
        // picked out.
        selected_range = {0, text.size()};
        selection_reversed = false;
    }
    notice(cx);
}

void TextInput::extend_mouse_selection(uikit::Point<float> position, Cx& cx) {
    if (!drag_anchor) return;
    const std::size_t i = caret_index_at(position);
    // The range is rebuilt around the fixed anchor on each move, so the pointer can cross it
    // freely.
    const ByteRange range{std::min(*drag_anchor, i), std::max(*drag_anchor, i)};
    const bool reversed = i < *drag_anchor;
    // Pointer moves that stay on the same character ask for no redraw.
    if (range == selected_range && reversed == selection_reversed) return;
    selected_range = range;
    selection_reversed = reversed;
    notice(cx);
}

void TextInput::end_mouse_selection(Cx& cx) {
    if (!drag_anchor) return;
    drag_anchor.reset();
    // The notify has the field rebuilt without the layer that followed the pointer.
    cx.notify();
}

// TextInput: composed input

uikit::Utf16Range TextInput::selected_range_utf16() const {
    return text_input::byte_to_utf16_range(text, selected_range);
}

std::optional<uikit::Utf16Range> TextInput::marked_range_utf16() const {
    if (!marked_range) return std::nullopt;
    return text_input::byte_to_utf16_range(text, *marked_range);
}

std::pair<std::string, uikit::Utf16Range> TextInput::text_for_range(uikit::Utf16Range range) const {
    const ByteRange bytes = text_input::utf16_to_byte_range(text, range);
    // Also returns the range really covered, which can differ from the one asked for. In "a😀b" the
    // request {2, 9} yields "b" with {3, 4}.
    return {text.substr(bytes.start, bytes.end - bytes.start), text_input::byte_to_utf16_range(text, bytes)};
}

void TextInput::replace_text_in_range(std::optional<uikit::Utf16Range> range, std::string_view new_text, Cx& cx) {
    replace_selection(range, new_text, cx);
}

void TextInput::replace_and_mark_text_in_range(std::optional<uikit::Utf16Range> range, std::string_view new_text,
                                               std::optional<uikit::Utf16Range> new_selected_range, Cx& cx) {
    // Taken before the replacement, which resets the mark and moves the selection.
    const std::size_t s = range                      ? text_input::utf16_to_byte_range(text, *range).start
                          : marked_range.has_value() ? marked_range->start
                                                     : selected_range.start;
    // The mark and the selection are measured on what the rules let in, which may be
    // shorter or longer than what the input method sent.
    const std::size_t inserted = replace_selection(range, new_text, cx).value_or(0);
    // An empty or rejected insertion leaves no mark, so marked_range is never an empty range here.
    if (inserted > 0)
        marked_range = ByteRange{s, s + inserted};
    else
        marked_range.reset();
    if (new_selected_range) {
        // The wanted selection counts UTF-16 units from the start of the inserted text. Composing
        // "né" after "ab" with {1, 1}: s = 2, the mark is {2, 5}, u = 2, and the caret lands at
        // unit 3, byte 3.
        const std::size_t u = text_input::byte_to_utf16_range(text, {s, s}).start;
        const std::size_t length = text_input::utf16_length(std::string_view(text).substr(s, inserted));
        const uikit::Utf16Range wanted{u + std::min(new_selected_range->start, length),
                                       u + std::min(new_selected_range->end, length)};
        selected_range = text_input::utf16_to_byte_range(text, wanted);
        selection_reversed = false;
    }
    notice(cx);
}

void TextInput::unmark_text(Cx& cx) {
    marked_range.reset();
    notice(cx);
}

void TextInput::select_range(uikit::Utf16Range range, Cx& cx) {
    selected_range = text_input::utf16_to_byte_range(text, range);
    selection_reversed = false;
    notice(cx);
}

uikit::Bounds<float> TextInput::bounds_for_range(uikit::Utf16Range range, uikit::Bounds<float> element_bounds) const {
    const ByteRange bytes = text_input::utf16_to_byte_range(text, range);
    if (last_lines) {
        const uikit::Point<float> a = last_lines->position_of(bytes.start) + last_lines->origin;
        const uikit::Point<float> b = last_lines->position_of(bytes.end) + last_lines->origin;
        // Over several rows the box reaches from the start's top to the bottom of the end's row:
        // tops at 0 and 40 with 20 px lines give a height of 60. The width becomes 0 when the end
        // lies left of the start.
        return {{a.x, a.y}, {std::max(b.x, a.x) - a.x, b.y + last_lines->line_height - a.y}};
    }
    if (last_layout) {
        // last_layout measures the displayed string, so byte offsets go through display_offset
        // first.
        const float a = last_layout->line.x_for_index(display_offset(bytes.start)) + last_layout->origin.x;
        const float b = last_layout->line.x_for_index(display_offset(bytes.end)) + last_layout->origin.x;
        // In right-to-left text the later offset can lie further left, hence the minimum and the
        // absolute width.
        return {{std::min(a, b), last_layout->origin.y}, {std::abs(b - a), last_layout->line_height}};
    }
    // With no layout yet, the element's own bounds are the closest answer.
    return element_bounds;
}

std::size_t TextInput::character_index_for_point(uikit::Point<float> point) const {
    const std::size_t i = caret_index_at(point);
    return text_input::byte_to_utf16_range(text, {i, i}).start;
}

// Creation and focus

namespace {
uikit::Handle<TextInput> make_input(uikit::App& app, std::string_view text, bool multiline) {
    return app.create<TextInput>([&](TextInput::Cx&) {
        TextInput input;
        input.focus_handle = app.focus_handle();
        input.text = text;
        // The caret starts behind the given text, which is stored without applying the line-break
        // and tab rules.
        input.selected_range = {text.size(), text.size()};
        input.multiline = multiline;
        return input;
    });
}
}  // namespace

uikit::Handle<TextInput> new_text_input(uikit::App& app) {
    return make_input(app, "", false);
}

uikit::Handle<TextInput> new_text_input_with_text(uikit::App& app, std::string_view text) {
    return make_input(app, text, false);
}

uikit::Handle<TextInput> new_multiline_text_input(uikit::App& app) {
    return make_input(app, "", true);
}

std::optional<std::string> read_input_text(uikit::App& app, const uikit::Handle<TextInput>& field) {
    // An invalid handle and an empty text give the same answer, so callers cannot tell them apart.
    if (!field.is_valid()) return std::nullopt;
    const std::string& text = app.read(field).text;
    if (text.empty()) return std::nullopt;
    return text;
}

void focus_search_input(uikit::Window& window, const uikit::Handle<TextInput>& input) {
    window.app().update(input, [&](TextInput& in, TextInput::Cx& cx) { in.focus(window, cx); });
}

}  // namespace quillon::app::ui::components
