// Main windows on the test platform with their assistant hubs over a real ai.toml: which
// hub the program talks to as windows open and close, the settings every hub shares, the
// window's copy of its hub's status and what reads it, the assistant tour's offer, and the
// look and switch the window hands its hub.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ai/config.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/provider_form/controls.h"
#include "app/ai/window/ai_window.h"
#include "app/browse/folder_menu.h"
#include "app/settings/command_table.h"
#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "app/settings/start_paths.h"
#include "app/settings/tour/tour_record.h"
#include "app/tests/window_fixture.h"
#include "app/window/activation.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/assistant.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/window_settings.h"
#include "core/log.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
using ai::hub::AiHub;
using ai::hub::HubCx;
using ai::hub::HubHandle;
using log::Level;
using log::ScopedLogCapture;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

// The helpers take a window's handle and look its hub up afresh on each call. Those that change
// something, `with`, `in_hub`, `close` and `switch_assistant`, run the test app until it is parked
// before they return, so an expectation written after them sees the settled state and not one with
// work still queued.
class AssistantWindows : public WindowFixture {
protected:
    // Runs `fn(window, platform window, cx)` in the window, then lets everything it started settle.
    template <typename F>
    void with(const window::MainWindowHandle& handle, F&& fn) {
        handle.update(t.app(), [&](QuillonWindow& w, uikit::Window& platform, WindowCx& cx) { fn(w, platform, cx); });
        t.run_until_parked();
    }
    // Goes through the window, so it works only while that window is open. The handle comes back
    // by value, which lets a test keep a hub beyond its window's close, as `kept` does further
    // down.
    HubHandle hub_of(const window::MainWindowHandle& handle) { return window(handle).assistant->hub.value(); }
    // Refers to the app's own entity. The tests call this again after each step instead of holding
    // on to the reference.
    const AiHub& hub(const window::MainWindowHandle& handle) { return t.app().read(hub_of(handle)); }
    template <typename F>
    decltype(auto) in_hub(const window::MainWindowHandle& handle, F&& fn) {
        // A guard, because `fn` may return a value: the return expression is evaluated first, then
        // the destructor lets the app settle, and only then does the caller get the result. A
        // plain call after the `return` could not run.
        struct Settle {
            uikit::TestApp& t;
            ~Settle() { t.run_until_parked(); }
        } settle{t};
        return t.app().update(hub_of(handle), [&](AiHub& h, HubCx& cx) { return fn(h, cx); });
    }
    // An id or nothing, so a test can compare it directly with a hub's id or with `std::nullopt`.
    std::optional<uikit::EntityId> program_hub() {
        const std::optional<HubHandle> global = ai::global_ai_hub(t.app());
        return global ? std::optional(global->id()) : std::nullopt;
    }
    void close(const window::MainWindowHandle& handle) {
        // The close is asked for through the platform, the way a window is closed from outside, so
        // the window's own closing steps run too. The assertion leaves only this helper when it
        // fails; the calling test carries on.
        ASSERT_TRUE(t.platform().request_close(handle.id()));
        t.run_until_parked();
    }
    void switch_assistant(const window::MainWindowHandle& handle, bool on) {
        // Uses the window's switch rather than the hub's field, since it is the window that brings
        // its settings, its hub and the assistant's state along together.
        with(handle, [on](QuillonWindow& w, uikit::Window&, WindowCx& cx) { window::set_ai_enabled(w, on, cx); });
    }
    stdfs::path ai_toml() const { return dir.path() / "config" / "ai.toml"; }
};

TEST_F(AssistantWindows, TheProgramTalksToTheHubOfTheNewestWindowStillOpen) {
    const window::MainWindowHandle first = open(work());
    const window::MainWindowHandle second = open(home());
    // Both ids are taken while the windows are open: after `close` there is no window left to ask
    // for its hub.
    const uikit::EntityId first_hub = hub_of(first).id();
    const uikit::EntityId second_hub = hub_of(second).id();
    EXPECT_NE(first_hub, second_hub);
    EXPECT_EQ(program_hub(), second_hub);
    // Each hub knows its window and the chats folder beside the settings file.
    EXPECT_EQ(hub(second).window->id(), second.id());
    EXPECT_EQ(hub(first).chats_dir, dir.path() / "config" / "ai" / "chats");
    EXPECT_TRUE(hub(first).http_client);

    // The newest window goes first, so the program has to fall back to the older hub. Closing the
    // last one leaves it with no hub at all, not with a stale one.
    close(second);
    EXPECT_EQ(program_hub(), first_hub);
    close(first);
    EXPECT_EQ(program_hub(), std::nullopt);
}

TEST_F(AssistantWindows, ClosingAnOlderWindowLeavesTheNewestHub) {
    const window::MainWindowHandle first = open(work());
    const window::MainWindowHandle second = open(home());
    const window::MainWindowHandle third = open(work());
    // The first window's hub is not the program's at this point, so its going must not disturb the
    // third's place.
    close(first);
    EXPECT_EQ(program_hub(), hub_of(third).id());
    // Read before the third window closes. With the first already gone, the fallback must land on
    // the second; a list that still held the first would show up here.
    const uikit::EntityId second_hub = hub_of(second).id();
    close(third);
    EXPECT_EQ(program_hub(), second_hub);
}

TEST_F(AssistantWindows, AHubWhoseWindowClosedActsThroughAWindowStillOpen) {
    const window::MainWindowHandle first = open(work());
    const window::MainWindowHandle second = open(home());
    // Held on, as the assistant's own window holds the hub it was opened from.
    const HubHandle kept = hub_of(first);
    // Copied out because the window is closed before the ids are compared again.
    const uikit::WindowId first_id = first.id();
    EXPECT_EQ(ai::live_hub_window(t.app(), kept)->id(), first_id);
    close(first);

    // The lookup does the moving: it finds the hub's own window gone and gives a link to an open
    // one. The check on the hub's `window` below shows that the new link is stored as well as
    // returned.
    const std::optional<ai::hub::HubWindowLink> moved = ai::live_hub_window(t.app(), kept);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id(), second.id());
    EXPECT_EQ(t.app().read(kept).window->id(), second.id());  // the link itself moved
    EXPECT_TRUE(moved->holds);

    // With no main window left the link stays where it was: nothing runs through it.
    close(second);
    // A link still comes back when no main window is open, so having one does not prove that its
    // window exists. The caller has to look the id up in the app, which gives null here.
    const std::optional<ai::hub::HubWindowLink> left = ai::live_hub_window(t.app(), kept);
    ASSERT_TRUE(left);
    EXPECT_FALSE(t.app().window(left->id()));
}

TEST_F(AssistantWindows, WithoutASettingsFileTheHubHasNoChatsFolderAndWritesNothing) {
    settings::StartPaths start = paths(work());
    // The chats folder and ai.toml are both placed from the settings file's path, so without it
    // the hub has neither `chats_dir` nor `settings_path`.
    start.settings_file.reset();
    start.run_window_start_step = false;
    const window::MainWindowHandle handle = open_with(start);
    EXPECT_FALSE(hub(handle).chats_dir);
    EXPECT_FALSE(hub(handle).settings_path);

    ScopedLogCapture logs(Level::Warn);
    // Two different kinds of change, a saved provider and a switch. Either would write ai.toml if
    // the hub had a path for it.
    in_hub(handle, [](AiHub& h, HubCx& cx) {
        store::ProviderConfig provider;
        provider.id = "home";
        ai::hub::save_provider(h, cx, provider);
        ai::hub::set_privacy_mode(h, cx, true);
    });
    // The change still holds in memory and reaches the window; only the writing is left out.
    EXPECT_TRUE(window(handle).assistant->status.privacy_mode);
    EXPECT_FALSE(stdfs::exists(ai_toml()));
    // Only the assistant's own log target counts. Warnings from elsewhere in the program do not
    // fail the test, and neither does an empty capture.
    for (const log::CapturedRecord& record : logs.records()) EXPECT_NE(record.target, "quillon::ai") << record.message;
}

TEST_F(AssistantWindows, ADamagedAiTomlIsToldOnceInTheResultLine) {
    // The damaged file has to be there before the first window opens, because the settings are
    // read on opening.
    stdfs::create_directories(ai_toml().parent_path());
    write_file(ai_toml(), "providers = [not toml");
    ScopedLogCapture logs(Level::Warn);
    const window::MainWindowHandle first = open(work());
    EXPECT_TRUE(stdfs::exists(ai_toml().string() + ".bad"));
    // The expected line is built from the copy catalog with its `{file}` placeholder filled in, so
    // a new wording in the catalog does not break the test. It names the set-aside file, not the
    // damaged one.
    const std::string told = settings::fill_placeholder(
        settings::copy_text(window(first).catalog, "errors", "ai_settings_unreadable"), "{file}", "ai.toml.bad");
    EXPECT_EQ(window(first).status_message, told);
    EXPECT_TRUE(logs.contains("is damaged, set aside"));

    // Told once: a window opened later, on the same settings, says nothing of it.
    const window::MainWindowHandle second = open(home());
    EXPECT_NE(window(second).status_message, told);
}

TEST_F(AssistantWindows, ChangesThroughTwoWindowsMeetInOneRecordAndOneFile) {
    store::AiSettings start;
    // Seeded so that each hub has something the other could undo. If the second hub wrote back a
    // copy read at opening, the provider saved through the first would vanish; if the first did,
    // the rule would return.
    start.folder_rules = {{"/data/private", store::FolderAccess::Never}};
    ASSERT_TRUE(store::write_ai_settings(ai_toml(), start));
    const window::MainWindowHandle first = open(work());
    const window::MainWindowHandle second = open(home());

    in_hub(first, [](AiHub& h, HubCx& cx) {
        store::ProviderConfig provider;
        provider.id = "home";
        provider.model = "llama";
        ai::hub::save_provider(h, cx, provider);
    });
    in_hub(second, [](AiHub& h, HubCx& cx) { ai::hub::remove_folder_rule(h, cx, "/data/private"); });

    // Read from the file itself, so this shows what was written and not what a hub remembers.
    const store::AiSettings saved = store::read_ai_settings(ai_toml());
    ASSERT_EQ(saved.providers.size(), 1u);
    EXPECT_EQ(saved.providers[0].id, "home");
    EXPECT_TRUE(saved.folder_rules.empty());
    // Each hub's copy is compared whole with the file, so a field that only one of them holds
    // would fail here too.
    for (const window::MainWindowHandle& handle : {first, second})
        EXPECT_EQ(in_hub(handle, [](AiHub& h, HubCx&) { return ai::hub::read_ai_settings_copy(h); }), saved);

    // A change through one hub redraws the other: its window copies the new value.
    in_hub(second, [](AiHub& h, HubCx& cx) { ai::hub::set_knowledge_default(h, cx, true); });
    EXPECT_EQ(window::live_setting_values(window(first)).ai_knowledge_default, 1);

    // Make Default on the settings page of one window; the other window's hub reads it.
    in_hub(first, [](AiHub& h, HubCx& cx) {
        // "work" is saved through the first hub only. The second window can make it the default
        // below only if it sees the shared record.
        store::ProviderConfig provider;
        provider.id = "work";
        provider.model = "gpt";
        provider.kind = store::ProviderKind::OpenAi;
        ai::hub::save_provider(h, cx, provider);
    });
    with(second, [](QuillonWindow& w, uikit::Window&, WindowCx& cx) {
        ai::provider_form::make_default_action(window::hosts::ai_host(w, cx).ref(), "work");
    });
    EXPECT_EQ(store::read_ai_settings(ai_toml()).default_provider, "work");
    EXPECT_EQ(in_hub(first, [](AiHub& h, HubCx&) { return ai::hub::read_ai_settings_copy(h).default_provider; }),
              "work");
}

// Knowledge is the program's: the hub of a window opened later holds the set-up of the
// hubs open on the same settings file, and its start joins the index running there.
TEST_F(AssistantWindows, ALaterWindowJoinsTheKnowledgeSetUpOfTheFirst) {
    ::setenv("QUILLON_NO_SHARED_KB", "", 1);
    // Unsets the variable on every way out, including the early return of a failed `ASSERT_`, so
    // that it does not leak into later tests in the same process.
    struct Unset {
        ~Unset() { ::unsetenv("QUILLON_NO_SHARED_KB"); }
    } unset;
    stdfs::create_directories(work() / "notes");
    store::AiSettings start;
    start.knowledge = {work() / "notes"};
    ASSERT_TRUE(store::write_ai_settings(ai_toml(), start));
    const window::MainWindowHandle first = open(work());
    switch_assistant(first, true);
    const stdfs::path index = dir.path() / "config" / "ai" / "kb" / "index.sqlite";
    // Waits on the real clock, since running the app until parked is not enough for the index to
    // appear. It alternates a run with a 2 ms sleep for up to 15 seconds, then asks `done` once
    // more, so a condition met right at the deadline still counts.
    const auto settled = [&](const std::function<bool()>& done) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done() && std::chrono::steady_clock::now() < give_up) {
            t.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    // Both halves are needed before the second window opens: the index held in memory and its file
    // on disk. Otherwise there would be nothing running to join.
    ASSERT_TRUE(settled([&] { return hub(first).knowledge->local_index && stdfs::exists(index); }));

    const window::MainWindowHandle second = open(home());
    // Only the first window was switched on. A window opened afterwards starts with the assistant
    // on by itself.
    ASSERT_TRUE(hub(second).ai_enabled);
    // One set-up held by both hubs, so what the first hub shows of `local_index` below holds for
    // the second as well.
    EXPECT_EQ(hub(first).knowledge, hub(second).knowledge);
    EXPECT_TRUE(hub(second).knowledge_status) << "the start took the running index's status";
    EXPECT_TRUE(hub(first).knowledge->local_index) << "still running";

    // One window's choice is its own: the assistant off there leaves the program's
    // knowledge running for the window that has it on, and only the last one stops it.
    switch_assistant(second, false);
    // The second window is switched off first, while the first still needs the index. In the other
    // order the test would not tell a shared set-up from one owned by the first window.
    EXPECT_FALSE(hub(second).ai_enabled);
    EXPECT_TRUE(hub(first).ai_enabled);
    EXPECT_TRUE(hub(first).knowledge->local_index) << "still running for the first window";
    switch_assistant(first, false);
    EXPECT_FALSE(hub(first).knowledge->local_index);
}

TEST_F(AssistantWindows, TheStateByteFollowsTheSwitchAndTheAssistantsCommandsFollowIt) {
    const window::MainWindowHandle handle = open(work());
    // Builds the folder menu anew on each call and looks at command names, not labels, so it
    // depends neither on the wording nor on which assistant entries there are.
    auto has_ai_entry = [&] {
        bool found = false;
        (void)handle.update(t.app(), [&](QuillonWindow& w, uikit::Window&, WindowCx&) {
            for (const window::commands::OverlayMenuItem& item :
                 browse::folder_menu_items(app::window::hosts::browse_host(w).ref(), {}))
                if (window::commands::command_name(item.command).starts_with("assistant_")) found = true;
        });
        return found;
    };
    // Whether the command opened the assistant's window, which is closed again.
    auto window_asked_for = [&] {
        // Sent as a key press would send it. The command itself has to refuse while the assistant
        // is off, since a key does not depend on a menu entry being shown.
        with(handle, [](QuillonWindow& w, uikit::Window& platform, WindowCx& cx) {
            window::commands::dispatch_command(w, settings::command_named("open_ai_window"), settings::CommandFrom::key,
                                               platform, cx);
        });
        t.run_until_parked();
        const auto opened = ai::window::find_ai_window(t.app());
        if (!opened) return false;
        // Removed again so that the next call starts without one. A window left open would be
        // found by the last check, which expects none after the switch is off.
        t.app().window(opened->id())->remove();
        t.run_until_parked();
        return true;
    };
    // The assistant starts off, as the settings have it.
    EXPECT_EQ(ai::assistant_state(*window(handle).assistant), 0);
    EXPECT_FALSE(has_ai_entry());
    EXPECT_FALSE(window_asked_for());

    switch_assistant(handle, true);
    EXPECT_EQ(ai::assistant_state(*window(handle).assistant), ai::kAssistantOn);
    // The hub and the window's settings each hold the switch, and one call must set both.
    EXPECT_TRUE(hub(handle).ai_enabled);
    EXPECT_TRUE(window(handle).settings.ai_enabled);
    EXPECT_TRUE(has_ai_entry());
    EXPECT_TRUE(window_asked_for());

    switch_assistant(handle, false);
    EXPECT_EQ(ai::assistant_state(*window(handle).assistant), 0);
    EXPECT_FALSE(has_ai_entry());
    EXPECT_FALSE(window_asked_for());
}

TEST_F(AssistantWindows, ThePrivacySwitchesReachTheWindowsLiveValueByTheNextFrame) {
    const window::MainWindowHandle handle = open(work());
    // The value 1 stands for on, as in the window's live values; `setting_has_value` compares the
    // choice with those.
    const settings::SettingChoice privacy_on = settings::setting_change(settings::SettingId::ai_privacy_mode, 1);
    EXPECT_FALSE(window::setting_has_value(window(handle), privacy_on));

    // The assistant window's switch, drawn off.
    in_hub(handle, [](AiHub& h, HubCx& cx) { ai::hub::toggle_privacy_mode(h, cx, false); });
    // The argument above is the state the switch was drawn in, not the one wanted: false goes in
    // and the live value becomes 1.
    EXPECT_EQ(window::live_setting_values(window(handle)).ai_privacy_mode, 1);
    EXPECT_TRUE(window::setting_has_value(window(handle), privacy_on));
    EXPECT_TRUE(store::read_ai_settings(ai_toml()).privacy_mode);

    // The settings page's switches hand the value they send.
    struct Sent {
        settings::SettingId id;
        std::uint8_t value;
        bool privacy;
        bool knowledge;
    };
    // The rows build on each other, starting from privacy on. The first turns it off, the second
    // turns knowledge on, the third sends the same 1 again and must leave it on, so the value is
    // set and not flipped. The last turns privacy back on and must keep knowledge.
    for (const Sent& sent : {Sent{settings::SettingId::ai_privacy_mode, 0, false, false},
                             Sent{settings::SettingId::ai_knowledge_default, 1, false, true},
                             Sent{settings::SettingId::ai_knowledge_default, 1, false, true},
                             Sent{settings::SettingId::ai_privacy_mode, 1, true, true}}) {
        with(handle, [&](QuillonWindow& w, uikit::Window&, WindowCx& cx) {
            window::apply_setting(w, settings::setting_change(sent.id, sent.value), cx);
        });
        // Each step is checked in the file and in the window's live values, and for both switches,
        // so a change to one that spoils the other is caught.
        const store::AiSettings saved = store::read_ai_settings(ai_toml());
        EXPECT_EQ(saved.privacy_mode, sent.privacy);
        EXPECT_EQ(saved.knowledge_default, sent.knowledge);
        EXPECT_EQ(window::live_setting_values(window(handle)).ai_privacy_mode, sent.privacy ? 1 : 0);
        EXPECT_EQ(window::live_setting_values(window(handle)).ai_knowledge_default, sent.knowledge ? 1 : 0);
    }
}

TEST_F(AssistantWindows, TheAssistantTourIsOfferedOnceWhenTheAssistantBecomesAvailable) {
    // The main tour is marked done before the window opens; otherwise it would be the one offered,
    // as the next test shows.
    write_file(state_file(), "tour = \"done\"\n");
    const window::MainWindowHandle handle = open(work());
    ASSERT_FALSE(window(handle).tour->guide->running());

    switch_assistant(handle, true);
    ASSERT_TRUE(window(handle).tour->guide->running());
    EXPECT_TRUE(window(handle).tour->guide->state()->offer);
    EXPECT_TRUE(window(handle).tour->guide->state()->assistant_only);

    // Put off; later changes of the hub, the assistant staying on, offer nothing again.
    with(handle, [](QuillonWindow& w, uikit::Window&, WindowCx&) { w.tour->guide->end(true); });
    // The theme and the MCP switch both change the hub while the assistant stays on. The offer
    // hangs on the assistant becoming available, not on any change of the hub.
    with(handle, [](QuillonWindow& w, uikit::Window&, WindowCx& cx) { window::toggle_theme(w, cx); });
    in_hub(handle, [](AiHub& h, HubCx& cx) { ai::hub::toggle_mcp(h, cx, false); });
    EXPECT_FALSE(window(handle).tour->guide->running());
}

TEST_F(AssistantWindows, NoAssistantTourBeforeTheMainTourOrAfterItWasSeen) {
    struct Case {
        const char* state;
        bool main_offer;
    };
    // A window closed mid-tour writes state.toml: the case without a tour goes first.
    for (const Case& c : {Case{"tour = \"done\"\nai_tour = \"seen\"\n", false}, Case{"", true}}) {
        SCOPED_TRACE(c.state);
        write_file(state_file(), c.state);
        const window::MainWindowHandle handle = open(work());
        switch_assistant(handle, true);
        // A running tour that is not for the assistant alone is the main one. `running()` is asked
        // first, so the state is read only when there is a tour.
        const bool offered_main =
            window(handle).tour->guide->running() && !window(handle).tour->guide->state()->assistant_only;
        EXPECT_EQ(offered_main, c.main_offer);
        // With both tours behind, nothing may run at all. In the other case the main offer is up,
        // and only its kind matters.
        if (!c.main_offer) {
            EXPECT_FALSE(window(handle).tour->guide->running());
        }
        close(handle);
    }
}

TEST_F(AssistantWindows, TheHubTakesTheLookOfTheWindowAndItsSwitch) {
    const window::MainWindowHandle handle = open(work());
    // Compared with the window's theme and not with a fixed value, so the test holds whichever
    // theme a window starts in. Toggling twice covers both directions.
    EXPECT_EQ(hub(handle).dark, window(handle).theme == settings::Theme::dark);

    with(handle, [](QuillonWindow& w, uikit::Window&, WindowCx& cx) { window::toggle_theme(w, cx); });
    EXPECT_EQ(hub(handle).dark, window(handle).theme == settings::Theme::dark);
    with(handle, [](QuillonWindow& w, uikit::Window&, WindowCx& cx) { window::toggle_theme(w, cx); });
    EXPECT_EQ(hub(handle).dark, window(handle).theme == settings::Theme::dark);

    // Activation hands the window's look over, whatever the hub held before.
    in_hub(handle, [](AiHub& h, HubCx&) { h.dark = !h.dark; });
    with(handle, [](QuillonWindow& w, uikit::Window&, WindowCx& cx) { window::on_window_activation(w, true, cx); });
    EXPECT_EQ(hub(handle).dark, window(handle).theme == settings::Theme::dark);

    // Switched off, the hub lets its provider runtime go.
    switch_assistant(handle, true);
    // Held weakly, so that the test does not keep the runtime alive itself. With a strong pointer
    // the last check could never pass.
    std::weak_ptr<lumenforge::providers::ProviderRuntime> runtime =
        in_hub(handle, [](AiHub& h, HubCx&) { return std::weak_ptr(ai::hub::hub_provider_runtime(h)); });
    // The pointer returned inside the lambda is gone by now, so something in the program must be
    // holding the runtime. After the switch, an empty field in the hub and an expired pointer
    // together show that nobody holds it any longer.
    ASSERT_FALSE(runtime.expired());
    switch_assistant(handle, false);
    EXPECT_FALSE(hub(handle).ai_enabled);
    EXPECT_EQ(hub(handle).provider_runtime, nullptr);
    EXPECT_TRUE(runtime.expired());
}

}  // namespace
}  // namespace quillon::app::testing
