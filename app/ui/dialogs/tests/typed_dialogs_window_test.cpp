// The dialogs with typed input on the test platform: payloads stored as their openers
// store them, text typed into their fields, links and buttons clicked by element id, and
// what reached the operations they hand on to: the fake gio's answers for a server and a
// fake UDisks2 on a private system bus for a disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/files/batch_rename.h"
#include "app/files/job_lists.h"
#include "app/places/places_record.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/archive_dialogs.h"
#include "app/ui/dialogs/host.h"
#include "app/ui/dialogs/server_dialogs.h"
#include "app/ui/dialogs/tool_dialogs.h"
#include "app/window/chrome_record.h"
#include "bus_support.h"
#include "core/tests/support/test_paths.h"
#include "dialog_host_fixture.h"
#include "linux/network_places.h"
#include "support/fake_udisks.h"

namespace quillon::app::ui::dialogs {
namespace {

using namespace quillon::uikit;
using app::window::QuillonWindow;
using host_tests::DialogHost;
using Input = Handle<components::TextInput>;

namespace stdfs = std::filesystem;

// A connection as gio saw it: the address, whether as a guest, and the answers to its
// user, domain and password questions in that order.
struct Connection {
    // Taken from the last argument of the gio command, so it is the address after the program has
    // brought it into its normal form.
    std::string address;
    // True when the command carried the -a flag.
    bool guest = false;
    // A question answered with a blank line is kept as an empty string, so the positions still
    // match the questions.
    std::vector<std::string> answers;
};
// A mount as UDisks2 saw it: the object unlocked and the passphrase it was sent.
struct Mount {
    // The D-Bus object path, not the label shown in the dialog.
    std::string volume;
    // May be empty: an empty passphrase is sent as it is.
    std::string passphrase;
};

// gio asks for a user, a domain and a password on the share the login tests use and ends
// without mounting; other locations fail at once. UDisks2 refuses every unlock.
constexpr std::string_view kGioScenario = R"({
  "mount smb://nas.local/share": {"steps": [{"out": "User [guest]: "}, {"read": true}, {"out": "Domain [WORKGROUP]: "},
                                            {"read": true}, {"out": "Password: "}, {"read": true}],
                                  "exit": 1, "stderr": "gio: location not found\n"},
  "mount -a smb://nas.local/share": {"exit": 1, "stderr": "gio: location not found\n"},
  "mount": {"exit": 1, "stderr": "gio: location not found\n"}
})";

class TypedDialogs : public DialogHost {
protected:
    void SetUp() override {
        // The variables are noted before the first of them is changed below; noted later, the
        // test's own values would be taken for the originals.
        for (const char* name : {"DBUS_SYSTEM_BUS_ADDRESS", "FAKE_GIO_SCENARIO", "FAKE_GIO_LOG"}) env.keep(name);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its private bus.
        ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
        // Offers one encrypted disk. Its name and label have to agree with backup_path() and
        // backup_volume(), or the unlock would go to an object that does not exist.
        udisks.emplace(bus.address(), std::vector<quillon_linux::testing::Object>{quillon_linux::testing::block(
                                          "sdb1", "Backup", 1, {quillon_linux::testing::encrypted("/")})});
        ASSERT_TRUE(udisks->running());
        // Every unlock is refused unless a test scripts another reply. The call is recorded all
        // the same, which is all that mounts() needs.
        udisks->script(backup_path(), "Unlock",
                       {.error = quillon_linux::BusError{"org.freedesktop.UDisks2.Error.Failed", "refused here"}});
        // Comes after the bus address is set, so that whatever looks for the system bus while the
        // window is set up finds the private one.
        DialogHost::SetUp();
        const std::filesystem::path gio = dir.path() / "gio";
        std::filesystem::copy_file(QUILLON_FAKE_GIO, gio);
        // The copy must be executable by its owner for the program to start it.
        std::filesystem::permissions(gio, std::filesystem::perms::owner_all);
        app::testing::write_file(dir.path() / "gio.json", std::string(kGioScenario));
        ::setenv("FAKE_GIO_SCENARIO", (dir.path() / "gio.json").c_str(), 1);
        ::setenv("FAKE_GIO_LOG", (dir.path() / "gio.log").c_str(), 1);
        // Drops a gio found earlier and then looks again with the copy as the candidate. The check
        // on the next line makes sure that the connections below start the fake and not a gio
        // installed on the computer.
        quillon_linux::forget_gio();
        ASSERT_EQ(quillon_linux::find_gio({{gio.string()}, std::nullopt}), gio.string());
    }
    void TearDown() override {
        // A connection or mount may still be running when the test body ends. The fixture waits
        // for both to settle before it takes away what they use.
        ASSERT_TRUE(
            t.run_until([&] { return !w().chrome->footer.echo_keep && w().places->storage.mounts_in_flight.empty(); },
                        std::chrono::seconds(30)));
        // The copy lies in this test's folder, so its path must not be remembered for the next
        // test.
        quillon_linux::forget_gio();
        DialogHost::TearDown();
    }

    // Names the same object as the block set up above and the volume in backup_volume().
    static std::string backup_path() { return "/org/freedesktop/UDisks2/block_devices/sdb1"; }

    // The connections and mounts that ended so far, oldest first.
    std::vector<Connection> connections() {
        // The footer holds its line while a connection runs, so the log is complete only once the
        // line is released. This throws because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        if (!t.run_until([&] { return !w().chrome->footer.echo_keep; }, std::chrono::seconds(30)))
            throw std::runtime_error("the footer still held a connection's line after 30 s");
        std::vector<Connection> out;
        // The log is read from its start on every call, so the result covers all connections since
        // SetUp and tests compare the growing total.
        std::ifstream in(dir.path() / "gio.log");
        for (std::string line; std::getline(in, line);) {
            // An answer belongs to the run logged last before it. Seven is the length of the
            // prefix with its space, so a line with nothing after it yields an empty answer.
            if (line.starts_with("answer ")) {
                if (!out.empty()) out.back().answers.push_back(line.substr(7));
                continue;
            }
            if (!line.starts_with("run ")) continue;
            std::string args = line.substr(line.find(' ', 4) + 1);
            // Passes over gio commands other than mount, and also a bare mount with no arguments.
            if (!args.starts_with("mount\x1f")) continue;
            Connection made;
            made.guest = args.starts_with("mount\x1f-a\x1f");
            made.address = args.substr(args.rfind('\x1f') + 1);
            out.push_back(std::move(made));
        }
        return out;
    }
    std::vector<Mount> mounts() {
        // An unlock stays in flight until its reply is handled, so waiting for the list to empty
        // ensures the call has been recorded.
        if (!t.run_until([&] { return w().places->storage.mounts_in_flight.empty(); }, std::chrono::seconds(30)))
            throw std::runtime_error("mounts were still in flight after 30 s");
        std::vector<Mount> out;
        // The window makes other calls on the bus too; only the unlocks count, with their object
        // path and first string argument.
        for (const auto& call : udisks->calls())
            if (call.member == "Unlock") out.push_back({call.path, call.first_string});
        return out;
    }

    // Makes a field as an opener would. Masking needs the field's own context, so it goes through
    // an update instead of being set on the handle.
    Input input(std::string_view text = {}, bool masked = false) {
        Input made = components::new_text_input_with_text(t.app(), text);
        t.app().update(
            made, [masked](components::TextInput& in, components::TextInput::Cx& icx) { in.set_masked(masked, icx); });
        return made;
    }
    // Types as the keyboard does: into the field that has the focus.
    void type_into(const Input& field, std::string_view text) {
        // The text is sent to the window, not to a field, so the focus decides where it lands. The
        // frame in between lets the new focus take hold before the text arrives, and the second
        // one draws the result.
        components::focus_search_input(host_window(), field);
        frame();
        t.platform().input(view, TextInputEvent{std::string(text)});
        frame();
    }
    // Reads the stored text, which is the plain text even while the field is masked; what is drawn
    // comes from display_text().
    std::string text_of(const Input& field) { return t.app().read(field).text; }
    bool masked(const Input& field) { return t.app().read(field).masked; }
    // Titles, button labels and link texts are all checked through the accessible name, so these
    // tests also cover what a screen reader is given.
    std::string name_of(const ElementId& id) { return found(id).accessible_name; }

    // Declared before udisks, so it is destroyed after it and the fake service never outlives its
    // bus.
    quillon_linux::testing::PrivateBus bus;
    // Optional because it needs the bus address, and is created only once the bus is known to run.
    std::optional<quillon_linux::testing::FakeUdisks> udisks;
};

// The payload's view of the disk the fake offers. The path has to match backup_path() for the
// scripted reply to apply.
quillon_linux::DriveListEntry backup_volume() {
    return {"/org/freedesktop/UDisks2/block_devices/sdb1", "Backup", "64 GB",
            quillon_linux::DriveListKind::LockedEncrypted};
}

// ---- The cloud-only question.

TEST_F(TypedDialogs, CloudOnlySkipHandsOnTheOtherPathsAndEscapeNothing) {
    // Optional, to tell an action that was never run from one that was run with an empty list.
    std::optional<std::vector<stdfs::path>> received;
    // The command stands in for the action that waited for the answer; it only records the paths
    // it is handed.
    const auto question = [&](std::vector<stdfs::path> paths, std::vector<stdfs::path> cloud) {
        app::window::CloudOnly out;
        out.outcome->paths = std::move(paths);
        out.outcome->cloud_items = std::move(cloud);
        out.outcome->command = [&](places::PlacesHost&, std::vector<stdfs::path> items) {
            received = std::move(items);
        };
        return out;
    };
    // Two of the three paths are in the cloud. The title counts those two, and skipping them hands
    // on the remaining one, /w/b.txt.
    store(question({"/c/a.pdf", "/w/b.txt", "/c/d.pdf"}, {"/c/a.pdf", "/c/d.pdf"}));
    EXPECT_EQ(name_of("dialog-card"), "2 files are only in the cloud");
    EXPECT_EQ(name_of("dialog-confirm"), "Download");
    click("dialog-cancel");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
    EXPECT_EQ(received, std::vector<stdfs::path>{"/w/b.txt"});

    // Every path in the cloud: Skip Those runs nothing.
    received.reset();
    // Taking away the only path leaves 1 - 1 = 0, and the action is then not run at all, not even
    // with an empty list.
    store(question({"/c/a.pdf"}, {"/c/a.pdf"}));
    EXPECT_EQ(name_of("dialog-card"), "a is only in the cloud");
    click("dialog-cancel");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_FALSE(received);

    // Escape closes the question without the waiting action.
    store(question({"/c/a.pdf", "/w/b.txt"}, {"/c/a.pdf"}));
    // Here /w/b.txt could still have been handed on, so this is what separates Escape from Skip
    // Those.
    key("escape");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_FALSE(received);
}

// ---- Tools.

TEST_F(TypedDialogs, PictureQualityDrawsItsRefusalUnderTheField) {
    app::window::ConvertOptions options;
    // The text 250 is only there to be drawn. The refusal comes from the payload; nothing is
    // confirmed in this test.
    options.quality_input = input("250");
    options.quality_error = settings::copy_text(w().catalog, "convert", "quality_invalid");
    store(std::move(options));
    EXPECT_EQ(name_of("dialog-card"), "Picture quality");
    const FoundElement& field = found("dialog-field");
    const FoundElement& note = found("dialog-field-note");
    // The y axis runs downwards, so a greater y means that the note stands below the field.
    EXPECT_GT(note.bounds.origin.y, field.bounds.origin.y);
    EXPECT_EQ(name_of("dialog-confirm"), "Save");
}

TEST_F(TypedDialogs, MetadataCardOffersReplaceOnlyForPicturesCleanedInPlace) {
    app::window::StripMetadata heic;
    // The in-place count keeps its default, and the card treats the picture as one that has to be
    // encoded again.
    heic.request->items = {"/p/IMG_1.HEIC"};
    store(std::move(heic));
    const FoundElement& card = found("dialog-card");
    // The metadata card has its own fixed width, which the test pins.
    EXPECT_EQ(card.bounds.size.width, 480);
    EXPECT_EQ(card.accessible_name, "Remove the hidden info from IMG_1?");
    EXPECT_TRUE(find(ElementId("strip-note", "what")));
    EXPECT_TRUE(find(ElementId("strip-note", "reencoded")));
    EXPECT_FALSE(find(ElementId("strip-note", "replace_note")));
    EXPECT_FALSE(find("strip-replace"));
    EXPECT_EQ(name_of("dialog-confirm"), "Make Copies");

    // Nothing to clean in place: the listener only gives the focus back.
    t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { strip_in_place(win, host_window(), cx); });
    // With no picture to clean in place the call must not close the card or queue a job, although
    // no button for it was drawn.
    EXPECT_EQ(w().modal->kind(), app::window::ModalKind::StripMetadata);
    EXPECT_TRUE(w().jobs->lists.waiting.empty() && w().jobs->lists.running.empty());

    app::window::StripMetadata jpegs;
    jpegs.request->items = {"/p/a.jpg", "/p/b.png"};
    // Both pictures can be cleaned in place, 2 of 2, so the note about encoding again disappears
    // and the replace button appears.
    jpegs.request->in_place_count = 2;
    store(std::move(jpegs), settings::Theme::dark);
    EXPECT_TRUE(find(ElementId("strip-note", "replace_note")));
    EXPECT_FALSE(find(ElementId("strip-note", "reencoded")));
    EXPECT_EQ(name_of("strip-replace"), "Replace Originals");
    // The dialog closes and gives the focus back at once, while the job runs on in the background
    // and is waited for below.
    click("strip-replace");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
    // The cleaning job ran on pictures that are not there.
    ASSERT_TRUE(t.run_until([this] { return !w().jobs->lists.outcomes.empty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(logs.contains("started: Removing the hidden info from 2 pictures", "quillon::jobs"));
    // The job ends with one problem for each missing picture, two in all, instead of stopping at
    // the first.
    EXPECT_EQ(w().jobs->lists.outcomes.back().problems.size(), 2u);
}

TEST_F(TypedDialogs, ChecksumAlgorithmRestartsOnlyWhenItChanges) {
    store(app::window::Checksum{});
    EXPECT_TRUE(find("checksum-dialog"));
    EXPECT_FALSE(find("dialog-card"));
    // Calls the function behind the choice directly, since this test is about its effect on the
    // state and not about the control.
    const auto choose = [&](std::uint8_t algorithm) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { choose_checksum_algorithm(win, algorithm, cx); });
    };
    // Valid only while a checksum dialog is open, so it is not used after the other kind is stored
    // below.
    const auto generation = [&] { return w().modal->get<app::window::Checksum>()->state->generation; };
    // Algorithm 2 is the one already chosen, so the generation stays at 0. Choosing 4 is a change
    // and raises it to 1, once.
    choose(2);
    EXPECT_EQ(generation(), 0u);
    choose(4);
    EXPECT_EQ(w().modal->get<app::window::Checksum>()->state->algorithm, 4);
    EXPECT_EQ(generation(), 1u);

    // Another kind open: nothing happens.
    store(app::window::DeleteImmediately{{"/a"}});
    choose(1);
    EXPECT_EQ(w().modal->kind(), app::window::ModalKind::DeleteImmediately);
}

TEST_F(TypedDialogs, OwnRendersReplaceTheCardAndCompressWrapsItsFields) {
    // These kinds draw their whole dialog themselves, so they are found by their own ids and the
    // shared card is absent.
    store(app::window::EditInfo{});
    EXPECT_TRUE(find("edit-info-dialog"));
    store(app::window::BatchRename{std::unique_ptr<files::BatchRenameState, app::window::BatchRenameStateDeleter>(
        new files::BatchRenameState(files::make_batch_rename_state({"/w/a", "/w/b"}, 1)))});
    EXPECT_TRUE(find("batch-rename"));
    EXPECT_FALSE(find("dialog-card"));

    app::window::Compress compress;
    compress.name_input = input("Archive");
    compress.password_input = input();
    store(std::move(compress));
    EXPECT_EQ(name_of("dialog-card"), "Compress");
    // Compress does use the shared card, with one wrapped field for the name and one for the
    // password.
    EXPECT_EQ(host_window().frame().find_all("dialog-field").size(), 2u);
    EXPECT_EQ(name_of("dialog-confirm"), "Compress");
}

// ---- Archives.

TEST_F(TypedDialogs, ArchivePasswordLinkShowsAndHidesTheTypedPassword) {
    app::window::ArchivePassword locked;
    locked.archive = "/d/x.7z";
    locked.destination = "/d";
    locked.password_input = input({}, true);
    // The payload is moved into the window on the next line, so the test keeps its own handle to
    // the same field. Several tests below do this.
    const Input field = locked.password_input;
    store(std::move(locked));
    type_into(field, "s3cret");
    EXPECT_EQ(text_of(field), "s3cret");
    EXPECT_TRUE(masked(field));
    EXPECT_EQ(name_of("password-reveal"), "Show password");

    // The link changes two things that have to stay in step: the flag in the payload, which picks
    // the link's text, and the mask on the field, which picks what is drawn. The typed text is
    // untouched.
    click("password-reveal");
    EXPECT_TRUE(w().modal->get<app::window::ArchivePassword>()->password_shown);
    EXPECT_FALSE(masked(field));
    EXPECT_EQ(t.app().read(field).display_text().text, "s3cret");
    EXPECT_EQ(name_of("password-reveal"), "Hide password");

    click("password-reveal");
    EXPECT_FALSE(w().modal->get<app::window::ArchivePassword>()->password_shown);
    EXPECT_TRUE(masked(field));
    // Only checks that the drawn text differs from the password, which leaves the masking
    // character open.
    EXPECT_NE(t.app().read(field).display_text().text, "s3cret");
    EXPECT_EQ(name_of("password-reveal"), "Show password");
}

TEST_F(TypedDialogs, IncompleteArchiveDiscardsThroughItsCancelButton) {
    store(app::window::ArchiveIncomplete{"/d/x.part", "x.zip", 2500});
    EXPECT_EQ(name_of("dialog-cancel"), "Discard");
    EXPECT_EQ(name_of("dialog-confirm"), "Keep Recovered Files");
    // Cancel is an action here: it closes the dialog and also gives up the recovered items.
    click("dialog-cancel");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
    // The discarding goes on after the dialog has closed, so the test waits for its log line
    // instead of looking for it at once.
    ASSERT_TRUE(t.run_until([&] { return logs.contains("discarding /d/x.part: ", "quillon::archive_actions"); },
                            std::chrono::seconds(30)));
}

// ---- Names.

TEST_F(TypedDialogs, NameDialogsDrawTheirFieldAndRefusal) {
    const Input tag = input("Work");
    // The title takes the old name from the payload while the field holds its own copy to edit, so
    // typing does not change the title.
    store(app::window::RenameTag{"Work", tag});
    EXPECT_EQ(name_of("dialog-card"), "Rename \u201cWork\u201d");
    EXPECT_TRUE(find("dialog-field"));
    EXPECT_FALSE(find("dialog-field-note"));
    EXPECT_EQ(text_of(tag), "Work");

    // The payload comes with its refusal already set, as after a confirm with an empty name.
    store(app::window::NewWorkspace{
        {}, input(), settings::copy_text(w().catalog, "workspaces", "name_empty"), std::nullopt});
    EXPECT_EQ(name_of("dialog-card"), "New workspace");
    EXPECT_TRUE(find("dialog-field-note"));
    EXPECT_EQ(name_of("dialog-confirm"), "Make Workspace");

    store(app::window::DeleteWorkspace{"Photos", 3, 1});
    EXPECT_EQ(name_of("dialog-card"), "Delete \u201cPhotos\u201d?");
    // Deleting asks for nothing to be typed, so the card has no field.
    EXPECT_FALSE(find("dialog-field"));
}

// ---- Servers and disks.

TEST_F(TypedDialogs, RecentServerRowsConnectToTheirAddressWhateverIsTyped) {
    app::window::ConnectServer prompt;
    prompt.recent = {"smb://a.local/x", "sftp://b.local", "smb://c.local/y"};
    // A different address is left in the field to show that a click on a row ignores it.
    prompt.address = input("smb://elsewhere/z");
    store(std::move(prompt));
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_TRUE(find(ElementId("recent-server", i))) << i;
    EXPECT_FALSE(find(ElementId("recent-server", 3)));
    // The list stands above the title.
    EXPECT_LT(found(ElementId("recent-server", 0)).bounds.origin.y, found("dialog-title").bounds.origin.y);
    click(ElementId("recent-server", 1));
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
    const std::vector<Connection> made = connections();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].address, "sftp://b.local");
    EXPECT_FALSE(made[0].guest);
    // The scenario has no entry of its own for this address, so the plain mount entry applies: it
    // fails without asking anything, and no answers are logged.
    EXPECT_TRUE(made[0].answers.empty());

    store(app::window::ConnectServer{{}, std::nullopt, input()});
    EXPECT_FALSE(find(ElementId("recent-server", 0)));
}

TEST_F(TypedDialogs, ConnectingToBlanksKeepsThePromptWithTheRefusalAndTheText) {
    const Input address = input();
    store(app::window::ConnectServer{{"smb://a.local/x"}, std::nullopt, address});
    type_into(address, "   ");
    click("dialog-confirm");
    // Points to the payload now open, with its error filled in. It must not be read after the
    // second confirm, which closes the dialog.
    const app::window::ConnectServer* again = w().modal->get<app::window::ConnectServer>();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->error, "Enter a server, such as smb://nas.local/share");
    EXPECT_EQ(again->recent, std::vector<std::string>{"smb://a.local/x"});
    // The blanks are kept as typed; the refusal does not clear or trim the field.
    EXPECT_EQ(text_of(again->address), "   ");
    EXPECT_TRUE(find("dialog-field-note"));
    // The refusal comes before gio is started, so the log has no connection.
    EXPECT_TRUE(connections().empty());

    // An address goes on, in its normal form.
    t.app().update(address, [](components::TextInput& in, components::TextInput::Cx& icx) { in.set_text("nas", icx); });
    click("dialog-confirm");
    EXPECT_TRUE(w().modal->empty());
    const std::vector<Connection> made = connections();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].address, "smb://nas");
}

TEST_F(TypedDialogs, CredentialsPassTheTrimmedUserTheExactPasswordOrTheGuest) {
    // One login: whether a user is asked for, what stands in the field, and the line gio should
    // then receive.
    struct Case {
        const char* name;
        bool asks_user;
        std::string user;
        std::string expected_user;  // gio's answer: none given is an empty line
    };
    const Case cases[] = {
        {"trimmed", true, " ann ", "ann"},
        {"only blanks", true, "   ", ""},
        {"not asked", false, "ann", ""},
    };
    // connections() returns everything since SetUp, so each round expects exactly one more than
    // the last.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::window::NetworkCredentials login;
        login.address = "smb://nas.local/share";
        login.host = "nas.local";
        login.prompt.asks_user = c.asks_user;
        login.user = input(c.user);
        // The domain is filled in but not asked for, so gio's domain question must still get an
        // empty line. The same rule turns the user ann into an empty answer in the last case.
        login.domain = input(" WORK ");
        // The leading blanks may be part of the password and must arrive unchanged, whereas " ann
        // " is trimmed to ann.
        login.password = input("  pw", true);
        store(std::move(login));
        EXPECT_EQ(find("dialog-field") != nullptr, true);
        click("dialog-confirm");
        EXPECT_TRUE(w().modal->empty());
        const std::vector<Connection> made = connections();
        ASSERT_EQ(made.size(), ++seen);
        EXPECT_EQ(made.back().address, "smb://nas.local/share");
        EXPECT_FALSE(made.back().guest);
        // User, domain (not asked: none) and the password exactly as typed.
        EXPECT_EQ(made.back().answers, (std::vector<std::string>{c.expected_user, "", "  pw"}));
    }

    // Neither user nor domain asked: the password field alone.
    app::window::NetworkCredentials guest;
    // The same share, but as a guest the command carries -a and meets a scenario entry that asks
    // nothing. The user and password typed here must therefore leave no answer behind.
    guest.address = "smb://nas.local/share";
    guest.host = "nas.local";
    guest.user = input("bob");
    guest.domain = input();
    guest.password = input("typed", true);
    store(std::move(guest));
    EXPECT_EQ(host_window().frame().find_all("dialog-field").size(), 1u);
    click("credentials-guest");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
    const std::vector<Connection> made = connections();
    // The three logins above and this one make four.
    ASSERT_EQ(made.size(), seen + 1);
    EXPECT_TRUE(made.back().guest);
    EXPECT_TRUE(made.back().answers.empty());
}

// The login keeps its own flag, reveal, so the round trip is checked here as well as for the
// archive password.
TEST_F(TypedDialogs, RevealTwiceLeavesTheLoginPasswordMasked) {
    app::window::NetworkCredentials login;
    login.prompt.asks_user = true;
    login.user = input();
    login.domain = input();
    login.password = input("pw", true);
    const Input password = login.password;
    store(std::move(login));
    click("password-reveal");
    EXPECT_FALSE(masked(password));
    EXPECT_EQ(name_of("password-reveal"), "Hide password");
    click("password-reveal");
    EXPECT_TRUE(masked(password));
    EXPECT_FALSE(w().modal->get<app::window::NetworkCredentials>()->reveal);
    EXPECT_EQ(name_of("password-reveal"), "Show password");
}

TEST_F(TypedDialogs, UnlockMountsEvenWithAnEmptyPassphrase) {
    // The refusal comes late enough that the line the confirm sets is still up when read.
    udisks->script(backup_path(), "Unlock",
                   {.error = quillon_linux::BusError{"org.freedesktop.UDisks2.Error.Failed", "refused here"},
                    .delay = std::chrono::milliseconds(1500)});
    // The field is left empty on purpose: an empty passphrase is not refused in the dialog but
    // sent to UDisks2, which decides.
    store(app::window::UnlockDisk{backup_volume(), std::nullopt, input({}, true), false});
    EXPECT_EQ(name_of("dialog-card"), "Unlock Backup");
    click("dialog-confirm");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
    // Read straight after the click, while the delayed reply of 1500 ms is still to come; once the
    // refusal arrives the line may change.
    EXPECT_EQ(w().echo(), "Mounting Backup\u2026");
    // Waits out the delay, then finds the single call with the disk's path and an empty string.
    const std::vector<Mount> made = mounts();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].volume, backup_volume().path);
    EXPECT_EQ(made[0].passphrase, "");
}

TEST_F(TypedDialogs, TypedSecretsReachTheirOperationsAndNoLogLineOrStatus) {
    // Captures at the lowest level and from before the first secret is typed, so even the most
    // detailed lines of every step are searched.
    log::ScopedLogCapture everything{log::Level::Trace};
    // Each dialog gets a secret of its own, so a failure tells which one leaked.
    const std::string secrets[] = {"arch1ve-Secret", "l0gin-Secret", "d1sk-Secret"};

    app::window::ArchivePassword locked;
    locked.archive = "/d/x.7z";
    locked.password_input = input({}, true);
    const Input archive_field = locked.password_input;
    store(std::move(locked));
    type_into(archive_field, secrets[0]);
    // Showing and hiding the password is part of the search, since a log line could also come from
    // the link.
    click("password-reveal");
    click("password-reveal");
    click("dialog-confirm");

    app::window::NetworkCredentials login;
    login.address = "smb://nas.local/share";
    login.host = "nas.local";
    login.prompt.asks_user = true;
    login.user = input();
    login.domain = input();
    login.password = input({}, true);
    const Input login_field = login.password;
    store(std::move(login));
    type_into(login_field, secrets[1]);
    click("password-reveal");
    click("password-reveal");
    click("dialog-confirm");
    // Waits for the login to end before the disk dialog opens, so the two operations do not
    // overlap.
    const std::vector<Connection> made = connections();

    const Input disk_field = input({}, true);
    store(app::window::UnlockDisk{backup_volume(), std::nullopt, disk_field, false});
    type_into(disk_field, secrets[2]);
    // Clicked once only, so the disk's password is confirmed while it is shown in plain text.
    click("password-reveal");
    click("dialog-confirm");

    ASSERT_EQ(made.size(), 1u);
    ASSERT_FALSE(made[0].answers.empty());
    // The password is the last question gio asks, so it is the last answer.
    EXPECT_EQ(made[0].answers.back(), secrets[1]);
    const std::vector<Mount> unlocked = mounts();
    ASSERT_EQ(unlocked.size(), 1u);
    EXPECT_EQ(unlocked[0].passphrase, secrets[2]);
    // Without this check an empty capture would let the searches below pass without having looked
    // at anything.
    EXPECT_FALSE(everything.records().empty());
    for (const std::string& secret : secrets) {
        EXPECT_FALSE(everything.contains(secret)) << secret;
        // Looks at the status line as it stands at the end, after the login and the unlock have
        // both finished.
        EXPECT_EQ(w().status_message.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
}  // namespace quillon::app::ui::dialogs
