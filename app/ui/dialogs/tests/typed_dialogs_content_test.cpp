// What the dialogs with typed input, links and rows say, worked out from payloads and
// the program's own catalogue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/copy.h"
#include "app/ui/dialogs/tool_dialogs.h"
#include "app/ui/dialogs/typed_dialog.h"

namespace quillon::app::ui::dialogs {
namespace {

namespace stdfs = std::filesystem;

// Loaded once, on first use, and shared by the tests below. Expected texts are mostly written out
// as literals, so a changed catalogue entry shows up as a failure here.
const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

// Takes the modal by value, so a test can pass a payload directly and have it converted. The modal
// is gone once this returns, so the content has to own its texts. A kind without content throws,
// which fails the calling test instead of reading an empty optional.
TypedDialog content_of(app::window::Modal modal) {
    std::optional<TypedDialog> out = typed_dialog_content(modal, catalog());
    if (!out) throw std::runtime_error("no content");
    return std::move(*out);
}

// Keeps the order of the parts and any repeats, so comparing the result also checks the order on
// screen. No matching part gives an empty list.
std::vector<std::string> texts_of(const std::vector<BodyPart>& parts, PartKind kind) {
    std::vector<std::string> out;
    for (const BodyPart& part : parts)
        if (part.kind == kind) out.push_back(part.text);
    return out;
}

// Finds the first part of the kind, or null. The pointer leads into the caller's vector and is
// good only until that dialog is assigned again.
const BodyPart* part_of(const std::vector<BodyPart>& parts, PartKind kind) {
    for (const BodyPart& part : parts)
        if (part.kind == kind) return &part;
    return nullptr;
}

// Builds a question in which every selected path is in the cloud. The copy into paths must come
// before the move into cloud_items, or there would be nothing left to copy.
app::window::CloudOnly cloud_question(std::vector<stdfs::path> cloud) {
    app::window::CloudOnly out;
    out.outcome->paths = cloud;
    out.outcome->cloud_items = std::move(cloud);
    return out;
}

// The in-place count is given by the caller and is not worked out from the names, so each test
// must pass a number that fits its items.
app::window::StripMetadata strip(std::vector<stdfs::path> items, std::size_t in_place) {
    app::window::StripMetadata out;
    out.request->items = std::move(items);
    out.request->in_place_count = in_place;
    return out;
}

// ---- Stems and the kinds of other rooms.

TEST(TypedDialogs, FileStemsDropTheLastExtensionOnly) {
    // A leading dot does not start an extension, so .bashrc stays whole and .bashrc.bak loses only
    // .bak. A path that ends in a slash has no last name and gives an empty stem. The byte FF is
    // not valid UTF-8 and comes out as the replacement character, the three bytes EF BF BD.
    const std::pair<stdfs::path, std::string> cases[] = {
        {"/a/Report.final.pdf", "Report.final"},
        {"/x/archive.tar.gz", "archive.tar"},
        {"/home/u/.bashrc", ".bashrc"},
        {"/home/u/.bashrc.bak", ".bashrc"},
        {"/a/..", ".."},
        {"/a/b/", ""},
        {"/", ""},
        {"plain", "plain"},
        {"/a/b\xff.jpg", "b\xEF\xBF\xBD"},
    };
    for (const auto& [path, stem] : cases) EXPECT_EQ(file_stem(path), stem) << path;
}

// An empty optional is the answer for kinds drawn in other ways, and also for a modal that holds
// nothing.
TEST(TypedDialogs, OnlyTheKindsWithTypedInputOrLinksHaveContentHere) {
    EXPECT_FALSE(typed_dialog_content(app::window::Modal(app::window::DeleteImmediately{{"/a"}}), catalog()));
    EXPECT_FALSE(typed_dialog_content(app::window::Modal(app::window::Checksum{}), catalog()));
    EXPECT_FALSE(typed_dialog_content(app::window::Modal(app::window::StripMetadata{}), catalog()));
    EXPECT_FALSE(typed_dialog_content(app::window::Modal(app::window::ConflictPrompt{}), catalog()));
    EXPECT_FALSE(typed_dialog_content(app::window::Modal(), catalog()));
}

// ---- Tools and the cloud.

TEST(TypedDialogs, CloudOnlyTitleNamesOneStemOrCountsAndOffersDownloadOrSkip) {
    // One path is named by its stem, so Report.final.pdf loses only .pdf; from two on the title
    // gives the count instead.
    const std::pair<std::vector<stdfs::path>, std::string> cases[] = {
        {{"/a/Report.final.pdf"}, "Report.final is only in the cloud"},
        {{"/home/u/.bashrc"}, ".bashrc is only in the cloud"},
        {{"/a/1", "/a/2", "/a/3"}, "3 files are only in the cloud"},
    };
    for (const auto& [cloud, title] : cases) {
        const TypedDialog c = content_of(cloud_question(cloud));
        EXPECT_EQ(c.title, title);
        EXPECT_EQ(texts_of(c.body, PartKind::text),
                  std::vector<std::string>{"Reading them downloads them to this computer first."});
        EXPECT_EQ(c.confirm_label, "Download");
        // The cancel button has a label of its own because it does more than close: it goes on
        // without the cloud files.
        EXPECT_EQ(c.cancel_label, "Skip Those");
        EXPECT_FALSE(c.destructive);
    }
}

TEST(TypedDialogs, PictureQualityShowsTheRefusalUnderTheFieldAndTheNoteBelow) {
    app::window::ConvertOptions options;
    // The payload carries the finished sentence, not an error code, so the test takes it from the
    // catalogue the way a refusal would.
    options.quality_error = settings::copy_text(catalog(), "convert", "quality_invalid");
    const TypedDialog c = content_of(std::move(options));
    EXPECT_EQ(c.title, "Picture quality");
    // The size is asserted because the next lines index both parts.
    ASSERT_EQ(c.body.size(), 2u);
    EXPECT_EQ(c.body[0].kind, PartKind::field);
    EXPECT_EQ(c.body[0].note, "Type a number from 1 to 100, or leave it empty.");
    EXPECT_EQ(c.body[1].text,
              "1 to 100 for JPEG and WebP (and AVIF where built in); empty uses each format's own. 100 makes WebP "
              "lossless.");
    EXPECT_EQ(c.confirm_label, "Save");
    EXPECT_EQ(c.cancel_label, "Cancel");
    // Without an error the field has no note at all, as opposed to an empty one.
    EXPECT_FALSE(content_of(app::window::ConvertOptions{}).body[0].note);
}

// The notes are catalogue keys, not sentences, and their order is the order in which the card
// lists them.
TEST(TypedDialogs, MetadataCardNotesFollowWhatCanBeCleanedInPlace) {
    struct Case {
        const char* name;
        std::vector<stdfs::path> items;
        std::size_t in_place;
        std::vector<std::string> notes;
        bool replace;
    };
    // The two conditions are independent. Fewer pictures in place than items brings the reencoded
    // note, and at least one in place brings the replace note and its button. So 0 of 2 gives the
    // first, 2 of 2 the second, and 1 of 2 both.
    const Case cases[] = {
        {"HEIC only", {"/p/a.heic", "/p/b.heic"}, 0, {"what", "reencoded"}, false},
        {"JPEG only", {"/p/a.jpg", "/p/b.jpg"}, 2, {"what", "replace_note"}, true},
        {"a mix", {"/p/a.jpg", "/p/b.heic"}, 1, {"what", "reencoded", "replace_note"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary payload lives until the end of this statement, long enough for strip_card
        // to read the request; the card is then used on its own.
        const StripCard card = strip_card(*strip(c.items, c.in_place).request, catalog());
        EXPECT_EQ(card.notes, c.notes);
        EXPECT_EQ(card.replace, c.replace);
        EXPECT_EQ(card.title, "Remove the hidden info from 2 pictures?");
    }
    // A single picture is named by its stem, IMG_1 for IMG_1.HEIC, where two or more are counted.
    EXPECT_EQ(strip_card(*strip({"/p/IMG_1.HEIC"}, 0).request, catalog()).title, "Remove the hidden info from IMG_1?");
    // The cards above are compared by key, so this line is what ties one key to the words the user
    // reads.
    EXPECT_EQ(settings::copy_text(catalog(), "strip_metadata", "replace_note"),
              "Replace Originals rewrites the files and can't be undone.");
}

// ---- Archives.

TEST(TypedDialogs, ArchivePasswordNamesTheArchiveAndItsLinkFollowsTheShownFlag) {
    // The sentence uses the full file name, x.7z, and not the stem that the cloud question and the
    // metadata card use.
    app::window::ArchivePassword locked;
    locked.archive = "/d/x.7z";
    TypedDialog c = content_of(std::move(locked));
    EXPECT_EQ(c.title, "This archive is locked");
    EXPECT_EQ(texts_of(c.body, PartKind::text), std::vector<std::string>{"Enter the password for x.7z."});
    ASSERT_TRUE(part_of(c.body, PartKind::field));
    // No wrong password has been reported yet, so the field stands without a note.
    EXPECT_FALSE(part_of(c.body, PartKind::field)->note);
    const BodyPart* link = part_of(c.body, PartKind::link);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->id, "password-reveal");
    EXPECT_EQ(link->text, "Show password");
    EXPECT_EQ(c.confirm_label, "Extract");
    EXPECT_EQ(c.cancel_label, "Cancel");

    app::window::ArchivePassword again;
    // The root has no last name, so the sentence is left with an empty place for it.
    again.archive = "/";
    again.password_shown = true;
    again.password_error = settings::copy_text(catalog(), "archive", "wrong_password");
    // This replaces the body that link points into, so the parts are looked up afresh below.
    c = content_of(std::move(again));
    EXPECT_EQ(texts_of(c.body, PartKind::text), std::vector<std::string>{"Enter the password for ."});
    EXPECT_EQ(part_of(c.body, PartKind::link)->text, "Hide password");
    EXPECT_EQ(part_of(c.body, PartKind::field)->note, "That password did not work. Try again.");
}

TEST(TypedDialogs, IncompleteArchiveGroupsTheCountAndDiscardsOnCancel) {
    // The sentence names the archive, x.zip, and not the partial folder's path. The count is
    // grouped by thousands, 2500 as 2,500.
    const TypedDialog c = content_of(app::window::ArchiveIncomplete{"/d/x.part", "x.zip", 2500});
    EXPECT_EQ(c.title, "This archive is incomplete");
    EXPECT_EQ(texts_of(c.body, PartKind::text),
              std::vector<std::string>{"x.zip ends early. It's probably a download that stopped before finishing. "
                                       "2,500 items came out whole. Keep them, or discard them and download the "
                                       "archive again."});
    EXPECT_EQ(c.confirm_label, "Keep Recovered Files");
    EXPECT_EQ(c.cancel_label, "Discard");
}

// ---- Names.

TEST(TypedDialogs, NameDialogsSayWhatIsNamedOrRemoved) {
    // The field handle is left empty: the title comes from the tag's old name in the payload, not
    // from the text in the field.
    TypedDialog c = content_of(app::window::RenameTag{"Work", {}});
    EXPECT_EQ(c.title, "Rename \u201cWork\u201d");
    EXPECT_EQ(c.confirm_label, "Rename");
    ASSERT_EQ(c.body.size(), 1u);
    EXPECT_FALSE(c.body[0].note);

    // The refusal is passed through word for word as the note under the field.
    c = content_of(app::window::NewWorkspace{{}, {}, "Give the workspace a name", std::nullopt});
    EXPECT_EQ(c.title, "New workspace");
    EXPECT_EQ(c.confirm_label, "Make Workspace");
    EXPECT_EQ(c.body[0].note, "Give the workspace a name");
    EXPECT_FALSE(c.destructive);

    // Only 1 takes the singular; 0 takes the plural like the larger counts. This text prints the
    // count ungrouped, 1500, unlike the incomplete archive's 2,500.
    const std::pair<std::size_t, std::string> bodies[] = {
        {1, "The workspace and its list of 1 item go. The file itself stays where it is. Undo brings it back."},
        {0, "The workspace and its list of 0 items go. The files themselves stay where they are. Undo brings it back."},
        {1500,
         "The workspace and its list of 1500 items go. The files themselves stay where they are. Undo brings it "
         "back."},
    };
    for (const auto& [count, body] : bodies) {
        c = content_of(app::window::DeleteWorkspace{"Photos", 4, count});
        EXPECT_EQ(texts_of(c.body, PartKind::text), std::vector<std::string>{body});
        EXPECT_EQ(c.title, "Delete \u201cPhotos\u201d?");
        EXPECT_EQ(c.confirm_label, "Delete Workspace");
        EXPECT_TRUE(c.destructive);
    }
}

// ---- Servers and disks.

TEST(TypedDialogs, ConnectServerListsRecentServersAboveOnlyWhenThereAreSome) {
    TypedDialog c = content_of(app::window::ConnectServer{});
    // With no recent servers the heading goes too, so the lead is empty and not a bare title.
    EXPECT_TRUE(c.lead.empty());
    EXPECT_EQ(c.title, "Connect to server");
    EXPECT_EQ(c.confirm_label, "Connect");
    EXPECT_EQ(texts_of(c.body, PartKind::small),
              std::vector<std::string>{"Logins saved by Files are used automatically. Otherwise Quillon asks for a "
                                       "user name and password, and does not keep them."});

    app::window::ConnectServer recent;
    recent.recent = {"smb://a/x", "sftp://b", "smb://c/y"};
    c = content_of(std::move(recent));
    EXPECT_EQ(texts_of(c.lead, PartKind::heading), std::vector<std::string>{"Recent servers"});
    EXPECT_EQ(texts_of(c.lead, PartKind::row), (std::vector<std::string>{"smb://a/x", "sftp://b", "smb://c/y"}));
    // The heading takes lead[0], so server i stands at lead[i + 1]. The part's index is the
    // position in the recent list, which is what a click on the row has to identify.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(c.lead[i + 1].index, i);
}

TEST(TypedDialogs, CredentialsShowOnlyTheFieldsAskedForWithTheSuggestedUser) {
    app::window::NetworkCredentials login;
    login.host = "nas.local";
    TypedDialog c = content_of(std::move(login));
    EXPECT_EQ(c.title, "Sign in to nas.local");
    EXPECT_EQ(texts_of(c.body, PartKind::text),
              std::vector<std::string>{"nas.local asks for a user name and password."});
    // Neither a user nor a domain is asked for by default, which leaves the password as the one
    // field.
    EXPECT_EQ(texts_of(c.body, PartKind::field), std::vector<std::string>{"Password"});
    EXPECT_EQ(texts_of(c.body, PartKind::link), (std::vector<std::string>{"Show password", "Connect as guest"}));
    EXPECT_EQ(texts_of(c.body, PartKind::small),
              std::vector<std::string>{"Used for this connection only; Quillon does not keep it."});

    // The suggested user is shown in brackets in the label. The suggested domain is given as well,
    // but the Domain label stays plain.
    app::window::NetworkCredentials asked;
    asked.prompt.asks_user = true;
    asked.prompt.asks_domain = true;
    asked.prompt.suggested_user = "bob";
    asked.prompt.suggested_domain = "WORK";
    asked.error = settings::copy_text(catalog(), "errors", "credentials_wrong");
    asked.reveal = true;
    c = content_of(std::move(asked));
    EXPECT_EQ(texts_of(c.body, PartKind::field), (std::vector<std::string>{"User name (bob)", "Domain", "Password"}));
    // Collects one entry per field, also where there is no note, so the comparison shows which
    // field the error belongs to: the last of the three, the password.
    std::vector<std::optional<std::string>> notes;
    for (const BodyPart& part : c.body)
        if (part.kind == PartKind::field) notes.push_back(part.note);
    EXPECT_EQ(notes, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt,
                                                              "That user name or password was not accepted."}));
    EXPECT_EQ(part_of(c.body, PartKind::link)->text, "Hide password");
}

TEST(TypedDialogs, UnlockNamesTheVolumeByItsLabel) {
    app::window::UnlockDisk unlock;
    // Path, label, size and kind. The title must pick the label, Backup, rather than the path or
    // the size.
    unlock.volume = {"/org/freedesktop/UDisks2/block_devices/sdb1", "Backup", "64 GB",
                     quillon_linux::DriveListKind::LockedEncrypted};
    const TypedDialog c = content_of(std::move(unlock));
    EXPECT_EQ(c.title, "Unlock Backup");
    EXPECT_EQ(c.confirm_label, "Unlock");
    EXPECT_EQ(texts_of(c.body, PartKind::text),
              (std::vector<std::string>{"This disk is encrypted. Enter its password or BitLocker recovery key.",
                                        "Used to unlock it now; Quillon does not keep it."}));
    EXPECT_EQ(texts_of(c.body, PartKind::link), std::vector<std::string>{"Show password"});
}

}  // namespace
}  // namespace quillon::app::ui::dialogs
