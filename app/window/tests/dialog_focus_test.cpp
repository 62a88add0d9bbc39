// Which input of the open dialog takes the keyboard and the order of its inputs, read from
// real dialog records in the slot; and the text-editing keys of a real main window with a
// dialog open, routed to the input the window last focused or, failing that, to the key
// target.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/batch_rename.h"
#include "app/places/workspace_manager.h"
#include "app/search/search_field_record.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/dialogs/dialog_focus.h"
#include "app/window/hosts/files_host.h"
#include "app/window/keys/key_routing.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
using window::QuillonWindow;

using Inputs = std::vector<Handle<ui::components::TextInput>>;

// A batch-rename record as its opener makes it, in `mode`, with its eight inputs.
window::Modal batch_rename(const Inputs& inputs, files::RenameMode mode) {
    auto record = std::make_unique<files::BatchRenameState>(files::make_batch_rename_state({"/w/a", "/w/b"}, 1));
    for (std::size_t i = 0; i < files::kFieldCount; ++i) record->inputs[i] = inputs[i];
    record->mode = mode;
    return window::BatchRename{
        std::unique_ptr<files::BatchRenameState, window::BatchRenameStateDeleter>(record.release())};
}

window::Modal workspace_manager(const Handle<ui::components::TextInput>& name) {
    auto state = std::make_unique<places::WorkspaceManagerState>();
    state->name_field = name;
    return window::WorkspaceManager{
        std::unique_ptr<places::WorkspaceManagerState, window::WorkspaceManagerStateDeleter>(state.release())};
}

// A server's login prompt with inputs 0 to 2 for user, domain and password; only the
// fields asked for are shown, while the order holds all three.
window::Modal server_login(const Inputs& inputs, bool asks_user, bool asks_domain) {
    window::NetworkCredentials login;
    login.prompt.asks_user = asks_user;
    login.prompt.asks_domain = asks_domain;
    login.user = inputs[0];
    login.domain = inputs[1];
    login.password = inputs[2];
    return login;
}

TEST(DialogFocus, EachKindGivesItsFirstInputAndItsInputsInOrder) {
    TestApp t;
    App& app = t.app();
    Inputs inputs;
    for (std::size_t i = 0; i < files::kFieldCount; ++i) inputs.push_back(ui::components::new_text_input(app));

    struct Case {
        const char* name;
        std::function<window::Modal()> slot;
        std::optional<std::size_t> first;  // index into `inputs`
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        {"empty slot", [] { return window::Modal(); }, std::nullopt, {}},
        {"popup menu",
         [] {
             return window::Modal(window::commands::new_overlay_menu({}, {10, 10}));
         },
         std::nullopt,
         {}},
        {"confirmation", [] { return window::Modal(window::DeleteImmediately{{"/w/a"}}); }, std::nullopt, {}},
        {"quit while busy",
         [] {
             return window::Modal(window::QuitWhileBusy{{"Copying"}, false});
         },
         std::nullopt,
         {}},
        {"secure erase", [] { return window::Modal(window::SecureErase{}); }, std::nullopt, {}},
        {"empty trash", [] { return window::Modal(window::EmptyTrash{}); }, std::nullopt, {}},
        {"delete workspace",
         [] {
             return window::Modal(window::DeleteWorkspace{"Photos", 3, 2});
         },
         std::nullopt,
         {}},
        {"new workspace",
         [&] {
             return window::Modal(window::NewWorkspace{{"/w/a"}, inputs[3], {}, {}});
         },
         3,
         {3}},
        {"workspace manager", [&] { return workspace_manager(inputs[6]); }, 6, {6}},
        {"server login, password only", [&] { return server_login(inputs, false, false); }, 2, {0, 1, 2}},
        {"server login, user and domain", [&] { return server_login(inputs, true, true); }, 0, {0, 1, 2}},
        {"server login, user only", [&] { return server_login(inputs, true, false); }, 0, {0, 1, 2}},
        {"server login, domain only", [&] { return server_login(inputs, false, true); }, 2, {0, 1, 2}},
        {"archive password",
         [&] {
             window::ArchivePassword locked;
             locked.password_input = inputs[4];
             return window::Modal(std::move(locked));
         },
         4,
         {4}},
        {"batch rename, Replace",
         [&] { return batch_rename(inputs, files::RenameMode::replace); },
         files::kFindField,
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"batch rename, Add",
         [&] { return batch_rename(inputs, files::RenameMode::add); },
         files::kAddTextField,
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"batch rename, Format",
         [&] { return batch_rename(inputs, files::RenameMode::format); },
         files::kFormatNameField,
         {0, 1, 2, 3, 4, 5, 6, 7}},
        {"batch rename, suggested names",
         [&] { return batch_rename(inputs, files::RenameMode::suggested); },
         files::kFindField,
         {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    const auto focus = [&](std::size_t i) { return app.read(inputs[i]).focus_handle; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const window::Modal slot = c.slot();
        std::optional<FocusHandle> expected_first;
        if (c.first) expected_first = focus(*c.first);
        EXPECT_EQ(window::dialogs::dialog_focus_handle(slot, app), expected_first);
        std::vector<FocusHandle> expected_order;
        for (std::size_t i : c.order) expected_order.push_back(focus(i));
        EXPECT_EQ(window::dialogs::dialog_focus_order(slot, app), expected_order);
        EXPECT_EQ(window::dialogs::dialog_inputs(slot).size(), c.order.size());
    }
    // Every input is a focus target of its own, so the order tells the eight apart.
    for (std::size_t i = 1; i < inputs.size(); ++i) EXPECT_NE(focus(i), focus(i - 1));

    // A record whose state is gone or whose inputs were never made answers nothing.
    EXPECT_FALSE(window::dialogs::dialog_focus_handle(window::BatchRename{}, app));
    EXPECT_TRUE(window::dialogs::dialog_focus_order(window::WorkspaceManager{}, app).empty());
    EXPECT_FALSE(
        window::dialogs::dialog_focus_handle(batch_rename(Inputs(files::kFieldCount), files::RenameMode::add), app));
    EXPECT_TRUE(
        window::dialogs::dialog_focus_order(batch_rename(Inputs(files::kFieldCount), files::RenameMode::add), app)
            .empty());
}

// ---- The text-editing keys with a dialog open, on a main window.

class DialogTextKeys : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        for (const char* name : {"a.txt", "b.txt"}) write_file(work() / name, name);
        write_file(state_file(), "tour = \"done\"\n");
        main_window = open(work());
        main = *AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
    }

    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    Window& window() { return *t.app().window(main_window.id()); }

    template <typename F>
    void change(F&& fn) {
        t.app().update(main, [&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
            fn(win, cx);
            cx.notify();
        });
        t.run_until_parked();
    }
    // A key as the window's root listener gets it; the dialog's inputs are not drawn yet,
    // so the key goes to the listener itself.
    void key(std::string name, bool ctrl) {
        Modifiers m;
        m.ctrl = ctrl;
        t.app().update(main, [&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
            EventCx event(t.app(), window(), DispatchPhase::Bubble);
            window::keys::on_key_down(win, KeyDownEvent{std::move(name), m, std::nullopt, false}, event, window(), cx);
        });
        t.run_until_parked();
    }
    void set_text(const Handle<ui::components::TextInput>& input, std::string_view text) {
        t.app().update(input, [&](ui::components::TextInput& in, ui::components::TextInput::Cx& cx) {
            in.set_text_quietly(text, cx);
        });
    }
    std::optional<std::string> selected(const Handle<ui::components::TextInput>& input) {
        return t.app().read(input).selected_text();
    }
    void focus(const Handle<ui::components::TextInput>& input) {
        window().focus(t.app().read(input).focus_handle);
        t.run_until_parked();
    }

    window::MainWindowHandle main_window;
    Handle<QuillonWindow> main;
};

TEST_F(DialogTextKeys, WithoutInputsTheKeysFallBackToTheKeyTarget) {
    set_text(w().search_field->input, "hello");
    change([this](QuillonWindow& win, auto&) { *win.modal = window::DeleteImmediately{{work() / "a.txt"}}; });
    window().focus(w().focus);

    // Nothing names a target: Ctrl+A neither selects the files nor the search text.
    ASSERT_FALSE(window::commands::focus_target(w()));
    key("a", true);
    EXPECT_EQ(selected(w().search_field->input), std::nullopt);
    EXPECT_TRUE(w().tab.model.selection().empty());

    // The title-bar search field is the key target: it takes the keys.
    change([](QuillonWindow& win, auto&) { win.search_field->active = true; });
    EXPECT_EQ(window::commands::focus_target(w()), t.app().read(w().search_field->input).focus_handle);
    key("a", true);
    EXPECT_EQ(selected(w().search_field->input), "hello");
    EXPECT_TRUE(w().tab.model.selection().empty());
    EXPECT_EQ(w().modal->kind(), window::ModalKind::DeleteImmediately);
}

TEST_F(DialogTextKeys, TheKeysReachTheInputLastFocusedElseTheDialogsFirstInput) {
    change([this](QuillonWindow& win, Ctx<QuillonWindow>&) {
        files::new_batch_rename(app::window::hosts::files_host(win).ref(), {work() / "a.txt", work() / "b.txt"},
                                window());
    });
    const files::BatchRenameState* record =
        files::open_batch_rename(app::window::hosts::files_host(const_cast<QuillonWindow&>(w())).ref());
    ASSERT_NE(record, nullptr);
    const Inputs inputs(record->inputs.begin(), record->inputs.end());
    const std::vector<std::string> texts = {"find", "with", "text", "4", "name", "1", "2", "pattern"};
    for (std::size_t i = 0; i < inputs.size(); ++i) set_text(inputs[i], texts[i]);

    // The opener gave Find the keyboard.
    EXPECT_EQ(window::commands::focus_target(w()), t.app().read(inputs[files::kFindField]).focus_handle);
    key("a", true);
    EXPECT_EQ(selected(inputs[files::kFindField]), "find");

    // The user clicked into Start: the keys follow, and no other input moves.
    focus(inputs[files::kStartField]);
    key("a", true);
    EXPECT_EQ(selected(inputs[files::kStartField]), "1");
    for (std::size_t i : {files::kReplaceField, files::kAddTextField, files::kFormatNameField})
        EXPECT_EQ(selected(inputs[i]), std::nullopt) << i;
    key("home", false);
    EXPECT_EQ(selected(inputs[files::kStartField]), std::nullopt) << "a caret move reaches Start too";
    EXPECT_EQ(t.app().read(inputs[files::kStartField]).head(), 0u);

    // The keyboard is on none of the inputs: the mode's own input is the key target.
    change([](QuillonWindow& win, auto&) {
        files::open_batch_rename(app::window::hosts::files_host(win).ref())->mode = files::RenameMode::format;
    });
    window().focus(w().focus);
    EXPECT_EQ(window::commands::focus_target(w()), t.app().read(inputs[files::kFormatNameField]).focus_handle);
    key("a", true);
    EXPECT_EQ(selected(inputs[files::kFormatNameField]), "name");
    EXPECT_EQ(selected(inputs[files::kPatternField]), std::nullopt);
    EXPECT_TRUE(w().tab.model.selection().empty()) << "the files stay unselected";
}

}  // namespace
}  // namespace quillon::app::testing
