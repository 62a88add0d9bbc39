/*
 * Drives a single-line field and a multi-line area inside a test window and checks their models
 * and the exact rectangles they paint. A Harness opens the window, sends it mouse, key and
 * input-method events, and lets tests change a model directly through edit(). Both send() and
 * edit() run the app's loop before they return, and edit() also asks for a frame, so the
 * expectations on scrolling, layout and quads meet a drawn state. The expected numbers follow from
 * the fixed text widths: at 10 px per character, the caret after three ASCII letters stands at x
 * 30.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/search/tests/input_recorder.h"
#include "app/ui/components/text_area_element.h"
#include "app/ui/components/text_field_element.h"
#include "app/ui/components/text_input.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace {

using namespace quillon;
using namespace quillon::app;
using namespace quillon::app::ui::components;
using namespace quillon::uikit;
using quillon::app::testing::InputRecorder;
using quillon::uikit::testing::FixedTextSystem;

// Leaves the element tree to a callback, so that the harness decides what the window shows and can
// read its own fields while building it.
struct View {
    std::function<Element(Window&, Ctx<View>&)> build;
    Element render(Window& window, Ctx<View>& cx) { return build(window, cx); }
};

// A window holding one field and one area, with text 10 px per character: the field at
// (0, 0), `field_width` wide and one line tall; the area below it, 200 px wide, 2 to 8 rows.
struct Harness {
    // Tests set these four before open(). tree() reads them whenever the view renders.
    float line_height = 20;
    float field_width = 200;
    bool fit = false;
    bool show_caret = true;

    std::shared_ptr<FixedTextSystem> fixed = std::make_shared<FixedTextSystem>();
    TestApp t;
    WindowId id;
    Window* window = nullptr;
    Handle<ui::components::TextInput> field;
    Handle<ui::components::TextInput> area;
    Handle<InputRecorder> recorder;
    // Presses of the left button that got past the field to the box around it. A press the field
    // keeps to itself leaves the count as it was.
    int container_presses = 0;

    // Call this once, after the options are set and before any other method, since the others use
    // the window, its id or the inputs made here. The view's callback captures this harness by
    // address, so the harness must stay where it is while the window lives.
    void open() {
        // The fixed text system goes in before the window exists, so that the first frame is
        // already laid out with the known character widths.
        t.app().set_text_system(fixed);
        // Both inputs must exist before the window opens, because rendering it calls tree(), which
        // hands them to their elements.
        field = ui::components::new_text_input(t.app());
        area = ui::components::new_multiline_text_input(t.app());
        recorder = InputRecorder::watch(t.app(), field);
        WindowOptions options;
        options.title = "fields";
        options.size = {400, 300};
        auto opened = t.app().open_window<View>(options, [&](Window&, App& app) {
            return app.create<View>([&](Ctx<View>&) { return View{[this](Window&, Ctx<View>&) { return tree(); }}; });
        });
        id = opened->id();
        window = t.app().window(id);
        t.run_until_parked();
    }

    // Builds the elements from the harness's current state. The ids "field" and "area" are the
    // names found() and quads() look up; "field-box" is the container whose handler counts the
    // presses.
    Element tree() {
        App& app = t.app();
        return Box()
            .flex_col()
            .items_start()
            .size_full()
            .text_size(px(10))
            .line_height(px(line_height))
            .text_color({0, 0, 0, 1})
            .child(
                Box()
                    .id("field-box")
                    .w(px(field_width))
                    .h(px(line_height))
                    .on_mouse_down(MouseButton::Left, [this](const MouseDownEvent&, EventCx&) { ++container_presses; })
                    .child(ui::components::TextFieldElement(app, field)
                               .id("field")
                               .selection_color({0, 0, 1, 0.3f})
                               .show_caret(show_caret)
                               .fit_to_content(fit)))
            .child(Box().w(px(200)).child(ui::components::TextAreaElement(app, area, 2, 8).id("area")));
    }

    // Runs fn on the model inside an app update and passes on whatever it returns, such as the
    // bool of move_line().
    template <typename F>
    decltype(auto) edit(const Handle<ui::components::TextInput>& input, F&& fn) {
        // Tests set fields directly too, so the frame is asked for whatever changed.
        struct Redraw {
            // The redraw sits in a destructor so that it happens after the update has ended and
            // its result is formed, yet before the caller goes on. It also runs for an fn that
            // returns nothing, with no second code path.
            Harness& h;
            ~Redraw() {
                h.window->request_frame();
                h.t.run_until_parked();
            }
        } redraw{*this};
        return t.app().update(input,
                              [&](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) -> decltype(auto) {
                                  return fn(in, cx);
                              });
    }
    const ui::components::TextInput& model(const Handle<ui::components::TextInput>& input) {
        return t.app().read(input);
    }
    // Hands an event to the platform as if it came from outside, then runs the loop until nothing
    // is left to do, so the caller sees its full effect.
    void send(const InputEvent& event) {
        t.platform().input(id, event);
        t.run_until_parked();
    }
    // Presses and releases at one point. The count goes out as given: click(x, 2) sends the second
    // press of a double click alone, without a first one before it. The default y of 10 is the
    // middle of a 20 px line.
    void click(float x, int count = 1, bool shift = false, float y = 10) {
        Modifiers modifiers;
        modifiers.shift = shift;
        send(MouseDownEvent{MouseButton::Left, {x, y}, modifiers, count});
        send(MouseUpEvent{MouseButton::Left, {x, y}, modifiers, count});
    }
    // Throws when the name is not in the current frame, so that a misspelt id fails with its name
    // instead of a null access. The element comes from the window's current frame and edit() asks
    // for a new one, so callers read it at once.
    const FoundElement& found(const char* name) {
        const FoundElement* element = window->frame().find(ElementId(name));
        if (!element) throw std::runtime_error(std::string("no element ") + name);
        return *element;
    }
    // Rectangles of an element's quads in window coordinates. The area starts below the field, so
    // with the default line height its first row is at y 20, not 0.
    std::vector<quillon::uikit::scene::Bounds> quads(const char* name) {
        std::vector<quillon::uikit::scene::Bounds> out;
        for (const auto& quad : found(name).quads) out.push_back(quad.bounds);
        return out;
    }
};

using Rects = std::vector<quillon::uikit::scene::Bounds>;

// Leaves the caret after the new text, which the expectations count on: "abc" puts it at x 30.
void set_text(Harness& h, const Handle<ui::components::TextInput>& input, std::string text) {
    h.edit(input, [&](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.set_text(text, cx); });
}

TEST(TextField, ScrollsToKeepTheCaretInView) {
    Harness h;
    h.field_width = 100;
    h.open();
    set_text(h, h.field, "abcdefghijklmno");  // 150 px
    // The caret stands at 150 px, and the field keeps 2 px free behind it: 150 + 2 - 100 = 52.
    // Seen from the field's left edge, the caret is then at 150 - 52 = 98.
    EXPECT_FLOAT_EQ(h.model(h.field).scroll_x, 52);
    EXPECT_EQ(h.quads("field"), (Rects{{{98, 2.5f}, {1.5f, 15}}})) << "the caret 2 px inside the right edge";
    EXPECT_FLOAT_EQ(h.model(h.field).last_layout->origin.x, -52);

    h.edit(h.field, [](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.move_left(cx); });
    // The caret moves to 140, which is 88 in the field and so needs no scrolling.
    EXPECT_FLOAT_EQ(h.model(h.field).scroll_x, 52) << "one step left stays in view";
    h.edit(h.field,
           [](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.move_to_start(false, cx); });
    EXPECT_FLOAT_EQ(h.model(h.field).scroll_x, 0) << "back to the start at once";

    h.edit(h.field,
           [](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.move_to_end(false, cx); });
    ASSERT_FLOAT_EQ(h.model(h.field).scroll_x, 52);
    // Eleven characters remain, 110 px wide, so the scroll falls to 110 + 2 - 100 = 12.
    for (int i = 0; i < 4; ++i)
        h.edit(h.field,
               [](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.delete_backward(cx); });
    EXPECT_FLOAT_EQ(h.model(h.field).scroll_x, 12) << "sticky: no empty space after the end but the margin";
    h.edit(h.field, [](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.delete_backward(cx); });
    // Ten characters are exactly 100 px, as wide as the field. The 2 px margin does not count
    // towards scrolling then, or this would be 2.
    EXPECT_FLOAT_EQ(h.model(h.field).scroll_x, 0) << "fits again";
}

TEST(TextField, CaretAndSelectionQuads) {
    // A 15 px caret is centred in a 20 px line, leaving (20 - 15) / 2 = 2.5 above it. A 12 px line
    // is lower than that, so the caret shrinks to 12 and starts at 0.
    struct Case {
        float line_height;
        Rects caret;
    } cases[] = {
        {20, {{{30, 2.5f}, {1.5f, 15}}}},
        {12, {{{30, 0}, {1.5f, 12}}}},
    };
    for (const Case& c : cases) {
        Harness h;
        h.line_height = c.line_height;
        h.open();
        set_text(h, h.field, "abc");
        EXPECT_EQ(h.quads("field"), c.caret) << c.line_height;
    }

    Harness h;
    h.open();
    set_text(h, h.field, "abc");
    h.edit(h.field, [](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
        // Whether the caret is painted follows this flag of the model. Nothing here gives the
        // field the window's focus, and yet the cases above show a caret.
        in.set_has_focus(false, cx);
        in.selected_range = {1, 3};
    });
    // Bytes 1 to 3 cover x 10 to 30. A selection fills the whole line height, unlike the caret.
    EXPECT_EQ(h.quads("field"), (Rects{{{10, 0}, {20, 20}}})) << "the selection, no caret";
    h.edit(h.field, [](ui::components::TextInput& in, ui::components::TextInput::Cx&) { in.selected_range = {3, 3}; });
    EXPECT_TRUE(h.quads("field").empty());

    Harness hidden;
    hidden.show_caret = false;
    hidden.open();
    set_text(hidden, hidden.field, "abc");
    EXPECT_TRUE(hidden.quads("field").empty()) << "the caller's flag";
}

TEST(TextField, ArabicLettersPutTheWholeTextInVazirmatn) {
    // The inputs are stored as UTF-8, where the Arabic letter takes two bytes.
    Harness h;
    h.open();
    // Looks the layout up anew at each call, since set_text() replaces the text it was made from.
    auto family = [&] { return h.model(h.field).last_layout->line.runs().at(0).font.family; };
    set_text(h, h.field, "report \xD8\xA8 final");
    EXPECT_EQ(family(), "Vazirmatn");
    // A single such letter switches the Latin words around it too, so the line is not split into
    // runs of different fonts.
    EXPECT_EQ(h.model(h.field).last_layout->line.runs().size(), 1u) << "one run over the whole text";
    set_text(h, h.field, "report final");
    EXPECT_EQ(family(), TextStyle{}.font_family);
}

TEST(TextField, FitsItsContentPlusTheCaretMargin) {
    Harness h;
    h.fit = true;
    h.open();
    set_text(h, h.field, "abcd");
    // Four characters and the caret margin: 40 + 2.
    EXPECT_FLOAT_EQ(h.found("field").bounds.size.width, 42);
    // Three bytes but two characters. Masking counts characters, so the width is 2 * 10 + 2 = 22
    // and not 32.
    set_text(h, h.field, "a\xC3\xB1");
    h.edit(h.field, [](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.set_masked(true, cx); });
    EXPECT_FLOAT_EQ(h.found("field").bounds.size.width, 22) << "two bullets";
}

TEST(TextField, DoubleClicksSelectWordsAndStopAtTheField) {
    // At x 95 the click falls on the tenth character. In "foo bar.baz" that is inside "baz", bytes
    // 8 to 11, and in "report.final.pdf" inside "final", bytes 7 to 12: a dot ends a word just as
    // a space does.
    struct Case {
        std::string text;
        float x;
        ui::components::ByteRange want;
    } cases[] = {
        {"foo bar.baz", 95, {8, 11}},
        {"foo bar.baz", 150, {8, 11}},  // past the end: the word ending there
        {"report.final.pdf", 95, {7, 12}},
    };
    for (const Case& c : cases) {
        Harness h;
        h.open();
        set_text(h, h.field, c.text);
        h.click(c.x);
        EXPECT_EQ(h.container_presses, 1) << "a single click reaches the containers";
        h.click(c.x, 2);
        EXPECT_EQ(h.model(h.field).selected_range, c.want) << c.text;
        EXPECT_EQ(h.container_presses, 1) << "a double click stops at the field";
        EXPECT_FALSE(h.model(h.field).drag_anchor.has_value());
        // The third click of a row selects the whole text, punctuation and spaces included.
        h.click(c.x, 3);
        EXPECT_EQ(h.model(h.field).selected_range, (ui::components::ByteRange{0, c.text.size()}));
    }
}

TEST(TextField, MaskedFieldsMapClicksThroughTheBullets) {
    Harness h;
    h.open();
    // The literal is in two pieces because a hex escape takes in all hex digits that follow it,
    // and "b" is one.
    set_text(h, h.field,
             "a\xC3\xB1"
             "b");
    h.edit(h.field, [](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.set_masked(true, cx); });
    EXPECT_EQ(h.model(h.field).last_layout->line.text(), "\u2022\u2022\u2022");
    h.click(20);  // between the second and the third bullet
    // The click lands after two bullets. In the displayed text that is byte 6, as a bullet takes
    // three bytes, but in the model "a" and the two-byte letter end at byte 3. The offset has to
    // be carried over by characters.
    EXPECT_EQ(h.model(h.field).selected_range, (ui::components::ByteRange{3, 3}));
    h.click(20, 2);
    EXPECT_EQ(h.model(h.field).selected_range, (ui::components::ByteRange{0, 4}))
        << "a double click selects everything";
    KeyDownEvent copy;
    copy.key = "c";
    copy.modifiers.ctrl = true;
    // The key counts as handled although nothing is copied, so a masked text does not reach the
    // clipboard.
    EXPECT_TRUE(ui::components::input_key_down(h.t.app(), h.field, copy));
    EXPECT_FALSE(h.t.platform().read_clipboard_text().has_value());
}

TEST(TextField, ShiftClicksExtendFromTheFarEnd) {
    // The selection is 5 to 8 before each click. A click left of it, at 2, keeps the end and turns
    // the selection round. A click right of it, at 10, or inside it, at 6, keeps the start, so 6
    // gives 5 to 6 and not 6 to 8.
    struct Case {
        float x;
        ui::components::ByteRange want;
        bool reversed;
    } cases[] = {{20, {2, 8}, true}, {100, {5, 10}, false}, {60, {5, 6}, false}};
    for (const Case& c : cases) {
        Harness h;
        h.open();
        set_text(h, h.field, "0123456789ab");
        h.edit(h.field, [](ui::components::TextInput& in, ui::components::TextInput::Cx&) {
            in.selected_range = {5, 8};
        });
        h.click(c.x, 1, true);
        EXPECT_EQ(h.model(h.field).selected_range, c.want) << c.x;
        EXPECT_EQ(h.model(h.field).selection_reversed, c.reversed) << c.x;
    }
}

TEST(TextField, DraggingSelectsBeyondTheFieldUntilTheRelease) {
    Harness h;
    h.field_width = 100;
    h.open();
    set_text(h, h.field, "foo bar");
    h.send(MouseDownEvent{MouseButton::Left, {12, 10}, {}, 1});
    // x 12 is nearest to the boundary at 10, so the anchor is byte 1. It stays there through the
    // moves below, and the selection runs from it to the pointer in either direction.
    EXPECT_EQ(h.model(h.field).drag_anchor, 1u);
    EXPECT_TRUE(h.window->focused() == h.model(h.field).focus_handle.id()) << "the press focuses the field";
    h.send(MouseMoveEvent{{390, 200}, MouseButton::Left, {}});
    EXPECT_EQ(h.model(h.field).selected_range, (ui::components::ByteRange{1, 7}))
        << "far right of the field: to the end";
    h.send(MouseMoveEvent{{2, 250}, MouseButton::Left, {}});
    EXPECT_EQ(h.model(h.field).selected_range, (ui::components::ByteRange{0, 1})) << "below its start: back to 0";
    EXPECT_TRUE(h.model(h.field).selection_reversed);
    // x 23 is nearest to byte 2, right of the anchor again. The height of 250 is far outside the
    // field and has no influence on the offset.
    h.send(MouseMoveEvent{{23, 250}, MouseButton::Left, {}});
    EXPECT_EQ(h.model(h.field).selected_range, (ui::components::ByteRange{1, 2}));
    h.send(MouseUpEvent{MouseButton::Left, {23, 250}, {}, 1});
    EXPECT_FALSE(h.model(h.field).drag_anchor.has_value());
    h.send(MouseMoveEvent{{390, 200}, std::nullopt, {}});
    EXPECT_EQ(h.model(h.field).selected_range, (ui::components::ByteRange{1, 2})) << "released: moves change nothing";
}

TEST(TextArea, GrowsBetweenItsRowLimitsAndScrollsTheCaretIntoView) {
    Harness h;
    h.open();
    // Two rows of 20 px, even though there is no text to fill them.
    EXPECT_FLOAT_EQ(h.found("area").bounds.size.height, 40) << "empty: the minimum";
    set_text(h, h.area, std::string(45, 'x'));  // 20 + 20 + 5 characters
    // The area is 200 px wide, which holds 20 characters, so 45 of them wrap into three rows.
    EXPECT_FLOAT_EQ(h.found("area").bounds.size.height, 60);

    set_text(h, h.area, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
    EXPECT_FLOAT_EQ(h.found("area").bounds.size.height, 160) << "at most 8 rows";
    // Twelve rows are 240 px and 160 are shown, so the last row is in full view at 240 - 160 = 80.
    EXPECT_FLOAT_EQ(h.model(h.area).scroll_y, 80) << "the caret's row at the bottom";
    // From the area's top at 20, less the scroll of 80, down eleven rows to 220 and 2.5 more to
    // centre the caret. The last line "12" is two characters long, hence x 20.
    EXPECT_EQ(h.quads("area"), (Rects{{{20, 20 - 80 + 220 + 2.5f}, {1.5f, 15}}}));
    h.edit(h.area,
           [](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) { in.move_to_start(false, cx); });
    EXPECT_FLOAT_EQ(h.model(h.area).scroll_y, 0);

    set_text(h, h.area, "ab\n");
    ASSERT_EQ(h.model(h.area).last_lines->lines.size(), 2u) << "a trailing line feed: an empty last line";
    EXPECT_EQ(h.quads("area"), (Rects{{{0, 42.5f}, {1.5f, 15}}})) << "where the caret stands";
}

TEST(TextArea, MovesByVisualRows) {
    Harness h;
    h.open();
    set_text(h, h.area, "abcd\nefgh");
    // The returned bool tells whether there was a row to move to.
    auto move = [&](ui::components::LineDirection direction, bool extend) {
        return h.edit(h.area, [&](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
            return in.move_line(direction, extend, cx);
        });
    };
    h.edit(h.area, [](ui::components::TextInput& in, ui::components::TextInput::Cx&) { in.selected_range = {2, 2}; });
    EXPECT_FALSE(move(ui::components::LineDirection::Up, false)) << "the first row";
    EXPECT_EQ(h.model(h.area).selected_range, (ui::components::ByteRange{2, 2}));
    EXPECT_TRUE(move(ui::components::LineDirection::Down, true));
    // Byte 2 is at x 20 in the first row. The second line starts at byte 5, after the line feed,
    // so the same x there is 5 + 2 = 7.
    EXPECT_EQ(h.model(h.area).selected_range, (ui::components::ByteRange{2, 7})) << "one row lower, same x";
    EXPECT_FALSE(move(ui::components::LineDirection::Down, false)) << "the last row";
    // A move that finds no row leaves the selection as it is and does not collapse it, even
    // without extending.
    EXPECT_EQ(h.model(h.area).selected_range, (ui::components::ByteRange{2, 7}));
    EXPECT_TRUE(move(ui::components::LineDirection::Up, false));
    // The move starts from the caret at byte 7, the moving end of the selection, and collapses the
    // range to where it arrives.
    EXPECT_EQ(h.model(h.area).selected_range, (ui::components::ByteRange{2, 2}));

    // Wrapped rows count as rows.
    set_text(h, h.area, std::string(25, 'x'));
    h.edit(h.area, [](ui::components::TextInput& in, ui::components::TextInput::Cx&) { in.selected_range = {3, 3}; });
    EXPECT_TRUE(move(ui::components::LineDirection::Down, false));
    // The first row holds 20 characters, so offset 3 of the next row is byte 20 + 3 = 23, with no
    // line feed between them.
    EXPECT_EQ(h.model(h.area).selected_range, (ui::components::ByteRange{23, 23}));
}

TEST(TextArea, SelectionsPaintOneRectanglePerRowKind) {
    Harness h;
    h.open();
    set_text(h, h.area, "ab\ncd\nef");
    h.edit(h.area, [](ui::components::TextInput& in, ui::components::TextInput::Cx&) { in.selected_range = {1, 7}; });
    // The first row is filled from x 10 to the right edge, 190 px, because the selection goes on
    // past its line feed. The middle row is filled whole, and the last one up to byte 7, after its
    // "e". The area has not lost its focus, so the exact list also shows that no caret is painted
    // beside a selection.
    EXPECT_EQ(h.quads("area"), (Rects{{{10, 20}, {190, 20}}, {{0, 40}, {200, 20}}, {{0, 60}, {10, 20}}}));
    h.edit(h.area, [](ui::components::TextInput& in, ui::components::TextInput::Cx&) { in.selected_range = {3, 5}; });
    // Bytes 3 to 5 are "cd" without its line feed, so the fill ends with the text at 20 px and
    // does not run on to the edge.
    EXPECT_EQ(h.quads("area"), (Rects{{{0, 40}, {20, 20}}}));
}

TEST(TextArea, OnlyLinesWithArabicLettersUseVazirmatn) {
    Harness h;
    h.open();
    set_text(h, h.area, "abc\n\xD8\xA8 x\nxyz");
    // In an area the font is chosen line by line, whereas a field is one line and changes as a
    // whole.
    const auto& lines = h.model(h.area).last_lines->lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].unwrapped().runs().at(0).font.family, TextStyle{}.font_family);
    EXPECT_EQ(lines[1].unwrapped().runs().at(0).font.family, "Vazirmatn");
    EXPECT_EQ(lines[2].unwrapped().runs().at(0).font.family, TextStyle{}.font_family);
}

TEST(TextAreaDeathTest, AMinimumAboveTheMaximumIsAProgrammingError) {
    // This style runs the test binary anew for the dying statement instead of only forking, so it
    // does not depend on threads already running in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TestApp t;
            auto input = ui::components::new_multiline_text_input(t.app());
            ui::components::TextAreaElement(t.app(), input, 3, 2);
        },
        "min > max. min = 3, max = 2");
}

TEST(ComposedInput, ReachesTheFocusedFieldThroughTheWindow) {
    Harness h;
    h.open();
    EXPECT_FALSE(h.t.platform().text_input(h.id).has_value()) << "no field has the focus";
    ui::components::focus_search_input(*h.window, h.field);
    // The loop has to run before the platform is asked, so that the change of focus has taken
    // effect.
    h.t.run_until_parked();
    ASSERT_TRUE(h.t.platform().text_input(h.id).has_value());

    h.send(TextEditingEvent{"k", 1, 0});
    EXPECT_EQ(h.model(h.field).marked_range, (ui::components::ByteRange{0, 1}));
    h.send(TextEditingEvent{"ka", 2, 0});
    // A new pre-edit replaces the marked one, giving "ka" and not "kka".
    EXPECT_EQ(h.model(h.field).text, "ka");
    h.send(TextInputEvent{"\xE3\x81\x8B"});
    // The committed text takes the place of the marked range, so nothing of the pre-edit stays
    // behind.
    EXPECT_EQ(h.model(h.field).text, "\xE3\x81\x8B");
    EXPECT_FALSE(h.model(h.field).marked_range.has_value());
    EXPECT_EQ(h.t.app().read(h.recorder).seen, (std::vector<std::string>{"k", "ka", "\xE3\x81\x8B"}));
    // The input method's candidates go under the caret.
    EXPECT_EQ(h.t.platform().text_input(h.id), (Bounds<float>{{10, 0}, {0, 20}}));

    h.send(TextEditingEvent{"a\nb", std::nullopt, 0});
    EXPECT_EQ(h.model(h.field).text,
              "\xE3\x81\x8B"
              "a b")
        << "a line break in a field's pre-edit is a space";
    // The pre-edit starts behind the committed three bytes and is three bytes long itself, so it
    // is marked from 3 to 6.
    EXPECT_EQ(h.model(h.field).marked_range, (ui::components::ByteRange{3, 6}));
    h.send(KeyDownEvent{"x", {}, std::string("x"), false});
    EXPECT_EQ(h.model(h.field).text,
              "\xE3\x81\x8B"
              "x")
        << "typed text replaces the pre-edit";
}

}  // namespace
