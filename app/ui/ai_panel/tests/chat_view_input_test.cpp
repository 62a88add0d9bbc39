// What the user does inside a chat view: the composer's keys and sending a question, the
// recall of earlier questions, the model switcher's keys, presses and choice, and the
// buttons of the chat's renders, over a hub in a temp settings folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/chats/chat.h"
#include "ai/chats/store.h"
#include "ai/config.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/ai/tests/hub_world.h"
#include "app/ui/ai_panel/chat_view_handlers.h"
#include "app/ui/components/text_area_element.h"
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
using namespace quillon::app::ui::ai_panel;
using lumenforge::providers::ProviderKind;
using lumenforge::providers::StopSignal;
using quillon::app::ai::testing::HubWorld;
using quillon::app::ui::components::TextInput;

// The subscription is kept beside the events its callback fills, so both live exactly as long as
// the log entity.
struct InputLog {
    std::vector<ChatViewEvent> events;
    uikit::Subscription seen;
};

// One chat view in a test window: a box holding the composer's focus and drawing its text
// area takes its keys, a box holding the switcher's query field takes the switcher's keys,
// and the window's root records every key that got past them.
struct InputWorld {
    // The steps depend on each other. The window opens first because new_chat_view needs it, so
    // the first build runs without a view. The log subscribes before the composer is focused, so
    // that nothing the view sends from then on is missed. The last redraw puts the composer's box
    // into a frame, without which no key would reach it.
    explicit InputWorld(std::optional<store::AiSettings> settings = std::nullopt) : world(std::move(settings)) {
        using View = uikit::testing::BuiltView;
        app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        auto opened =
            app().open_window<View>({.title = "chat", .size = {400, 300}}, [this](uikit::Window&, uikit::App& a) {
                // These closures keep the address of this object, and the window calls them on
                // later frames. An InputWorld must therefore stay where it was constructed and
                // must not be copied or moved.
                return a.create<View>(
                    [this](uikit::Ctx<View>&) { return View{[this](uikit::Window& w) { return build(w); }}; });
            });
        id = opened->id();
        window = app().window(id);
        view = app().create<ChatView>(
            [&](ChatViewCx& cx) { return new_chat_view(*world.hub, false, false, *window, cx); });
        log = app().create<InputLog>([&](uikit::Ctx<InputLog>& cx) {
            InputLog l;
            l.seen =
                cx.subscribe<ChatViewEvent>(*view, [](InputLog& self, const ChatViewHandle&, const ChatViewEvent& e,
                                                      uikit::Ctx<InputLog>&) { self.events.push_back(e); });
            return l;
        });
        focus_chat_composer(*view, *window, app());
        redraw();
    }

    uikit::Element build(uikit::Window&) {
        uikit::Box root;
        root.size_full().on_key_down(
            [this](const uikit::KeyDownEvent& e, uikit::EventCx&) { keys_passed.push_back(e.key); });
        // The window may draw before the constructor has created the chat view, and dereferencing
        // the empty optional would be undefined. Such a frame holds the bare root only.
        if (!view) return uikit::Element(std::move(root));
        const ChatView& v = app().read(*view);
        uikit::Box composer;
        composer.size_full()
            .track_focus(app().read(v.composer).focus_handle)
            .on_key_down([this](const uikit::KeyDownEvent& e, uikit::EventCx& ecx) {
                // The handler fetches the view again through its handle when the key arrives,
                // rather than keeping the reference that was read while building. The event
                // context is passed on separately because through it the handler decides whether
                // the key goes on to the root.
                app().update(*view, [&](ChatView& self, ChatViewCx& cx) { on_composer_key_down(self, e, ecx, cx); });
            })
            .child(quillon::app::ui::components::TextAreaElement(app(), v.composer, 2, 8));
        root.child(std::move(composer));
        // The query's box exists only in frames drawn while the switcher is open. Opening it must
        // be followed by a redraw before keys are sent, which in_view_do takes care of.
        if (v.model_switcher) {
            uikit::Box query;
            query.size_full()
                .track_focus(app().read(v.model_switcher->query).focus_handle)
                .on_key_down([this](const uikit::KeyDownEvent& e, uikit::EventCx& ecx) {
                    app().update(*view,
                                 [&](ChatView& self, ChatViewCx& cx) { on_switcher_key_down(self, e, ecx, cx); });
                });
            root.child(std::move(query));
        }
        return uikit::Element(std::move(root));
    }

    uikit::App& app() { return world.app(); }
    void run() { world.test.run_until_parked(); }
    // Asks for a frame and then runs the queued work to its end, so a check that follows sees both
    // the finished frame and the effects of whatever was pending.
    void redraw() {
        window->request_frame();
        run();
    }
    // Sends the key through the platform's input for this window, so it travels the real way: to
    // the focused box first and on to the root if nothing stops it. The redraw makes the next key
    // meet the elements this one led to.
    void key(std::string name, bool shift = false, bool ctrl = false, bool alt = false) {
        uikit::Modifiers held;
        held.shift = shift;
        held.ctrl = ctrl;
        held.alt = alt;
        world.test.platform().input(id, uikit::KeyDownEvent{std::move(name), held, std::nullopt, false});
        redraw();
    }
    template <typename F>
    decltype(auto) in_view(F&& fn) {
        decltype(auto) result = app().update(*view, [&](ChatView& v, ChatViewCx& cx) { return fn(v, cx); });
        redraw();
        return result;
    }
    // Runs the whole function inside one update and redraws once afterwards. Several handlers
    // called in one function thus follow each other with no frame between them.
    void in_view_do(const std::function<void(ChatView&, ChatViewCx&)>& fn) {
        app().update(*view, [&](ChatView& v, ChatViewCx& cx) { fn(v, cx); });
        redraw();
    }
    const ChatView& read() { return app().read(*view); }
    std::string composer_text() { return app().read(read().composer).text; }
    void set_composer(std::string text) {
        // Goes through the input's own update and set_text, so that whoever observes the field has
        // the chance to react, as opposed to writing the text member directly.
        app().update(read().composer, [&](TextInput& input, uikit::Ctx<TextInput>& cx) { input.set_text(text, cx); });
        redraw();
    }
    // Replaces the open chat in the hub's memory only. Nothing is written to the chats folder
    // here, so a test that finds this chat on disk has seen another operation save it.
    void set_chat(store::Chat chat) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.chat = std::move(chat); });
    }
    const std::vector<ChatViewEvent>& events() { return app().read(*log).events; }
    bool focused(const uikit::Handle<TextInput>& input) { return app().read(input).focus_handle.is_focused(*window); }

    // Members are destroyed in reverse order, so the handles to the view and the log below are
    // released while the app inside this world still exists. It must stay the first member, since
    // the constructor's body and the other helpers reach the app through it.
    HubWorld world;
    uikit::WindowId id;
    uikit::Window* window = nullptr;
    // Optional because the window's builder can run before the view exists; see the early return
    // in build().
    std::optional<ChatViewHandle> view;
    std::optional<uikit::Handle<InputLog>> log;
    std::vector<std::string> keys_passed;
};

// Puts an assistant answer after each question, so the messages alternate as in a real chat.
// Questions and messages are then numbered differently, which matters for the recall tests: the
// third question is the fifth message.
store::Chat chat_asked(std::initializer_list<const char*> questions) {
    store::Chat chat = store::new_chat();
    for (const char* q : questions) {
        store::append_chat_message(chat, q);
        store::ChatMessage answer;
        answer.who = store::ChatAuthor::Assistant;
        answer.text = std::string("answer to ") + q;
        chat.messages.push_back(std::move(answer));
    }
    return chat;
}

// Wraps one alternative in the event type, so that an expected list can be written with named
// fields and compared as a whole: kind, contents and order at once.
template <typename E>
ChatViewEvent as_event(E e) {
    return ChatViewEvent{std::move(e)};
}

// ---- Sending.

TEST(ChatViewInput, SubmitSendsTheTrimmedQuestionOnlyWhenThereIsOneAndNoAnswerRuns) {
    InputWorld w;
    // Trimming leaves nothing of this text, so submitting must neither send nor clear the
    // composer.
    w.set_composer(" \n  \n ");
    w.in_view_do([](ChatView& v, ChatViewCx& cx) { submit_composer(v, cx); });
    EXPECT_TRUE(w.events().empty()) << "spaces and line feeds are no question";
    EXPECT_EQ(w.composer_text(), " \n  \n ");

    const auto control = StopSignal::create();
    // A set answer_control is what marks an answer as running. The text set next would be a valid
    // question, so only the control can be the cause of the refusal.
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.answer_control = control; });
    w.set_composer("  hi ");
    w.in_view_do([](ChatView& v, ChatViewCx& cx) { submit_composer(v, cx); });
    EXPECT_TRUE(w.events().empty()) << "refused while an answer runs";
    EXPECT_EQ(w.composer_text(), "  hi ");

    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.answer_control = nullptr; });
    // This copy and the view's own member share one list state. The position set through the copy
    // is what the submit changes, and the new offset can be read back here without asking the view
    // again.
    uikit::VarListState scroll = w.read().scroll;
    // Twenty items scrolled to the third leave the list away from its bottom, so that the jump
    // caused by sending is visible.
    scroll.reset(20);
    scroll.scroll_to({2, 0});
    w.in_view_do([](ChatView& v, ChatViewCx& cx) {
        set_listed_paths(v, {"/a", "/b"}, stdfs::path("/"));
        // Set as though an earlier question had been recalled, to see that sending ends the
        // recall.
        v.recall_index = 0;
        submit_composer(v, cx);
    });
    ASSERT_EQ(w.events().size(), 1u);
    EXPECT_EQ(w.events()[0], as_event(chat_view_event::Ask{.text = "hi", .paths = {"/a", "/b"}}));
    EXPECT_EQ(w.composer_text(), "");
    EXPECT_FALSE(w.read().recall_index.has_value());
    EXPECT_GT(scroll.offset(), scroll.content_height()) << "the list is sent past its end, to its bottom";
}

TEST(ChatViewInput, EnterSendsShiftEnterBreaksTheLineAndControlOrAltEnterReachTheField) {
    InputWorld w;
    w.set_composer("ab");
    w.key("enter", /*shift=*/true);
    EXPECT_EQ(w.composer_text(), "ab\n");
    EXPECT_TRUE(w.events().empty()) << "Shift+Enter never sends";

    // Neither modified Enter may send. Both are recorded by the root, which proves that the
    // composer's handler did not stop them.
    w.key("enter", false, /*ctrl=*/true);
    w.key("enter", false, false, /*alt=*/true);
    EXPECT_TRUE(w.events().empty());
    EXPECT_EQ(w.keys_passed, (std::vector<std::string>{"enter", "enter"})) << "the field takes no Enter: they go on";

    // The caret is hidden beforehand because it may be showing already; only then does finding it
    // visible say something about the key.
    w.in_view_do([](ChatView& v, ChatViewCx&) { v.caret_visible = false; });
    // The composer still holds "ab\n" from Shift+Enter. The question arrives as "ab", since
    // submitting trims the trailing line feed.
    w.key("enter");
    EXPECT_EQ(w.events(), std::vector<ChatViewEvent>{as_event(chat_view_event::Ask{.text = "ab", .paths = {}})});
    EXPECT_TRUE(w.read().caret_visible);
    EXPECT_EQ(w.keys_passed.size(), 2u) << "Enter stops";
}

TEST(ChatViewInput, EscapeClosesTheClearAllQuestionThenTheHistoryThenTellsTheHolder) {
    InputWorld w;
    // Both layers are opened at once, so that the order in which Escape removes them can be seen.
    // One press closes one layer, and the holder hears of it only when none is left.
    w.in_view_do([](ChatView& v, ChatViewCx&) {
        v.confirm_clear_all = true;
        v.history = std::vector<store::ChatSummary>{};
        v.caret_visible = false;
    });
    w.key("escape");
    EXPECT_FALSE(w.read().confirm_clear_all);
    EXPECT_TRUE(w.read().history.has_value());
    EXPECT_TRUE(w.read().caret_visible);
    w.key("escape");
    EXPECT_FALSE(w.read().history.has_value());
    EXPECT_TRUE(w.events().empty());
    w.key("escape");
    EXPECT_EQ(w.events(), std::vector<ChatViewEvent>{as_event(chat_view_event::Escape{})});
    EXPECT_TRUE(w.keys_passed.empty()) << "every Escape stops";

    // Keys the field uses stop and show the caret; those it does not go on.
    w.set_composer("abc");
    // The caret is hidden again, because the Escapes before have already shown it.
    w.in_view_do([](ChatView& v, ChatViewCx&) { v.caret_visible = false; });
    w.key("left");
    EXPECT_TRUE(w.read().caret_visible);
    EXPECT_TRUE(w.keys_passed.empty());
    // The text field has no use for this key, so it must travel on to the root.
    w.key("f13");
    EXPECT_EQ(w.keys_passed, std::vector<std::string>{"f13"});
}

// ---- Recall.

TEST(ChatViewInput, UpAndDownStepThroughTheEarlierQuestionsAndBackToWhatWasTyped) {
    InputWorld w;
    w.set_chat(chat_asked({"first", "second", "third"}));
    // This draft has to survive the whole walk: the first Up replaces it on screen, and stepping
    // down past the newest question brings it back.
    w.set_composer("half typed");

    struct Step {
        const char* key;
        const char* text;
        std::optional<std::size_t> recall;
    };
    // The recall index counts questions alone, oldest first: "third" is 2 although answers stand
    // between the questions. A second Up on index 0 stays there. Down from index 2 restores the
    // draft and clears the index, and a further Down finds no recall and changes nothing.
    const std::vector<Step> steps = {
        {"up", "third", 2},
        {"up", "second", 1},
        {"up", "first", 0},
        {"up", "first", 0},
        {"down", "second", 1},
        {"down", "third", 2},
        {"down", "half typed", std::nullopt},
        {"down", "half typed", std::nullopt},
    };
    for (const Step& s : steps) {
        // Hidden before each step, so that every single key has to show the caret again, including
        // those that change no text.
        w.in_view_do([](ChatView& v, ChatViewCx&) { v.caret_visible = false; });
        w.key(s.key);
        EXPECT_EQ(w.composer_text(), s.text) << s.key << " to " << s.text;
        EXPECT_EQ(w.read().recall_index, s.recall) << s.key << " to " << s.text;
        EXPECT_TRUE(w.read().caret_visible);
    }
    const TextInput& composer = w.app().read(w.read().composer);
    // Offsets count bytes, so the size of the text is the place just after its last character.
    EXPECT_EQ(composer.head(), composer.text.size()) << "the caret ends after the text";
    EXPECT_TRUE(w.keys_passed.empty()) << "Up and Down always stop";
}

TEST(ChatViewInput, DownBeforeAnyRecallKeepsTheTextAndAChatWithoutQuestionsChangesNothing) {
    InputWorld w;
    // There is a question that could be recalled, so the unchanged text comes from Down having no
    // recall to leave and not from an empty chat.
    w.set_chat(chat_asked({"only"}));
    w.set_composer("my question");
    w.key("down");
    EXPECT_EQ(w.composer_text(), "my question") << "Down with no recall under way throws nothing away";
    EXPECT_FALSE(w.read().recall_index.has_value());

    // A second world whose chat holds no question at all. The keys must still be consumed and show
    // the caret, though neither has anything to recall.
    InputWorld empty;
    empty.set_composer("draft");
    for (const char* key : {"up", "down"}) {
        empty.in_view_do([](ChatView& v, ChatViewCx&) { v.caret_visible = false; });
        empty.key(key);
        EXPECT_EQ(empty.composer_text(), "draft") << key;
        EXPECT_FALSE(empty.read().recall_index.has_value()) << key;
        EXPECT_TRUE(empty.read().caret_visible) << key;
    }
    EXPECT_TRUE(empty.keys_passed.empty());
}

TEST(ChatViewInput, ShiftUpAndDownExtendTheSelectionOneRowAndPlainOnesMoveTheCaret) {
    InputWorld w;
    // The chat offers a question to recall, so text that stays unchanged below proves that the
    // arrows moved within the field.
    w.set_chat(chat_asked({"earlier"}));
    w.set_composer("abcd\nefgh");
    // Reads the field anew on each call, since every key may have changed the selection.
    const auto range = [&] { return w.app().read(w.read().composer).selected_range; };
    // In "abcd\nefgh" the first row covers bytes 0 to 3, the line feed is byte 4 and the second
    // row starts at 5. Offset 2 is after "ab", and the same column one row lower is 5 + 2 = 7.
    w.app().update(w.read().composer, [](TextInput& in, uikit::Ctx<TextInput>&) { in.selected_range = {2, 2}; });
    w.redraw();

    w.key("down", /*shift=*/true);
    EXPECT_EQ(range(), (uikit::ByteRange{2, 7})) << "to the same place one row lower";
    w.key("up", /*shift=*/true);
    EXPECT_EQ(range(), (uikit::ByteRange{2, 2})) << "back up to where it started";
    w.key("down");
    EXPECT_EQ(range(), (uikit::ByteRange{7, 7})) << "without Shift the caret moves";
    // The anchor is now 7 and the moving end goes up to 2. The range is still stored with its
    // lower end first, so only selection_reversed tells that the caret stands at the start.
    w.key("up", /*shift=*/true);
    EXPECT_EQ(range(), (uikit::ByteRange{2, 7}));
    EXPECT_TRUE(w.app().read(w.read().composer).selection_reversed) << "from the caret's place up";
    EXPECT_EQ(w.composer_text(), "abcd\nefgh") << "no recall while the caret moved between rows";
    EXPECT_TRUE(w.keys_passed.empty());
}

// ---- The model switcher.

// Two providers on this computer at an address where nothing listens.
store::AiSettings two_providers() {
    store::AiSettings settings;
    settings.providers = {
        store::ProviderConfig{.id = "local",
                              .kind = ProviderKind::Ollama,
                              .base_url = "http://127.0.0.1:1",
                              .model = "a",
                              .embed_model = std::nullopt},
        store::ProviderConfig{.id = "studio",
                              .kind = ProviderKind::LmStudio,
                              .base_url = "http://127.0.0.1:1",
                              .model = "qwen",
                              .embed_model = std::nullopt},
    };
    return settings;
}

// The model lists as the test gives them.
void set_lists(InputWorld& w, hub::ModelLists lists) {
    // Replaces the whole map, so that results of an earlier listing cannot add rows the test does
    // not expect. It does not redraw; the next key or view call does.
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.model_lists = std::move(lists); });
}

// Only the models are filled in; the entry's other fields keep their defaults.
hub::ModelListEntry listed_models(std::vector<std::string> models) {
    hub::ModelListEntry entry;
    entry.models = std::move(models);
    return entry;
}

// Opens the switcher; with `fetch` false the assistant is off, so no listing starts and
// the lists stay as the test sets them.
void open_switcher(InputWorld& w, bool fetch = false) {
    // The assistant has to be switched off before the switcher opens, because opening is what
    // starts the listing. It stays off for the rest of the test.
    if (!fetch) w.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.ai_enabled = false; });
    w.in_view_do([&](ChatView& v, ChatViewCx& cx) { toggle_model_switcher(v, *w.window, cx); });
}

TEST(ChatViewSwitcher, OpeningRefreshesTheListsAndFocusesTheQueryTypingResetsTheHighlight) {
    InputWorld w(two_providers());
    open_switcher(w, /*fetch=*/true);
    ASSERT_TRUE(w.read().model_switcher.has_value());
    EXPECT_EQ(w.read().model_switcher->selected, 0u);
    EXPECT_TRUE(w.focused(w.read().model_switcher->query));
    // Only the presence of an entry is checked. Nothing answers at the providers' address, so no
    // models can be expected in it.
    EXPECT_TRUE(w.world.read().model_lists.contains("local")) << "the hub was asked to list the models";
    EXPECT_TRUE(w.world.read().model_lists.contains("studio"));

    // Known lists take the place of the real listing, giving three rows. Two Downs then lead from
    // row 0 to row 2, the last one.
    set_lists(w, {{"local", listed_models({"a", "b"})}, {"studio", listed_models({"qwen"})}});
    w.key("down");
    w.key("down");
    // Set by hand, so that the check below can show that typing also clears this flag and not only
    // the highlight.
    w.in_view_do([](ChatView& v, ChatViewCx&) { v.model_switcher->hover_guard->scrolling = true; });
    ASSERT_EQ(w.read().model_switcher->selected, 2u);
    // A typed space changes no row, and still brings the highlight back.
    w.in_view_do([&](ChatView& v, ChatViewCx& cx) {
        // The text goes into the query field itself, past the switcher's key handler. The view can
        // therefore learn of it only through the field's own change.
        cx.update(v.model_switcher->query, [](TextInput& q, TextInput::Cx& qcx) { q.insert_text(" ", qcx); });
    });
    EXPECT_EQ(w.read().model_switcher->selected, 0u);
    EXPECT_FALSE(w.read().model_switcher->hover_guard->scrolling);

    w.key("escape");
    EXPECT_FALSE(w.read().model_switcher.has_value());
    EXPECT_TRUE(w.focused(w.read().composer));
    EXPECT_TRUE(w.keys_passed.empty());
}

TEST(ChatViewSwitcher, TheHighlightStaysInsideTheRowsAndEnterPicksTheRowItShows) {
    InputWorld w(two_providers());
    open_switcher(w);
    set_lists(w, {{"local", listed_models({"a", "b"})}, {"studio", listed_models({"qwen"})}});
    w.key("up");
    EXPECT_EQ(w.read().model_switcher->selected, 0u) << "Up on row 0 stays";
    // One Down more than enough: three rows need two to reach the last, and the others must not go
    // past it or wrap round to the first.
    for (int i = 0; i < 4; ++i) w.key("down");
    EXPECT_EQ(w.read().model_switcher->selected, 2u) << "Down on the last row stays";

    // Rows went away under the highlight: Enter picks the last one there is.
    w.in_view_do([](ChatView& v, ChatViewCx&) { v.model_switcher->selected = 7; });
    // With three rows, index 7 is brought down to 2, the studio row, instead of reading past the
    // end or refusing the key.
    w.key("enter");
    EXPECT_FALSE(w.read().model_switcher.has_value());
    EXPECT_EQ(w.world.read().chat.provider, "studio");
    EXPECT_EQ(w.world.read().chat.model, "qwen");
    EXPECT_TRUE(w.focused(w.read().composer));
    EXPECT_TRUE(w.keys_passed.empty());
}

TEST(ChatViewSwitcher, EnterWithNoRowsPicksNothingButIsConsumed) {
    // Default settings without a provider give the switcher no rows.
    InputWorld w;
    open_switcher(w);
    w.key("up");
    w.key("down");
    w.key("enter");
    ASSERT_TRUE(w.read().model_switcher.has_value());
    // The index is unsigned, so taking "row count minus one" as the last row would wrap round when
    // there are none. Down must leave it at 0.
    EXPECT_EQ(w.read().model_switcher->selected, 0u);
    EXPECT_FALSE(w.world.read().chat.model.has_value());
    EXPECT_TRUE(w.keys_passed.empty());
}

TEST(ChatViewSwitcher, APressOutsideThePillClosesItAPressOnThePillIsLeftToThePill) {
    InputWorld w(two_providers());
    const auto press = [&](float x, float y) {
        w.in_view_do([&](ChatView& v, ChatViewCx& cx) {
            // The handler is called directly with an event context made here, so no hit testing
            // takes place. Only the coordinates and the stored pill bounds decide the outcome, not
            // what the window has drawn.
            uikit::EventCx ecx(w.app(), *w.window, uikit::DispatchPhase::Bubble);
            on_switcher_mouse_down(v, uikit::MouseDownEvent{uikit::MouseButton::Left, {x, y}, {}, 1}, ecx, cx);
        });
    };
    press(5, 5);  // closed: nothing to do
    EXPECT_FALSE(w.read().model_switcher.has_value());

    open_switcher(w);
    *w.app().read(*w.view).switcher_bounds = {100, 200, 50, 20};
    // The pill covers x from 100 up to 150 and y from 200 up to 220. Its left and top edges belong
    // to it, the right and bottom ones do not, so these are its two extreme corners.
    for (const auto& [x, y] : {std::pair{100.f, 200.f}, {149.9f, 219.9f}}) {
        press(x, y);
        EXPECT_TRUE(w.read().model_switcher.has_value()) << x << "," << y;
        EXPECT_TRUE(w.focused(w.read().model_switcher->query));
    }
    // The y lies well inside the pill, so x alone makes this an outside press.
    press(150, 210);  // the right edge is outside
    EXPECT_FALSE(w.read().model_switcher.has_value());
    EXPECT_TRUE(w.focused(w.read().composer));
}

TEST(ChatViewSwitcher, APickStoresTheProviderAndModelInTheOpenChatAndSavesIt) {
    InputWorld w(two_providers());
    w.set_chat(chat_asked({"hello"}));
    open_switcher(w);
    w.in_view_do([&](ChatView& v, ChatViewCx& cx) {
        // The row is built by hand and no list set in this test names "b". The pick stores the
        // provider and model it is handed.
        pick_switcher_model(v, hub::ModelRow{.provider = "local", .model = "b"}, *w.window, cx);
    });
    EXPECT_FALSE(w.read().model_switcher.has_value());
    EXPECT_TRUE(w.focused(w.read().composer));
    // Reads the chat back from its file rather than from the hub's memory, which is what proves
    // the pick was saved.
    const std::optional<store::Chat> saved = store::load_chat(w.world.read().chats_dir, w.world.read().chat.id);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->provider, "local");
    EXPECT_EQ(saved->model, "b");
}

// ---- Buttons.

TEST(ChatViewButtons, SendWhileAnsweringStopsTheAnswerAndSendsNothing) {
    InputWorld w;
    w.set_chat(quillon::app::ai::testing::chat_with_question("first", true));
    const auto control = StopSignal::create();
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.answer_control = control; });
    w.set_composer("next");
    // The first flag tells the handler that an answer is running, the second that there is
    // something to send. When both are true, stopping wins and the typed text is kept for later.
    w.in_view_do([](ChatView& v, ChatViewCx& cx) { on_send_or_stop(v, cx, true, true); });
    EXPECT_TRUE(control->is_stopped());
    EXPECT_EQ(w.world.read().answer_control, nullptr);
    EXPECT_TRUE(w.events().empty());
    EXPECT_EQ(w.composer_text(), "next");

    // The composer still holds "next" here, so it is the false flag that refuses and not an empty
    // text. The next call differs only in that flag.
    w.in_view_do([](ChatView& v, ChatViewCx& cx) { on_send_or_stop(v, cx, false, false); });
    EXPECT_TRUE(w.events().empty()) << "the button of an empty composer sends nothing";
    w.in_view_do([](ChatView& v, ChatViewCx& cx) { on_send_or_stop(v, cx, false, true); });
    EXPECT_EQ(w.events(), std::vector<ChatViewEvent>{as_event(chat_view_event::Ask{.text = "next", .paths = {}})});
}

TEST(ChatViewButtons, TheHistoryOpensAndClosesADeleteKeepsItOpenClearingAllClosesIt) {
    InputWorld w;
    const std::optional<stdfs::path> dir = w.world.read().chats_dir;
    ASSERT_TRUE(dir.has_value());
    store::Chat older = chat_asked({"older"});
    // Fixed times make the order of the history certain; without them two chats made in the same
    // moment could come in either order.
    older.updated = 100;
    store::Chat newer = chat_asked({"newer"});
    newer.updated = 200;
    ASSERT_TRUE(store::write_chat_file(dir, older).has_value());
    ASSERT_TRUE(store::write_chat_file(dir, newer).has_value());

    w.in_view_do([](ChatView& v, ChatViewCx& cx) {
        // Both pending questions are set beforehand, to show that opening the history drops them.
        // Otherwise it could come up with an old question still standing.
        v.confirm_clear_all = true;
        v.history_confirm = "x";
        toggle_history(v, cx);
    });
    ASSERT_TRUE(w.read().history.has_value());
    ASSERT_EQ(w.read().history->size(), 2u);
    EXPECT_EQ(w.read().history->front().id, newer.id) << "newest first";
    EXPECT_FALSE(w.read().confirm_clear_all);
    EXPECT_FALSE(w.read().history_confirm.has_value());
    w.in_view_do([](ChatView& v, ChatViewCx& cx) {
        v.confirm_clear_all = true;
        toggle_history(v, cx);
    });
    EXPECT_FALSE(w.read().history.has_value());
    EXPECT_FALSE(w.read().confirm_clear_all);

    w.in_view_do([](ChatView& v, ChatViewCx& cx) { toggle_history(v, cx); });
    // Deleting takes two steps: asking only records the id the question is about, and confirming
    // removes the chat.
    w.in_view_do([&](ChatView& v, ChatViewCx& cx) { ask_delete_chat(v, cx, older.id); });
    EXPECT_EQ(w.read().history_confirm, older.id);
    w.in_view_do([&](ChatView& v, ChatViewCx& cx) { confirm_delete_chat(v, cx, older.id); });
    EXPECT_FALSE(w.read().history_confirm.has_value());
    ASSERT_TRUE(w.read().history.has_value()) << "the list stays open";
    // Compared with a fresh listing of the folder, so the open list must have been refreshed and
    // match what is left on disk.
    EXPECT_EQ(*w.read().history, store::list_saved_chats(dir));
    ASSERT_EQ(w.read().history->size(), 1u);
    EXPECT_EQ(w.read().history->front().id, newer.id);

    w.in_view_do([](ChatView& v, ChatViewCx& cx) { ask_clear_all(v, cx); });
    EXPECT_TRUE(w.read().confirm_clear_all);
    w.in_view_do([](ChatView& v, ChatViewCx& cx) { cancel_clear_all(v, cx); });
    EXPECT_FALSE(w.read().confirm_clear_all);
    // A cancelled question must leave the remaining chat's file in place, which clears the way for
    // the confirmed run below.
    EXPECT_EQ(store::list_saved_chats(dir).size(), 1u);
    w.in_view_do([](ChatView& v, ChatViewCx& cx) {
        // Asking and confirming happen within one update, so confirming does not depend on a frame
        // having drawn the question.
        ask_clear_all(v, cx);
        confirm_clear_all_chats(v, cx);
    });
    EXPECT_FALSE(w.read().confirm_clear_all);
    EXPECT_FALSE(w.read().history.has_value());
    EXPECT_TRUE(store::list_saved_chats(dir).empty());
}

TEST(ChatViewButtons, TheComposerHistoryAndCardButtonsRunTheirHubOperations) {
    InputWorld w;
    store::Chat saved = chat_asked({"kept"});
    // The two chats start in different places: this one is only a file, the next one only the
    // hub's open chat.
    ASSERT_TRUE(store::write_chat_file(w.world.read().chats_dir, saved).has_value());
    store::Chat open = chat_asked({"open now"});
    open.attached = {"/one", "/two"};
    w.set_chat(open);

    w.in_view_do([](ChatView& v, ChatViewCx& cx) {
        // The attachment is named by its index, so removing 0 of "/one" and "/two" leaves "/two".
        on_remove_attachment(v, cx, 0);
        on_knowledge_chip(v, cx);
    });
    EXPECT_EQ(w.world.read().chat.attached, std::vector<stdfs::path>{"/two"});
    EXPECT_EQ(w.world.read().chat.knowledge, true) << "Knowledge is off by default: the chip turns it on";

    w.in_view_do([&](ChatView& v, ChatViewCx& cx) {
        toggle_history(v, cx);
        ask_delete_chat(v, cx, saved.id);
        cancel_delete_chat(v, cx);
    });
    EXPECT_FALSE(w.read().history_confirm.has_value());
    // The second file belongs to the open chat. The test never wrote it itself, so an operation on
    // that chat has saved it.
    EXPECT_EQ(store::list_saved_chats(w.world.read().chats_dir).size(), 2u) << "a cancelled delete keeps the chat";
    w.in_view_do([&](ChatView& v, ChatViewCx& cx) {
        // The delete question is left standing on purpose, to see that opening a chat clears it
        // together with the history.
        ask_delete_chat(v, cx, saved.id);
        open_history_chat(v, cx, saved.id);
    });
    EXPECT_FALSE(w.read().history.has_value());
    EXPECT_FALSE(w.read().history_confirm.has_value());
    EXPECT_EQ(w.world.read().chat.id, saved.id);

    const auto control = StopSignal::create();
    // Sets up a running task by hand: the control stands for the work in progress and the task for
    // its card. Cancelling has to stop the one and remove the other.
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        h.answer_control = control;
        hub::begin_task(h, cx, hub::FolderTaskKind::Tidy, "/work", 2, hub::TaskStage::Reading);
    });
    w.in_view_do([](ChatView& v, ChatViewCx& cx) { on_task_cancel(v, cx); });
    EXPECT_TRUE(control->is_stopped());
    EXPECT_FALSE(w.world.read().task.has_value());
    // Cancelling is settled between the view and the hub, so the holder is told nothing.
    EXPECT_TRUE(w.events().empty());
}

TEST(ChatViewButtons, ChipsAskOrStartTheirFolderTaskByItsNumber) {
    InputWorld w;
    using store::FollowUpKind;
    // Follow-up kinds map to task numbers: Organize is 1, Tidy 2 and Cleanup 4. With a target
    // folder the event is StartTaskIn, without one StartTask. A starter chip carries the number
    // directly, and 0 means that its label is asked as a question along with its paths.
    w.in_view_do([](ChatView& v, ChatViewCx& cx) {
        on_follow_up_chip(v, cx, {.label = "Why?", .kind = FollowUpKind::Ask, .target = std::nullopt});
        on_follow_up_chip(v, cx, {.label = "Organize", .kind = FollowUpKind::Organize, .target = stdfs::path("/d")});
        on_follow_up_chip(v, cx, {.label = "Tidy", .kind = FollowUpKind::Tidy, .target = std::nullopt});
        on_follow_up_chip(v, cx, {.label = "Clean", .kind = FollowUpKind::Cleanup, .target = stdfs::path("/d")});
        on_starter_chip(v, cx, {.label = "Sum up", .paths = {"/a"}, .kind = 0});
        on_starter_chip(v, cx, {.label = "Reorganize", .paths = {}, .kind = 3});
    });
    EXPECT_EQ(w.events(), (std::vector<ChatViewEvent>{
                              as_event(chat_view_event::Ask{.text = "Why?", .paths = {}}),
                              as_event(chat_view_event::StartTaskIn{.folder = "/d", .kind = 1}),
                              as_event(chat_view_event::StartTask{.kind = 2}),
                              as_event(chat_view_event::StartTaskIn{.folder = "/d", .kind = 4}),
                              as_event(chat_view_event::Ask{.text = "Sum up", .paths = {"/a"}}),
                              as_event(chat_view_event::StartTask{.kind = 3}),
                          }));
}

TEST(ChatViewButtons, TheTaskCardsButtonsCancelRetryAndReview) {
    InputWorld w;
    // Puts a fresh task into the hub. Each button below takes the card away, so the following step
    // needs a new one.
    const auto start = [&](hub::FolderTaskKind kind) {
        w.world.in_hub(
            [&](hub::AiHub& h, hub::HubCx& cx) { hub::begin_task(h, cx, kind, "/work", 3, hub::TaskStage::Reading); });
    };
    start(hub::FolderTaskKind::Cleanup);
    // Retrying first removes the old task and then asks the holder to start again in the same
    // folder. The kind is passed as its number: 4 for Cleanup, and 1 for Organize below.
    w.in_view_do([](ChatView& v, ChatViewCx& cx) { on_task_retry(v, cx, "/work", hub::FolderTaskKind::Cleanup); });
    EXPECT_FALSE(w.world.read().task.has_value()) << "the card goes first";
    start(hub::FolderTaskKind::Organize);
    w.in_view_do([](ChatView& v, ChatViewCx& cx) { on_task_retry(v, cx, "/work", hub::FolderTaskKind::Organize); });
    EXPECT_EQ(w.events(),
              (std::vector<ChatViewEvent>{as_event(chat_view_event::StartTaskIn{.folder = "/work", .kind = 4}),
                                          as_event(chat_view_event::StartTaskIn{.folder = "/work", .kind = 1})}));

    start(hub::FolderTaskKind::Tidy);
    w.in_view_do([](ChatView& v, ChatViewCx& cx) { on_task_dismiss(v, cx); });
    EXPECT_FALSE(w.world.read().task.has_value());

    // No main window: review only takes the card away.
    start(hub::FolderTaskKind::Organize);
    w.in_view_do([](ChatView& v, ChatViewCx& cx) { on_task_review(v, cx); });
    EXPECT_FALSE(w.world.read().task.has_value());
    EXPECT_EQ(w.world.test.platform().fake_window(w.id)->activations, 0u);

    // A main window that has closed is not brought forward; an open one is.
    for (const uikit::WindowId main : {uikit::WindowId{w.id.value + 100}, w.id}) {
        start(hub::FolderTaskKind::Organize);
        w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
            h.window = hub::HubWindowLink{.handle = quillon::uikit::AnyWindowHandle(main)};
        });
        w.in_view_do([](ChatView& v, ChatViewCx& cx) { on_task_review(v, cx); });
        EXPECT_FALSE(w.world.read().task.has_value());
    }
    EXPECT_EQ(w.world.test.platform().fake_window(w.id)->activations, 1u);
    EXPECT_EQ(w.events().size(), 2u) << "only the retries told the holder";
}

TEST(ChatViewButtons, ACitationOpensTheSourcesAndFlashesTheRowACopyMarksTheMessage) {
    InputWorld w;
    w.in_view_do([](ChatView& v, ChatViewCx& cx) {
        // The numbers are the message and the source in it. One click both opens message 3's
        // sources and marks source 2, since a mark in a closed list could not be seen.
        on_cite_click(v, cx, 3, 2);
        on_copy_message(v, cx, 5, "the answer");
    });
    EXPECT_TRUE(w.read().expanded_sources.contains(3));
    EXPECT_EQ(w.read().flashed_source, (FlashedSource{3, 2}));
    EXPECT_EQ(w.world.test.platform().read_clipboard_text(), "the answer");
    EXPECT_EQ(w.read().copied_message, 5u);
    // One wait is enough for both marks, so the copied mark must not last longer than the flashed
    // source.
    w.world.test.advance(kFlashedSourceShown);
    EXPECT_FALSE(w.read().flashed_source.has_value());
    EXPECT_FALSE(w.read().copied_message.has_value());

    w.in_view_do([](ChatView& v, ChatViewCx& cx) {
        // The toggles flip the state, so the sources opened by the citation close here.
        // expand_steps only ever opens: calling it twice for message 2 leaves its steps open.
        toggle_sources(v, cx, 3);
        toggle_steps(v, cx, 1);
        expand_steps(v, cx, 2);
        expand_steps(v, cx, 2);
    });
    EXPECT_FALSE(w.read().expanded_sources.contains(3));
    EXPECT_TRUE(w.read().expanded_steps.contains(1));
    EXPECT_TRUE(w.read().expanded_steps.contains(2));
    w.in_view_do([](ChatView& v, ChatViewCx& cx) { toggle_steps(v, cx, 1); });
    EXPECT_FALSE(w.read().expanded_steps.contains(1));
}

// Every copy starts the mark's time again: it ends 1.5 s after the last click.
TEST(ChatViewButtons, TheCopiedMarkEndsAfterTheLastCopy) {
    using namespace std::chrono_literals;
    InputWorld w;
    // Clicks fall at 0, 1 and 2 s, with a check one second after each. At 2 s the first click's
    // 1.5 s have already run out, so the mark would be gone if its timer still counted.
    for (int click = 0; click < 3; ++click) {
        w.in_view_do([](ChatView& v, ChatViewCx& cx) { on_copy_message(v, cx, 5, "the answer"); });
        w.world.test.advance(1s);
        EXPECT_EQ(w.read().copied_message, 5u) << "after click " << click;
    }
    // The loop ends at 3 s, one second after the last click. This goes on to 3.499 s, just before
    // the mark's end, and the last millisecond reaches 3.5 s exactly.
    w.world.test.advance(kCopiedMarkShown - 1s - 1ms);
    EXPECT_EQ(w.read().copied_message, 5u);
    w.world.test.advance(1ms);
    EXPECT_FALSE(w.read().copied_message.has_value());
}

TEST(ChatViewButtons, AContextChipsRemoveDismissesThePathAndFocusesTheComposer) {
    InputWorld w;
    w.in_view_do([&](ChatView& v, ChatViewCx&) {
        set_listed_paths(v, {"/a", "/b"}, stdfs::path("/"));
        v.about_selection = true;
    });
    // The constructor has already focused the composer. Taking the focus away first makes the last
    // check prove that the dismissal gave it back.
    w.window->blur();
    w.in_view_do([&](ChatView& v, ChatViewCx& cx) { on_dismiss_context_path(v, *w.window, cx, "/a"); });
    EXPECT_EQ(question_paths(w.read()), std::vector<stdfs::path>{"/b"});
    EXPECT_TRUE(w.focused(w.read().composer));
}

TEST(ChatViewButtons, TheHeaderAndCardButtonsTellTheHolder) {
    InputWorld w;
    // Each handler should send exactly one event, so the whole list is compared and its order
    // shows which call sent what. Two of the knowledge buttons share one event type and differ in
    // its flag: enabling sends true and skipping sends false, while setup has an event of its own.
    w.in_view_do([](ChatView& v, ChatViewCx& cx) {
        on_open_settings(v, cx);
        on_pop_out(v, cx);
        on_toggle_expand(v, cx);
        on_close_view(v, cx);
        on_open_path(v, cx, "/x/y");
        on_retry_answer(v, cx);
        on_accept_setting_change(v, cx);
        on_decline_setting_change(v, cx);
        on_undo_setting_change(v, cx);
        on_knowledge_ask(v, cx, KnowledgeAskMode::Enable);
        on_knowledge_ask(v, cx, KnowledgeAskMode::Setup);
        on_knowledge_ask_skip(v, cx);
    });
    EXPECT_EQ(w.events(), (std::vector<ChatViewEvent>{
                              as_event(chat_view_event::OpenSettings{}),
                              as_event(chat_view_event::PopOut{}),
                              as_event(chat_view_event::ToggleExpand{}),
                              as_event(chat_view_event::Close{}),
                              as_event(chat_view_event::OpenPath{.path = "/x/y"}),
                              as_event(chat_view_event::Retry{}),
                              as_event(chat_view_event::AcceptSettingChange{}),
                              as_event(chat_view_event::DeclineSettingChange{}),
                              as_event(chat_view_event::UndoSettingChange{}),
                              as_event(chat_view_event::KnowledgeChoice{.enable = true}),
                              as_event(chat_view_event::KnowledgeSetup{}),
                              as_event(chat_view_event::KnowledgeChoice{.enable = false}),
                          }));
}

TEST(ChatViewButtons, ANewChatEmptiesTheHubAndResetsTheView) {
    InputWorld w;
    w.set_chat(chat_asked({"old"}));
    // Copied before the click, because the hub's chat is replaced by it and a reference would then
    // show the new id.
    const std::string old_id = w.world.read().chat.id;
    w.in_view_do([](ChatView& v, ChatViewCx& cx) {
        // An open history is set up first, so that its absence afterwards can be put down to the
        // new chat.
        v.history = std::vector<store::ChatSummary>{};
        on_new_chat_click(v, cx);
    });
    EXPECT_NE(w.world.read().chat.id, old_id);
    EXPECT_TRUE(w.world.read().chat.messages.empty());
    EXPECT_FALSE(w.read().history.has_value());
    EXPECT_EQ(w.read().reset_count, 1u);
}

}  // namespace
