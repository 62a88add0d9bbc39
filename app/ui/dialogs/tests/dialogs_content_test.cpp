// The slot's rules and what each confirmation says, worked out from payloads and the
// program's own catalogue.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/settings/copy.h"
#include "app/ui/components/animations.h"
#include "app/ui/dialogs/confirmations.h"
#include "app/window/modal.h"

namespace quillon::app::ui::dialogs {
namespace {

namespace stdfs = std::filesystem;

// The catalogue is loaded on the first call and kept for the rest of the run, so the expected
// sentences below are compared with the wording the program itself loads. It is handed out as a
// const reference, which keeps one test from changing the text another one reads.
const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

// Takes the slot by value so that a payload can be written straight into the call and converted to
// a Modal there. A kind without content throws, which gtest reports as a failure of the running
// test, so callers can read the result without checking it. Kinds expected to have no content must
// call confirmation_content directly.
DialogContent content_of(app::window::Modal modal) {
    std::optional<DialogContent> out = confirmation_content(modal, catalog());
    if (!out) throw std::runtime_error("no content");
    return std::move(*out);
}

// Paths numbered from zero: items(2) gives /home/u/file0.txt and /home/u/file1.txt. The names
// differ, so a test can tell which item a line came from.
std::vector<stdfs::path> items(std::size_t count) {
    std::vector<stdfs::path> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back("/home/u/file" + std::to_string(i) + ".txt");
    return out;
}

// Keeps the order of the body, so comparing the result with a vector also checks the order of the
// lines of that kind. Where they stand among lines of other kinds is lost, which is why some tests
// look at body.front() or body.back() as well.
std::vector<std::string> texts_of(const DialogContent& c, LineKind kind) {
    std::vector<std::string> out;
    for (const BodyLine& line : c.body)
        if (line.kind == kind) out.push_back(line.text);
    return out;
}

// ---- The slot.

TEST(ModalSlot, HoldsOneValueNumberedAsTheKindsAndEmptiesWhenTaken) {
    app::window::Modal slot;
    EXPECT_TRUE(slot.empty());
    // The numbers are pinned: an empty slot is 33 and a menu 34, just past WorkspaceManager at 32.
    // Adding or moving a kind ahead of these shifts them and fails here.
    EXPECT_EQ(static_cast<int>(slot.kind()), 33);
    slot = app::window::commands::OverlayMenu{};
    EXPECT_EQ(static_cast<int>(slot.kind()), 34);
    EXPECT_FALSE(slot.holds_dialog());
    // A dialog replaces the menu.
    slot = app::window::DeleteImmediately{items(2)};
    EXPECT_EQ(static_cast<int>(slot.kind()), 0);
    EXPECT_TRUE(slot.holds_dialog());
    // Asking for a type the slot does not hold gives null, so the menu is really gone and not kept
    // beside the dialog.
    EXPECT_EQ(slot.get<app::window::commands::OverlayMenu>(), nullptr);
    slot = app::window::WorkspaceManager{};
    EXPECT_EQ(static_cast<int>(slot.kind()), 32);
    EXPECT_EQ(app::window::kind_name(app::window::ModalKind::OpenWithSystem), "OpenWithSystem");

    slot = app::window::RunProgram{"/usr/bin/tool", true};
    // take() moves the value out and leaves the slot empty, so whoever handles the dialog owns the
    // payload and the slot can accept another one meanwhile.
    app::window::Modal taken = slot.take();
    EXPECT_TRUE(slot.empty());
    // An assertion rather than an expectation, because the next line dereferences the pointer.
    ASSERT_NE(taken.get<app::window::RunProgram>(), nullptr);
    EXPECT_EQ(taken.get<app::window::RunProgram>()->path, "/usr/bin/tool");
}

TEST(ModalSlot, DestructiveKindsAreTheTenThatCannotBeTakenBack) {
    std::vector<app::window::ModalKind> destructive;
    // Walks the kinds by number, so the result comes out in enumeration order. The expected list
    // has to be in that order too, since comparing vectors is sensitive to it; a newly added
    // destructive kind has to be entered at its place.
    for (std::size_t i = 0; i < app::window::kModalKindCount; ++i)
        if (app::window::is_destructive(static_cast<app::window::ModalKind>(i)))
            destructive.push_back(static_cast<app::window::ModalKind>(i));
    const std::vector<app::window::ModalKind> expected{
        app::window::ModalKind::DeleteImmediately,   app::window::ModalKind::DeleteFromTrash,
        app::window::ModalKind::TrashTooLong,        app::window::ModalKind::TrashRefused,
        app::window::ModalKind::QuitWhileBusy,       app::window::ModalKind::SecureErase,
        app::window::ModalKind::CloseTerminal,       app::window::ModalKind::EmptyTrash,
        app::window::ModalKind::TrashWorkspaceItems, app::window::ModalKind::DeleteWorkspace};
    EXPECT_EQ(destructive, expected);
    // Of the kinds drawn here, the content agrees.
    EXPECT_FALSE(content_of(app::window::RunProgram{"/a"}).destructive);
    // The flag on the drawn content and is_destructive() are two separate answers to the same
    // question. These samples from both sides catch them drifting apart, which would give a dialog
    // the wrong button colour for its keys.
    EXPECT_FALSE(content_of(app::window::OpenWithSystem{}).destructive);
    EXPECT_FALSE(content_of(app::window::DefaultManager{}).destructive);
    EXPECT_TRUE(content_of(app::window::QuitWhileBusy{{"a"}}).destructive);
    EXPECT_TRUE(content_of(app::window::CloseTerminal{}).destructive);
}

TEST(ModalSlot, KindsOfOtherDialogsHaveNoContentHere) {
    // The result is an empty optional, not an empty content, for a dialog drawn elsewhere, for a
    // menu and for an empty slot. content_of would throw on these.
    EXPECT_FALSE(confirmation_content(app::window::Modal(app::window::Checksum{}), catalog()));
    EXPECT_FALSE(confirmation_content(app::window::Modal(app::window::commands::OverlayMenu{}), catalog()));
    EXPECT_FALSE(confirmation_content(app::window::Modal(), catalog()));
}

// ---- Deletes.

TEST(DeleteConfirmations, FiveNameLinesAtMostAndTheOverflowOnlyForDeleteImmediately) {
    struct Case {
        std::size_t count;
        std::string title;
        std::size_t names;
        std::optional<std::string> more;
    };
    // Five names fit without an overflow line and the sixth is the first to be counted instead of
    // named: 6 − 5 gives "1 more", 1200 − 5 gives "1195 more". One item has a title of its own
    // without a number.
    for (const Case& c : {Case{1, "Delete this item immediately?", 1, std::nullopt},
                          Case{5, "Delete 5 items immediately?", 5, std::nullopt},
                          Case{6, "Delete 6 items immediately?", 5, "…and 1 more"},
                          Case{1200, "Delete 1200 items immediately?", 5, "…and 1195 more"}}) {
        SCOPED_TRACE(c.count);
        const DialogContent d = content_of(app::window::DeleteImmediately{items(c.count)});
        EXPECT_EQ(d.title, c.title);
        const auto names = texts_of(d, LineKind::name);
        // Checked with an assertion because names[0] is read next.
        ASSERT_EQ(names.size(), c.names);
        EXPECT_EQ(names[0], "file0.txt");  // the absolute path's last component
        std::vector<std::string> notes{"You can't undo this."};
        // The overflow line is plain text like the warning and comes before it, so it goes to the
        // front of the expected notes.
        if (c.more) notes.insert(notes.begin(), *c.more);
        EXPECT_EQ(texts_of(d, LineKind::text), notes);
        EXPECT_EQ(d.confirm_label, "Delete");
        EXPECT_EQ(d.cancel_label, "Cancel");
        EXPECT_TRUE(d.destructive);
    }

    const DialogContent too_long = content_of(app::window::TrashTooLong{items(12)});
    EXPECT_EQ(too_long.title, "Too long for the Trash");
    // Twelve items still give five names, but the seven left out are not counted in a line of
    // their own; the total is already in the opening sentence.
    EXPECT_EQ(texts_of(too_long, LineKind::name).size(), 5u);
    EXPECT_EQ(too_long.body.front().text,
              "12 items have paths too long for the Trash, so they stayed where they were. Delete them immediately "
              "instead?");
    EXPECT_EQ(texts_of(too_long, LineKind::text).size(), 2u);  // no overflow line

    const DialogContent refused = content_of(app::window::TrashRefused{items(12), "Drive"});
    // The drive's name goes into the sentences of the body, not into the title.
    EXPECT_EQ(refused.title, "Can't move to the Trash");
    EXPECT_EQ(texts_of(refused, LineKind::name).size(), 5u);
    EXPECT_EQ(refused.body.front().text,
              "Drive wouldn't let 12 items go to the Trash, so they stayed where they were. Delete them immediately "
              "instead? That also removes them from Drive.");
    EXPECT_EQ(texts_of(refused, LineKind::text).size(), 2u);
}

TEST(DeleteConfirmations, NamesFromTheLastComponentOrTheWholePath) {
    // The root path has no last component, so the whole path stands in for the name and the title
    // is not left with a gap.
    const DialogContent root = content_of(app::window::DeleteFromTrash{"/"});
    EXPECT_EQ(root.title, "Delete / immediately?");
    // A file name on Linux is any bytes, not necessarily valid UTF-8. The byte 0xFF cannot occur
    // in UTF-8, so it is shown as the replacement character, both in the title and in the full
    // path below it.
    const DialogContent item = content_of(app::window::DeleteFromTrash{"/home/u/.local/share/Trash/files/a\xff.txt"});
    EXPECT_EQ(item.title, "Delete a\xEF\xBF\xBD.txt immediately?");  // U+FFFD for the bad byte
    EXPECT_EQ(texts_of(item, LineKind::name),
              std::vector<std::string>{"/home/u/.local/share/Trash/files/a\xEF\xBF\xBD.txt"});

    // One item is named in the title, several are counted, and the note switches between singular
    // and plural with it. Unlike the immediate deletes above, this note promises that undo works.
    const DialogContent one = content_of(app::window::TrashWorkspaceItems{{"/x/a.txt"}});
    EXPECT_EQ(one.title, "Delete “a.txt”?");
    EXPECT_EQ(texts_of(one, LineKind::text),
              std::vector<std::string>{"This deletes the real file, not just the link. Undo brings it back."});
    const DialogContent three = content_of(app::window::TrashWorkspaceItems{items(3)});
    EXPECT_EQ(three.title, "Delete 3 items?");
    EXPECT_EQ(texts_of(three, LineKind::text),
              std::vector<std::string>{"This deletes the real files, not just the links. Undo brings them back."});
    EXPECT_EQ(three.confirm_label, "Delete");
}

// ---- Empty Trash and secure erase.

TEST(EmptyTrashConfirmation, TitleByCountAndTheFactsLine) {
    // The count is grouped by thousands, 12345 becoming 12,345. Without a count the title says
    // "all items" instead of a number.
    EXPECT_EQ(content_of(app::window::EmptyTrash{12345, std::nullopt, false}).title,
              "Erase 12,345 items in the Trash permanently?");
    EXPECT_EQ(content_of(app::window::EmptyTrash{}).title, "Erase all items in the Trash permanently?");

    struct Case {
        std::optional<app::window::EmptyTrash::Facts> facts;
        bool counting;
        std::optional<std::string> line;
    };
    // The size changes unit at 1024: 1023 stays in bytes and 1024 becomes 1.0 KiB. The unit is
    // chosen before rounding, so 1048575, one byte short of a MiB, is 1023.999 KiB and prints as
    // 1024.0 KiB. 1572864 / 1048576 gives 1.5 MiB. While counting is under way the figures are
    // held back even if some are already there.
    for (const Case& c : {Case{app::window::EmptyTrash::Facts{1, 0}, false, "1 file · 0 B"},
                          Case{app::window::EmptyTrash::Facts{2, 1023}, false, "2 files · 1023 B"},
                          Case{app::window::EmptyTrash::Facts{2, 1024}, false, "2 files · 1.0 KiB"},
                          Case{app::window::EmptyTrash::Facts{0, 1048575}, false, "0 files · 1024.0 KiB"},
                          Case{app::window::EmptyTrash::Facts{12345, 1572864}, false, "12,345 files · 1.5 MiB"},
                          Case{app::window::EmptyTrash::Facts{2, 1024}, true, "Counting files…"},
                          Case{std::nullopt, true, "Counting files…"}, Case{std::nullopt, false, std::nullopt}}) {
        const DialogContent d = content_of(app::window::EmptyTrash{7, c.facts, c.counting});
        const auto facts = texts_of(d, LineKind::facts);
        if (c.line) {
            EXPECT_EQ(facts, std::vector<std::string>{*c.line});
        } else {
            EXPECT_TRUE(facts.empty());
        }
        // The tile goes with the line, so it is there during counting too and absent when there is
        // neither a count nor counting.
        EXPECT_EQ(d.trash_tile, c.line.has_value());
        EXPECT_EQ(texts_of(d, LineKind::text), std::vector<std::string>{"You can't undo this."});
        EXPECT_EQ(d.confirm_label, "Empty Trash");
    }
}

TEST(SecureEraseConfirmation, ConfirmFollowsTheTick) {
    app::window::SecureErase erase;
    // A fresh payload starts unticked, so the confirm button is off until the user says they
    // understood.
    EXPECT_FALSE(content_of(std::move(erase)).enabled);
    app::window::SecureErase ticked;
    // The tick is kept in the state the payload points to, which a default-constructed payload
    // already has.
    ticked.state->understood = true;
    const DialogContent d = content_of(std::move(ticked));
    EXPECT_TRUE(d.enabled);
    EXPECT_EQ(d.confirm_label, "Erase Securely");
    EXPECT_EQ(d.cancel_label, "Cancel");
}

// ---- Quit, run, close, open with.

TEST(QuitConfirmation, CountsWorkAndListsFourAtMost) {
    struct Case {
        std::vector<std::string> work;
        std::string title;
        std::size_t lines;
        std::optional<std::string> more;
    };
    // The limit is four jobs, and the overflow line has the same kind as the jobs. Five jobs
    // therefore give five lines, four jobs and "and 1 more"; six also give five, ending in "and 2
    // more". Zero takes the plural title and lists nothing.
    for (const Case& c : {Case{{"Copying a"}, "Quit while work is running?", 1, std::nullopt},
                          Case{{"a", "b"}, "Quit while 2 jobs are running?", 2, std::nullopt},
                          Case{{"a", "b", "c", "d", "e"}, "Quit while 5 jobs are running?", 5, "and 1 more"},
                          Case{{"a", "b", "c", "d", "e", "f"}, "Quit while 6 jobs are running?", 5, "and 2 more"},
                          Case{{}, "Quit while 0 jobs are running?", 0, std::nullopt}}) {
        const DialogContent d = content_of(app::window::QuitWhileBusy{c.work, false});
        EXPECT_EQ(d.title, c.title);
        const auto lines = texts_of(d, LineKind::name);
        ASSERT_EQ(lines.size(), c.lines);
        if (c.more) {
            EXPECT_EQ(lines.back(), *c.more);
        }
        EXPECT_EQ(texts_of(d, LineKind::text),
                  std::vector<std::string>{"Quitting stops the work. Anything half copied may be left unfinished."});
        EXPECT_EQ(d.confirm_label, "Stop and Quit");
        EXPECT_EQ(d.cancel_label, "Keep Working");
    }
    // The second field says that an erase is among the work. The body then ends with what happens
    // to the file being erased.
    const DialogContent erasing = content_of(app::window::QuitWhileBusy{{"Erasing"}, true});
    EXPECT_EQ(erasing.body.back().text, "The file being erased stays partly overwritten, and is kept.");
}

TEST(RunConfirmation, FileNameInTheTitleAndTheAllowWording) {
    // The second field means the file still lacks permission to run. It changes both the button
    // and the explanation, so the user learns that confirming also marks the file as executable.
    const DialogContent allow = content_of(app::window::RunProgram{"/home/u/Downloads/Tool-1.2.AppImage", true});
    EXPECT_EQ(allow.title, "Run “Tool-1.2.AppImage”?");
    EXPECT_EQ(allow.confirm_label, "Allow and Run");
    EXPECT_EQ(allow.body[0], (BodyLine{LineKind::name, "/home/u/Downloads/Tool-1.2.AppImage"}));
    EXPECT_EQ(allow.body[1].text,
              "This app is not allowed to run yet. Allowing it marks the file as executable. Run it only if you trust "
              "where it came from.");
    EXPECT_EQ(allow.body[2], (BodyLine{LineKind::link, "Open as a document instead"}));

    const DialogContent plain = content_of(app::window::RunProgram{"/", false});
    EXPECT_EQ(plain.title, "Run “/”?");
    EXPECT_EQ(plain.confirm_label, "Run");
    EXPECT_EQ(plain.body[1].text, "This file is a program. Run it only if you trust where it came from.");
}

TEST(CloseTerminalConfirmation, OneLinePerBusyTerminalBeforeTheNote) {
    // The second folder name contains text that looks like a placeholder. It must come out
    // unchanged, so names put into the sentence are not filled a second time.
    const DialogContent d = content_of(
        app::window::CloseTerminal{app::window::TerminalClosing::Tab, 3, {{1, "src"}, {2, "{folder} docs"}}});
    EXPECT_EQ(d.title, "End the running command?");
    EXPECT_EQ(texts_of(d, LineKind::text),
              (std::vector<std::string>{"A command is running in src", "A command is running in {folder} docs",
                                        "Closing ends the shell and what it is running."}));
    EXPECT_EQ(d.confirm_label, "End It");
    // With no busy terminals listed, the closing note is the whole body.
    EXPECT_EQ(content_of(app::window::CloseTerminal{}).body.size(), 1u);
}

TEST(OpenWithSystemConfirmation, PlaceholdersFilledInOrderAndAnEmptyBefore) {
    const DialogContent none = content_of(
        app::window::OpenWithSystem{"Images", "image/png", "org.gnome.Loupe.desktop", std::nullopt, std::nullopt});
    // The application is shown by its desktop id without the ".desktop" ending. With no previous
    // default, {before} is filled with nothing and the sentence keeps its shape.
    EXPECT_EQ(none.title, "Make org.gnome.Loupe the default for Images on this computer?");
    EXPECT_EQ(none.body.front().text,
              "Every app, the file manager included, will open Images with it. It was . Undo changes it back.");
    EXPECT_EQ(none.confirm_label, "Make Default");
    // {before} goes in first, so a name holding "{kind}" is filled too.
    const DialogContent previous = content_of(
        app::window::OpenWithSystem{"Images", "image/png", "b.desktop", "{kind} viewer.desktop", std::nullopt});
    // Traced through: "{kind} viewer.desktop" loses its ending, goes in for {before} as "{kind}
    // viewer", and the later pass for {kind} turns it into "Images viewer". Changing the order of
    // the replacements changes this text.
    EXPECT_EQ(previous.body.front().text,
              "Every app, the file manager included, will open Images with it. It was Images viewer. Undo changes it "
              "back.");
}

TEST(DefaultManagerConfirmation, ProductNameEverywhereAndNotNow) {
    const DialogContent d = content_of(app::window::DefaultManager{});
    EXPECT_EQ(d.title, "Open folders in Quillon?");
    EXPECT_EQ(d.confirm_label, "Make Default");
    EXPECT_EQ(d.cancel_label, "Not Now");
    EXPECT_FALSE(d.destructive);
    ASSERT_EQ(d.body.size(), 1u);
    // npos means that no unfilled placeholder is left in the body.
    EXPECT_EQ(d.body[0].text.find("{product_name}"), std::string::npos);
    EXPECT_NE(d.body[0].text.find("pin Quillon there"), std::string::npos);
    // These two kinds have cancel labels that name an action, because cancelling them does
    // something beyond closing the dialog.
    EXPECT_EQ(cancel_label_for(app::window::ModalKind::CloudOnly, catalog()), "Skip Those");
    EXPECT_EQ(cancel_label_for(app::window::ModalKind::ArchiveIncomplete, catalog()), "Discard");
}

// ---- The breathing curve as the framework's easing.

TEST(Curves, PulseEasingSwingsBetweenBaseAndBasePlusRange) {
    // The curve is a sine around the middle of the range: 0.35 + 0.65 / 2 = 0.675 at the start and
    // at half time, 0.35 + 0.65 = 1.0 at a quarter, and back down to 0.35 at three quarters.
    const uikit::Easing pulse = components::pulse_easing(0.35f, 0.65f);
    EXPECT_NEAR(pulse(0), 0.675f, 1e-5);
    EXPECT_NEAR(pulse(0.25f), 1.0f, 1e-5);
    EXPECT_NEAR(pulse(0.5f), 0.675f, 1e-5);
    EXPECT_NEAR(pulse(0.75f), 0.35f, 1e-5);
    // One and a quarter periods equals a quarter period, so the curve carries on past 1 and can be
    // repeated without a jump.
    EXPECT_NEAR(pulse(1.25f), 1.0f, 1e-5);  // not clamped
}

}  // namespace
}  // namespace quillon::app::ui::dialogs
