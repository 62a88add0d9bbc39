// The assistant window's providers page over a main window and its hub: the rows and
// their place tags, the mark on the provider of the open chat and the button that moves
// the chat, the two answer switches and the way to the settings page; and the keyboard's
// stops on that page and the privacy page.
#include "app/ai/window/state/providers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ai/chats/store.h"
#include "app/ai/tests/providers_world.h"
#include "app/settings/copy.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/theme.h"
#include "app/ui/components/text_input.h"
#include "app/window/state.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
namespace aiw = ai::window::state;
using lumenforge::providers::ProviderKind;
using uikit::ElementId;

// Binary mode and the buffer iterators keep each byte as it is, line ends and spaces included, so
// two results can be compared for an untouched file. A file that cannot be opened gives an empty
// string.
std::string file_bytes(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the tests two views of the same page: rows() computes the row texts from the hub's state,
// and the on_page lookups tell what was really drawn. Changes go through the hub, so the page
// picks them up the way it does in use.
class ProvidersPage : public ProvidersWorld {
protected:
    // The page's rows as drawn from the hub now.
    std::vector<aiw::ProviderRowView> rows() {
        // The page state is taken inside an update of the hub and returned by value, so the rows
        // are built afterwards without holding on to the hub.
        const ai::hub::ProvidersPageState state = t.app().update(
            hub_handle(), [](ai::hub::AiHub& h, ai::hub::HubCx&) { return ai::hub::providers_page_state(h); });
        return aiw::provider_rows(state, hub().copy);
    }
    // Rows are numbered from 0 in the order of the settings. A null result means that no such row
    // was drawn, which is how the tests find the end of the list.
    const uikit::FoundElement* row(std::uint64_t n) { return on_page(ElementId("ai-window-provider", n)); }
    // The mark and the button that `offered` looks for carry the provider's id in their own. The
    // tests expect a row to have one or the other: the chat's provider is marked and the rest are
    // offered.
    bool marked(const std::string& id) { return on_page(ElementId("ai-window-in-chat-" + id)) != nullptr; }
    bool offered(const std::string& id) { return on_page(ElementId("ai-window-use-" + id)) != nullptr; }
    // Passing no value clears the default instead of naming one. The change takes the hub's own
    // settings call, not a direct write to the field.
    void set_default_to(std::optional<std::string> id) {
        in_hub([&](ai::hub::AiHub& h, ai::hub::HubCx& cx) {
            ai::hub::change_ai_settings(h, cx, [&](::quillon::ai::AiSettings& s) { s.default_provider = id; });
        });
    }

    // The open chat with a question, so that saving it writes its file.
    void ask_something() {
        in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) {
            ::quillon::ai::ChatMessage message;
            message.who = ::quillon::ai::ChatAuthor::User;
            message.text = "Which folder is largest?";
            h.chat.messages.push_back(std::move(message));
            // The save has to come after the message is added, because the chat needs a question
            // before there is a file to write.
            ai::hub::save_open_chat(h);
        });
    }
};

// No settings are written before the window opens, so the provider list is empty and the page
// falls back to its note, the switches and the manage button.
TEST_F(ProvidersPage, WithoutProvidersTheAnswersFollowTheNoteDirectly) {
    open_work();
    open_providers_page();
    ASSERT_NE(on_page(ElementId("ai-window-providers-page")), nullptr);
    // Every element below is read from that one frame: a later frame reuses its storage.
    const uikit::Frame& frame = t.app().window(ai_window_id())->frame();
    // Row numbers start at 0, so a missing row 0 means that there are no rows.
    EXPECT_EQ(frame.find(ElementId("ai-window-provider", 0)), nullptr);
    const uikit::FoundElement* note = frame.find(ElementId("ai-page-note"));
    const uikit::FoundElement* answers = frame.find(ElementId("ai-window-answers"));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(answers, nullptr);
    // 16 px is the page column's usual gap. An empty list box or a placeholder between the two
    // would add its own height or a second gap.
    EXPECT_FLOAT_EQ(answers->bounds.origin.y, note->bounds.origin.y + note->bounds.size.height + 16)
        << "nothing stands between the note and the answers group, no placeholder either";
    EXPECT_NE(frame.find(ElementId("ai-humanize")), nullptr);
    EXPECT_NE(frame.find(ElementId("ai-knowledge-default")), nullptr);
    const uikit::FoundElement* manage = frame.find(ElementId("ai-window-manage"));
    ASSERT_NE(manage, nullptr);
    EXPECT_EQ(manage->accessible_name, "Manage Providers\u2026");
    // The button starts below the answers group, with one pixel of slack for a shared or rounded
    // edge.
    EXPECT_GT(manage->bounds.origin.y, answers->bounds.origin.y + answers->bounds.size.height - 1);
}

TEST_F(ProvidersPage, RowsNameTheKindAndTagThePlaceByKindAlone) {
    ::quillon::ai::AiSettings settings;
    // "far" is the telling entry: an Ollama provider with a network address of its own is still
    // expected to read "on this computer", because the kind decides and the address is not looked
    // at. The first and last entries share a kind to show that titles may repeat.
    settings.providers = {provider("gpt", ProviderKind::OpenAi, "gpt-5"),
                          provider("far", ProviderKind::Ollama, "llama3", "http://192.168.1.40:11434"),
                          provider("cloud", ProviderKind::OllamaCloud, "gpt-oss:120b"),
                          provider("studio", ProviderKind::LmStudio, "qwen3"),
                          provider("gpt-mini", ProviderKind::OpenAi, "gpt-5-mini")};
    settings.default_provider = "far";
    write_ai(settings);
    open_work();
    open_providers_page();

    const struct {
        std::string title, subtitle;
    } expected[] = {
        {"OpenAI", "gpt-5 \u00b7 online"},
        {"Ollama", "llama3 \u00b7 on this computer"},
        {"Ollama Cloud", "gpt-oss:120b \u00b7 online"},
        {"LM Studio", "qwen3 \u00b7 on this computer"},
        {"OpenAI", "gpt-5-mini \u00b7 online"},
    };
    const std::vector<aiw::ProviderRowView> drawn = rows();
    // Stops the test on a wrong count, since the loop below indexes three lists with the same
    // number.
    ASSERT_EQ(drawn.size(), std::size(expected));
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].title, expected[i].title) << i;
        EXPECT_EQ(drawn[i].subtitle, expected[i].subtitle) << i;
        EXPECT_EQ(drawn[i].id, settings.providers[i].id);
        ASSERT_NE(row(i), nullptr) << "row " << i << " is drawn";
    }
    // One past the last row finds nothing, so the page draws no more rows than the hub lists.
    EXPECT_EQ(row(drawn.size()), nullptr);
    EXPECT_EQ(drawn[0].title, drawn[4].title) << "one kind, one title; the models tell them apart";

    // Only the chat's provider is marked (here the default); the others offer the chat.
    EXPECT_TRUE(marked("far"));
    // The chat follows the default "far" here, so the other four rows have to show the button and
    // no mark.
    for (const char* id : {"gpt", "cloud", "studio", "gpt-mini"}) {
        EXPECT_FALSE(marked(id)) << id;
        const uikit::FoundElement* use = on_page(ElementId(std::string("ai-window-use-") + id));
        ASSERT_NE(use, nullptr) << id;
        EXPECT_EQ(use->accessible_name, "Use in This Chat");
    }
    EXPECT_FALSE(offered("far"));
    EXPECT_EQ(on_page(ElementId("ai-window-in-chat-far"))->accessible_name, "In this chat");

    // No row draws a picture: every sprite in a row is a glyph of its 13 px or 12 px text.
    uikit::Window* ai_window = t.app().window(ai_window_id());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        // The bounds are copied out, so they stay usable while the window's frame is read below.
        const uikit::Bounds<float> b = row(i)->bounds;
        for (const auto& sprite : ai_window->frame().scene().monochrome_sprites()) {
            const float scale = ai_window->frame().scale_factor();
            // Sprites are stored in device pixels and element bounds in logical ones, so positions
            // and heights are divided by the scale before they are compared.
            const float x = sprite.bounds.origin.x / scale, y = sprite.bounds.origin.y / scale;
            // A sprite belongs to the row when its top left corner lies inside the row's bounds.
            // Sprites elsewhere in the window are skipped.
            if (x < b.origin.x || x > b.origin.x + b.size.width || y < b.origin.y || y > b.origin.y + b.size.height)
                continue;
            // The limit of 17 px leaves room above a 13 px glyph, while a picture of 17 px or more
            // would fail.
            EXPECT_LT(sprite.bounds.size.height / scale, 17) << "row " << i << " holds a picture";
        }
        // Coloured sprites get no size limit: a single one whose corner lies in a row is a
        // failure, as the text there is drawn in one colour.
        for (const auto& sprite : ai_window->frame().scene().polychrome_sprites()) {
            const float x = sprite.bounds.origin.x / ai_window->frame().scale_factor();
            const float y = sprite.bounds.origin.y / ai_window->frame().scale_factor();
            EXPECT_FALSE(x >= b.origin.x && x <= b.origin.x + b.size.width && y >= b.origin.y &&
                         y <= b.origin.y + b.size.height)
                << "row " << i << " holds a picture";
        }
    }
}

// Walks down the fallback. The chat names "gone", which no provider has, so the default "b" is
// marked although "a" comes first in the list. When the default is of no use either, the mark goes
// to "a".
TEST_F(ProvidersPage, AChatNamingNoProviderMarksTheDefaultElseTheFirst) {
    ::quillon::ai::AiSettings settings;
    settings.providers = {provider("a", ProviderKind::Ollama, "llama3"), provider("b", ProviderKind::OpenAi, "gpt-5")};
    settings.default_provider = "b";
    write_ai(settings);
    open_work();
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) { h.chat.provider = "gone"; });
    open_providers_page();
    EXPECT_TRUE(marked("b"));
    EXPECT_FALSE(marked("a"));
    EXPECT_TRUE(offered("a"));

    // A default that names an unknown provider and no default at all have to end the same way, so
    // both run through the same checks.
    for (const std::optional<std::string>& missing :
         {std::optional<std::string>("nowhere"), std::optional<std::string>()}) {
        set_default_to(missing);
        EXPECT_TRUE(marked("a")) << missing.value_or("no default");
        EXPECT_FALSE(marked("b"));
        EXPECT_TRUE(offered("b"));
    }
}

// Compares three places after the click: the page's mark, the chat in memory and the chat on disk.
// The settings file is compared with a snapshot from before the click.
TEST_F(ProvidersPage, UseInThisChatMovesTheMarkAndWritesTheChatNotTheSettings) {
    ::quillon::ai::AiSettings settings;
    settings.providers = {provider("a", ProviderKind::Ollama, "llama3"), provider("b", ProviderKind::OpenAi, "gpt-5")};
    settings.default_provider = "a";
    write_ai(settings);
    open_work();
    ask_something();
    // The chat answered with a model of its own: the click gives it the provider's model.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) {
        // This model belongs to neither provider. If the click changed just the provider, "gpt-4o"
        // would remain and the check for "gpt-5" would catch it.
        h.chat.model = "gpt-4o";
        ai::hub::save_open_chat(h);
    });
    open_providers_page();
    ASSERT_TRUE(marked("a"));
    // The snapshot is taken after the page has opened and right before the click, so a difference
    // can come from the click alone.
    const std::string before = file_bytes(ai_toml());
    // The write time is kept next to the bytes because a rewrite with the same content would leave
    // the bytes equal.
    const auto written_before = stdfs::last_write_time(ai_toml());

    click_on_page(ElementId("ai-window-use-b"));
    EXPECT_TRUE(marked("b")) << "the mark moved on the next frame";
    EXPECT_FALSE(marked("a"));
    EXPECT_TRUE(offered("a"));
    EXPECT_FALSE(offered("b"));
    EXPECT_EQ(hub().chat.provider, "b");
    EXPECT_EQ(hub().chat.model, "gpt-5");

    // The chat is loaded again from its folder, so these checks see what was written and not the
    // hub's copy in memory.
    const std::optional<::quillon::ai::Chat> saved = ::quillon::ai::load_chat(hub().chats_dir, hub().chat.id);
    ASSERT_TRUE(saved) << "the chat file was written";
    EXPECT_EQ(saved->provider, "b");
    EXPECT_EQ(saved->model, "gpt-5");
    EXPECT_EQ(file_bytes(ai_toml()), before) << "ai.toml is untouched";
    EXPECT_EQ(stdfs::last_write_time(ai_toml()), written_before);
    EXPECT_EQ(saved_ai().default_provider, "a");
}

// A press stores the opposite of the value its frame showed, not of the value stored at that
// moment. Two presses on one frame therefore store the same thing, where a plain toggle would end
// up back at the start.
TEST_F(ProvidersPage, SwitchesStoreTheOppositeOfWhatTheyShowed) {
    open_work();
    open_providers_page();
    ASSERT_TRUE(hub_ai().humanize) << "on for a new settings file";
    ASSERT_NE(on_page(ElementId("ai-humanize")), nullptr);
    press(ElementId("ai-humanize"));
    t.run_until_parked();
    // hub_ai() is the setting in use and saved_ai() the one in the file. Both are checked, as
    // either could be changed without the other.
    EXPECT_FALSE(hub_ai().humanize);
    EXPECT_FALSE(saved_ai().humanize) << "humanize = false is written";

    // Two clicks on one frame: both send what that frame showed.
    ASSERT_NE(on_page(ElementId("ai-knowledge-default")), nullptr);
    press(ElementId("ai-knowledge-default"));
    press(ElementId("ai-knowledge-default"));
    t.run_until_parked();
    // The frame showed the switch off, so both presses store true. Flipping the stored value twice
    // would have left it false.
    EXPECT_TRUE(hub_ai().knowledge_default);
    EXPECT_TRUE(saved_ai().knowledge_default);

    // Humanize is off since the first press, and the page has to show that by now. On a frame that
    // still showed it on, both presses would store false.
    ASSERT_NE(on_page(ElementId("ai-humanize")), nullptr);
    press(ElementId("ai-humanize"));
    press(ElementId("ai-humanize"));
    t.run_until_parked();
    EXPECT_TRUE(hub_ai().humanize);
    EXPECT_TRUE(saved_ai().humanize);
}

TEST_F(ProvidersPage, ASwitchKeepsItsValueForTheRunWhenAiTomlCannotBeWritten) {
    open_work();
    open_providers_page();
    ASSERT_TRUE(hub_ai().humanize);
    // A folder where ai.toml would be replaced: every write fails.
    stdfs::remove(ai_toml());
    // The folder gets a child because a file cannot replace a folder that is not empty. That makes
    // the write fail without relying on permissions, which some users bypass.
    stdfs::create_directories(ai_toml() / "held");
    click_on_page(ElementId("ai-humanize"));
    EXPECT_FALSE(hub_ai().humanize) << "the new value holds for this run";
    // The folder still being there proves that the write failed, so the new value above can come
    // from memory alone.
    EXPECT_TRUE(stdfs::is_directory(ai_toml()));
    // The second click turns humanize on again, which works only if the page drew the kept value,
    // off, after the failed write.
    click_on_page(ElementId("ai-humanize"));
    EXPECT_TRUE(hub_ai().humanize) << "the switch showed the kept value";
}

// ---- The keyboard on the window's pages

TEST_F(ProvidersPage, TabStopsAtEachButtonAndSwitchOfAPageInOrderAndSpaceOrEnterTogglesASwitchAsAClickDoes) {
    ::quillon::ai::AiSettings ai;
    // "a" is the default and carries the mark, so its row has no button. That is why
    // "ai-window-use-b" is the one row stop in the table below.
    ai.providers = {provider("a", ProviderKind::Ollama, "llama3"), provider("b", ProviderKind::OpenAi, "gpt-5")};
    ai.default_provider = "a";
    ai.mcp = true;
    // Enough rules that the last one's button starts below the page's visible part.
    for (int i = 0; i < 12; ++i) ai.folder_rules.push_back({work() / ("rule-" + std::to_string(i))});
    write_ai(ai);
    open_work();
    open_providers_page();

    using Saved = bool (*)(const ::quillon::ai::AiSettings&);
    // Each switch comes with a small function that picks its field, so the same check can be run
    // on the hub's settings and on those read back from the file.
    struct Toggle {
        const char* id;
        Saved saved;
    };
    const struct {
        const char* name;
        // The page number goes to show_page, and the first stop listed for that page is then used
        // to confirm that it is drawn.
        std::uint8_t page;
        std::vector<std::string> stops;  // in page order
        std::vector<Toggle> switches;
    } pages[] = {
        {"providers",
         aiw::kProvidersPage,
         {"ai-window-use-b", "ai-humanize", "ai-knowledge-default", "ai-window-manage"},
         {{"ai-humanize", [](const ::quillon::ai::AiSettings& s) { return s.humanize; }},
          {"ai-knowledge-default", [](const ::quillon::ai::AiSettings& s) { return s.knowledge_default; }}}},
        {"privacy",
         aiw::kPrivacyPage,
         {"ai-window-privacy-mode", "ai-window-mcp", "ai-window-mcp-copy", "ai-window-rule-0", "ai-window-rule-1",
          "ai-window-rule-2", "ai-window-rule-3", "ai-window-rule-4", "ai-window-rule-5", "ai-window-rule-6",
          "ai-window-rule-7", "ai-window-rule-8", "ai-window-rule-9", "ai-window-rule-10", "ai-window-rule-11"},
         {{"ai-window-privacy-mode", [](const ::quillon::ai::AiSettings& s) { return s.privacy_mode; }},
          {"ai-window-mcp", [](const ::quillon::ai::AiSettings& s) { return s.mcp; }}}},
    };
    uikit::Window& window = *t.app().window(ai_window_id());
    const settings::ThemePalette palette = settings::theme_palette(hub().dark);
    uikit::ScrollHandle scroll;
    // The page's scroll handle is copied out so that in_view can compare each stop with the
    // visible part of the page later on.
    in_ai([&](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx&) { scroll = w.page_scroll; });
    // Gives an empty name when nothing has the focus, which matches no stop, so the loops below
    // simply press Tab again.
    const auto focused = [&] { return window.focused_element().value_or(ElementId("")).name; };
    // Sends one key press, lets the work it started finish and draws a frame. Without that draw,
    // the focus, ring and position read next would still be those from before the key.
    const auto key = [&](std::string name) {
        t.platform().input(ai_window_id(), uikit::KeyDownEvent{std::move(name), {}, std::nullopt, false});
        t.run_until_parked();
        window.draw();
    };
    // Returns the quad by value, so it does not depend on the frame staying as it is. An undrawn
    // stop is reported as a failure and answered with an empty quad, which avoids a null pointer
    // and lets the test go on.
    const auto border = [&](const std::string& id) {
        const uikit::FoundElement* stop = on_page(ElementId(id));
        if (stop && !stop->quads.empty()) return stop->quads.front();
        ADD_FAILURE() << id << " is not drawn";
        return uikit::scene::Quad{};
    };
    // The whole height of the stop has to lie inside the viewport, with half a pixel of slack for
    // rounding. This is where the rule buttons below the visible part show that focusing scrolls
    // the page.
    const auto in_view = [&](const std::string& id) {
        const uikit::FoundElement* stop = on_page(ElementId(id));
        if (!stop) return false;
        const uikit::Bounds<float> b = stop->bounds;
        const uikit::Bounds<float> view = scroll.viewport();
        return b.origin.y >= view.origin.y - 0.5f &&
               b.origin.y + b.size.height <= view.origin.y + view.size.height + 0.5f;
    };

    for (const auto& c : pages) {
        SCOPED_TRACE(c.name);
        in_ai([&](aiw::AiWindow& w, uikit::Window&, aiw::AiWindowCx& cx) { aiw::show_page(w, c.page, cx); });
        ASSERT_NE(on_page(ElementId(c.stops.front())), nullptr);
        // Other stops of the window may come before the page's first one, so the number of presses
        // is left open. The limit of 20 ends the loop if the stop is never reached; the longer
        // page has 15 stops.
        for (int i = 0; i < 20 && focused() != c.stops.front(); ++i) key("tab");
        ASSERT_EQ(focused(), c.stops.front());
        // Each Tab goes on to the next stop, which shows in the page with its ring.
        for (std::size_t i = 1; i < c.stops.size(); ++i) {
            key("tab");
            ASSERT_EQ(focused(), c.stops[i]) << "after " << c.stops[i - 1];
            EXPECT_TRUE(in_view(c.stops[i])) << c.stops[i];
            EXPECT_FLOAT_EQ(border(c.stops[i]).border_widths.top, 2) << c.stops[i];
            EXPECT_EQ(border(c.stops[i]).border_color, uikit::to_hsla(palette.accent_solid)) << c.stops[i];
            // The stop just left is back to 1 px, so the ring moved and was not added to a second
            // control.
            EXPECT_FLOAT_EQ(border(c.stops[i - 1]).border_widths.top, 1) << c.stops[i - 1];
        }

        for (const Toggle& toggle : c.switches) {
            SCOPED_TRACE(toggle.id);
            // The focus is on the page's last stop or on the switch before this one, so Tab may
            // have to go round the window to get here.
            for (int i = 0; i < 20 && focused() != toggle.id; ++i) key("tab");
            ASSERT_EQ(focused(), toggle.id);
            EXPECT_FLOAT_EQ(border(toggle.id).border_widths.top, 2);
            // The starting value is read and not assumed, because the switches do not all start in
            // the same position.
            const bool before = toggle.saved(hub_ai());
            // Space and Enter each store the opposite of what the switch showed, as a click does.
            key("space");
            // Space has to change both the hub and the file. Enter then brings the starting value
            // back, so each switch leaves the settings as it found them.
            EXPECT_EQ(toggle.saved(hub_ai()), !before);
            EXPECT_EQ(toggle.saved(saved_ai()), !before);
            // The switch is redrawn with its new value and has to keep the focus, or the Enter
            // that follows would go elsewhere.
            EXPECT_EQ(focused(), toggle.id);
            key("enter");
            EXPECT_EQ(toggle.saved(hub_ai()), before);
            EXPECT_EQ(toggle.saved(saved_ai()), before);
            EXPECT_EQ(focused(), toggle.id);
            EXPECT_FLOAT_EQ(border(toggle.id).border_widths.top, 2) << "still ringed";
        }
    }
}

// ---- Manage Providers…

class ManageProviders : public ProvidersPage {
protected:
    // The test platform counts how often a window was brought to the front. The tests compare with
    // a count taken before the click, as opening the windows may have raised it already.
    std::size_t activations(uikit::WindowId id) { return t.platform().fake_window(id)->activations; }
    std::string settings_query() { return t.app().read(w().settings_page->search).text; }
};

TEST_F(ManageProviders, OpensTheAssistantSectionOfTheLinkedWindowAndRaisesIt) {
    open_work();
    open_providers_page();
    // The section is emptied first, so the value found after the click has to come from the click
    // and not from an earlier state.
    in_window([](window::QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        win.settings_page->section->reset();
        cx.notify();
    });
    const std::size_t raised = activations(handle.id());
    click_on_page(ElementId("ai-window-manage"));
    EXPECT_TRUE(w().settings_open);
    EXPECT_FALSE(w().settings_page->shortcuts_editor_open);
    EXPECT_EQ(settings_query(), "");
    EXPECT_EQ(*w().settings_page->section, 4);
    // Exactly one more: a single click raises the main window once.
    EXPECT_EQ(activations(handle.id()), raised + 1);

    // From the shortcut editor, with a query typed: back on the list, the query emptied.
    in_window([](window::QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        win.settings_page->shortcuts_editor_open = true;
        win.settings_page->section->reset();
        cx.update(win.settings_page->search, [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
            input.set_text("theme", icx);
        });
    });
    click_on_page(ElementId("ai-window-manage"));
    EXPECT_TRUE(w().settings_open);
    EXPECT_FALSE(w().settings_page->shortcuts_editor_open);
    EXPECT_EQ(settings_query(), "");
    EXPECT_EQ(*w().settings_page->section, 4);
    // Two clicks make two more than the first count, so the window is raised even when its
    // settings page was open before the click.
    EXPECT_EQ(activations(handle.id()), raised + 2);
}

TEST_F(ManageProviders, DoesNothingWithoutALinkedWindowOrOnceItClosed) {
    open_work();
    open_providers_page();
    const std::optional<ai::hub::HubWindowLink> linked = hub().window;
    // The link has to be there to begin with, otherwise clearing it below would prove nothing.
    ASSERT_TRUE(linked);
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) { h.window.reset(); });
    // Counted after the page is open and used for both halves of the test: neither click may raise
    // the first window.
    const std::size_t raised = activations(handle.id());
    click_on_page(ElementId("ai-window-manage"));
    EXPECT_FALSE(w().settings_open);
    EXPECT_EQ(activations(handle.id()), raised);

    // Linked to a second window that has since closed.
    const window::MainWindowHandle other = open(work());
    // The id is kept apart because it is still needed to ask for the window after that window has
    // closed.
    const uikit::WindowId other_id = other.id();
    // The link is set while the second window is open and is left alone afterwards, so the click
    // meets a link whose window no longer exists.
    in_hub([&](ai::hub::AiHub& h, ai::hub::HubCx&) {
        h.window = ai::hub::HubWindowLink{.handle = uikit::AnyWindowHandle(other_id)};
    });
    ASSERT_TRUE(t.platform().request_close(other_id));
    // Lets the close finish. The next line then confirms that the app no longer knows the id.
    t.run_until_parked();
    ASSERT_EQ(t.app().window(other_id), nullptr);
    ASSERT_TRUE(ai::window::find_ai_window(t.app())) << "the assistant's window stays";
    click_on_page(ElementId("ai-window-manage"));
    EXPECT_FALSE(w().settings_open);
    // The first main window is still open, yet it is not taken as a substitute for the closed one:
    // its settings stay shut and it is not raised.
    EXPECT_EQ(activations(handle.id()), raised);
}

}  // namespace
}  // namespace quillon::app::testing
