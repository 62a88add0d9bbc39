/*
 * Feeds files, folders, pictures and pipes to start_text_extraction and checks that one result per
 * path comes back in the order of the paths, as text, as a picture or with the reason it was left
 * out. Privacy rules are applied first, then the kind of path picks the reader, and the limits on
 * characters and pictures shape what is returned. The fixture works on a temporary folder with a
 * stub recognizer and one policy that the tests change between calls. The pool that reads pictures
 * over a channel, the folder listing and the character cut are tested through their own functions.
 */
#include "app/ai/hub/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <set>

#include <gtest/gtest.h>

#include "ai/tests/ocr_stub.h"
#include "ai/tests/picture_support.h"
#include "ai/tests/test_support.h"
#include "core/sys/thread.h"
#include "fs/tests/support/fs_test_support.h"
#include "tools/document.h"

namespace quillon::app::ai::hub {
namespace {

namespace stdfs = std::filesystem;
using lumenforge::providers::FolderAccess;
using lumenforge::providers::PrivacyPolicy;
using quillon::ai::testing::OcrTest;
using quillon::ai::testing::write_file;

// Null for a picture or a left-out file. The pointer leads into the argument, so a temporary may
// be tested with it but its text may not be kept.
const hub::ExtractedFile::Text* as_text(const hub::ExtractedFile& file) {
    return std::get_if<hub::ExtractedFile::Text>(&file.value);
}

// Nothing for a file that was read, so comparing with a reason also fails when the file got
// through.
std::optional<hub::LeftOutReason> reason_of(const hub::ExtractedFile& file) {
    if (const auto* out = std::get_if<hub::ExtractedFile::LeftOut>(&file.value)) return out->reason;
    return std::nullopt;
}

// The stub recognizer, real pictures and files in a temporary folder.
class ExtractTest : public OcrTest {
protected:
    // The name may contain folders, as in "closed/a.txt"; write_file is relied on to make them.
    stdfs::path file(const std::string& name, std::string_view bytes) {
        const stdfs::path path = dir_ / name;
        write_file(path, bytes);
        return path;
    }

    // Passes a single path as a span of one and uses the policy as it stands at the moment of the
    // call, so a test sets its rules first.
    hub::ExtractedFile read_one(const stdfs::path& path, hub::PictureMode mode = hub::PictureMode::Attach,
                                std::size_t limit = 60'000, bool remote = false) {
        std::vector<hub::ExtractedFile> results =
            hub::start_text_extraction(std::span(&path, 1), policy_, remote, limit, mode);
        // ASSERT_EQ cannot be used in a function that returns a value, so a wrong count is only
        // recorded and an empty result is handled below.
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? hub::ExtractedFile{} : results.front();
    }

    PrivacyPolicy policy_;
};

TEST_F(ExtractTest, TheBudgetLeavesOutTheTextsAndPicturesPastIt) {
    std::vector<stdfs::path> texts;
    // Each text is exactly as long as the limit per file, so none is cut on its own and only the
    // total can run out.
    for (int i = 0; i < 10; ++i) texts.push_back(file("t" + std::to_string(i) + ".txt", std::string(60'000, 'a')));
    const std::vector<hub::ExtractedFile> read =
        hub::start_text_extraction(texts, policy_, false, 60'000, hub::PictureMode::Attach);
    ASSERT_EQ(read.size(), 10u);
    // Nine texts come to 540,000 characters and still fit; the tenth would make 600,000. It is
    // left out whole and not shortened to what remains.
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(as_text(read[i])) << i;
        EXPECT_EQ(as_text(read[i])->text.size(), 60'000u);
        EXPECT_FALSE(as_text(read[i])->cut);
        EXPECT_EQ(read[i].path(), texts[i]);
    }
    EXPECT_EQ(reason_of(read[9]), hub::LeftOutReason::TooLarge);

    std::vector<stdfs::path> pictures;
    for (int i = 0; i < 9; ++i) pictures.push_back(picture(("p" + std::to_string(i) + ".png").c_str(), 40, 30));
    const std::vector<hub::ExtractedFile> attached =
        hub::start_text_extraction(pictures, policy_, false, 60'000, hub::PictureMode::Attach);
    ASSERT_EQ(attached.size(), 9u);
    // Pictures have a count of their own: eight are attached and the ninth is left out, however
    // small it is.
    for (int i = 0; i < 8; ++i) {
        const auto* shown = std::get_if<hub::ExtractedFile::Picture>(&attached[i].value);
        ASSERT_TRUE(shown) << i;
        EXPECT_EQ(shown->picture.mime_type, "image/png");
    }
    EXPECT_EQ(reason_of(attached[8]), hub::LeftOutReason::TooLarge);
    // A left-out file still carries its path, so the caller can say which one is missing.
    EXPECT_EQ(attached[8].path(), pictures[8]);
}

TEST_F(ExtractTest, CutsKeepTheirFlagAndTheOcrLabelComesAfterTheCut) {
    // The é takes two bytes but counts once: four characters are "héll", which is five bytes.
    const hub::ExtractedFile cut = read_one(file("long.txt", "h\xC3\xA9llo world"), hub::PictureMode::Attach, 4);
    ASSERT_TRUE(as_text(cut));
    EXPECT_EQ(as_text(cut)->text, "h\xC3\xA9ll");
    EXPECT_TRUE(as_text(cut)->cut);
    // The text has 11 characters in 12 bytes. A limit that is met exactly does not raise the flag.
    const hub::ExtractedFile whole = read_one(dir_ / "long.txt", hub::PictureMode::Attach, 11);
    EXPECT_FALSE(as_text(whole)->cut);

    // The stub reads "Hello": cut to 3 characters, then labelled.
    const hub::ExtractedFile read = read_one(picture("scan.png", 60, 40), hub::PictureMode::Ocr, 3);
    ASSERT_TRUE(as_text(read));
    EXPECT_EQ(as_text(read)->text, "(text read from this picture by OCR)\nHel");
    // The label with its line break is 37 bytes, so the result is 40 long under a limit of 3: the
    // limit binds the recognized text only.
    EXPECT_EQ(as_text(read)->text.size(), 3u + 37u);
    EXPECT_TRUE(as_text(read)->cut);
}

TEST_F(ExtractTest, EachKindOfPathHasItsReader) {
    // Two texts that differ in where the zero byte sits. At 9,000 it passes as text and is kept in
    // the result, at 100 it makes the file no text, so only the beginning is searched for one.
    std::string late_zero(10'000, 'x');
    late_zero[9'000] = '\0';
    std::string early_zero(10'000, 'x');
    early_zero[100] = '\0';
    // A folder with the name of a picture, to show that being a folder counts before the extension
    // does.
    stdfs::create_directories(dir_ / "photos.png/inner");
    write_file(dir_ / "photos.png/b.jpg", "x");

    const hub::ExtractedFile late = read_one(file("notes.TXT", late_zero));
    ASSERT_TRUE(as_text(late));
    EXPECT_EQ(as_text(late)->text, late_zero);
    EXPECT_EQ(reason_of(read_one(file("early/notes.TXT", early_zero))), hub::LeftOutReason::NotText);

    const hub::ExtractedFile empty = read_one(file("empty.txt", ""));
    ASSERT_TRUE(as_text(empty));
    EXPECT_EQ(as_text(empty)->text, "");
    EXPECT_FALSE(as_text(empty)->cut);

    const hub::ExtractedFile folder = read_one(dir_ / "photos.png");
    ASSERT_TRUE(as_text(folder));
    // The result is the listing of the folder, with a slash marking the inner folder.
    EXPECT_EQ(as_text(folder)->text, "b.jpg\ninner/");

    EXPECT_EQ(reason_of(read_one(dir_ / "missing.png")), hub::LeftOutReason::Unreadable);
    EXPECT_EQ(reason_of(read_one(dir_ / "missing.txt")), hub::LeftOutReason::Unreadable);

    // Invalid bytes become U+FFFD, also a character cut at the 240,000-byte end.
    std::string long_text(239'998, 'a');
    // With the byte put in front, the file is 1 + 239,998 + 2 = 240,001 bytes. The read stops at
    // 240,000, between the two bytes of the é.
    long_text += "\xC3\xA9";
    const hub::ExtractedFile capped =
        read_one(file("capped.txt", "\xFF" + long_text), hub::PictureMode::Attach, 300'000);
    // The limit of 300,000 characters is out of reach, so the byte limit alone ends this text.
    ASSERT_TRUE(as_text(capped));
    EXPECT_TRUE(
        as_text(capped)->text.starts_with("\xEF\xBF\xBD"
                                          "aaa"));
    EXPECT_TRUE(as_text(capped)->text.ends_with("a\xEF\xBF\xBD"));
}

TEST_F(ExtractTest, PrivacyComesBeforeAnyRead) {
    // The policy needs the home folder here: .ssh appears in no rule below, yet its file is
    // refused as Never.
    policy_.home = dir_.path();
    policy_.folder_rules = {{dir_ / "closed", FolderAccess::Never}, {dir_ / "local", FolderAccess::LocalOnly}};
    const stdfs::path secret = file(".ssh/notes.txt", "secret");
    const stdfs::path closed = file("closed/a.txt", "a");
    const stdfs::path local = file("local/a.txt", "a");
    const stdfs::path open = file("open/a.txt", "a");

    EXPECT_EQ(reason_of(read_one(secret)), hub::LeftOutReason::Never);
    EXPECT_EQ(reason_of(read_one(closed)), hub::LeftOutReason::Never);
    EXPECT_TRUE(as_text(read_one(local)));
    // The same file and rule as the line before; only the remote flag turns the text into a
    // refusal.
    EXPECT_EQ(reason_of(read_one(local, hub::PictureMode::Attach, 100, true)), hub::LeftOutReason::LocalOnly);
    EXPECT_TRUE(as_text(read_one(open, hub::PictureMode::Attach, 100, true)));
    // Privacy mode keeps files from remote providers only, so the local read on the next line
    // still works.
    policy_.privacy_mode = true;
    EXPECT_TRUE(as_text(read_one(open)));
    EXPECT_EQ(reason_of(read_one(open, hub::PictureMode::Attach, 100, true)), hub::LeftOutReason::PrivacyMode);
    // Both the closed folder and privacy mode apply; the stricter Never is the reason given.
    EXPECT_EQ(reason_of(read_one(closed, hub::PictureMode::Attach, 100, true)), hub::LeftOutReason::Never);
}

TEST_F(ExtractTest, PictureModes) {
    const stdfs::path path = picture("shot.png", 60, 40);
    EXPECT_EQ(reason_of(read_one(path, hub::PictureMode::None)), hub::LeftOutReason::Picture);
    const hub::ExtractedFile read = read_one(path, hub::PictureMode::Ocr);
    ASSERT_TRUE(as_text(read));
    EXPECT_EQ(as_text(read)->text, "(text read from this picture by OCR)\nHello");

    mode("none");
    const stdfs::path blank = picture("blank.png", 60, 40);
    // The limit of 5 is far shorter than the phrase that is expected. The phrase stands in for
    // missing text, so it is neither shortened nor flagged as cut.
    const hub::ExtractedFile nothing = read_one(blank, hub::PictureMode::Ocr, 5);
    ASSERT_TRUE(as_text(nothing));
    EXPECT_EQ(as_text(nothing)->text, "(this picture has no readable text)");
    EXPECT_FALSE(as_text(nothing)->cut);

    hide_recognizer();
    // Without a recognizer mode Ocr has no way to read a picture and gives the same reason as mode
    // None.
    EXPECT_EQ(reason_of(read_one(picture("other.png", 60, 40), hub::PictureMode::Ocr)), hub::LeftOutReason::Picture);

    // A picture that fails to load in mode attach: too large past 15 MiB, else unreadable.
    const stdfs::path locked = picture("locked.png", 60, 40);
    stdfs::permissions(locked, stdfs::perms::none);
    // Read by an unprivileged user, whom the permission binds even when the tests run as
    // the superuser.
    stdfs::permissions(dir_.path(), stdfs::perms::owner_all | stdfs::perms::others_exec);
    // The outcome comes back as a string, empty when the reason is the expected one, so that the
    // check can be made outside the unprivileged run.
    const std::string failure = quillon::fs::testing::run_unprivileged([&]() -> std::string {
        const std::optional<hub::LeftOutReason> reason = reason_of(read_one(locked));
        if (reason == hub::LeftOutReason::Unreadable) return {};
        return reason ? "left out for reason " + std::to_string(static_cast<int>(*reason)) : "read";
    });
    EXPECT_EQ(failure, "");
    // One byte past the limit, and the content is no picture at all. The answer is TooLarge and
    // not Unreadable, so size is the reason that wins.
    const stdfs::path huge = file("huge.jpg", std::string(quillon::ai::kAiPictureSizeLimit + 1, 'x'));
    EXPECT_EQ(reason_of(read_one(huge)), hub::LeftOutReason::TooLarge);
}

TEST_F(ExtractTest, TheToolReadAnswersTextOrAPhrase) {
    const stdfs::path path = picture("shot.png", 60, 40);
    // Despite its name the function returns the text when the file can be read; the phrase for the
    // user is its error.
    EXPECT_EQ(hub::why_file_not_readable(path, policy_, false, 1000), "(text read from this picture by OCR)\nHello");
    EXPECT_EQ(hub::why_file_not_readable(file("a.txt", "plain"), policy_, false, 1000), "plain");
    // The length is given because a string made from the bare literal would end at the zero byte
    // and hold only "a".
    EXPECT_EQ(hub::why_file_not_readable(file("z.bin", std::string("a\0b", 3)), policy_, false, 1000).error(),
              "that file has no text to read");
    EXPECT_EQ(hub::why_file_not_readable(dir_ / "missing", policy_, false, 1000).error(),
              "that file could not be read");
    // The rule bites only together with the remote flag, which is set in the next call.
    policy_.privacy_mode = true;
    EXPECT_EQ(hub::why_file_not_readable(dir_ / "a.txt", policy_, true, 1000).error(),
              "the user's privacy rules keep that file from AI");
    policy_.privacy_mode = false;

    hide_recognizer();
    // A missing recognizer has a phrase of its own, so the user learns that the computer and not
    // the file is the cause.
    EXPECT_EQ(hub::why_file_not_readable(picture("other.png", 60, 40), policy_, false, 1000).error(),
              "that picture's text cannot be read on this computer");
}

TEST_F(ExtractTest, ADocumentGivesItsPlainText) {
    // Makes a real DOCX by going from Markdown to a document and then to its package, so no binary
    // sample is needed.
    auto document = tools::read_markup("# Title\n\nSome **bold** words.\n", tools::MarkupKind::Markdown);
    ASSERT_TRUE(document);
    auto docx = tools::export_document(*document, tools::DocumentTarget::Docx);
    ASSERT_TRUE(docx);
    const hub::ExtractedFile read = read_one(file("letter.docx", *docx), hub::PictureMode::Attach, 60'000);
    // On failure the message shows the reason as a number; the value_or only fills in when there
    // is none.
    ASSERT_TRUE(as_text(read)) << static_cast<int>(reason_of(read).value_or(hub::LeftOutReason::Never));
    EXPECT_EQ(as_text(read)->text, "Title\n\nSome bold words.\n");
    // The extension picks the document reader, and when that fails the bytes are not tried as
    // plain text, though they would pass as such.
    EXPECT_EQ(reason_of(read_one(file("broken.docx", "not a package"))), hub::LeftOutReason::Unreadable);
}

TEST_F(ExtractTest, APathWhoseThreadCannotStartIsStillRead) {
    const std::vector<stdfs::path> paths = {file("a.txt", "one"), file("b.txt", "two"), file("c.txt", "three")};
    // Starting a thread of this name fails with EAGAIN while the object lives, so it has to stay
    // in scope over the call below.
    const ScopedThreadRefusal refusal("quillon-ai-read", EAGAIN, 2);
    const std::vector<hub::ExtractedFile> read =
        hub::start_text_extraction(paths, policy_, false, 100, hub::PictureMode::Attach);
    ASSERT_EQ(read.size(), 3u);
    // Every text is there and in its place, whether or not its thread could start.
    EXPECT_EQ(as_text(read[0])->text, "one");
    EXPECT_EQ(as_text(read[1])->text, "two");
    EXPECT_EQ(as_text(read[2])->text, "three");
}

TEST_F(ExtractTest, APipeNamedLikeADocumentIsLeftOutAtOnce) {
    const stdfs::path pipe = dir_ / "x.docx";
    // Opening a named pipe for reading normally blocks until someone opens it for writing, and
    // nobody does here.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir_ / "y.pdf").c_str(), 0600), 0);
    const std::vector<stdfs::path> paths = {file("a.txt", "one"), pipe, dir_ / "y.pdf", file("b.txt", "two")};
    // Run on a thread of its own, so that a blocked reader can be noticed and does not hang the
    // test.
    auto reading = std::async(std::launch::async, [&] {
        return hub::start_text_extraction(paths, policy_, false, 100, hub::PictureMode::Attach);
    });
    // Opening the write end lets a waiting reader go on, and closing it gives the end of the file.
    // Without this the get() below would wait for ever; the failure is only recorded so that the
    // get() is still reached.
    if (reading.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        // Free the blocked readers so the test can end.
        for (const char* name : {"x.docx", "y.pdf"}) ::close(::open((dir_ / name).c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "a reader blocked on a pipe";
    }
    const std::vector<hub::ExtractedFile> read = reading.get();
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(as_text(read[0])->text, "one");
    // The pipes are unreadable at their own positions, and the ordinary files on either side are
    // read as usual.
    EXPECT_EQ(reason_of(read[1]), hub::LeftOutReason::Unreadable);
    EXPECT_EQ(reason_of(read[2]), hub::LeftOutReason::Unreadable);
    EXPECT_EQ(as_text(read[3])->text, "two");
}

TEST_F(ExtractTest, ThePicturePoolSendsOneOutcomePerPictureThenCloses) {
    policy_.folder_rules = {{dir_ / "closed", FolderAccess::Never}};
    stdfs::create_directories(dir_ / "closed");
    std::vector<stdfs::path> paths;
    for (int i = 0; i < 5; ++i) paths.push_back(picture(("p" + std::to_string(i) + ".png").c_str(), 30, 20));
    paths.push_back(picture("closed/q.png", 30, 20));

    auto [sender, receiver] = make_channel<hub::PictureTextResult>(0);
    // The sender is moved into the pool. The loop below ends only when the channel closes, so the
    // test must not keep a sender itself.
    hub::picture_text_pool(paths, policy_, false, lumenforge::providers::StopSignal::create(), std::move(sender), 3);
    // Outcomes are kept by index because they may arrive in any order. A second outcome for the
    // same index would be ignored by emplace, so the count shows that each picture had one.
    std::map<std::size_t, hub::PictureTextOutcome> outcomes;
    while (auto result = receiver.receive()) outcomes.emplace(result->index, result->outcome);
    ASSERT_EQ(outcomes.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(outcomes[i], hub::PictureTextOutcome{hub::PictureTextOutcome::Text{"Hello"}}) << i;
    // A picture that the policy forbids is not passed over; it gets an outcome like the rest.
    EXPECT_EQ(outcomes[5], hub::PictureTextOutcome{hub::PictureTextOutcome::Refused{}});

    // A raised stop sends nothing more; the channel still closes.
    auto [late_sender, late_receiver] = make_channel<hub::PictureTextResult>(0);
    auto stop = lumenforge::providers::StopSignal::create();
    // Raised before the pool starts, so no picture gets as far as an outcome.
    stop->raise();
    hub::picture_text_pool(paths, policy_, false, stop, std::move(late_sender), 3);
    EXPECT_FALSE(late_receiver.receive());

    hide_recognizer();
    auto [blind_sender, blind_receiver] = make_channel<hub::PictureTextResult>(0);
    // The stop signal may be null for a caller that never stops the work.
    hub::picture_text_pool({paths[0]}, policy_, false, nullptr, std::move(blind_sender), 6);
    const auto blind = blind_receiver.receive();
    ASSERT_TRUE(blind);
    EXPECT_EQ(blind->outcome, hub::PictureTextOutcome{hub::PictureTextOutcome::Unavailable{}});
}

TEST(FolderListing, NamesInLowerCasedOrderFoldersMarked) {
    quillon::ai::testing::TempDir dir;
    write_file(dir / "b.txt", "");
    write_file(dir / "A", "");
    write_file(dir / "a", "");
    stdfs::create_directories(dir / "Cfolder");
    hub::FolderListing listing = hub::list_folder(dir.path(), {});
    // "A" and "a" are equal once lower-cased, so either may come first. "Cfolder" sorts after
    // "b.txt", which it would not do by byte value.
    EXPECT_TRUE(listing.text == "A\na\nb.txt\nCfolder/" || listing.text == "a\nA\nb.txt\nCfolder/") << listing.text;
    EXPECT_FALSE(listing.cut);

    stdfs::create_directory_symlink(dir / "Cfolder", dir / "link");
    write_file(dir / "\xFF.txt", "");
    listing = hub::list_folder(dir.path(), {});
    // A link to a folder gets no slash, and a byte that is not valid UTF-8 is shown as U+FFFD.
    EXPECT_TRUE(listing.text.ends_with("Cfolder/\nlink\n\xEF\xBF\xBD.txt")) << listing.text;

    // A folder that cannot be listed gives an empty text and no error.
    EXPECT_EQ(hub::list_folder(dir / "missing", {}).text, "");
}

TEST(FolderListing, ThreeHundredNamesKeepTheFlagClear) {
    quillon::ai::testing::TempDir dir;
    // The numbers are padded to three digits so that the order of the names is also the order of
    // the numbers.
    for (int i = 0; i < 300; ++i) write_file(dir / fmt::format("n{:03}", i), "");
    write_file(dir / ".env", "");  // never listed, so never counted
    hub::FolderListing listing = hub::list_folder(dir.path(), {});
    EXPECT_FALSE(listing.cut);
    // 300 names joined by line breaks have 299 of them.
    EXPECT_EQ(std::ranges::count(listing.text, '\n'), 299);
    EXPECT_TRUE(listing.text.starts_with("n000\nn001\n"));

    // Lower-cased it is "n150b", which falls between "n150" and "n151" and makes 301 names.
    write_file(dir / "N150b", "");  // sorts among the others
    listing = hub::list_folder(dir.path(), {});
    EXPECT_TRUE(listing.cut);
    EXPECT_EQ(std::ranges::count(listing.text, '\n'), 299);
    EXPECT_NE(listing.text.find("n150\nN150b\nn151"), std::string::npos);
    // Still 300 names, but the added one has pushed out "n299". The names are sorted before the
    // list is cut; otherwise the newcomer could be the one missing.
    EXPECT_TRUE(listing.text.ends_with("n298"));
}

TEST(TruncateChars, CountsScalarValues) {
    // The é is two bytes and one character, so a limit of 2 keeps three bytes.
    EXPECT_EQ(hub::truncate_chars("h\xC3\xA9llo", 2).text, "h\xC3\xA9");
    EXPECT_TRUE(hub::truncate_chars("h\xC3\xA9llo", 2).cut);
    // A text as long as the limit stays whole with the flag clear, and so does an empty text under
    // a limit of 0.
    EXPECT_EQ(hub::truncate_chars("ab", 2).text, "ab");
    EXPECT_FALSE(hub::truncate_chars("ab", 2).cut);
    EXPECT_FALSE(hub::truncate_chars("", 0).cut);
}

}  // namespace
}  // namespace quillon::app::ai::hub
