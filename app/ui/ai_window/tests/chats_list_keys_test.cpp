// The keys of the AI window's chats list: each key name's effect on the highlighted row,
// the delete question, the clear-all question and the page, and whether the key stops
// there, on the window's state over a hub with real chat files; then once through the
// rendered list of an open AI window, with modifiers held and in the search field.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/chats/store.h"
#include "app/ai/hub/hub.h"
#include "app/ai/tests/hub_world.h"
#include "app/ai/tests/panel_world.h"
#include "app/ai/window/ai_window.h"
#include "app/ai/window/state/chats.h"
#include "app/ui/components/text_input.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::ai_window {
namespace chats_keys_test {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
namespace hub = ai::hub;
using ai::testing::HubWorld;
using ai::window::find_ai_window;
using ai::window::open_ai_window;
using ai::window::state::AiWindow;
using ai::window::state::AiWindowCx;
using ai::window::state::kChatPage;
using ai::window::state::kKnowledgePage;

// Writes the chat `id` titled `id` into `folder`.
void save_chat(const stdfs::path& folder, const std::string& id, std::int64_t updated) {
    store::Chat chat;
    chat.id = id;
    chat.title = id;
    chat.created = updated;
    chat.updated = updated;
    store::ChatMessage question;
    question.who = store::ChatAuthor::User;
    question.text = "hello";
    chat.messages.push_back(std::move(question));
    // ASSERT_TRUE returns from this helper alone, so after a failed write the caller runs on with
    // the test already marked as failed.
    ASSERT_TRUE(store::write_chat_file(folder, chat));
}

// The AI window's state over a hub whose chats folder holds "c1", "c2" and "c3", with
// no window of its own: the keys run in updates of the state, and its redraws are counted.
class KeysWorld {
public:
    KeysWorld() {
        // Before `::` the compiler looks up namespaces and types and skips data members, so
        // `hub::AiHub` names the namespace although the class has a member `hub`.
        hub.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.chats_dir = hub.chats(); });
        stdfs::create_directories(hub.chats());
        // The times fall by one from 1000, so "c1" (1000) is the newest and "c3" (998) the oldest.
        // Sorted newest first, the saved chats have the same order as `ids`, which the tests pass
        // as the visible rows.
        for (std::size_t i = 0; i < ids.size(); ++i) save_chat(hub.chats(), ids[i], 1000 - static_cast<int>(i));
        ai = hub.app().create<AiWindow>([&](AiWindowCx&) {
            AiWindow w;
            w.hub = *hub.hub;
            w.copy = HubWorld::catalog();
            return w;
        });
        // A second entity observes the window's state and adds one for each notification. It keeps
        // the subscription in itself, so the observing lasts as long as the counter.
        watch = hub.app().create<Redraws>([&](uikit::Ctx<Redraws>& cx) {
            Redraws r;
            r.seen =
                cx.observe(*ai, [](Redraws& self, uikit::Handle<AiWindow>, uikit::Ctx<Redraws>&) { ++self.count; });
            return r;
        });
    }

    // The state before a key.
    struct Start {
        // Row index into the visible ids, counted from 0; unset means that no row is highlighted.
        std::optional<std::uint32_t> highlighted;
        std::optional<std::string> delete_ask{};
        bool confirm_clear_all = false;
        std::uint8_t page = kKnowledgePage;
    };
    // What a key left.
    struct After {
        bool stopped = false;
        std::optional<std::uint32_t> highlighted;
        std::optional<std::string> delete_ask;
        bool confirm_clear_all = false;
        std::uint8_t page = 0;
        std::string open_chat;
        std::size_t redraws = 0;
    };

    // Puts the state into `start`, sends one key straight to chats_list_keys and reports what it
    // left. `visible` is handed over as the list on screen and may differ from the chats on disk.
    After press(const Start& start, const std::string& key, const std::vector<std::string>& visible) {
        const std::string open_before = hub.read().chat.id;
        (void)hub.app().update(*ai, [&](AiWindow& w, AiWindowCx&) {
            // All four fields are written on each press, so nothing of the previous key's outcome
            // carries over except the chat open in the hub.
            w.highlighted_chat = start.highlighted;
            w.delete_ask = start.delete_ask;
            w.confirm_clear_all = start.confirm_clear_all;
            w.page = start.page;
        });
        // Pending work is run off before the count is read. Otherwise a redraw caused by the setup
        // would be counted as the key's.
        hub.test.run_until_parked();
        const std::size_t redraws_before = hub.app().read(*watch).count;
        After after;
        after.stopped =
            hub.app().update(*ai, [&](AiWindow& w, AiWindowCx& cx) { return chats_list_keys(w, visible, key, cx); });
        hub.test.run_until_parked();
        const AiWindow& w = hub.app().read(*ai);
        after.highlighted = w.highlighted_chat;
        after.delete_ask = w.delete_ask;
        after.confirm_clear_all = w.confirm_clear_all;
        after.page = w.page;
        // Empty means that the open chat did not change. A key that opens the chat already open
        // would also give "", so two cases in a row must not open the same one: the table opens
        // "c2" and then "c1".
        after.open_chat = hub.read().chat.id == open_before ? "" : hub.read().chat.id;
        after.redraws = hub.app().read(*watch).count - redraws_before;
        return after;
    }

    // Declared before the handles below, so it is destroyed after them, and the app they belong to
    // outlives them.
    HubWorld hub;
    const std::vector<std::string> ids = {"c1", "c2", "c3"};

private:
    struct Redraws {
        std::size_t count = 0;
        uikit::Subscription seen;
    };
    std::optional<uikit::Handle<AiWindow>> ai;
    std::optional<uikit::Handle<Redraws>> watch;
};

// One world serves the whole table: press sets the window's fields afresh for each case, while the
// hub and its files stay.
TEST(ChatsListKeys, EachKeyNameHasItsEffectAndStopsWhereItShould) {
    using Start = KeysWorld::Start;
    struct Case {
        const char* what;
        Start start;
        std::string key;
        bool stopped;
        std::optional<std::uint32_t> highlighted;
        std::optional<std::string> delete_ask;
        bool confirm_clear_all;
        std::uint8_t page;
        std::string opened;
    };
    // The cases start away from the page of chats, so a change to kChatPage shows that the key
    // really turned the page.
    const std::uint8_t kn = kKnowledgePage;
    // With three rows the highlight is held within 0 to 2: down from 7 gives 2 and up from 0 stays
    // 0. An unset highlight counts as row 0 for return, enter, delete and backspace, but these
    // leave it unset, whereas up stores the 0.
    const std::vector<Case> cases = {
        {"up with nothing highlighted", {}, "up", true, 0, {}, false, kn, ""},
        {"up on the first row", {.highlighted = 0}, "up", true, 0, {}, false, kn, ""},
        {"up on the last row", {.highlighted = 2}, "up", true, 1, {}, false, kn, ""},
        {"down on the last row", {.highlighted = 2}, "down", true, 2, {}, false, kn, ""},
        {"down past the end comes back to the last", {.highlighted = 7}, "down", true, 2, {}, false, kn, ""},
        {"return opens the highlighted chat on the page of chats",
         {.highlighted = 1},
         "return",
         true,
         1,
         {},
         false,
         kChatPage,
         "c2"},
        {"enter with nothing highlighted opens the first", {}, "enter", true, std::nullopt, {}, false, kChatPage, "c1"},
        {"delete moves another chat's question to the highlighted one",
         {.highlighted = 0, .delete_ask = "c3"},
         "delete",
         true,
         0,
         "c1",
         false,
         kn,
         ""},
        {"backspace with nothing highlighted asks for the first",
         {},
         "backspace",
         true,
         std::nullopt,
         "c1",
         false,
         kn,
         ""},
        {"delete leaves the clear-all question open",
         {.highlighted = 1, .confirm_clear_all = true},
         "delete",
         true,
         1,
         "c2",
         true,
         kn,
         ""},
        {"escape without the clear-all question",
         {.highlighted = 1, .delete_ask = "c2"},
         "escape",
         false,
         1,
         "c2",
         false,
         kn,
         ""},
        {"escape closes the clear-all question only",
         {.highlighted = 1, .delete_ask = "c2", .confirm_clear_all = true},
         "escape",
         true,
         1,
         "c2",
         false,
         kn,
         ""},
        {"another key",
         {.highlighted = 1, .delete_ask = "c3", .confirm_clear_all = true},
         "a",
         false,
         1,
         "c3",
         true,
         kn,
         ""},
        {"tab", {.highlighted = 1}, "tab", false, 1, {}, false, kn, ""},
        {"a name in capitals is another key", {.highlighted = 1}, "Up", false, 1, {}, false, kn, ""},
    };
    KeysWorld world;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeysWorld::After after = world.press(c.start, c.key, world.ids);
        EXPECT_EQ(after.stopped, c.stopped);
        EXPECT_EQ(after.highlighted, c.highlighted);
        EXPECT_EQ(after.delete_ask, c.delete_ask);
        EXPECT_EQ(after.confirm_clear_all, c.confirm_clear_all);
        EXPECT_EQ(after.page, c.page);
        EXPECT_EQ(after.open_chat, c.opened);
        // The count is one also for keys that go on to others, such as "tab", "a" and "Up", so a
        // redraw does not tell that a key was used.
        EXPECT_EQ(after.redraws, 1u) << "every key redraws the window";
    }
    EXPECT_EQ(store::list_saved_chats(world.hub.chats()).size(), 3u) << "a question deletes nothing";
}

TEST(ChatsListKeys, AnEmptyListTakesNoKeyAndRedrawsNothing) {
    KeysWorld world;
    // Each field holds something a key could change: a highlight to move, a row question to
    // replace and a clear-all question that escape would close.
    const KeysWorld::Start start{.highlighted = 1, .delete_ask = "c2", .confirm_clear_all = true};
    for (const char* key : {"up", "down", "enter", "return", "delete", "backspace", "escape", "a"}) {
        SCOPED_TRACE(key);
        // The hub still has its three chats; just the visible list is empty, as when a search
        // matches no title.
        const KeysWorld::After after = world.press(start, key, {});
        EXPECT_FALSE(after.stopped);
        EXPECT_EQ(after.highlighted, 1u);
        EXPECT_EQ(after.delete_ask, "c2");
        EXPECT_TRUE(after.confirm_clear_all);
        EXPECT_EQ(after.page, kKnowledgePage);
        EXPECT_EQ(after.open_chat, "");
        // An unknown key over a filled list still redraws once, but here even the known keys do
        // not.
        EXPECT_EQ(after.redraws, 0u);
    }
}

// ---- Through the rendered list.

class ChatsListKeysRendered : public app::testing::PanelWorld {
protected:
    void open_saved() {
        open_work();
        const stdfs::path folder = dir.path() / "chats-of-the-keys";
        stdfs::create_directories(folder);
        // The falling times put "d1" in row 0, "d2" in row 1 and "d3" in row 2.
        save_chat(folder, "d1", 3000);
        save_chat(folder, "d2", 2000);
        save_chat(folder, "d3", 1000);
        // The folder is set before the AI window opens, so the window starts over these three
        // chats.
        in_hub([&](hub::AiHub& h, hub::HubCx&) { h.chats_dir = folder; });
        open_ai_window(t.app());
        t.run_until_parked();
    }
    uikit::WindowId ai_id() { return find_ai_window(t.app()).value().id(); }
    const AiWindow& ai() { return t.app().read(*uikit::AnyWindowHandle(ai_id()).root<AiWindow>(t.app())); }
    const uikit::FoundElement* find(std::string_view id) {
        // Asks for a new frame and waits for it before looking, so the answer shows the current
        // state and not what was last drawn. Null means that the element was not drawn.
        uikit::Window* w = t.app().window(ai_id());
        w->request_frame();
        t.run_until_parked();
        return w->frame().find(uikit::ElementId(id));
    }
    void input(const uikit::InputEvent& event) {
        t.platform().input(ai_id(), event);
        t.run_until_parked();
    }
    void key(std::string name, uikit::Modifiers held = {}) {
        // The result is not needed; the call draws a frame, so that the key meets elements and a
        // focus that match the latest state.
        find("ai-window");
        input(uikit::KeyDownEvent{std::move(name), held, std::nullopt, false});
    }
    void focus(bool search) {
        (void)find_ai_window(t.app())->update(t.app(), [&](AiWindow& w, uikit::Window& window, AiWindowCx& cx) {
            // The window's own handle sends keys to the list, the field's handle sends them to the
            // text input. The same key does different things depending on this choice.
            window.focus(search ? cx.app().read(w.search_input).focus_handle : w.focus_handle);
        });
        t.run_until_parked();
    }
    void type_search(const std::string& text) {
        (void)find_ai_window(t.app())->update(t.app(), [&](AiWindow& w, uikit::Window&, AiWindowCx& cx) {
            // The field is an entity with a context of its own, so its text is set in an update
            // nested inside the window's.
            cx.update(w.search_input, [&](ui::components::TextInput& field, ui::components::TextInput::Cx& fcx) {
                field.set_text(text, fcx);
            });
        });
        t.run_until_parked();
    }
};

TEST_F(ChatsListKeysRendered, ModifiersAreNotLookedAtAndTheSearchFieldKeepsItsKeys) {
    open_saved();
    ASSERT_NE(find("ai-window-chat-d3"), nullptr);
    focus(false);
    // Nothing is highlighted yet, which counts as row 0, so the first down goes to row 1 and the
    // second to row 2, whatever modifiers are held.
    key("down", {.ctrl = true});
    key("down", {.alt = true, .shift = true});
    EXPECT_EQ(ai().highlighted_chat, 2u);
    key("up", {.platform = true});
    EXPECT_EQ(ai().highlighted_chat, 1u);
    key("backspace", {.ctrl = true});
    EXPECT_EQ(ai().delete_ask, "d2");
    EXPECT_NE(find("ai-history-yes-d2"), nullptr) << "the row asks";

    // Typed into the search field, Backspace edits the field and asks nothing.
    (void)find_ai_window(t.app())->update(t.app(), [](AiWindow& w, uikit::Window&, AiWindowCx& cx) {
        // The question from the list's Backspace is closed first. Left open, it would hide whether
        // the field's Backspace asks one.
        w.delete_ask.reset();
        cx.notify();
    });
    // "d22" matches no title; after one Backspace "d2" matches a single chat.
    type_search("d22");
    focus(true);
    key("backspace");
    EXPECT_EQ(t.app().read(ai().search_input).text, "d2");
    EXPECT_FALSE(ai().delete_ask);
    // The search now leaves one row, yet the highlight keeps index 1. It is not pulled back when
    // the list gets shorter, so code that reads it must allow for an index past the end.
    EXPECT_EQ(ai().highlighted_chat, 1u);
    key("delete");
    EXPECT_FALSE(ai().delete_ask);
    EXPECT_NE(find("ai-window-chat-d2"), nullptr);
    // Also shows that the text is still "d2" after Delete: with "d" left in the field all three
    // titles would match.
    EXPECT_EQ(find("ai-window-chat-d1"), nullptr);
}

}  // namespace
}  // namespace chats_keys_test
}  // namespace quillon::app::ui::ai_window
