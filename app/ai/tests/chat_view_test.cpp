// The chat view: its own state beside another view of the same hub, the reset, the next
// question's paths, following a streamed answer, its timers on the test clock and the
// chat body's copy of the hub.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "ai/config.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/ai/tests/hub_world.h"
#include "app/ui/components/text_input.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "uikit/element/list.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace {

namespace stdfs = std::filesystem;
namespace store = quillon::ai;
namespace uikit = quillon::uikit;
using namespace quillon::app::ai;
using namespace std::chrono_literals;
using lumenforge::providers::ProviderKind;
using lumenforge::providers::StopSignal;
using quillon::app::ai::testing::HubWorld;
using quillon::app::ui::components::TextInput;

// A hub and a window the views live in; the window draws what `build` makes.
struct ViewWorld {
    // The view in the window calls `build` through the captured `this` on each draw, so a test can
    // replace `build` later and redraw. The same capture means the world must stay at one address
    // while its window is open. The members' default initialisers have run before this body, so
    // `build` already holds its empty box when the window opens.
    explicit ViewWorld(std::optional<store::AiSettings> settings = std::nullopt) : world(std::move(settings)) {
        using View = uikit::testing::BuiltView;
        app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        auto opened =
            app().open_window<View>({.title = "chat", .size = {400, 300}}, [this](uikit::Window&, uikit::App& a) {
                return a.create<View>(
                    [this](uikit::Ctx<View>&) { return View{[this](uikit::Window& w) { return build(w); }}; });
            });
        id = opened->id();
        window = app().window(id);
        run();
    }

    uikit::App& app() { return world.app(); }
    void run() { world.test.run_until_parked(); }
    // Moves the test clock without asking for a frame, so timer tests see only what the timers
    // themselves change.
    void after(uikit::Duration d) { world.test.advance(d); }
    void redraw() {
        window->request_frame();
        run();
    }

    // Returns a handle that owns a share of the view. Work queued by the creation is run to its
    // end first, so a test starts from a settled view at an unchanged clock time.
    ChatViewHandle new_view(bool in_ai_window = false) {
        ChatViewHandle view = app().create<ChatView>(
            [&](ChatViewCx& cx) { return new_chat_view(*world.hub, in_ai_window, false, *window, cx); });
        run();
        return view;
    }
    // Runs `fn` inside an update of the view, where it gets both the mutable state and the context
    // that the chat view's functions need, and passes its result through.
    template <typename F>
    decltype(auto) in_view(const ChatViewHandle& view, F&& fn) {
        return app().update(view, [&](ChatView& v, ChatViewCx& cx) { return fn(v, cx); });
    }
    const ChatView& read(const ChatViewHandle& view) { return app().read(view); }
    // Writes the text field directly, without the input's own set_text, so a test changes only
    // what a timer will read at its next wake.
    void set_composer(const ChatViewHandle& view, std::string text) {
        app().update(read(view).composer, [&](TextInput& input, uikit::Ctx<TextInput>&) { input.text = text; });
    }

    HubWorld world;
    uikit::WindowId id;
    uikit::Window* window = nullptr;
    // An empty box until a test puts its own drawing here; the window shows the change at the next
    // redraw.
    std::function<uikit::Element(uikit::Window&)> build = [](uikit::Window&) { return uikit::Element(uikit::Box()); };
};

// Only the folder and the stage are set; the other fields keep their defaults because the tests
// look at the stage alone.
hub::TaskActivity task_at(hub::TaskStage stage) {
    hub::TaskActivity task;
    task.folder = "/f";
    task.stage = stage;
    return task;
}

std::vector<stdfs::path> paths_named(std::initializer_list<const char*> names) {
    std::vector<stdfs::path> out;
    for (const char* n : names) out.emplace_back(n);
    return out;
}

// Fills two views of one hub with nearly the same state, resets one, then checks three things:
// what the reset clears, what it leaves, and that the second view kept everything. The values that
// differ between the views (recall index, history id, copied message) would show state shared by
// mistake.
TEST(ChatView, TwoViewsOfOneHubKeepTheirOwnStateAndAResetLeavesTheOther) {
    ViewWorld w;
    const ChatViewHandle panel = w.new_view(false);
    const ChatViewHandle window_view = w.new_view(true);
    EXPECT_FALSE(w.read(panel).in_ai_window);
    EXPECT_TRUE(w.read(window_view).in_ai_window);

    // The selections hold handles of any type, so the hub's own handle serves as an entry here.
    const uikit::AnyHandle some_entity = *w.world.hub;
    for (const ChatViewHandle* view : {&panel, &window_view}) {
        const bool first = view == &panel;
        w.in_view(*view, [&](ChatView& v, ChatViewCx& cx) {
            v.recall_index = first ? 1 : 2;
            v.history = std::vector<store::ChatSummary>{{.id = first ? "a" : "b", .title = "T", .updated = 5}};
            v.history_confirm = "a";
            v.confirm_clear_all = true;
            v.model_switcher.emplace();
            v.model_switcher->query = quillon::app::ui::components::new_text_input(cx.app());
            v.expanded_steps.insert(1);
            v.raw_selection.insert(2);
            v.expanded_sources.insert(3);
            v.open_cards.insert(4);
            v.open_reasoning.push_back(5);
            v.selections.push_back(some_entity);
            v.suggestions = {SuggestionChip{.label = "Summarize", .paths = {}, .kind = 0}};
            // The listed paths come before the dismissed ones, because a changed list empties the
            // dismissed ones; in the other order "/two" would be lost before the reset is tested.
            set_listed_paths(v, paths_named({"/one", "/two"}), stdfs::path("/"));
            v.dismissed_paths = paths_named({"/two"});
            v.about_selection = true;
            flash_source(v, cx, 0, 1);
            // Starts a 1500 ms timer in each view. The clock stands still until the end of the
            // test, so both marks are still up when the reset happens.
            mark_copied_message(v, cx, first ? 7 : 8);
        });
        w.set_composer(*view, "draft");
    }
    // A copy of the list state refers to the same scroll position as the view's own. That is why
    // moving this copy to row 3, offset 5, can be read back through the view after the reset.
    uikit::VarListState panel_scroll = w.read(panel).scroll;
    panel_scroll.reset(20);
    panel_scroll.scroll_to({3, 5});

    w.in_view(panel, [](ChatView& v, ChatViewCx& cx) { reset_chat_view(v, cx); });
    const ChatView& reset = w.read(panel);
    // Counts one reset for this view; the other view's count must stay at 0.
    EXPECT_EQ(reset.reset_count, 1u);
    EXPECT_FALSE(reset.history);
    EXPECT_FALSE(reset.history_confirm);
    EXPECT_FALSE(reset.confirm_clear_all);
    EXPECT_FALSE(reset.recall_index);
    EXPECT_FALSE(reset.model_switcher);
    EXPECT_TRUE(reset.expanded_steps.empty());
    EXPECT_TRUE(reset.raw_selection.empty());
    EXPECT_TRUE(reset.expanded_sources.empty());
    EXPECT_TRUE(reset.open_cards.empty());
    EXPECT_TRUE(reset.open_reasoning.empty());
    EXPECT_FALSE(reset.flashed_source);
    EXPECT_TRUE(reset.selections.empty());
    EXPECT_TRUE(reset.dismissed_paths.empty());
    EXPECT_FALSE(reset.about_selection);
    // What the reset leaves.
    EXPECT_EQ(reset.copied_message, 7u);
    EXPECT_EQ(reset.suggestions.size(), 1u);
    EXPECT_EQ(reset.listed_paths, paths_named({"/one", "/two"}));
    EXPECT_EQ(w.app().read(reset.composer).text, "draft");
    EXPECT_EQ(reset.scroll.logical_top(), (uikit::VarListState::LogicalTop{3, 5}));

    // The other view is untouched.
    const ChatView& other = w.read(window_view);
    EXPECT_EQ(other.reset_count, 0u);
    EXPECT_EQ(other.recall_index, 2u);
    ASSERT_TRUE(other.history);
    EXPECT_EQ(other.history->front().id, "b");
    EXPECT_TRUE(other.model_switcher);
    EXPECT_EQ(other.expanded_steps.size(), 1u);
    EXPECT_EQ(other.selections.size(), 1u);
    EXPECT_EQ(other.dismissed_paths, paths_named({"/two"}));
    EXPECT_TRUE(other.about_selection);
    EXPECT_EQ(other.flashed_source, (FlashedSource{0, 1}));
    EXPECT_EQ(other.copied_message, 8u);
    EXPECT_EQ(other.scroll.logical_top(), (uikit::VarListState::LogicalTop{0, 0}));

    // The markers of the reset view still end on their own clock.
    w.after(1500ms);
    // 1500 ms after the mark was set it is gone, so the reset neither removed the mark early nor
    // stopped the timer that ends it.
    EXPECT_FALSE(w.read(panel).copied_message);
}

// The cut to ten comes before the dismissed paths are taken out. Of /f0 to /f11 the first ten are
// /f0 to /f9; dropping /f3 leaves nine, and /f10 does not move up to fill the gap.
TEST(ChatView, AQuestionCarriesTheFirstTenListedPathsTheUserKept) {
    ChatView view;
    std::vector<stdfs::path> twelve;
    for (int i = 0; i < 12; ++i) twelve.emplace_back("/f" + std::to_string(i));
    set_listed_paths(view, twelve, stdfs::path("/"));
    // "/f3/" must match the listed "/f3" despite the trailing slash. "/f11" lies beyond the first
    // ten, so dismissing it changes nothing.
    view.dismissed_paths = paths_named({"/f3/", "/f11"});  // the same places, written otherwise

    EXPECT_EQ(question_paths(view), paths_named({"/f0", "/f1", "/f2", "/f4", "/f5", "/f6", "/f7", "/f8", "/f9"}));
    // With the flag off the question carries no paths, although the list itself is still there.
    view.about_selection = false;
    EXPECT_TRUE(question_paths(view).empty());
}

// Dismissed paths survive as long as the new list names the same places in the same order;
// otherwise they are emptied, so that a dismissal does not carry over to another list.
TEST(ChatView, OnlyAnotherListOfPathsBringsTheDismissedOnesBack) {
    struct Case {
        const char* what;
        std::vector<stdfs::path> next;
        const char* folder;
        bool kept;
    };
    // `kept` tells whether the dismissed "/a" outlives the second list. The folder takes no part
    // in the comparison, and extra slashes do not count as a difference, but "a" and "/a" are
    // different places.
    const std::vector<Case> cases = {
        {"the same list", paths_named({"/a", "/b"}), "/", true},
        {"the same list in another folder", paths_named({"/a", "/b"}), "/elsewhere", true},
        {"the same places written otherwise", paths_named({"/a/", "//b"}), "/", true},
        {"one path more", paths_named({"/a", "/b", "/c"}), "/", false},
        {"one path less", paths_named({"/a"}), "/", false},
        {"one path different", paths_named({"/a", "/c"}), "/", false},
        {"a relative path of the same name", paths_named({"a", "/b"}), "/", false},
    };
    for (const Case& c : cases) {
        ChatView view;
        set_listed_paths(view, paths_named({"/a", "/b"}), stdfs::path("/"));
        view.dismissed_paths = paths_named({"/a"});
        // The first call set the list the dismissal belongs to; this second call is the one under
        // test.
        set_listed_paths(view, c.next, stdfs::path(c.folder));
        EXPECT_EQ(view.dismissed_paths.empty(), !c.kept) << c.what;
        // The new spelling and folder are stored even when the list counts as the same: after
        // {"/a/", "//b"} the view holds exactly those strings while "/a" stays dismissed.
        EXPECT_EQ(view.listed_paths, c.next) << c.what;
        EXPECT_EQ(view.listed_folder, stdfs::path(c.folder)) << c.what;
    }
}

// Checks both sides of the limit: 25 px above the bottom the view stays put, at 24 px it jumps to
// the end, and in either case only while an answer is in flight.
TEST(ChatView, AStreamedAnswerIsFollowedOnlyWithin24PxOfTheBottom) {
    ViewWorld w;
    const ChatViewHandle view = w.new_view();
    // Shares its position with the view's list, so the test can scroll through it and then read
    // where the view moved it.
    uikit::VarListState scroll = w.read(view).scroll;
    scroll.reset(20);
    // Twenty rows of 100 px in a 300 px window: the bottom is at 1700.
    w.build = [scroll](uikit::Window&) {
        return uikit::Element(uikit::VarList("ai-messages", scroll, [](std::size_t i) {
                                  return uikit::Element(uikit::Box().id(uikit::ElementId("m", i)).h(uikit::px(100)));
                              }).size_full());
    };
    w.redraw();
    // The end is known only after a layout, hence the redraw before it: 20 rows × 100 px − 300 px
    // of window = 1700. The offsets below are counted back from this value.
    ASSERT_FLOAT_EQ(scroll.max_offset(), 1700);
    const auto control = StopSignal::create();
    // The presence of `answer_control` is what marks an answer as in flight. The notify tells the
    // views watching the hub that it changed, and the redraw lets a scroll they asked for take
    // effect.
    const auto hub_changes = [&](bool answering) {
        w.world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            h.answer_control = answering ? control : nullptr;
            cx.notify();
        });
        w.redraw();
    };

    // 1675 is 25 px from the end, one more than the limit, so a change during an answer must not
    // pull the reader down.
    scroll.set_offset(1700 - 25);
    w.redraw();
    hub_changes(true);
    EXPECT_FLOAT_EQ(scroll.offset(), 1675);

    // 1676 is exactly 24 px from the end, which still counts as near. The same position is tried
    // without an answer first, to show that nearness alone does not scroll.
    scroll.set_offset(1700 - 24);
    w.redraw();
    hub_changes(false);  // no answer in flight: nothing to follow
    EXPECT_FLOAT_EQ(scroll.offset(), 1676);
    hub_changes(true);
    EXPECT_FLOAT_EQ(scroll.offset(), 1700);
}

// Each focus or blur raises `blink_epoch`, and a blink loop ends when it wakes to find a newer
// epoch. Without that, a quick blur and refocus would leave two loops flipping the same caret.
TEST(ChatViewTimers, OnlyTheNewestCaretBlinkFlipsTheCaret) {
    ViewWorld w;
    const ChatViewHandle view = w.new_view();
    const uikit::FocusHandle composer = w.app().read(w.read(view).composer).focus_handle;

    focus_chat_composer(view, *w.window, w.app());
    // Focus changes reach the view only when flushed, so each focus or blur in this test is
    // followed by a flush before the clock moves.
    w.window->flush_focus_events();
    w.after(100ms);
    w.window->blur();
    w.window->flush_focus_events();
    // Hides the caret by hand, so that the check after the refocus proves that gaining focus shows
    // it again.
    w.in_view(view, [](ChatView& v, ChatViewCx&) { v.caret_visible = false; });
    w.after(100ms);
    w.window->focus(composer);
    w.window->flush_focus_events();
    // Focus at 0 ms, blur at 100 ms and focus at 200 ms make three epochs. The loop that counts
    // now started at 200 ms.
    EXPECT_EQ(w.read(view).blink_epoch, 3u);
    EXPECT_TRUE(w.read(view).caret_visible);

    // The first loop wakes at 530 ms and ends; the newest flips at 730 ms and 1260 ms.
    w.after(529ms);  // 729 ms
    EXPECT_TRUE(w.read(view).caret_visible);
    w.after(1ms);
    EXPECT_FALSE(w.read(view).caret_visible);
    // From 730 ms to 1259 ms, one millisecond short of the second flip at 1260 ms.
    w.after(529ms);
    EXPECT_FALSE(w.read(view).caret_visible);
    w.after(1ms);
    EXPECT_TRUE(w.read(view).caret_visible);

    // A blur leaves the caret as it was for good.
    w.window->blur();
    w.window->flush_focus_events();
    w.after(3s);
    EXPECT_TRUE(w.read(view).caret_visible);
    // The blur raised the epoch to 4, which ended the last loop: several flips would have fallen
    // within the 3 s otherwise.
    EXPECT_EQ(w.read(view).blink_epoch, 4u);
}

// The rotation wakes every 3200 ms and moves on only if its conditions hold at that moment. A wake
// that finds too few suggestions or a typed text is skipped, not made up for later.
TEST(ChatViewTimers, ThePlaceholderRotatesOnlyAmongTwoOrMoreSuggestionsWhileTheComposerIsEmpty) {
    ViewWorld w;
    const ChatViewHandle view = w.new_view();
    const auto suggest = [&](std::size_t count) {
        w.in_view(view, [&](ChatView& v, ChatViewCx&) {
            v.suggestions.assign(count, SuggestionChip{.label = "Summarize this file", .paths = {}, .kind = 0});
        });
    };
    const auto tick = [&] { return w.read(view).placeholder_tick; };

    // Two wakes pass, at 3200 ms and 6400 ms, and neither counts because one suggestion has
    // nothing to rotate to.
    suggest(1);
    w.after(6400ms);
    EXPECT_EQ(tick(), 0u);

    suggest(2);
    w.after(3200ms);
    EXPECT_EQ(tick(), 1u);
    // A typed text hides the placeholder, so the wakes at 12800 ms and 16000 ms leave the tick at
    // 1.
    w.set_composer(view, "what is");
    w.after(6400ms);
    EXPECT_EQ(tick(), 1u);
    w.set_composer(view, "");
    // Emptying the composer does not restart the period: the next wake is at 19200 ms, so nothing
    // has moved at 19199 ms.
    w.after(3199ms);
    EXPECT_EQ(tick(), 1u);
    w.after(1ms);
    EXPECT_EQ(tick(), 2u);
}

// The ticker looks at the hub itself when it wakes and ends once no work runs. It may therefore
// outlast the work, but by no more than a second.
TEST(ChatViewTimers, TheTickerStopsWithinASecondOfTheAnswerOrTaskEnding) {
    ViewWorld w;
    const ChatViewHandle view = w.new_view();
    const auto ticking = [&] { return w.read(view).ticking; };
    const auto start_ticker = [&] {
        w.in_view(view, [](ChatView& v, ChatViewCx& cx) { start_running_work_ticker(v, cx); });
    };

    // Both fields are set, because an answer counts as running work only when it also has a start
    // time.
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        h.answer_control = StopSignal::create();
        h.answer_started = cx.app().now();
    });
    start_ticker();
    EXPECT_TRUE(ticking());
    w.after(2500ms);
    EXPECT_TRUE(ticking());
    // Clears the answer without a notify from this code, halfway between two whole seconds; the
    // ticker has to find the change on its own.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.answer_control.reset();
        h.answer_started.reset();
    });
    w.after(1s);
    EXPECT_FALSE(ticking());

    // A folder task runs until it is ready; the next start makes a fresh ticker.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.task = task_at(hub::TaskStage::Planning); });
    // The earlier ticker has ended, so this call has to start another one; `ticking` being true
    // after 2 s shows that it did and that a planning task keeps it going.
    start_ticker();
    w.after(2s);
    EXPECT_TRUE(ticking());
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.task->stage = hub::TaskStage::Ready; });
    w.after(1s);
    EXPECT_FALSE(ticking());

    // An answer in flight without a start time is no running work, whatever the task does.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        // `answer_started` is still empty from the reset above. The scanning task would count on
        // its own, yet the answer in flight decides, and without a start time the result is false.
        h.answer_control = StopSignal::create();
        h.task->stage = hub::TaskStage::Scanning;
    });
    EXPECT_FALSE(hub_work_runs(w.world.read()));
}

// The first mark would end at 1500 ms, the second, set at 1000 ms, at 2500 ms. The older timer
// must not remove the newer mark, so message 2 is still marked at 2499 ms.
TEST(ChatViewTimers, ACopiedMarkMovesToTheNewestAndLastsFromItsOwnClick) {
    ViewWorld w;
    const ChatViewHandle view = w.new_view();
    w.in_view(view, [](ChatView& v, ChatViewCx& cx) { mark_copied_message(v, cx, 1); });
    w.after(1s);
    w.in_view(view, [](ChatView& v, ChatViewCx& cx) { mark_copied_message(v, cx, 2); });
    EXPECT_EQ(w.read(view).copied_message, 2u);
    w.after(1499ms);  // past A's end
    EXPECT_EQ(w.read(view).copied_message, 2u);
    w.after(1ms);
    EXPECT_FALSE(w.read(view).copied_message);
}

// First one flash alone, present at 1799 ms and gone at 1800 ms, then one replaced while it is up.
TEST(ChatViewTimers, AFlashedSourceEndsAfter1800MsUnlessReplaced) {
    ViewWorld w;
    const ChatViewHandle view = w.new_view();
    w.in_view(view, [](ChatView& v, ChatViewCx& cx) { flash_source(v, cx, 3, 1); });
    w.after(1799ms);
    EXPECT_EQ(w.read(view).flashed_source, (FlashedSource{3, 1}));
    w.after(1ms);
    EXPECT_FALSE(w.read(view).flashed_source);

    w.in_view(view, [](ChatView& v, ChatViewCx& cx) { flash_source(v, cx, 3, 1); });
    w.after(1s);
    w.in_view(view, [](ChatView& v, ChatViewCx& cx) { flash_source(v, cx, 3, 2); });
    // 2000 ms after the first flash, past its end at 1800 ms, the replacement is still up; it
    // began at 1000 ms and so ends at 2800 ms.
    w.after(1s);
    EXPECT_EQ(w.read(view).flashed_source, (FlashedSource{3, 2}));
    w.after(800ms);
    EXPECT_FALSE(w.read(view).flashed_source);
}

// The chooser answers later, when the chat may have changed. Each round queues the platform's
// answer before prompting, so that the prompt finds it waiting.
TEST(ChatViewTimers, ChosenPathsGoOnlyToTheChatOpenWhenTheChooserOpened) {
    ViewWorld w;
    const ChatViewHandle view = w.new_view();
    const auto attached = [&] { return w.world.read().chat.attached; };
    const auto prompt = [&] { w.in_view(view, [](ChatView& v, ChatViewCx& cx) { prompt_attach_paths(v, cx); }); };
    // Starts with one attached path, so that a cancelled or failed chooser that cleared the list
    // would be noticed.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.attached = paths_named({"/kept"}); });

    using Paths = std::optional<std::vector<stdfs::path>>;
    // An empty optional is the user's cancel and leaves the list alone, as does the error in the
    // next round.
    w.world.test.platform().queue_path_answer(Paths{});  // cancelled
    prompt();
    w.run();
    EXPECT_EQ(attached(), paths_named({"/kept"}));
    const uikit::PathPromptOptions& asked = w.world.test.platform().path_prompts().back();
    EXPECT_TRUE(asked.files);
    EXPECT_TRUE(asked.dirs);
    EXPECT_TRUE(asked.multiple);
    EXPECT_FALSE(asked.prompt);

    w.world.test.platform().queue_path_answer(std::unexpected(std::string("no chooser")));
    prompt();
    w.run();
    EXPECT_EQ(attached(), paths_named({"/kept"}));

    // "/kept" is attached already and must not appear twice; only "/new" is added, at the end.
    w.world.test.platform().queue_path_answer(Paths{paths_named({"/kept", "/new"})});
    prompt();
    w.run();
    EXPECT_EQ(attached(), paths_named({"/kept", "/new"}));

    // Another chat opened while the chooser was up keeps its own list.
    w.world.test.platform().queue_path_answer(Paths{paths_named({"/secret"})});
    prompt();
    // The chat is replaced after the prompt but before `run` lets the answer through; this order
    // is what makes the answer belong to a chat that is no longer open.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat = store::new_chat(); });
    w.run();
    EXPECT_TRUE(attached().empty());
}

// With the last handle gone, timers that are still waiting must wake, find no view and end without
// starting another wait.
TEST(ChatViewTimers, ARemovedViewEndsItsTimersQuietly) {
    ViewWorld w;
    // Held in an optional so that the test can drop the handle before the world itself ends.
    std::optional<ChatViewHandle> view = w.new_view();
    const uikit::FocusHandle composer = w.app().read(w.read(*view).composer).focus_handle;
    w.window->focus(composer);
    w.window->flush_focus_events();
    w.in_view(*view, [](ChatView& v, ChatViewCx& cx) {
        // Two suggestions, the focus set above, the ticker and the copied mark put several kinds
        // of timer in play at once.
        v.suggestions.assign(2, SuggestionChip{});
        start_running_work_ticker(v, cx);
        mark_copied_message(v, cx, 1);
    });
    view.reset();
    // Longer than the 3200 ms rotation, the longest wait among the view's timers tested here, so
    // each has had its chance to wake and end.
    w.after(5s);
    EXPECT_EQ(w.app().pending_timers(), 0u);
}

// ---- The chat body's copy of the hub.

store::AiSettings one_provider() {
    store::AiSettings settings;
    store::ProviderConfig provider;
    provider.id = "home";
    provider.kind = ProviderKind::Mistral;
    provider.model = "small";
    settings.providers = {provider};
    settings.default_provider = "home";
    return settings;
}

// Makes a status with roots /k0, /k1 and so on; zero roots is allowed. Phases 0 to 4 read as
// waiting, reading files, learning meaning, paused and ready in the line tested below.
knowledge::KnowledgeStatus status_of(std::size_t roots, std::uint8_t phase, std::optional<std::string> model) {
    knowledge::KnowledgeStatus status;
    for (std::size_t i = 0; i < roots; ++i) {
        knowledge::KnowledgeRootStatus root;
        root.path = "/k" + std::to_string(i);
        status.roots.push_back(root);
    }
    status.phase = phase;
    status.model = std::move(model);
    return status;
}

TEST(ChatBodySnapshot, TheKnowledgeLineNamesTheFolderCountAndTheState) {
    struct Case {
        std::optional<knowledge::KnowledgeStatus> status;
        std::optional<std::string> line;
    };
    // Only the number 1 takes the singular, so zero reads "0 folders". A missing model adds
    // "(keywords only)" in the ready phase alone; the waiting and reading cases lack a model too
    // and show no such note.
    const std::vector<Case> cases = {
        {status_of(2, 4, "nomic"), "Knowledge: 2 folders, ready"},
        {status_of(2, 4, std::nullopt), "Knowledge: 2 folders, ready (keywords only)"},
        {status_of(1, 4, "nomic"), "Knowledge: 1 folder, ready"},
        {status_of(5, 3, "nomic"), "Knowledge: 5 folders, paused"},
        {status_of(0, 0, std::nullopt), "Knowledge: 0 folders, waiting"},
        {status_of(1, 1, std::nullopt), "Knowledge: 1 folder, reading files"},
        {status_of(1, 2, "nomic"), "Knowledge: 1 folder, learning meaning"},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(knowledge_line(HubWorld::catalog(), c.status), c.line);
}

// Fills one slot three times from a changing hub, because the chat body reuses it: each filling
// must overwrite or clear what the one before left.
TEST(ChatBodySnapshot, MarksTheOpenChatsMessagesAndTellsTheProviderAndTheWork) {
    ViewWorld w(one_provider());
    store::Chat chat = quillon::app::ai::testing::chat_with_question("What is here?", true);
    chat.messages.back().reasoning = "thinking";
    chat.messages.back().sources.push_back({.path = "/notes.md", .heading = "Top", .cites = {1}});
    chat.attached = paths_named({"/notes.md"});
    const uikit::TimePoint asked = w.app().now();
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        // The hub gets a copy, so the local `chat` keeps the original values for the later
        // comparisons.
        h.chat = chat;
        h.answer_control = StopSignal::create();
        h.answer_started = asked;
        h.knowledge_status = status_of(2, 4, "nomic");
        h.task = task_at(hub::TaskStage::Pictures);
    });

    ChatBodySnapshot slot;
    // An old value that the first filling must replace.
    slot.provider_name = "left from an earlier frame";
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) { chat_body_snapshot(h, slot); });
    // A mark carries only who wrote the message and whether it is streaming; the reasoning and
    // sources set above are not part of it.
    const auto marks_of = [](const store::Chat& c) {
        std::vector<MessageMark> marks;
        for (const store::ChatMessage& m : c.messages) marks.push_back({.who = m.who, .streaming = m.streaming});
        return marks;
    };
    EXPECT_EQ(slot.chat_id, chat.id);
    EXPECT_EQ(slot.messages, marks_of(chat));
    EXPECT_EQ(slot.attached, chat.attached);
    EXPECT_EQ(slot.knowledge_line, "Knowledge: 2 folders, ready");
    EXPECT_EQ(slot.model, "small");
    EXPECT_EQ(slot.provider_name, "Mistral AI");
    EXPECT_EQ(slot.answer_started, asked);
    EXPECT_TRUE(slot.answering);
    EXPECT_TRUE(slot.task_running);

    // The snapshot stays as it was when the hub moves on.
    w.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        // Flips the flag and clears the attached list, so a slot that referred to the hub instead
        // of copying would now differ from `chat`.
        h.chat.messages.back().streaming = !h.chat.messages.back().streaming;
        h.chat.attached.clear();
    });
    EXPECT_EQ(slot.messages, marks_of(chat));
    EXPECT_EQ(slot.attached, chat.attached);

    // Without a provider there is no model, though an answer runs; a finished or failed
    // task is no running task; without a status there is no line.
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        // With no providers left, the model and the name from the first filling must go, while
        // `answering` still follows the answer alone.
        hub::ensure_ai_settings(h).providers.clear();
        h.knowledge_status.reset();
        h.task->stage = hub::TaskStage::Failed;
        chat_body_snapshot(h, slot);
    });
    EXPECT_FALSE(slot.model);
    EXPECT_TRUE(slot.provider_name.empty());
    EXPECT_TRUE(slot.answering);
    EXPECT_FALSE(slot.task_running);
    EXPECT_FALSE(slot.knowledge_line);
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        h.task->stage = hub::TaskStage::Ready;
        h.answer_control.reset();
        h.answer_started.reset();
        chat_body_snapshot(h, slot);
    });
    EXPECT_FALSE(slot.task_running);
    EXPECT_FALSE(slot.answering);
    EXPECT_FALSE(slot.answer_started);
}

TEST(ChatBodySnapshot, EveryProviderKindHasItsDisplayName) {
    const std::vector<std::string_view> names = {"Ollama",        "Ollama Cloud", "LM Studio",  "OpenAI",  "Anthropic",
                                                 "Google Gemini", "DeepSeek",     "Mistral AI", "xAI Grok"};
    // The names are matched to the kinds by index, so their order must follow `kAllProviderKinds`.
    // The assert ends the test on a different count, before the loop could read past the end of
    // the shorter list.
    ASSERT_EQ(names.size(), lumenforge::providers::kAllProviderKinds.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(provider_kind_display_name(lumenforge::providers::kAllProviderKinds[i]), names[i]);
}

}  // namespace
