// Drag and drop on the test platform: the move threshold, typed drag moves and drops, the
// preview drawn at the pointer, and files dropped by other programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/input/drag_preview.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;
using B = Bounds<float>;
using P = Point<float>;

// The payload carried by a drag. Listeners are matched by this C++ type, and the index lets a move
// listener show that it received the very value the source made.
struct RowDrag {
    std::string label;
    std::uint64_t index = 0;
};
// No element here starts a drag of this type. It exists so that listeners and looks registered for
// it can be seen to stay out of a RowDrag.
struct TabDrag {};

// The view drawn at the pointer. It occludes, which would normally hide what lies beneath from hit
// tests, so the tests can check that a preview does not get in the way of the drop.
struct RowPreview {
    RowDrag drag;
    Element render(Window&, Ctx<RowPreview>&) { return std::move(Box().id("preview").w(px(60)).h(px(20)).occlude()); }
};

// One call of a drag-move listener: who heard it, with the pointer position and the bounds the
// event gave. The move number is the same for all listeners of one move.
struct Moved {
    std::string who;
    P position;
    B bounds;
    std::uint64_t index;
    std::uint64_t move = 0;
};

// One delivered drop. The active type is read while the drop listener runs, to show that the drag
// has not ended at that moment.
struct Dropped {
    std::string who;
    std::string label;
    Modifiers modifiers;
    std::optional<std::type_index> active;
};

// A pane with two rows, one of them a drag source, and a box beside the pane.
struct Board {
    // Counts how often the source's callbacks ran; a whole drag should build one payload and one
    // preview, however many moves it has.
    int payloads = 0, previews = 0, clicks = 0;
    bool stop_press_on_grip = false;
    std::vector<Moved> moves;
    std::vector<Dropped> drops;
    std::vector<std::vector<std::filesystem::path>> external;
    std::vector<std::string> external_who;
    std::vector<std::optional<std::type_index>> active_at_release;

    // The layout gives the coordinates the tests use. The pane covers (0, 0) to (200, 300); the
    // source fills its first 40 px, and after a margin of 60 the target spans y 100 to 140. A gap
    // of 50 puts the aside at x 250 to 350, y 0 to 100.
    Element render(Window&, Ctx<Board>&) {
        // These helpers make one listener per element. The name is captured by value because the
        // listener outlives the render call that created it.
        auto move_of = [this](std::string who) {
            return [this, who](const DragMoveEvent<RowDrag>& e, EventCx&) {
                moves.push_back({who, e.position, e.bounds, e.drag().index, e.move});
            };
        };
        auto drop_of = [this](std::string who) {
            return [this, who](const RowDrag& d, Modifiers m, EventCx& cx) {
                drops.push_back({who, d.label, m, cx.window().active_drag()});
            };
        };
        auto paths_of = [this](std::string who) {
            return [this, who](const ExternalPaths& p, Modifiers, EventCx&) {
                external.push_back(p.paths);
                external_who.push_back(who);
            };
        };
        Box source;
        // The payload callback and the preview callback run when a press turns into a drag, not at
        // the press itself. The grip is a 10 px square in the source's top left corner that can
        // keep a press from reaching the source.
        source.id("source")
            .h(px(40))
            .on_click([this](const ClickEvent&, EventCx&) { ++clicks; })
            .on_drag<RowDrag>(
                [this](const DragStartEvent&, EventCx&) {
                    ++payloads;
                    return RowDrag{"notes.txt", 7};
                },
                [this](const RowDrag& d, const DragStartEvent&, EventCx& cx) {
                    ++previews;
                    return drag_preview(cx.app().create<RowPreview>([&](Ctx<RowPreview>&) { return RowPreview{d}; }));
                })
            .child(Box().id("grip").w(px(10)).h(px(10)).on_mouse_down(MouseButton::Left,
                                                                      [this](const MouseDownEvent&, EventCx& cx) {
                                                                          if (stop_press_on_grip) cx.stop_propagation();
                                                                      }));
        Box target;
        target.id("target")
            .h(px(40))
            .mt(px(60))
            .on_drag_move<RowDrag>(move_of("target"))
            .on_drop<RowDrag>(drop_of("target"))
            .on_drop<ExternalPaths>(paths_of("target"))
            .drag_over<RowDrag>([](StylePatch& s) { s.bg(rgb8(0x00ff00)); });
        Box pane;
        // The pane takes the same drops as the target inside it, so the tests can tell which of
        // the two is chosen. Its TabDrag look is blue, and seeing red during a RowDrag shows that
        // the look is picked by type.
        pane.id("pane")
            .flex_col()
            .w(px(200))
            .h(px(300))
            .on_drag_move<RowDrag>(move_of("pane"))
            .on_drop<RowDrag>(drop_of("pane"))
            .on_drop<ExternalPaths>(paths_of("pane"))
            .drag_over<RowDrag>([](StylePatch& s) { s.bg(rgb8(0xff0000)); })
            .drag_over<TabDrag>([](StylePatch& s) { s.bg(rgb8(0x0000ff)); })
            .child(std::move(source))
            .child(std::move(target));
        Box aside;
        // Listens for moves but takes no drops. The TabDrag listener would add an entry named tab
        // to the moves if it were ever called.
        aside.id("aside")
            .w(px(100))
            .h(px(100))
            .on_drag_move<RowDrag>(move_of("aside"))
            .on_drag_move<TabDrag>([this](const DragMoveEvent<TabDrag>&, EventCx&) {
                moves.push_back({"tab", {}, {}, 0});
            });
        return std::move(Box()
                             .id("root")
                             .size_full()
                             .flex_row()
                             .gap(px(50))
                             .on_mouse_up(MouseButton::Left,
                                          [this](const MouseUpEvent&, EventCx& cx) {
                                              // The root encloses everything, so a release
                                              // anywhere on the board passes here and records
                                              // whether the drag was still active.
                                              active_at_release.push_back(cx.window().active_drag());
                                          })
                             .child(std::move(pane))
                             .child(std::move(aside)));
    }
};

class DragTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = t.app().open_window<Board>({.title = "drag", .size = {400, 300}}, [](Window&, App& app) {
            return app.create<Board>([](Ctx<Board>&) { return Board{}; });
        });
        ASSERT_TRUE(opened.has_value());
        id = opened->id();
        // Lets the first frame be drawn before any input, since hits and lookups by name need its
        // elements.
        t.run_until_parked();
    }
    Window& window() { return *t.app().window(id); }
    // The application hands out the view as const, and the cast lets a test flip a switch in
    // place. No redraw is requested, which is enough for stop_press_on_grip because the listener
    // reads it at the time of the press.
    Board& board() { return const_cast<Board&>(t.app().read(*AnyWindowHandle(id).root<Board>(t.app()))); }
    const FoundElement* find(const char* name) { return window().frame().find(name); }
    // Runs all pending work after the event, so the checks that follow see its effects and the
    // frame drawn from them.
    void send(const InputEvent& e) {
        t.platform().input(id, e);
        t.run_until_parked();
    }
    void down(P p) { send(MouseDownEvent{MouseButton::Left, p, {}, 1}); }
    // Reports the left button as held even when no press was sent, so a test can pretend that a
    // press was missed.
    void move(P p, Modifiers m = {}) { send(MouseMoveEvent{p, MouseButton::Left, m}); }
    void up(P p, Modifiers m = {}) { send(MouseUpEvent{MouseButton::Left, p, m, 1}); }
    // Compares hue, saturation and lightness with a small tolerance, as the conversion yields
    // floats. An element that is missing or draws no quad also gives false, so a false result
    // alone does not prove a different colour.
    bool background_is(const char* name, std::uint32_t rgb) {
        const FoundElement* f = find(name);
        if (!f || f->quads.empty()) return false;
        const auto c = f->quads.front().background.solid;
        const Hsla want = to_hsla(rgb8(rgb));
        return std::abs(c.h - want.h) < 1e-3 && std::abs(c.s - want.s) < 1e-3 && std::abs(c.l - want.l) < 1e-3;
    }

    TestApp t;
    WindowId id;
};

TEST_F(DragTest, NothingStartsBeforeTheThresholdAndAShortMoveStaysAClick) {
    down({20, 20});
    move({22, 21});  // 2.2 px: under the threshold
    EXPECT_FALSE(window().active_drag().has_value());
    up({22, 21});
    EXPECT_EQ(board().payloads, 0);
    EXPECT_TRUE(board().moves.empty());
    EXPECT_EQ(board().clicks, 1);

    // A move with no press before it starts nothing either.
    move({20, 20});
    // 60 px with the left button reported as held, far beyond the threshold: the distance counts
    // only from a press the window has seen.
    move({20, 80});
    EXPECT_FALSE(window().active_drag().has_value());
    EXPECT_EQ(board().payloads, 0);
}

TEST_F(DragTest, MovesReachEveryListenerOfTheTypeAndTheDropGoesToTheInnermostTaker) {
    down({20, 10});
    move({20, 14});  // 4 px: a drag
    ASSERT_EQ(window().active_drag(), std::optional<std::type_index>(typeid(RowDrag)));
    ASSERT_NE(window().dragged()->get<RowDrag>(), nullptr);
    EXPECT_EQ(window().dragged()->get<RowDrag>()->label, "notes.txt");
    // Asking for another type than the one carried gives null, so a payload cannot be read as the
    // wrong type.
    EXPECT_EQ(window().dragged()->get<TabDrag>(), nullptr);

    // Every element listening for the type, the pointer inside it or not, outer first;
    // each with its own bounds. The TabDrag listener hears nothing.
    std::vector<std::string> who;
    for (const Moved& m : board().moves) who.push_back(m.who);
    // The pointer is at (20, 14), inside the pane only; the target and the aside hear the move all
    // the same.
    EXPECT_EQ(who, (std::vector<std::string>{"pane", "target", "aside"}));
    EXPECT_EQ(board().moves[0].bounds, (B{{0, 0}, {200, 300}}));
    EXPECT_EQ(board().moves[1].bounds, (B{{0, 100}, {200, 40}}));
    EXPECT_EQ(board().moves[2].bounds, (B{{250, 0}, {100, 100}}));
    for (const Moved& m : board().moves) {
        EXPECT_EQ(m.position, (P{20, 14}));
        EXPECT_EQ(m.index, 7u);
        EXPECT_EQ(m.move, board().moves[0].move) << "one move, one number";
    }
    const std::uint64_t first_move = board().moves[0].move;

    // The preview is made once and sits where the grabbed element would be: the press was
    // at (20, 10) in a row at (0, 0), so its origin stays 20 px left, 10 px above the pointer.
    move({120, 110});
    move({130, 115});
    // The two moves just sent raise the number by two. The last entry belongs to the aside, which
    // hears each move after the other listeners.
    EXPECT_EQ(board().moves.back().move, first_move + 2) << "each move is numbered after the one before";
    EXPECT_EQ(board().payloads, 1);
    EXPECT_EQ(board().previews, 1);
    ASSERT_NE(find("preview"), nullptr);
    // The pointer at (130, 115) less the grab offset of (20, 10) gives the origin (110, 105).
    EXPECT_EQ(find("preview")->bounds, (B{{110, 105}, {60, 20}}));
    // The point (115, 110) is inside the preview, which spans x 110 to 170 and y 105 to 125, and
    // inside the target as well.
    EXPECT_EQ(window().frame().hit_test({115, 110}).size(), 3u)
        << "the blocking preview takes no hits: target, pane and root lie under it";

    // Drag-over looks: the target and the pane under the pointer, each its own.
    EXPECT_TRUE(background_is("target", 0x00ff00));
    EXPECT_TRUE(background_is("pane", 0xff0000));

    Modifiers alt;
    alt.alt = true;
    up({130, 115}, alt);
    ASSERT_EQ(board().drops.size(), 1u) << "the pane never gets the target's drop";
    EXPECT_EQ(board().drops[0].who, "target");
    EXPECT_EQ(board().drops[0].label, "notes.txt");
    EXPECT_TRUE(board().drops[0].modifiers.alt);
    EXPECT_EQ(board().drops[0].active, std::optional<std::type_index>(typeid(RowDrag)));
    EXPECT_EQ(board().active_at_release,
              (std::vector<std::optional<std::type_index>>{std::optional<std::type_index>(typeid(RowDrag))}))
        << "the release's own listeners still see the drag";
    EXPECT_FALSE(window().active_drag().has_value());
    EXPECT_EQ(board().clicks, 0) << "a press that became a drag is no click";
    EXPECT_EQ(find("preview"), nullptr);
    // The look goes with the drag, although the pointer still rests on the target.
    EXPECT_FALSE(background_is("target", 0x00ff00));
}

TEST_F(DragTest, ADropWhereNothingTakesItJustEndsTheDrag) {
    down({20, 10});
    move({300, 50});  // over the aside, which only listens for moves
    ASSERT_TRUE(window().active_drag().has_value());
    up({300, 50});
    EXPECT_TRUE(board().drops.empty());
    EXPECT_FALSE(window().active_drag().has_value());

    // Inside the pane but off the target: the pane takes it.
    down({20, 10});
    // A single long move is enough to start the drag. At y 250 the pointer is below the target,
    // which ends at 140, so the pane is the innermost element that takes the type.
    move({20, 250});
    up({20, 250});
    ASSERT_EQ(board().drops.size(), 1u);
    EXPECT_EQ(board().drops[0].who, "pane");
}

TEST_F(DragTest, APressStoppedAboveTheSourceStartsNoDragAndALostReleaseEndsOne) {
    board().stop_press_on_grip = true;
    down({5, 5});  // on the grip, which stops the press
    // 55 px from the press, so the distance would do; only the stopped press prevents the drag.
    move({5, 60});
    EXPECT_FALSE(window().active_drag().has_value());
    up({5, 60});

    // On the source but clear of the grip, so this press is not stopped although the switch is
    // still on.
    down({100, 20});
    move({100, 120});
    ASSERT_TRUE(window().active_drag().has_value());
    // The release happened where the window could not see it: the next press ends the
    // drag without a drop.
    down({100, 120});
    // The second press lands on the target, which takes this type. A drag that ended in a drop
    // would therefore show up in the list checked below.
    EXPECT_FALSE(window().active_drag().has_value());
    up({100, 120});
    EXPECT_TRUE(board().drops.empty());
}

TEST_F(DragTest, FilesFromAnotherProgramReachTheElementUnderThePointerBytesIntact) {
    const std::filesystem::path latin1 = std::string("/tmp/caf\xe9.txt");  // not UTF-8
    const std::filesystem::path plain = "/tmp/b c";
    Modifiers super;
    super.platform = true;
    // The point lies in both the target and the pane, and only the inner one receives the paths.
    send(FileDropEvent{{30, 120}, {latin1, plain}, super});
    ASSERT_EQ(board().external.size(), 1u);
    EXPECT_EQ(board().external_who[0], "target");
    ASSERT_EQ(board().external[0].size(), 2u);
    EXPECT_EQ(board().external[0][0].native(), std::string("/tmp/caf\xe9.txt"));
    EXPECT_EQ(board().external[0][1], plain);
    // No mouse move was sent: the drop event itself updates the pointer position.
    EXPECT_EQ(window().mouse_position(), (P{30, 120}));
    EXPECT_FALSE(window().active_drag().has_value()) << "outside drops are no drag of the window";

    send(FileDropEvent{{30, 250}, {plain}, {}});
    send(FileDropEvent{{300, 50}, {plain}, {}});  // the aside takes no paths
    // Two names for three drops: the last one landed on the aside, where neither it nor the root
    // takes paths, and it passed without effect.
    EXPECT_EQ(board().external_who, (std::vector<std::string>{"target", "pane"}));
}

}  // namespace
