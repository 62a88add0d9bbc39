/*
 * Checks how a text input edits, selects, composes and announces, and does so without ever
 * painting it. The fixture owns one test app, one input and a recorder of the texts that input
 * announces; `make` replaces the input and recorder, `edit` runs a call inside an app update, and
 * the tests then read text, selection and mark back. Selections and marks are byte ranges, while
 * calls made for the input method speak UTF-16 units, so several cases use multi-byte characters
 * to keep the two apart. Two further tests call the word and offset functions directly, with no
 * app at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/search/tests/input_recorder.h"
#include "app/settings/keybindings.h"
#include "app/ui/components/text_input.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon;
using namespace quillon::app;
using namespace quillon::app::ui::components;
using quillon::app::testing::InputRecorder;
using quillon::uikit::Utf16Range;
namespace ti = quillon::app::ui::components::text_input;

using Strings = std::vector<std::string>;

// One input on the test platform, with what it announced.
class InputTest : public ::testing::Test {
protected:
    // Declared before the handles so that it is destroyed after them: members go in reverse order,
    // and both handles refer to things living in this app.
    quillon::uikit::TestApp t;
    quillon::uikit::Handle<ui::components::TextInput> input;
    quillon::uikit::Handle<InputRecorder> recorder;

    // The `decltype(auto)` on both levels passes the callback's result through unchanged, void
    // included, so a test can check what an input method returned, as the one for `move_line`
    // does.
    template <typename F>
    decltype(auto) edit(F&& fn) {
        return t.app().update(input,
                              [&](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) -> decltype(auto) {
                                  return fn(in, cx);
                              });
    }
    // Starts a test or a table row afresh: the old handles are overwritten, so `seen()` counts
    // only what happens after this call. The single-line input takes its text at creation; the
    // multiline one is created empty and filled afterwards.
    void make(std::string_view text = "", bool multiline = false) {
        input = multiline ? ui::components::new_multiline_text_input(t.app())
                          : ui::components::new_text_input_with_text(t.app(), text);
        if (multiline)
            edit([&](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
                in.set_text_quietly(text, cx);
            });
        // Watching starts after the initial text is in place, so that text never appears in
        // `seen()`.
        recorder = InputRecorder::watch(t.app(), input);
    }
    const ui::components::TextInput& in() { return t.app().read(input); }
    const Strings& seen() { return t.app().read(recorder).seen; }
    // Writes the fields directly, past the input's own move methods: nothing is clamped, the mark
    // stays as it was and nothing is announced. The caller must pass start <= end, both on
    // character boundaries, and give the direction through `reversed`.
    void select(std::size_t start, std::size_t end, bool reversed = false) {
        edit([&](ui::components::TextInput& in, ui::components::TextInput::Cx&) {
            in.selected_range = {start, end};
            in.selection_reversed = reversed;
        });
    }
    std::optional<std::string> clipboard() { return t.platform().read_clipboard_text(); }
};

// Single-line input drops tabs and turns CR and LF each into a space, so "x\r\ny" gains two
// spaces. Multiline input folds CR LF or a lone CR into one LF and widens a tab to four spaces. A
// paste made only of line breaks inserts nothing and announces nothing in either mode.
TEST_F(InputTest, TypedAndPastedTextFollowsTheLineBreakAndTabRules) {
    struct Case {
        bool multiline;
        std::string pasted;
        std::string want;
        std::size_t events;
    } cases[] = {
        {false, "a\tb", "ab", 1},    {false, "x\r\ny", "x  y", 1},  // one space for CR, one for LF
        {true, "x\r\ny", "x\ny", 1}, {true, "x\ry", "x\ny", 1},
        {true, "a\tb", "a    b", 1}, {false, "\n", "", 0},  // only line breaks: ignored
        {true, "\r\n\r\n", "", 0},
    };
    for (const Case& c : cases) {
        // A new input per row keeps the event count to that row's paste; the platform, and with it
        // the clipboard, is shared and overwritten on the next line.
        make("", c.multiline);
        t.platform().write_clipboard_text(c.pasted);
        edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.paste(cx); });
        EXPECT_EQ(in().text, c.want) << c.pasted;
        EXPECT_EQ(seen().size(), c.events) << c.pasted;
        // The caret ends behind the cleaned text, not behind the pasted length: "a\tb" is three
        // bytes but leaves a single-line caret at 2.
        EXPECT_EQ(in().selected_range, (ui::components::ByteRange{c.want.size(), c.want.size()})) << c.pasted;
    }
}

// The three clusters are a letter with a combining accent (3 bytes), three emoji joined by
// zero-width joiners (18 bytes) and a flag made of two code points (8 bytes). Each must go in one
// step; deleting by code point would leave a stray accent, joiner or half flag behind.
TEST_F(InputTest, DeletesTakeWholeGraphemesAndAlwaysAnnounce) {
    for (std::string cluster : {"e\u0301", "\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F1E9\U0001F1EA"}) {
        make("ab" + cluster);
        edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.delete_backward(cx); });
        EXPECT_EQ(in().text, "ab") << cluster;
        EXPECT_EQ(in().selected_range, (ui::components::ByteRange{2, 2}));
        edit([&](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
            in.set_text_quietly(cluster + "b", cx);
        });
        // The quiet setter leaves the caret at the end of the text, so it has to be moved to the
        // start before deleting forward or stepping right.
        select(0, 0);
        edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.delete_forward(cx); });
        EXPECT_EQ(in().text, "b") << cluster;
        edit([&](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
            in.set_text_quietly(cluster, cx);
        });
        select(0, 0);
        edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.move_right(cx); });
        EXPECT_EQ(in().selected_range, (ui::components::ByteRange{cluster.size(), cluster.size()}))
            << "one step over it";
    }
    // Backspace at the start changes nothing and still announces the text.
    make("ab");
    select(0, 0);
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.delete_backward(cx); });
    EXPECT_EQ(in().text, "ab");
    // The `make` above began a new recorder, so this one entry comes from the backspace that had
    // nothing to delete.
    EXPECT_EQ(seen(), (Strings{"ab"}));
}

TEST_F(InputTest, OwnerOperationsAnnounceOnlyWhenTheyShould) {
    make("old");
    // The quiet setter skips the tab rule as well as the announcement: the tab stays and the caret
    // lands at 3. `set_text` below applies the rule, giving "xy" with the caret at 2.
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.set_text_quietly("a\tb", cx); });
    EXPECT_EQ(in().text, "a\tb") << "kept verbatim";
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{3, 3}));
    EXPECT_TRUE(seen().empty());

    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.set_text("x\ty", cx); });
    EXPECT_EQ(in().text, "xy");
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{2, 2}));
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.set_text_selected("name", cx); });
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{0, 4}));
    EXPECT_FALSE(in().selection_reversed);
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.clear_text(cx); });
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.insert_text("q", cx); });
    // The text was "q" before this call, so it does change the text; the list below still ends
    // with "q" because the quiet clear is not announced.
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.clear_text_quietly(cx); });
    EXPECT_EQ(in().text, "");
    EXPECT_EQ(seen(), (Strings{"xy", "name", "", "q"}));
}

// The prefix length `n` counts bytes of the text as passed in, while the resulting selection
// counts bytes of the text after the rules. In the multiline row, 3 bytes cover "a\tb", which
// becomes "a    b", so the selection ends at 6. A length beyond the text is cut to its end, as 99
// is to 10.
TEST_F(InputTest, SelectPrefixEndsWhereThePrefixEndsAfterTheRules) {
    struct Case {
        bool multiline;
        std::string text;
        std::size_t n;
        std::string want_text;
        ui::components::ByteRange want;
    } cases[] = {
        {false, "photo.jpeg", 5, "photo.jpeg", {0, 5}},
        {false, "photo.jpeg", 99, "photo.jpeg", {0, 10}},
        // Tabs are dropped before the selection is measured: it ends after "a", not
        // inside the "ñ".
        {false, "a\t\t.\xC3\xB1x", 3, "a.\xC3\xB1x", {0, 1}},
        {false, "a\t\t.\xC3\xB1x", 5, "a.\xC3\xB1x", {0, 2}},  // n inside "ñ" counts the whole characters before it
        {true, "a\tb.txt", 3, "a    b.txt", {0, 6}},
    };
    for (const Case& c : cases) {
        make("", c.multiline);
        edit([&](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
            in.set_text_select_prefix(c.text, c.n, cx);
        });
        EXPECT_EQ(in().text, c.want_text);
        EXPECT_EQ(in().selected_range, c.want) << c.text << " " << c.n;
        // Setting the text and selecting the prefix count as one change, hence one announcement.
        EXPECT_EQ(seen().size(), 1u);
    }
}

// With an open composition, an edit that names no range goes to the marked bytes. `set_text` must
// not take that path, or "abc" plus the marked "ka" would become "abcnew" rather than "new".
TEST_F(InputTest, SetTextDuringACompositionReplacesTheWholeText) {
    make("abc");
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
        in.replace_and_mark_text_in_range(std::nullopt, "ka", {}, cx);
    });
    // The rest of the test means something only while a mark is open, so a missing mark stops it
    // here.
    ASSERT_EQ(in().marked_range, (ui::components::ByteRange{3, 5}));
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.set_text("new", cx); });
    EXPECT_EQ(in().text, "new");
    EXPECT_FALSE(in().marked_range.has_value());
}

// Both functions are plain calculations on a text and a byte offset. A word move skips what is not
// a word and then takes one whole segment: from 3 in "foo bar.baz" it passes the space and ends at
// 11. When no word is left in that direction it runs to the edge of the text, as with "  ...".
TEST(TextInputRules, WordMovesAndDoubleClickWords) {
    struct Move {
        std::string_view text;
        std::size_t from;
        ui::components::WordDirection direction;
        std::size_t want;
    } moves[] = {
        {"foo bar.baz", 11, ui::components::WordDirection::Left, 4},  // "bar.baz" is one segment
        {"foo bar.baz", 4, ui::components::WordDirection::Left, 0},
        {"foo bar.baz", 0, ui::components::WordDirection::Right, 3},
        {"foo bar.baz", 3, ui::components::WordDirection::Right, 11},
        {"a, -- b", 7, ui::components::WordDirection::Left, 6},  // punctuation is no word
        {"  ...", 0, ui::components::WordDirection::Right, 5},
        {"  ...", 5, ui::components::WordDirection::Left, 0},
        {"x 42", 1, ui::components::WordDirection::Right, 4},  // digits are
    };
    for (const Move& m : moves)
        EXPECT_EQ(quillon::app::ui::components::text_input::word_move_target(m.text, m.from, m.direction), m.want)
            << m.text << " from " << m.from;

    // A double click splits finer than a word move: a dot inside a segment divides it, so offset 9
    // in "foo bar.baz" gives only "baz", {8, 11}. An offset on the dot takes the part before it.
    struct Word {
        std::string_view text;
        std::size_t at;
        ui::components::ByteRange want;
    } words[] = {
        {"foo bar.baz", 11, {8, 11}},  // at the end: the segment ending there, narrowed
        {"foo bar.baz", 9, {8, 11}},
        {"foo bar.baz", 5, {4, 7}},
        {"report.final.pdf", 9, {7, 12}},
        {"report.final.pdf", 6, {0, 6}},  // on the dot itself
        {"foo bar", 1, {0, 3}},
        {"foo  bar", 4, {3, 5}},  // spaces are a segment of their own
        {"", 0, {0, 0}},
    };
    for (const Word& w : words)
        EXPECT_EQ(quillon::app::ui::components::text_input::word_at(w.text, w.at), w.want) << w.text << " at " << w.at;
}

// The emoji fills bytes 1 to 5 and units 1 to 3. A unit offset of 2 falls between its two
// surrogates and has no byte of its own, so it is moved forward to byte 5; a cut inside the
// character would leave invalid UTF-8.
TEST(TextInputRules, Utf16OffsetsRoundToWholeCharacters) {
    const std::string text = "a\U0001F600b";  // 1 + 4 + 1 bytes; 1 + 2 + 1 units
    EXPECT_EQ(quillon::app::ui::components::text_input::utf16_to_byte_range(text, {0, 1}),
              (ui::components::ByteRange{0, 1}));
    EXPECT_EQ(quillon::app::ui::components::text_input::utf16_to_byte_range(text, {1, 2}),
              (ui::components::ByteRange{1, 5}))
        << "inside the pair: its end";
    EXPECT_EQ(quillon::app::ui::components::text_input::utf16_to_byte_range(text, {3, 9}),
              (ui::components::ByteRange{5, 6}))
        << "past the end: the length";
    EXPECT_EQ(quillon::app::ui::components::text_input::byte_to_utf16_range(text, {5, 6}), (Utf16Range{3, 4}));
    EXPECT_EQ(quillon::app::ui::components::text_input::utf16_length(text), 4u);
}

// An extending move shifts one end and keeps the other, the tail, where it was. Here the tail
// stays at 5: left gives {4, 5} reversed, right closes it again, a word to the right gives {5, 7},
// and going to the start swings the moving end across the tail to {0, 5} reversed.
TEST_F(InputTest, MovesKeepTheTailAndClearTheMark) {
    make("foo bar baz");
    select(5, 5);
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.select_left(cx); });
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{4, 5}));
    EXPECT_TRUE(in().selection_reversed);
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.select_right(cx); });
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{5, 5}));
    EXPECT_FALSE(in().selection_reversed) << "a collapsed caret is never reversed";
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
        in.move_word(ui::components::WordDirection::Right, true, cx);
    });
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{5, 7}));
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.move_to_start(true, cx); });
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{0, 5}));
    EXPECT_TRUE(in().selection_reversed);
    // With a selection present, a plain move only collapses it: the caret goes to 5, not on to 6.
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.move_right(cx); });
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{5, 5})) << "a selection collapses to its end";

    // Opens a mark, since selecting all and moving treat it differently: the first keeps it and
    // the second ends it.
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
        in.replace_and_mark_text_in_range(std::nullopt, "k", {}, cx);
    });
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.select_all_text(cx); });
    EXPECT_TRUE(in().marked_range.has_value()) << "select all keeps the mark";
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.move_to_end(false, cx); });
    EXPECT_FALSE(in().marked_range.has_value());
    // The one entry is the pre-edit "k" inserted above, which changed the text.
    EXPECT_TRUE(seen().size() == 1u) << "moves announce nothing";
}

TEST_F(InputTest, MaskedFieldsShowBulletsAndGiveNothingAway) {
    // The literal is split because a hex escape takes as many hex digits as follow it, and the
    // letter b is one; joined up, "\xB1b" would be read as a single escape.
    make(
        "a\xC3\xB1"
        "b");
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.set_masked(true, cx); });
    // Selects the two-byte middle character. Each character is shown as one three-byte bullet, so
    // four bytes of text become nine, and byte range 1 to 3 becomes 3 to 6 in the shown text.
    // Offsets into the real text therefore can't be used on the shown one.
    select(1, 3);
    const ui::components::DisplayText shown = in().display_text();
    EXPECT_EQ(shown.text, "\u2022\u2022\u2022");
    EXPECT_EQ(shown.text.size(), 9u);
    EXPECT_EQ(shown.selection_start, 3u);
    EXPECT_EQ(shown.selection_end, 6u);
    EXPECT_FALSE(in().selected_text().has_value());

    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.copy(cx); });
    // Cut must leave the text alone too, as removing what was never put on the clipboard would
    // lose it.
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.cut(cx); });
    EXPECT_FALSE(clipboard().has_value());
    EXPECT_EQ(in().text,
              "a\xC3\xB1"
              "b");
    EXPECT_TRUE(seen().empty());
}

// A key as the platform reports it.
quillon::uikit::KeyDownEvent key(std::string name, bool ctrl = false, bool alt = false, bool shift = false) {
    quillon::uikit::KeyDownEvent event;
    event.key = std::move(name);
    // The flags are positional, in the order ctrl, alt, shift: `key("left", false, false, true)`
    // is shift-left.
    event.modifiers.ctrl = ctrl;
    event.modifiers.alt = alt;
    event.modifiers.shift = shift;
    return event;
}

// The return value says whether the field took the key. For keys it declines, such as enter,
// escape, tab, up, down and plain letters, the rows also require text, selection and clipboard to
// be untouched, so the caller may still act on the key.
TEST_F(InputTest, DirectRouteKeys) {
    struct Case {
        const char* what;
        quillon::uikit::KeyDownEvent key;
        ui::components::ByteRange from;
        bool handled;
        std::string want_text;
        ui::components::ByteRange want;
        bool reversed = false;
        // Left out in most rows, which then require that the clipboard was never written.
        std::optional<std::string> clipboard = std::nullopt;
    } cases[] = {
        {"ctrl-shift-c copies", key("c", true, false, true), {4, 7}, true, "foo bar baz", {4, 7}, false, "bar"},
        {"ctrl-alt-c is someone else's", key("c", true, true), {4, 7}, false, "foo bar baz", {4, 7}},
        {"ctrl-x cuts", key("x", true), {4, 7}, true, "foo  baz", {4, 4}, false, "bar"},
        {"ctrl-a", key("a", true), {3, 3}, true, "foo bar baz", {0, 11}},
        {"a plain letter types nothing here", key("b"), {3, 3}, false, "foo bar baz", {3, 3}},
        {"ctrl-alt-backspace deletes to the start", key("backspace", true, true), {7, 7}, true, " baz", {0, 0}},
        {"alt-backspace deletes a word", key("backspace", false, true), {7, 7}, true, "foo  baz", {4, 4}},
        {"backspace", key("backspace"), {7, 7}, true, "foo ba baz", {6, 6}},
        {"delete", key("delete"), {0, 0}, true, "oo bar baz", {0, 0}},
        {"ctrl-left goes to 0", key("left", true), {7, 7}, true, "foo bar baz", {0, 0}},
        {"ctrl-shift-left selects to 0", key("left", true, false, true), {7, 7}, true, "foo bar baz", {0, 7}, true},
        {"ctrl-right goes to the end", key("right", true), {1, 1}, true, "foo bar baz", {11, 11}},
        {"alt-left moves a word", key("left", false, true), {11, 11}, true, "foo bar baz", {8, 8}},
        {"alt-shift-right selects a word", key("right", false, true, true), {0, 0}, true, "foo bar baz", {0, 3}},
        {"shift-left", key("left", false, false, true), {7, 7}, true, "foo bar baz", {6, 7}, true},
        {"left collapses", key("left"), {4, 7}, true, "foo bar baz", {4, 4}},
        {"right", key("right"), {4, 4}, true, "foo bar baz", {5, 5}},
        {"shift-end", key("end", false, false, true), {4, 4}, true, "foo bar baz", {4, 11}},
        {"home", key("home"), {4, 7}, true, "foo bar baz", {0, 0}},
        {"enter", key("enter"), {4, 4}, false, "foo bar baz", {4, 4}},
        {"escape", key("escape"), {4, 4}, false, "foo bar baz", {4, 4}},
        {"tab", key("tab"), {4, 4}, false, "foo bar baz", {4, 4}},
        {"up", key("up"), {4, 4}, false, "foo bar baz", {4, 4}},
        {"down", key("down"), {4, 4}, false, "foo bar baz", {4, 4}},
    };
    for (const Case& c : cases) {
        // Each row gets its own app because the clipboard belongs to the platform: with a shared
        // one, the "bar" copied in the first row would still be there for rows that expect none.
        quillon::uikit::TestApp fresh;
        auto field = ui::components::new_text_input_with_text(fresh.app(), "foo bar baz");
        fresh.app().update(
            field, [&](ui::components::TextInput& in, ui::components::TextInput::Cx&) { in.selected_range = c.from; });
        EXPECT_EQ(ui::components::input_key_down(fresh.app(), field, c.key), c.handled) << c.what;
        const ui::components::TextInput& after = fresh.app().read(field);
        EXPECT_EQ(after.text, c.want_text) << c.what;
        EXPECT_EQ(after.selected_range, c.want) << c.what;
        EXPECT_EQ(after.selection_reversed, c.reversed) << c.what;
        EXPECT_EQ(fresh.platform().read_clipboard_text(), c.clipboard) << c.what;
    }
}

// Pasting by key goes through the same text rules as `paste`: the tab is dropped and the whole
// insertion is announced once.
TEST_F(InputTest, PasteKeysInsertTheClipboardsText) {
    make("ab");
    t.platform().write_clipboard_text("X\tY");
    EXPECT_TRUE(ui::components::input_key_down(t.app(), input, key("v", true)));
    EXPECT_EQ(in().text, "abXY");
    EXPECT_EQ(seen(), (Strings{"abXY"}));
}

TEST_F(InputTest, WindowRouteBindings) {
    make("foo bar baz");
    const settings::CommandId select_word_right = settings::command_named("search_select_word_right");
    const settings::CommandId select_home = settings::command_named("search_select_home");
    select(0, 0);
    EXPECT_TRUE(ui::components::run_input_binding(t.app(), input, select_word_right));
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{0, 3}));
    // The second run extends the same selection, since its tail is still at 0: first {0, 3}, then
    // over the space and the next word to {0, 7}.
    EXPECT_TRUE(ui::components::run_input_binding(t.app(), input, select_word_right));
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{0, 7}));
    // Puts a caret at 7 so that the tail is there. Left at {0, 7} from the step before, the tail
    // would be 0 and selecting to the start would close the selection instead.
    select(7, 7);
    EXPECT_TRUE(ui::components::run_input_binding(t.app(), input, select_home));
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{0, 7}));
    EXPECT_TRUE(in().selection_reversed);

    struct Case {
        const char* action;
        ui::components::ByteRange from;
        std::string want_text;
        ui::components::ByteRange want;
    } cases[] = {
        {"search_word_left", {11, 11}, "foo bar baz", {8, 8}}, {"search_word_right", {0, 0}, "foo bar baz", {3, 3}},
        {"search_home", {5, 5}, "foo bar baz", {0, 0}},        {"search_select_end", {5, 5}, "foo bar baz", {5, 11}},
        {"search_delete_to_start", {4, 4}, "bar baz", {0, 0}}, {"search_backspace", {4, 4}, "foobar baz", {3, 3}},
        {"search_delete", {3, 3}, "foobar baz", {3, 3}},       {"search_select_all", {3, 3}, "foo bar baz", {0, 11}},
    };
    for (const Case& c : cases) {
        // Some rows delete text, so each starts from the full text again. The selection is set
        // afterwards because the quiet setter moves the caret to the end.
        edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
            in.set_text_quietly("foo bar baz", cx);
        });
        select(c.from.start, c.from.end);
        EXPECT_TRUE(ui::components::run_input_binding(t.app(), input, settings::command_named(c.action))) << c.action;
        EXPECT_EQ(in().text, c.want_text) << c.action;
        EXPECT_EQ(in().selected_range, c.want) << c.action;
    }
    // Cancel, commit and the hit moves are the search's, not the input's.
    for (const char* action : {"search_cancel", "search_commit", "search_up", "search_down"})
        EXPECT_FALSE(ui::components::run_input_binding(t.app(), input, settings::command_named(action))) << action;
    EXPECT_FALSE(ui::components::run_input_binding(t.app(), input, settings::command_named("move_left")))
        << "a window binding is not the field's";
}

// With no range given, each call replaces the marked text if there is any, and the selection
// otherwise. So "k" goes in at the caret, "ka" replaces "k", and the commit replaces "ka" and
// closes the mark; each of the three is announced with the full text.
TEST_F(InputTest, ACompositionAnnouncesEachPreEditAndTheCommit) {
    make("ab");
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
        in.replace_and_mark_text_in_range(std::nullopt, "k", Utf16Range{1, 1}, cx);
    });
    EXPECT_EQ(in().marked_range, (ui::components::ByteRange{2, 3}));
    EXPECT_EQ(in().marked_range_utf16(), (Utf16Range{2, 3}));
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
        // The selection passed along counts from the start of the pre-edit, not of the text: 2
        // within "ka", which starts at byte 2, puts the caret at 4.
        in.replace_and_mark_text_in_range(std::nullopt, "ka", Utf16Range{2, 2}, cx);
    });
    EXPECT_EQ(in().text, "abka");
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{4, 4}));
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
        in.replace_text_in_range(std::nullopt, "\xE3\x81\x8B", cx);
    });
    EXPECT_EQ(in().text, "ab\xE3\x81\x8B");
    EXPECT_FALSE(in().marked_range.has_value());
    EXPECT_EQ(seen(), (Strings{"abk", "abka", "ab\xE3\x81\x8B"}));

    // Unmarking keeps the pre-edit as text.
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
        in.replace_and_mark_text_in_range(std::nullopt, "x", {}, cx);
    });
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.unmark_text(cx); });
    EXPECT_EQ(in().text, "ab\xE3\x81\x8Bx");
    EXPECT_FALSE(in().marked_range.has_value());
    // Three entries from the first composition and one for the pre-edit "x"; unmarking leaves the
    // text as it is and adds none.
    EXPECT_EQ(seen().size(), 4u);

    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.select_range({1, 2}, cx); });
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{1, 2}));
}

// The mark is measured on the text that went in, not on the text sent. The selection counts in
// that cleaned text too and is cut to its end: 3 for "a\tb" becomes 2, since only "ab" went in,
// while 1 for a widened tab stays 1, behind the first of the four spaces.
TEST_F(InputTest, TheMarkCoversWhatTheRulesLetIn) {
    struct Case {
        const char* what;
        bool multiline;
        std::string sent;
        Utf16Range selection;
        std::string want_text;
        std::optional<ui::components::ByteRange> want_mark;
        ui::components::ByteRange want_selection;
    } cases[] = {
        {"a line break becomes a space", false, "a\nb", {3, 3}, "a b", ui::components::ByteRange{0, 3}, {3, 3}},
        {"a dropped tab shortens the mark", false, "a\tb", {3, 3}, "ab", ui::components::ByteRange{0, 2}, {2, 2}},
        {"a widened tab lengthens it", true, "\t", {1, 1}, "    ", ui::components::ByteRange{0, 4}, {1, 1}},
        {"CR LF shortened", true, "a\r\nb", {4, 4}, "a\nb", ui::components::ByteRange{0, 3}, {3, 3}},
        {"a text of line breaks marks nothing", false, "\n", {1, 1}, "", std::nullopt, {0, 0}},
        {"an empty pre-edit marks nothing", false, "", {0, 0}, "", std::nullopt, {0, 0}},
    };
    for (const Case& c : cases) {
        make("", c.multiline);
        edit([&](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
            in.replace_and_mark_text_in_range(std::nullopt, c.sent, c.selection, cx);
        });
        EXPECT_EQ(in().text, c.want_text) << c.what;
        EXPECT_EQ(in().marked_range, c.want_mark) << c.what;
        EXPECT_EQ(in().selected_range, c.want_selection) << c.what;
        // The next update replaces exactly the pre-edit.
        edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
            // Shows that the mark has the right length: in the widened tab row the caret is at 1,
            // so without a mark over all four spaces the "Z" would land among them. In the rows
            // with no mark the text is empty, and "Z" is simply inserted.
            in.replace_text_in_range(std::nullopt, "Z", cx);
        });
        EXPECT_EQ(in().text, "Z") << c.what;
    }
}

TEST_F(InputTest, QueriesOfTheInputMethod) {
    make("a\U0001F600b");
    // Units 0 to 2 end between the emoji's surrogates. The range is returned along with the text
    // because it was widened to 3, and the caller has to know which units it really got.
    const auto [text, range] = in().text_for_range({0, 2});
    EXPECT_EQ(text, "a\U0001F600") << "the whole character";
    EXPECT_EQ(range, (Utf16Range{0, 3})) << "and the widened range";
    EXPECT_EQ(in().selected_range_utf16(), (Utf16Range{4, 4}));

    // Not painted yet: the element's bounds, through the registered handler too.
    const quillon::uikit::Bounds<float> element{{5, 6}, {100, 20}};
    EXPECT_EQ(in().bounds_for_range({0, 1}, element), element);
    // The handler takes plain UTF-16 ranges and does its own app access, so these calls need no
    // `edit`.
    ui::components::TextInputHandler handler(t.app(), input.downgrade());
    EXPECT_EQ(handler.bounds_for_range({0, 1}, element), element);
    EXPECT_EQ(handler.text_for_range({3, 4}), "b");
    // The answer is in UTF-16 units: the caret is at byte 6, which is unit 4.
    EXPECT_EQ(handler.character_index_for_point({50, 10}), 4u) << "no layout: the selection's end";
    // An explicit range wins over the selection: the first character is replaced although the
    // caret stands at the end.
    handler.replace_text_in_range(Utf16Range{0, 1}, "A");
    EXPECT_EQ(in().text, "A\U0001F600b");
}

TEST_F(InputTest, NewlinesOnlyInTheComposer) {
    make("ab");
    select(1, 1);
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.insert_newline(cx); });
    EXPECT_EQ(in().text, "ab");
    EXPECT_TRUE(seen().empty());

    make("ab", true);
    // Selects the "b", so the line break replaces it and the caret follows at 2.
    select(1, 2);
    edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.insert_newline(cx); });
    EXPECT_EQ(in().text, "a\n");
    EXPECT_EQ(in().selected_range, (ui::components::ByteRange{2, 2}));
    EXPECT_EQ(seen(), (Strings{"a\n"}));
    // Moving by line needs the painted layout to know where lines lie; this input was never
    // painted, so the call reports false.
    EXPECT_FALSE(edit([](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
        return in.move_line(ui::components::LineDirection::Up, false, cx);
    })) << "without a layout nothing moves";
}

}  // namespace
