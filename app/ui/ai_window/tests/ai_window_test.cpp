// The assistant's own window over a main window with its hub: opening and raising it,
// what its chat's requests do to the hub, its pages and the main window, what each frame
// pushes into its chat view, its pages and buttons under both decorations, the settings
// snippet, and the saved chats read again only when their folder changed.
#include "app/ai/window/ai_window.h"
#include "app/ui/ai_window/pages/pages.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ai/chats/store.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/tests/panel_world.h"
#include "app/ui/components/text_input.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
namespace aiw = ai::window::state;
namespace ev = ai::chat_view_event;

::quillon::ai::ChatMessage user_message(std::string text) {
    ::quillon::ai::ChatMessage message;
    message.who = ::quillon::ai::ChatAuthor::User;
    message.text = std::move(text);
    return message;
}

// A main window's world with helpers for the assistant's window. Apart from open_ai() and
// ai_window_count(), the window helpers look the window up afresh and need it to be open. Those
// that change something run the app until it is idle, so a test can check the result on the next
// line.
class AiWindowWorld : public PanelWorld {
protected:
    void open_ai() {
        ai::window::open_ai_window(t.app());
        t.run_until_parked();
    }
    // Tells the windows apart by the type of their root, so an open main window doesn't count and
    // titles play no part.
    std::size_t ai_window_count() {
        std::size_t count = 0;
        for (const uikit::AnyWindowHandle& handle : t.app().windows())
            if (handle.root<aiw::AiWindow>(t.app())) ++count;
        return count;
    }
    uikit::WindowId ai_id() { return ai::window::find_ai_window(t.app()).value().id(); }
    uikit::Handle<aiw::AiWindow> ai_root() { return *uikit::AnyWindowHandle(ai_id()).root<aiw::AiWindow>(t.app()); }
    const aiw::AiWindow& ai() { return t.app().read(ai_root()); }
    const ai::ChatView& ai_view() { return t.app().read(ai().chat_view); }
    // Runs fn inside an update of the window, with its root, window and context, then lets the
    // work it queued finish.
    template <typename F>
    void in_ai(F&& fn) {
        (void)ai::window::find_ai_window(t.app())->update(
            t.app(), [&](aiw::AiWindow& w, uikit::Window& window, aiw::AiWindowCx& cx) { fn(w, window, cx); });
        t.run_until_parked();
    }
    // Sends the event out of the chat view's own context, so what is tested is how the window
    // answers a request, whichever control in the view would have sent it.
    void emit(ai::ChatViewEvent event) {
        t.app().update(ai().chat_view, [&](ai::ChatView&, ai::ChatViewCx& cx) { cx.emit(std::move(event)); });
        t.run_until_parked();
    }
    // Draws a new frame before looking, so the answer matches the present state. Tests also call
    // it just to get a frame drawn. The pointer leads into that frame, so use it before asking for
    // another.
    const uikit::FoundElement* find(std::string_view id) {
        uikit::Window* w = t.app().window(ai_id());
        w->request_frame();
        t.run_until_parked();
        return w->frame().find(uikit::ElementId(id));
    }
    // Clicks the middle of the element through the platform: one at x 100 and 46 wide is hit at x
    // 123. The assertion leaves only this helper when the element is missing, so the test itself
    // goes on.
    void click(std::string_view id) {
        const uikit::FoundElement* element = find(id);
        ASSERT_NE(element, nullptr) << id;
        const uikit::Bounds<float> b = element->bounds;
        t.platform().system_click(ai_id(), {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
        t.run_until_parked();
    }
    void change_settings(const std::function<void(::quillon::ai::AiSettings&)>& change) {
        in_hub([&](ai::hub::AiHub& h, ai::hub::HubCx& cx) { ai::hub::change_ai_settings(h, cx, change); });
    }
    // A running total, so tests take the number before an action and compare it afterwards.
    std::size_t activations(uikit::WindowId id) { return t.platform().fake_window(id)->activations; }
};

// ---- Opening

TEST_F(AiWindowWorld, ASecondOpeningRaisesTheOneWindowAndAReopenedOneStartsAfresh) {
    open_work();
    open_ai();
    ASSERT_EQ(ai_window_count(), 1u);
    EXPECT_EQ(t.platform().fake_window(ai_id())->title, "Quillon AI");
    const std::size_t before = activations(ai_id());
    open_ai();
    EXPECT_EQ(ai_window_count(), 1u);
    EXPECT_GT(activations(ai_id()), before) << "the open window is raised";
    EXPECT_FALSE(ai_view().about_selection);
    EXPECT_EQ(t.app().read(ai().hub).chat.id, hub().chat.id) << "the main window's hub";

    // The message goes into the hub, the page and search text into the window. Closing the window
    // then shows which state survives: the message stays, the other two start again.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) { h.chat.messages.push_back(user_message("Kept?")); });
    in_ai([](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) {
        aiw::show_page(w, aiw::kPrivacyPage, cx);
        cx.update(w.search_input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
            input.set_text("notes", icx);
        });
    });
    EXPECT_EQ(ai().page, aiw::kPrivacyPage);
    // Only the assistant's window is removed. The count of 0 below matters, since an opening that
    // found the old window would raise it and keep its page.
    t.app().window(ai_id())->remove();
    t.run_until_parked();
    EXPECT_EQ(ai_window_count(), 0u);

    open_ai();
    ASSERT_EQ(ai_window_count(), 1u);
    EXPECT_EQ(ai().page, aiw::kChatPage);
    EXPECT_EQ(t.app().read(ai().search_input).text, "");
    EXPECT_EQ(hub().chat.messages.back().text, "Kept?") << "the open chat stays with the hub";
}

TEST_F(AiWindowWorld, NothingOpensWithoutAProgramWideHub) {
    open_ai();
    EXPECT_EQ(ai_window_count(), 0u) << "no main window, no hub";

    open_work();
    // The second way to have no hub: one existed, but closing the main window took it away.
    ASSERT_TRUE(t.platform().request_close(handle.id()));
    t.run_until_parked();
    open_ai();
    EXPECT_EQ(ai_window_count(), 0u) << "the hub left with its window";
}

// ---- The chat's requests

TEST_F(AiWindowWorld, PageRequestsTurnThePageAndThePanelsOwnRequestsDoNothing) {
    open_work();
    open_ai();
    emit(ev::OpenSettings{});
    EXPECT_EQ(ai().page, aiw::kProvidersPage);
    emit(ev::KnowledgeSetup{});
    EXPECT_EQ(ai().page, aiw::kKnowledgePage);
    // Taken while the knowledge page is showing, which isn't the page a new window starts on, so
    // an event that reset the page would be noticed as well as one that opened or closed a window.
    const std::size_t windows = t.app().windows().size();
    for (const ai::ChatViewEvent& event : {ai::ChatViewEvent(ev::Close{}), ai::ChatViewEvent(ev::Escape{}),
                                           ai::ChatViewEvent(ev::PopOut{}), ai::ChatViewEvent(ev::ToggleExpand{})}) {
        emit(event);
        EXPECT_EQ(ai().page, aiw::kKnowledgePage);
        EXPECT_EQ(t.app().windows().size(), windows);
    }
}

TEST_F(AiWindowWorld, AQuestionReachesTheHubWithItsText) {
    open_work();
    open_ai();
    emit(ev::Ask{"What is here?", {work() / "a.txt"}});
    // Looks through the whole chat and not just at its end, because other messages may follow the
    // question.
    bool asked = false;
    for (const auto& message : hub().chat.messages)
        asked |= message.who == ::quillon::ai::ChatAuthor::User && message.text == "What is here?";
    EXPECT_TRUE(asked);
}

TEST_F(AiWindowWorld, ASettingAnswerWithoutAMainWindowLeavesTheNoticeInTheSavedChat) {
    open_work();
    open_ai();
    // Cuts the hub's link to the main window while the hub itself lives on, so the accepted change
    // has no window to go to.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) {
        h.chat.messages.push_back(user_message("Turn on hidden files"));
        h.window.reset();
    });
    emit(ev::AcceptSettingChange{});
    ASSERT_FALSE(hub().chat.messages.empty());
    EXPECT_EQ(hub().chat.messages.back().text, "Open a Quillon window to change settings, then ask again.");
    // Lists the chats from the folder on disk, since the notice in memory doesn't show that the
    // chat was written.
    bool saved = false;
    for (const auto& chat : ::quillon::ai::list_saved_chats(hub().chats_dir)) saved |= chat.id == hub().chat.id;
    EXPECT_TRUE(saved);
}

TEST_F(AiWindowWorld, RevealAndTasksGoToTheMainWindowAndAGoneOneRunsNothing) {
    write_file(work() / "sub" / "note.txt", "x");
    open_work();
    open_ai();
    std::size_t before = activations(handle.id());
    emit(ev::OpenPath{(work() / "sub" / "note.txt").string()});
    // The main window may need several turns to change folder, so this waits for it. A path to a
    // file opens the folder around it: sub/note.txt leads to sub.
    ASSERT_TRUE(settle([&] { return w().tab.folder == work() / "sub"; }));
    EXPECT_GT(activations(handle.id()), before) << "the main window comes forward";

    // A fresh starting number, because the reveal above has already raised the main window.
    before = activations(handle.id());
    emit(ev::StartTaskIn{work().string(), ai::kChipCleanup});
    EXPECT_GT(activations(handle.id()), before);
    EXPECT_TRUE(hub().task) << "the clean-up started";

    // With the main window closed, the same two requests are sent again and the assistant's window
    // has to outlive both.
    ASSERT_TRUE(t.platform().request_close(handle.id()));
    t.run_until_parked();
    emit(ev::OpenPath{work().string()});
    emit(ev::StartTaskIn{work().string(), ai::kChipCleanup});
    EXPECT_EQ(ai_window_count(), 1u) << "nothing happened, nothing broke";
}

// ---- Every frame

TEST_F(AiWindowWorld, EachFramePushesTheSelectionFolderChipsAndLook) {
    write_file(work() / "a.txt", "a");
    write_file(work() / "b.txt", "b");
    open_work();
    open_ai();
    // The selection and the look are changed without touching the chat view, so the view can only
    // learn of them from the next frame.
    select({"a.txt", "b.txt"});
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) { h.dark = true; });
    // Called for the frame it draws, which does the pushing; the element isn't used.
    find("ai-window");
    // Comparing vectors checks the order of the paths too.
    EXPECT_EQ(ai_view().listed_paths, (std::vector<stdfs::path>{work() / "a.txt", work() / "b.txt"}));
    EXPECT_EQ(ai_view().listed_folder, std::optional<stdfs::path>(work()));
    EXPECT_FALSE(ai_view().suggestions.empty());
    EXPECT_TRUE(ai_view().dark);

    // The view still holds the two paths from the last frame, so the next one has to overwrite
    // them with empty lists; skipping the push would leave the old selection in place.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) { h.window.reset(); });
    find("ai-window");
    EXPECT_TRUE(ai_view().listed_paths.empty()) << "no main window: empty lists";
    EXPECT_TRUE(ai_view().suggestions.empty());
}

// ---- Pages

TEST_F(AiWindowWorld, TheLockedPageCoversEveryPageWhileTheAssistantIsOff) {
    open_work();
    open_ai();
    // The bare 7 ties the test to the page's number, which a change in the numbering would break.
    in_ai([](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) { aiw::show_page(w, 7, cx); });
    EXPECT_NE(find("ai-window-privacy-mode"), nullptr) << "page 7 is the privacy page";
    switch_assistant(false);
    EXPECT_NE(find("ai-window-locked"), nullptr);
    EXPECT_EQ(find("ai-window-privacy-mode"), nullptr);
    // The lock changes what is drawn and not which page is chosen, so switching the assistant on
    // again brings back the privacy page.
    EXPECT_EQ(ai().page, 7);
    switch_assistant(true);
    EXPECT_EQ(find("ai-window-locked"), nullptr);
    EXPECT_NE(find("ai-window-privacy-mode"), nullptr);
}

TEST_F(AiWindowWorld, SharingShowsTheSnippetAndRulesAreNumberedInOrder) {
    open_work();
    open_ai();
    in_ai([](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) { aiw::show_page(w, aiw::kPrivacyPage, cx); });
    EXPECT_EQ(find("ai-window-mcp-snippet"), nullptr);
    // The first click turns sharing on, which is read back from the hub's settings, and the click
    // further down turns it off again. The snippet and its copy button come and go with that
    // setting.
    click("ai-window-mcp");
    ASSERT_TRUE(t.app().update(
        hub_handle(), [](ai::hub::AiHub& h, ai::hub::HubCx&) { return ai::hub::read_ai_settings_copy(h).mcp; }));
    EXPECT_NE(find("ai-window-mcp-snippet"), nullptr);
    click("ai-window-mcp-copy");
    const std::optional<std::string> copied = t.platform().read_clipboard_text();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->starts_with("{\n  \"mcpServers\": {")) << *copied;
    click("ai-window-mcp");
    EXPECT_EQ(find("ai-window-mcp-snippet"), nullptr);
    EXPECT_EQ(find("ai-window-mcp-copy"), nullptr);

    // Three rules give rows 0, 1 and 2, as a row's id is its position in the list.
    change_settings([&](::quillon::ai::AiSettings& s) {
        for (const char* name : {"one", "two", "three"}) s.folder_rules.push_back({work() / name, {}});
    });
    for (const char* id : {"ai-window-rule-0", "ai-window-rule-1", "ai-window-rule-2"})
        EXPECT_NE(find(id), nullptr) << id;
    // Clicking row 0 removes its rule: "two" and "three" move up to rows 0 and 1, and row 2
    // disappears.
    click("ai-window-rule-0");
    EXPECT_NE(find("ai-window-rule-1"), nullptr);
    EXPECT_EQ(find("ai-window-rule-2"), nullptr) << "the rest renumbered";
    const auto rules = t.app().update(hub_handle(), [](ai::hub::AiHub& h, ai::hub::HubCx&) {
        return ai::hub::read_ai_settings_copy(h).folder_rules;
    });
    ASSERT_EQ(rules.size(), 2u);
    // The row ids would look the same whichever rule had gone; the path shows that it was the
    // first.
    EXPECT_EQ(rules.front().path, work() / "two");
}

TEST(AiWindowSnippet, WritesTheCommandAsAJsonString) {
    const std::string plain = ui::ai_window::pages::mcp_snippet(std::string("/usr/bin/quillon"));
    EXPECT_EQ(plain,
              "{\n  \"mcpServers\": {\n    \"quillon\": {\n      \"command\": \"/usr/bin/quillon\",\n"
              "      \"args\": [\"--mcp\"]\n    }\n  }\n}");
    const struct {
        std::optional<std::string> path;
        std::string written;
    } cases[] = {
        {"/opt/a\"b\\c/quillon", R"("/opt/a\"b\\c/quillon")"},
        {"/opt/a\tb", R"("/opt/a\u0009b")"},
        {"/opt/\x7f", "\"/opt/\x7f\""},
        {std::nullopt, R"("quillon")"},
        {"/opt/\xff\xfe", R"("quillon")"},
    };
    for (const auto& c : cases) {
        const std::string snippet = ui::ai_window::pages::mcp_snippet(c.path);
        // The comma after the value marks its end, so a longer string that merely starts the same
        // way can't match.
        EXPECT_NE(snippet.find("\"command\": " + c.written + ","), std::string::npos) << snippet;
        // Seven line feeds make eight lines because the last line has none.
        EXPECT_EQ(std::ranges::count(snippet, '\n'), 7) << "eight lines";
        EXPECT_NE(snippet.back(), '\n');
    }
}

TEST_F(AiWindowWorld, TheSnippetNamesAnAbsoluteImageButNotARelativeOne) {
    env.keep("APPIMAGE");
    open_work();
    open_ai();
    in_ai([](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) { aiw::show_page(w, aiw::kPrivacyPage, cx); });
    click("ai-window-mcp");
    // Set after the snippet is already on the page. click() draws a new frame before it presses,
    // so the copied text has to follow the new value.
    env.set("APPIMAGE", "/home/u/Quillon.AppImage");
    click("ai-window-mcp-copy");
    EXPECT_NE(t.platform().read_clipboard_text().value_or("").find(R"("/home/u/Quillon.AppImage")"), std::string::npos);
    // A relative path would depend on the folder the other application starts the program in. The
    // second copy must therefore leave the name out.
    env.set("APPIMAGE", "Quillon.AppImage");
    click("ai-window-mcp-copy");
    EXPECT_EQ(t.platform().read_clipboard_text().value_or("").find("Quillon.AppImage"), std::string::npos);
}

// ---- Decorations

TEST_F(AiWindowWorld, ServerDecorationsGiveABorderAndNoButtons) {
    open_work();
    open_ai();
    ASSERT_NE(find("ai-window-chat-spacer"), nullptr);
    // 12 here against 32 under client decorations, where the spacer is as tall as the window
    // buttons.
    EXPECT_EQ(find("ai-window-chat-spacer")->bounds.size.height, 12);
    EXPECT_EQ(find("minimize"), nullptr);
    EXPECT_EQ(find("close"), nullptr);
}

TEST_F(AiWindowWorld, ClientDecorationsDrawTheButtonsAndCloseOnlyThisWindow) {
    // Set before either window opens, so that both come up under it; the check of the decorations
    // below confirms it for the assistant's window.
    t.platform().set_wayland(true);
    open_work();
    open_ai();
    ASSERT_EQ(t.app().window(ai_id())->decorations().kind, uikit::Decorations::Kind::Client);
    EXPECT_EQ(find("ai-window-chat-spacer")->bounds.size.height, 32);
    for (const char* id : {"minimize", "maximize", "close"}) {
        ASSERT_NE(find(id), nullptr) << id;
        EXPECT_EQ(find(id)->bounds.size.width, 46);
        EXPECT_EQ(find(id)->bounds.size.height, 32);
    }
    EXPECT_NE(find("maximize-glyph"), nullptr);
    click("maximize");
    // Read from the window itself, so the click has to change its real state and not just the
    // glyph.
    EXPECT_TRUE(t.app().window(ai_id())->is_maximized());
    EXPECT_NE(find("restore-glyph"), nullptr) << "the glyph follows the state";

    // The key press goes to the assistant's window alone, so Ctrl+W closes that one and leaves the
    // main window open.
    uikit::KeyDownEvent ctrl_w{"w", {}, std::nullopt, false};
    ctrl_w.modifiers.ctrl = true;
    t.platform().input(ai_id(), ctrl_w);
    t.run_until_parked();
    EXPECT_EQ(ai_window_count(), 0u);
    EXPECT_TRUE(t.app().window(handle.id())) << "the main window stays";
}

// ---- Saved chats

TEST_F(AiWindowWorld, SavedChatsAreReadAgainOnlyWhenTheirFolderChanged) {
    open_work();
    const stdfs::path chats = hub().chats_dir.value();
    stdfs::create_directories(chats);
    for (int i = 0; i < 300; ++i) {
        ::quillon::ai::Chat chat;
        // Gives each chat its own id of 32 hexadecimal digits: the last one, for 299, is 24 zeros
        // followed by c0ffef2b.
        chat.id = fmt::format("{:032x}", 0xc0ffee00 + i);
        chat.title = "Chat " + std::to_string(i);
        chat.messages.push_back(user_message("hello"));
        ASSERT_TRUE(::quillon::ai::write_chat_file(chats, chat));
    }
    open_ai();
    ASSERT_EQ(ai().saved_chats.size(), 300u);

    // A file spoiled in place, keeping its size and time: a read would drop it.
    stdfs::path spoiled;
    // Any chat file will do, so this keeps whichever one the directory lists last.
    for (const auto& entry : stdfs::directory_iterator(chats))
        if (entry.path().extension() == ".json") spoiled = entry.path();
    // Size and time are noted before the overwrite and the time is put back after it. Writing in
    // place adds or removes no folder entry, so nothing about the folder or the file's size and
    // time gives the change away.
    const auto size = stdfs::file_size(spoiled);
    const auto time = stdfs::last_write_time(spoiled);
    std::ofstream(spoiled, std::ios::trunc) << std::string(size, '#');
    stdfs::last_write_time(spoiled, time);

    // An answer streaming for 3 s: a redraw every 33 ms.
    for (int i = 0; i < 90; ++i) in_hub([](ai::hub::AiHub&, ai::hub::HubCx&) {});
    // The row of '#' isn't JSON, so a read during any of the 90 redraws would have left 299 chats.
    EXPECT_EQ(ai().saved_chats.size(), 300u) << "no chat file read again";

    // The spoiled file is the one to go, so the new read finds 299 files that can all be parsed.
    // The empty hub update after it serves only to cause a redraw.
    stdfs::remove(spoiled);
    in_hub([](ai::hub::AiHub&, ai::hub::HubCx&) {});
    EXPECT_EQ(ai().saved_chats.size(), 299u) << "a deleted chat leaves the list";

    const std::string renamed = ai().saved_chats.front().id;
    // A rename leaves the number of chats at 299, so the list can't rely on the count to notice
    // the change.
    ASSERT_TRUE(::quillon::ai::rename_chat(chats, renamed, "Renamed chat"));
    in_hub([](ai::hub::AiHub&, ai::hub::HubCx&) {});
    bool found = false;
    for (const auto& chat : ai().saved_chats) found |= chat.id == renamed && chat.title == "Renamed chat";
    EXPECT_TRUE(found) << "a renamed chat shows its new title";
}

}  // namespace
}  // namespace quillon::app::testing
