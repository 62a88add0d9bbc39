// Every kind of the dialog slot confirmed and cancelled on a headless main window, one
// run per kind: what stays in the slot, where the keyboard goes and what the kind's
// outcome did to real folders, the trash, the settings and the desktop's default.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop/desktop_record.h"
#include "app/files/conflicts.h"
#include "app/places/workspaces.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/frame.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/dialogs/dialog_focus.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "window_fixture.h"

namespace quillon::app::window {
namespace {

namespace stdfs = std::filesystem;
using OutcomeCx = uikit::Ctx<QuillonWindow>;
using app::testing::write_file;

// Runs the values of ModalKind through a real main window, once confirmed and once cancelled.
// row_of() turns a kind into an OutcomeRow: how to make the dialog, whether confirming leaves it
// in the slot, and the conditions to wait for. SetUp builds a desktop of its own in temporary
// folders, then open_and_end() stores the dialog, places the keyboard and ends the dialog. The
// test polls the row's condition first and looks at the slot and the keyboard after that. Row
// callbacks report back through members of the fixture, such as cloud_paths and answer.
class DialogOutcomes;

// One kind of the slot: the dialog as its opener stores it, whether confirming puts it
// back (a refused value, a tick not set, a second step), and the outcome to wait for.
struct OutcomeRow {
    // Called inside a window update. It gets the fixture because the paths differ from run to run,
    // and the context because inputs are created through the app.
    std::function<Modal(DialogOutcomes&, OutcomeCx&)> open;
    // False: the slot must end empty and the main window must have the keyboard. True: the same
    // kind must be in the slot after confirming.
    bool put_back = false;
    // Polled, so it may be called many times and has to give a sound answer each time, also before
    // the outcome has arrived.
    std::function<bool(DialogOutcomes&)> confirmed;  // none: nothing to wait for
    std::function<bool(DialogOutcomes&)> cancelled;  // none: nothing to wait for
    bool needs_tools = false;                        // the machine's programs, not an empty PATH
};

// gtest wants parameter names that are unique and made of letters, digits and underscores, so
// kind_name has to keep to that for every kind.
std::string outcome_kind_name(const ::testing::TestParamInfo<ModalKind>& info) {
    return std::string(kind_name(info.param));
}

// The members are public because the lambdas' helpers outside the class, such as echo_is, use them
// too.
class DialogOutcomes : public app::testing::WindowFixture, public ::testing::WithParamInterface<ModalKind> {
public:
    void SetUp() override {
        WindowFixture::SetUp();
        write_file(state_file(), "tour = \"done\"\n");
        // The desktop of this world: its own configuration and data folders, a file
        // manager of its own, and no session bus; programs the outcomes would start (mount
        // tools, the program runner) are not found, except for the rows that need them.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                 "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"})
            env.keep(name);
        // All of this has to be set before open() at the end of SetUp, so that the window starts
        // in this world. The data folder matters most to the trash rows: trashed() lies below it.
        env.set("XDG_CONFIG_HOME", dir.path() / "xdg-config");
        env.set("XDG_CONFIG_DIRS", dir.path() / "etc");
        env.set("XDG_DATA_HOME", data());
        env.set("XDG_DATA_DIRS", dir.path() / "sys");
        // With no desktop named, no desktop-specific association list applies, leaving the plain
        // mimeapps.list that the DefaultManager row looks for.
        env.unset("XDG_CURRENT_DESKTOP");
        env.unset("DBUS_SESSION_BUS_ADDRESS");
        // Gives folders a handler before the test starts, so that DefaultManager has one to take
        // over from. The OpenWithSystem row names this same entry.
        write_file(dir.path() / "sys" / "applications" / "files.desktop",
                   "[Desktop Entry]\nType=Application\nName=Files\nExec=files %U\nMimeType=inode/directory;\n");
        stdfs::create_directories(dir.path() / "etc");
        stdfs::create_directories(dir.path() / "no-programs");
        // The folder exists but is empty, so a search of PATH finds no program. The row is built
        // here just to read this flag; its open() must not run yet, as there is no window.
        if (!row().needs_tools) env.set("PATH", dir.path() / "no-programs");

        stdfs::create_directories(work() / "a");
        write_file(item(), "x");
        write_file(trashed(), "t");
        main = open(work() / "a");
    }

    // Static, so a row depends on its kind alone. Whatever differs between runs is taken from the
    // fixture handed to the lambdas, which is why SetUp can already ask for a row.
    static OutcomeRow row_of(ModalKind kind);
    // Builds a new row on each call. SetUp, open_and_end() and the test each have their own copy,
    // which works because the results are kept in the fixture and not in the row.
    OutcomeRow row() const { return row_of(GetParam()); }

    QuillonWindow& w() { return const_cast<QuillonWindow&>(window(main)); }
    stdfs::path data() const { return dir.path() / "data"; }
    stdfs::path item() const { return work() / "a" / "item.txt"; }
    stdfs::path trashed() const { return data() / "Trash" / "files" / "old.txt"; }
    // Takes the temporary folder's own name into the workspace name, so the confirmed and the
    // cancelled run do not meet each other's workspace.
    std::string workspace_name() const { return "Trip " + dir.path().filename().string(); }
    stdfs::path staging() const { return work() / "a" / ".broken.quillon-partial-1-2"; }

    template <typename F>
    void act(F&& fn) {
        main.update(t.app(), [&](QuillonWindow& win, uikit::Window& ui, OutcomeCx& cx) {
            fn(win, ui, cx);
            cx.notify();
        });
        // A window that fn closed can be gone once this returns; open_and_end() counts the windows
        // only after it.
        t.run_until_parked();
    }

    // Opens the row's dialog with the keyboard in its field when it has one, as its
    // openers do, then ends it with `end`. Answers whether the window is still there.
    bool open_and_end(const std::function<void(QuillonWindow&, uikit::Window&, OutcomeCx&)>& end) {
        const OutcomeRow r = row();
        act([&](QuillonWindow& win, uikit::Window& ui, OutcomeCx& cx) {
            // Several rows accept any status text as their outcome, so text left from opening the
            // window would satisfy them too early.
            win.status_message.clear();
            *win.modal = r.open(*this, cx);
            // Asked after the slot is filled, because the answer is read from the dialog in it.
            // Kinds without an input leave the keyboard with the main window.
            if (const std::optional<uikit::FocusHandle> field = dialogs::dialog_focus_handle(*win.modal, cx.app()))
                ui.focus(*field);
            else
                ui.focus(win.focus);
        });
        act(end);
        // After a false answer w() must not be used: the window it reads is gone.
        return main_window_count() > 0;
    }
    // Focus can only be asked with the uikit window at hand, so the question goes through act().
    bool main_focused() {
        bool focused = false;
        act([&](QuillonWindow& win, uikit::Window& ui, OutcomeCx&) { focused = win.focus.is_focused(ui); });
        return focused;
    }
    // Work on other threads gets ten seconds of real time.
    [[nodiscard]] bool wait_for(const std::function<bool(DialogOutcomes&)>& done) {
        // Calling an empty std::function throws, so a row without a condition counts as done here.
        if (!done) return true;
        // run_until keeps the app's own tasks going between looks, so results sent back from other
        // threads can arrive while it waits.
        return t.run_until([&] { return done(*this); }, std::chrono::seconds(10));
    }

    window::MainWindowHandle main;
    log::ScopedLogCapture logs{log::Level::Debug};

    // What the rows' actions hand back.
    std::vector<stdfs::path> cloud_paths;
    // Tells an action that ran with no paths from one that did not run; cloud_paths is empty in
    // both cases.
    bool cloud_ran = false;
    // Filled when the Conflict row opens its dialog. It is kept in the fixture because the
    // receiving end has to outlive that call.
    std::optional<quillon::Receiver<files::ConflictReply>> answers;
    // Holds the reply once it has been taken out of the channel, where it can be read only once.
    std::optional<files::ConflictReply> answer;
};

uikit::Handle<ui::components::TextInput> field(OutcomeCx& cx, std::string_view text = {}) {
    return ui::components::new_text_input_with_text(cx.app(), text);
}

bool echo_is(DialogOutcomes& f, std::string_view text);

bool workspace_named(std::string_view name) {
    return std::ranges::any_of(places::workspace_list().list,
                               [&](const places::Workspace& workspace) { return workspace.name == name; });
}

OutcomeRow DialogOutcomes::row_of(ModalKind kind) {
    // These two capture nothing, so the copies stored in a row stay valid after row_of() returns.
    // kept already holds when the dialog opens, so it is a check right after cancelling rather
    // than a wait.
    const auto gone = [](DialogOutcomes& f) { return !stdfs::exists(f.item()); };
    const auto kept = [](DialogOutcomes& f) { return stdfs::exists(f.item()); };
    // Rows are filled by position: opener, put_back, condition after confirming, condition after
    // cancelling and, where given, needs_tools. There is no default case, so a compiler that warns
    // about unhandled values can point out a kind without a row.
    switch (kind) {
        case ModalKind::DeleteImmediately:
            return {[](DialogOutcomes& f, OutcomeCx&) { return Modal(DeleteImmediately{{f.item()}}); }, false, gone,
                    kept};
        case ModalKind::DeleteFromTrash:
            // Uses the file in the trash folder instead of the item, so both conditions look there
            // as well.
            return {[](DialogOutcomes& f, OutcomeCx&) { return Modal(DeleteFromTrash{f.trashed()}); }, false,
                    [](DialogOutcomes& f) { return !stdfs::exists(f.trashed()); },
                    [](DialogOutcomes& f) { return stdfs::exists(f.trashed()); }};
        case ModalKind::TrashTooLong:
            return {[](DialogOutcomes& f, OutcomeCx&) { return Modal(TrashTooLong{{f.item()}}); }, false, gone, kept};
        case ModalKind::TrashRefused:
            return {[](DialogOutcomes& f, OutcomeCx&) {
                        return Modal(TrashRefused{{f.item()}, "Cloud"});
                    },
                    false, gone, kept};
        case ModalKind::QuitWhileBusy:
            // Asked for closing this window: confirmed, the window goes.
            return {[](DialogOutcomes&, OutcomeCx&) {
                        // The condition of this row counts windows and must not call w(), because
                        // success means that the window no longer exists.
                        return Modal(QuitWhileBusy{{}, false, true});
                    },
                    false,
                    [](DialogOutcomes& f) { return f.main_window_count() == 0; },
                    {}};
        case ModalKind::SecureErase:
            // Without the tick the dialog comes back asking for it.
            return {[](DialogOutcomes& f, OutcomeCx&) {
                        // The tick is left as the new record has it, and only the paths are filled
                        // in.
                        SecureErase erase;
                        erase.state->paths = {f.item()};
                        return Modal(std::move(erase));
                    },
                    true,
                    [](DialogOutcomes& f) {
                        // get() gives null when the slot holds another kind, so the pointer is
                        // tested before its state is read. The file must still exist: being asked
                        // for the tick must not erase anything.
                        const SecureErase* open = f.w().modal->get<SecureErase>();
                        return open && open->state->understood_needed && stdfs::exists(f.item());
                    },
                    kept};
        case ModalKind::RunProgram:
            return {[](DialogOutcomes& f, OutcomeCx&) {
                        // The program is never created, so the failure line is the expected end of
                        // a confirmed run.
                        return Modal(RunProgram{f.work() / "a" / "tool.sh", true});
                    },
                    false,
                    [](DialogOutcomes& f) { return echo_is(f, "Could not run tool.sh"); },
                    {}};
        case ModalKind::CloudOnly:
            // Download runs the action on every path; Skip Those without the cloud's.
            return {
                [](DialogOutcomes& f, OutcomeCx&) {
                    CloudOnly dialog;
                    // Two paths, one of them also listed as the cloud's: confirming hands over
                    // both, cancelling only item.txt. Unlike most rows, cancelling here still runs
                    // the action.
                    dialog.outcome->paths = {f.item(), f.work() / "a" / "cloud.txt"};
                    dialog.outcome->cloud_items = {f.work() / "a" / "cloud.txt"};
                    // Stands in the place of the real action and notes what it was given.
                    // Capturing the fixture by reference is fine, as it lives longer than the
                    // dialog.
                    dialog.outcome->command = [&f](places::PlacesHost&, std::vector<stdfs::path> paths) {
                        f.cloud_ran = true;
                        f.cloud_paths = std::move(paths);
                    };
                    return Modal(std::move(dialog));
                },
                false,
                [](DialogOutcomes& f) {
                    // The vectors are compared whole, so the order of the paths counts too: the
                    // item first, then the cloud file.
                    return f.cloud_ran &&
                           f.cloud_paths == std::vector<stdfs::path>{f.item(), f.work() / "a" / "cloud.txt"};
                },
                [](DialogOutcomes& f) { return f.cloud_ran && f.cloud_paths == std::vector<stdfs::path>{f.item()}; }};
        case ModalKind::ConvertOptions:
            return {[](DialogOutcomes&, OutcomeCx& cx) {
                        // The field holds the text "70" and the setting must become the number 70.
                        // After cancelling, the setting must still be unset.
                        return Modal(ConvertOptions{std::nullopt, field(cx, "70")});
                    },
                    false, [](DialogOutcomes& f) { return f.w().settings.convert_quality == std::uint8_t{70}; },
                    [](DialogOutcomes& f) { return !f.w().settings.convert_quality.has_value(); }};
        case ModalKind::EditInfo:
            // The first confirm asks whether to rewrite the files.
            return {[](DialogOutcomes& f, OutcomeCx&) {
                        EditInfo info;
                        info.state->paths = {f.item()};
                        // No reading of the files is started here, so the row itself marks it as
                        // finished.
                        info.state->reading = false;
                        return Modal(std::move(info));
                    },
                    true,
                    [](DialogOutcomes& f) {
                        // One confirm only moves the dialog to its second step. The row stops
                        // there, so it never gets as far as rewriting the file.
                        const EditInfo* open = f.w().modal->get<EditInfo>();
                        return open && open->state->confirming;
                    },
                    {}};
        case ModalKind::StripMetadata:
            // Rows with neither condition rest on what both tests check for every kind: the slot
            // is empty and the keyboard is back with the main window.
            return {[](DialogOutcomes&, OutcomeCx&) { return Modal(StripMetadata{}); }, false, {}, {}};
        case ModalKind::CloseTerminal:
            return {[](DialogOutcomes&, OutcomeCx&) { return Modal(CloseTerminal{}); }, false, {}, {}};
        case ModalKind::Checksum:
            return {[](DialogOutcomes&, OutcomeCx&) { return Modal(Checksum{}); }, false, {}, {}};
        case ModalKind::ConnectServer:
            // An address that names no server keeps the dialog open with its recent list.
            return {[](DialogOutcomes&, OutcomeCx& cx) {
                        // The address field is left empty, which is the refused value. The
                        // condition then asks for the exact message and for the recent list to
                        // have come through unchanged.
                        return Modal(ConnectServer{{"smb://nas.local/share"}, std::nullopt, field(cx)});
                    },
                    true,
                    [](DialogOutcomes& f) {
                        const ConnectServer* open = f.w().modal->get<ConnectServer>();
                        return open && open->error == "Enter a server, such as smb://nas.local/share" &&
                               open->recent == std::vector<std::string>{"smb://nas.local/share"};
                    },
                    {}};
        case ModalKind::EmptyTrash:
            // The emptying runs and reports; here, without the desktop's tool, that it failed.
            return {[](DialogOutcomes&, OutcomeCx&) {
                        return Modal(EmptyTrash{1, std::nullopt, false});
                    },
                    false,
                    [](DialogOutcomes& f) { return !f.w().echo().empty() && !f.w().echo().starts_with("Emptying"); },
                    [](DialogOutcomes& f) { return stdfs::exists(f.trashed()); }};
        case ModalKind::ArchivePassword:
            return {[](DialogOutcomes& f, OutcomeCx& cx) {
                        // locked.zip is never written. The row asks only that confirming hands a
                        // job over, not that the job succeeds.
                        return Modal(ArchivePassword{
                            f.work() / "a" / "locked.zip", {}, std::nullopt, field(cx, "pw"), false, 1});
                    },
                    false,
                    [](DialogOutcomes& f) { return !app::testing::taken_job_labels(f.w(), f.logs).empty(); },
                    {}};
        case ModalKind::ArchiveIncomplete:
            // Keep moves what was recovered out of its hidden folder; Discard removes it.
            return {[](DialogOutcomes& f, OutcomeCx&) {
                        // The folder is made here because no other row needs it. Both ways of
                        // ending the dialog must remove it, so the status text is what shows that
                        // the confirmed run reported something.
                        write_file(f.staging() / "part.txt", "p");
                        return Modal(ArchiveIncomplete{f.staging(), "broken.zip", 1});
                    },
                    false, [](DialogOutcomes& f) { return !stdfs::exists(f.staging()) && !f.w().echo().empty(); },
                    [](DialogOutcomes& f) { return !stdfs::exists(f.staging()); }};
        case ModalKind::NetworkCredentials:
            return {[](DialogOutcomes&, OutcomeCx& cx) {
                        NetworkCredentials login;
                        // Names under .invalid are reserved and never resolve, so no real server
                        // can be reached. Any status text counts as the outcome.
                        login.address = "smb://nas.invalid/share";
                        login.host = "nas.invalid";
                        login.prompt.asks_user = true;
                        login.user = field(cx, " ann ");
                        login.domain = field(cx);
                        login.password = field(cx, "secret");
                        return Modal(std::move(login));
                    },
                    false,
                    [](DialogOutcomes& f) { return !f.w().echo().empty(); },
                    {}};
        case ModalKind::UnlockDisk:
            return {
                [](DialogOutcomes&, OutcomeCx& cx) {
                    // The device path does not exist, so no real disk is touched; the row waits
                    // for whatever the attempt reports.
                    return Modal(UnlockDisk{{"/nowhere/disk", "Disk", "", quillon_linux::DriveListKind::FstabNetwork},
                                            std::nullopt,
                                            field(cx, "phrase")});
                },
                false,
                [](DialogOutcomes& f) { return !f.w().echo().empty(); },
                {}};
        case ModalKind::AiSheet:
            return {[](DialogOutcomes&, OutcomeCx&) { return Modal(AiSheet{}); }, false, {}, {}};
        case ModalKind::DefaultManager:
            // Make Default turns the switch on; Not Now changes nothing.
            return {[](DialogOutcomes&, OutcomeCx&) { return Modal(DefaultManager{}); }, false,
                    [](DialogOutcomes& f) {
                        // Both the window's own record and the status line have to agree before
                        // the confirmed run counts as done.
                        return f.w().desktop->default_manager_state == 1 && echo_is(f, "Quillon now opens folders");
                    },
                    [](DialogOutcomes& f) {
                        // SetUp writes no mimeapps.list, so finding one after cancelling would
                        // mean that the defaults had been changed.
                        return f.w().desktop->default_manager_state != 1 &&
                               !stdfs::exists(f.dir.path() / "xdg-config" / "mimeapps.list");
                    },
                    true};
        case ModalKind::CommandPalette:
            return {[](DialogOutcomes&, OutcomeCx& cx) {
                        // The palette has a filter field but no commands, so confirming has
                        // nothing to run and just closes it.
                        return Modal(CommandPalette{field(cx), {}, 0});
                    },
                    false,
                    {},
                    {}};
        case ModalKind::ShortcutMap:
            return {[](DialogOutcomes&, OutcomeCx& cx) {
                        return Modal(ShortcutMap{field(cx), {}, {}});
                    },
                    false,
                    {},
                    {}};
        case ModalKind::TagPicker:
            return {[](DialogOutcomes& f, OutcomeCx& cx) {
                        TagPicker picker;
                        picker.items = {f.item()};
                        picker.filter = field(cx);
                        return Modal(std::move(picker));
                    },
                    false,
                    {},
                    {}};
        case ModalKind::RenameTag:
            return {[](DialogOutcomes&, OutcomeCx& cx) {
                        return Modal(RenameTag{"red", field(cx, "crimson")});
                    },
                    false,
                    {},
                    {}};
        case ModalKind::NewWorkspace:
            // The workspace list is the process's: each run names its own.
            return {[](DialogOutcomes& f, OutcomeCx& cx) {
                        // Only the name is filled in, with no items. The condition looks for that
                        // name in the process-wide list.
                        return Modal(NewWorkspace{{}, field(cx, f.workspace_name()), std::nullopt, std::nullopt});
                    },
                    false, [](DialogOutcomes& f) { return workspace_named(f.workspace_name()); },
                    [](DialogOutcomes& f) { return !workspace_named(f.workspace_name()); }};
        case ModalKind::TrashWorkspaceItems:
            return {[](DialogOutcomes& f, OutcomeCx&) { return Modal(TrashWorkspaceItems{{f.item()}}); }, false, gone,
                    kept};
        case ModalKind::DeleteWorkspace:
            return {[](DialogOutcomes&, OutcomeCx&) {
                        // The id is made up and belongs to no workspace created by this row, so
                        // confirming is tested without one to delete.
                        return Modal(DeleteWorkspace{"Trip", 987654, 0});
                    },
                    false,
                    {},
                    {}};
        case ModalKind::OpenWithSystem:
            return {[](DialogOutcomes& f, OutcomeCx&) {
                        // The application is given as the path of the entry that SetUp wrote. The
                        // row accepts any status text, whether the change worked or not.
                        return Modal(OpenWithSystem{"Text files", "text/plain",
                                                    (f.dir.path() / "sys" / "applications" / "files.desktop").native(),
                                                    std::nullopt, std::nullopt});
                    },
                    false,
                    [](DialogOutcomes& f) { return !f.w().echo().empty(); },
                    {}};
        case ModalKind::Conflict:
            // Confirmed: keep both; cancelled: the asking transfer hears no answer.
            return {[](DialogOutcomes& f, OutcomeCx&) {
                        auto [reply, answers] = quillon::make_channel<files::ConflictReply>(1);
                        // The receiving end goes to the fixture before the sending end moves into
                        // the dialog; both would otherwise end with this lambda.
                        f.answers.emplace(std::move(answers));
                        return Modal(
                            ConflictPrompt{files::ConflictRequest{std::move(reply), "/s/x", "/d/x"}, "a", "b", true});
                    },
                    false,
                    [](DialogOutcomes& f) {
                        // try_receive() takes the reply out of the channel. It is saved in the
                        // fixture, because a later call of this condition would find the channel
                        // empty.
                        if (auto answer = f.answers->try_receive()) f.answer = *answer;
                        return f.answer && f.answer->choice == fs::ConflictChoice::KeepBoth && f.answer->for_all;
                    },
                    {}};
        case ModalKind::Compress:
            // A name that is not one file name ends the dialog without an archive.
            return {[](DialogOutcomes& f, OutcomeCx& cx) {
                        // The slash in " a/b " would name a folder and a file, so no archive job
                        // may be taken up for it.
                        return Modal(Compress{{f.item()}, field(cx, " a/b "), field(cx), 0, 0});
                    },
                    false,
                    [](DialogOutcomes& f) { return app::testing::taken_job_labels(f.w(), f.logs).empty(); },
                    {}};
        case ModalKind::BatchRename:
            // This record has no rename state behind it, so both ways of ending the dialog have to
            // cope with a missing one.
            return {[](DialogOutcomes&, OutcomeCx&) { return Modal(BatchRename{}); }, false, {}, {}};
        case ModalKind::WorkspaceManager:
            return {[](DialogOutcomes&, OutcomeCx&) { return Modal(WorkspaceManager{}); }, false, {}, {}};
        case ModalKind::None:
            // An empty slot belongs to the run too: confirming and cancelling must leave it empty
            // and the keyboard where it was.
            return {[](DialogOutcomes&, OutcomeCx&) { return Modal(); }, false, {}, {}};
        case ModalKind::Menu:
            return {[](DialogOutcomes&, OutcomeCx&) { return Modal(commands::OverlayMenu{}); }, false, {}, {}};
    }
    // Reached only by a value that no case names. Its opener is empty and throws when called, so
    // such a kind fails its tests instead of passing unnoticed.
    return {};
}

// Compares the whole line, so a progress text does not match and the wait goes on to the final
// one.
bool echo_is(DialogOutcomes& f, std::string_view text) {
    return f.w().echo() == text;
}

TEST_P(DialogOutcomes, ConfirmingRunsTheKindsOutcomeAndGivesTheKeyboardBack) {
    const OutcomeRow r = row();
    const bool open =
        open_and_end([](QuillonWindow& win, uikit::Window& ui, OutcomeCx& cx) { dialogs::confirm_modal(win, ui, cx); });
    // With the window gone there is no slot or keyboard to look at, so the row's condition is the
    // whole check. For QuitWhileBusy that is a window count of zero.
    if (!open) {
        ASSERT_TRUE(wait_for(r.confirmed)) << "the window was closed by " << kind_name(GetParam()) << " only";
        return;
    }
    // The outcome comes first: some results arrive from other threads, and the slot is judged once
    // they are in.
    ASSERT_TRUE(wait_for(r.confirmed)) << w().echo();
    // A dialog that was put back keeps the slot, so the keyboard is not expected in the main
    // window then.
    if (r.put_back) {
        EXPECT_EQ(w().modal->kind(), GetParam());
    } else {
        EXPECT_TRUE(w().modal->empty()) << kind_name(w().modal->kind());
        EXPECT_TRUE(main_focused());
    }
}

TEST_P(DialogOutcomes, CancellingEmptiesTheSlotAndGivesTheKeyboardBack) {
    const OutcomeRow r = row();
    // Cancelling must leave the window open for every kind, including the question about closing
    // it.
    ASSERT_TRUE(open_and_end(
        [](QuillonWindow& win, uikit::Window& ui, OutcomeCx& cx) { ui::dialogs::cancel_dialog(win, ui, cx); }));
    ASSERT_TRUE(wait_for(r.cancelled)) << w().echo();
    // put_back plays no part here: SecureErase and EditInfo stay after a confirm but must go when
    // cancelled.
    EXPECT_TRUE(w().modal->empty()) << kind_name(w().modal->kind());
    EXPECT_TRUE(main_focused());
}

std::vector<ModalKind> every_kind() {
    std::vector<ModalKind> out;
    // Relies on the kinds being numbered from zero without gaps. With a count of 3 it would give
    // the values 0, 1 and 2. A new kind joins both tests by itself and then needs a row in
    // row_of().
    for (std::size_t i = 0; i < kModalKindCount; ++i) out.push_back(static_cast<ModalKind>(i));
    return out;
}

// Makes one instance of both tests per kind, with the kind's name as the ending, so a single kind
// can be picked with a gtest filter.
INSTANTIATE_TEST_SUITE_P(EveryKind, DialogOutcomes, ::testing::ValuesIn(every_kind()), outcome_kind_name);

}  // namespace
}  // namespace quillon::app::window
