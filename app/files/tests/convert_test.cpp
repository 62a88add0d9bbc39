// Convert to… and Remove All Metadata… on a headless main window over real files: the
// targets of a selection and the submenu, the picture quality dialog with settings.toml,
// conversions of pictures and documents through the real converter, and the cleaning
// dialog and job, each ending on the status line.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/convert.h"
#include "app/files/files_record.h"
#include "app/files/jobs.h"
#include "app/files/undo/file_ops.h"
#include "app/scan/navigation.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/commands/file_submenus.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "listing_settled.h"
#include "overlay_window.h"
#include "tools/output.h"
#include "tools/tests/scrub_fixtures.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::write_file;
using window::QuillonWindow;
using window::commands::convert_command;
using window::commands::convert_menu_items;
using WindowCx = uikit::Ctx<QuillonWindow>;
using tools::DocumentTarget;
using tools::PictureFormat;
using uikit::ElementId;
using Paths = std::vector<stdfs::path>;

// Short factories for the tables below: the enumerators come in through `using enum`, so an
// expected list can read picture(Webp), document(Epub) and be compared with the targets directly.
ConvertTarget picture(PictureFormat format) {
    return ConvertTarget::picture(format);
}
ConvertTarget document(DocumentTarget target) {
    return ConvertTarget::document(target);
}

// A picture selection loses a target when every item already has that format: two PNGs lose PNG,
// while a PNG with a JPEG keeps all six. Extensions match whatever their case, and .jpeg counts as
// .jpg. For documents the targets common to all items remain: Markdown gives DOCX, EPUB and HTML,
// HTML gives Markdown, JSON, DOCX and EPUB, so the pair gives DOCX and EPUB. One item without
// targets empties the list. The name ".png" has no extension for std::filesystem, so it offers
// nothing.
TEST(ConvertTargets, TheWholeSelectionDecides) {
    using enum PictureFormat;
    using enum DocumentTarget;
    // The lists are compared as vectors, so their order counts as well as their members; it is the
    // order in which the submenu shows the rows.
    const std::vector<ConvertTarget> all_but_png = {picture(Jpeg), picture(Webp), picture(Tiff), picture(Bmp),
                                                    picture(Ico)};
    const struct {
        Paths items;
        std::vector<ConvertTarget> targets;
    } cases[] = {
        {{"/p/a.png", "/p/b.PNG"}, all_but_png},
        {{"/p/a.png", "/p/b.jpg"},
         {picture(Png), picture(Jpeg), picture(Webp), picture(Tiff), picture(Bmp), picture(Ico)}},
        {{"/p/a.jpeg", "/p/b.JPG"}, {picture(Png), picture(Webp), picture(Tiff), picture(Bmp), picture(Ico)}},
        // Read, but never offered.
        {{"/p/a.gif", "/p/b.qoi"},
         {picture(Png), picture(Jpeg), picture(Webp), picture(Tiff), picture(Bmp), picture(Ico)}},
        {{"/p/a.png", "/p/b.heic"}, {}},
        {{"/p/a.md", "/p/b.markdown"}, {document(Docx), document(Epub), document(Html)}},
        {{"/p/a.md", "/p/b.html"}, {document(Docx), document(Epub)}},
        {{"/p/a.docx"}, {document(Markdown), document(Json)}},
        {{"/p/a.pdf"}, {}},
        {{"/p/a.png", "/p/b.md"}, {}},
        {{"/p/.png"}, {}},
        {{}, {}},
    };
    // The file names are gathered for the failure message, since the rows of the table have no
    // names of their own.
    for (const auto& c : cases) {
        std::string shown;
        for (const stdfs::path& item : c.items) shown += item.filename().string() + " ";
        EXPECT_EQ(convert_targets_for(c.items), c.targets) << shown;
    }
}

TEST(QualityText, OneToAHundredOrEmpty) {
    // Two optionals tell three results apart: an empty outer one is refused text, a full outer one
    // with an empty inner one is an accepted empty field, and a number inside both is a quality.
    // Turning a refusal into an empty value would silently clear the setting.
    const struct {
        const char* text;
        std::optional<std::optional<std::uint8_t>> read;  // none: refused
    } cases[] = {
        {" 42 ", std::optional<std::uint8_t>(42)},
        {"+7", std::optional<std::uint8_t>(7)},
        {"007", std::optional<std::uint8_t>(7)},
        {"100", std::optional<std::uint8_t>(100)},
        {"\u3000 1\u00a0", std::optional<std::uint8_t>(1)},
        {"", std::optional<std::uint8_t>()},
        {"  ", std::optional<std::uint8_t>()},
        {"0", std::nullopt},
        {"101", std::nullopt},
        {"300", std::nullopt},
        {"99999", std::nullopt},
        {"-5", std::nullopt},
        {"+", std::nullopt},
        {"++7", std::nullopt},
        {"abc", std::nullopt},
        {"4 2", std::nullopt},
    };
    // Wide and non-breaking spaces at the ends are trimmed like plain ones, but a space between
    // digits is refused. "300" guards the order of range check and narrowing: cut to eight bits
    // first it would become 44 and pass as a valid quality.
    for (const auto& c : cases) {
        const auto read = read_convert_quality(c.text);
        if (c.read) {
            // Has to be fatal, because the next line dereferences the outer optional. That line
            // then compares the inner optionals, so an empty field matches an empty value.
            ASSERT_TRUE(read.has_value()) << '"' << c.text << '"';
            EXPECT_EQ(*read, *c.read) << '"' << c.text << '"';
        } else
            EXPECT_FALSE(read.has_value()) << '"' << c.text << '"';
    }
}

// Runs a started main window over a scratch Documents folder. Tests send commands through the real
// dispatcher or start a job directly, let the event loop run until the job has ended, then look at
// its outcome row, the status line, the undo step and the files on disk. Waits are bounded to 30
// seconds, so a hang turns into a failure with a message.
class ConvertWindow : public testing::OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // window that did not start.
        ASSERT_TRUE(start());
    }
    void TearDown() override {
        // The hooks set by the stop tests hold a reference to a counter local to the test body,
        // which is gone by now. The hook has to be removed before anything else can write an
        // output.
        tools::set_output_publish_hook({});
        OverlayWindow::TearDown();
    }

    stdfs::path at(const std::string& name) { return work() / "Documents" / name; }
    [[nodiscard]] ::testing::AssertionResult settle() {
        if (t.run_until([this] { return app::testing::listing_settled(w().tab); }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the listing did not settle in 30 s";
    }
    // Takes the call by value and moves it into the dispatcher, so a test that runs the same
    // command twice builds it twice.
    void command(window::commands::CommandCall c) {
        act([&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            window::commands::dispatch_command(win, std::move(c), app::settings::CommandFrom::context_menu, ui, cx);
        });
    }
    // Asks to remove the hidden info of `items`; the dialog opens once the items' cloud
    // state has been read in the background.
    [[nodiscard]] ::testing::AssertionResult strip_command(Paths items) {
        // The dialog is not there when the dispatch returns, so this polls the modal. Reading it
        // at once would find null.
        command(window::commands::command_call("strip_metadata", window::commands::payload::Items{std::move(items)}));
        if (t.run_until([this] { return w().modal->get<window::StripMetadata>() != nullptr; },
                        std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no dialog to remove hidden info opened in 30 s";
    }
    // Runs `c` and waits for the job it starts to end; `outcome` becomes the job's outcome row.
    [[nodiscard]] ::testing::AssertionResult run_job(window::commands::CommandCall c, JobOutcome& outcome) {
        // Read before the command, because registering the job moves the counter on. Read
        // afterwards it would name the job after this one, and the wait would run into its time
        // limit.
        const std::uint64_t id = w().jobs->next_job_id;
        command(std::move(c));
        return wait_for_job(id, outcome);
    }
    // Waits for the job `id` (registered now or soon) to end; `outcome` becomes its outcome
    // row as its ending left it.
    [[nodiscard]] ::testing::AssertionResult wait_for_job(std::uint64_t id, JobOutcome& outcome) {
        if (!t.run_until(
                [&] {
                    const JobLists& lists = w().jobs->lists;
                    // The counter must have passed `id` before empty lists mean anything: until
                    // the job is registered both lists are empty too, and the wait would end at
                    // once. Since the lists must be empty, this waits for every other queued job
                    // as well.
                    return w().jobs->next_job_id > id && lists.running.empty() && lists.waiting.empty();
                },
                std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "job " << id << " still ran after 30 s";
        // Outcomes of earlier jobs may still be in the list, so the row is found by id and not by
        // position. It is copied out, so the caller's row does not depend on later changes to the
        // list.
        for (const JobOutcome& ended : w().jobs->lists.outcomes)
            if (ended.id == id) {
                outcome = ended;
                return ::testing::AssertionSuccess();
            }
        return ::testing::AssertionFailure() << "job " << id << " left no outcome";
    }
    // The files the newest undo step made, if it is a made-items step.
    Paths undo_made() {
        // An empty result stands both for no undo step and for a newest step of another kind.
        // Tests that need to know there is no step look at undo_top themselves.
        if (!w().files->undo_history.undo_top) return {};
        const auto* made = std::get_if<undo::CreatedItems>(&w().files->undo_history.undo_top->kind);
        return made ? made->paths : Paths{};
    }

    // The element `id` of a frame drawn now.
    const uikit::FoundElement* drawn(const ElementId& id) {
        // Elements are looked up in what was last drawn, so a frame is requested and the loop run
        // until idle first. Without that, a dialog opened or changed a moment ago could be missing
        // or have its old bounds.
        window().request_frame();
        t.run_until_parked();
        return find(id);
    }
    // A missing element reads as "(none)", so the comparison fails with a readable text instead of
    // dereferencing null.
    std::string name_of(const ElementId& id) {
        const uikit::FoundElement* found = drawn(id);
        return found ? found->accessible_name : "(none)";
    }
    // Returns void because ASSERT_TRUE needs it. A failure there leaves this helper alone; the
    // calling test goes on with its next line.
    void click_on(const ElementId& id) {
        const uikit::FoundElement* found = drawn(id);
        ASSERT_TRUE(found) << id.name;
        click(testing::middle(found->bounds));
    }
    void key(std::string name) { input(uikit::KeyDownEvent{std::move(name), {}, std::nullopt, false}); }

    // As a member it starts capturing before SetUp runs, so lines logged while the window starts
    // are kept too. Debug level lets the job lines through whatever level they are written at.
    log::ScopedLogCapture logs{log::Level::Debug};
};

// ---- The menus.

TEST_F(ConvertWindow, TheSubmenuListsTheTargetsAndOptionsOnlyForPictures) {
    // Rows that are not entries are shown as a dash, so the separator's place is checked along
    // with the labels.
    const auto labels = [&](const Paths& items) {
        std::vector<std::string> out;
        for (const window::commands::OverlayMenuItem& row : convert_menu_items(w().catalog, items))
            out.push_back(row.is_entry() ? row.label : "—");
        return out;
    };
    EXPECT_EQ(labels({at("a.png")}), (std::vector<std::string>{"JPEG", "WebP", "TIFF", "BMP", "ICO", "—", "Options…"}));
    EXPECT_EQ(labels({at("a.md")}), (std::vector<std::string>{"Word (DOCX)", "EPUB", "HTML"}));
    EXPECT_EQ(labels({at("a.html")}), (std::vector<std::string>{"Markdown", "JSON", "Word (DOCX)", "EPUB"}));

    const std::vector<window::commands::OverlayMenuItem> rows = convert_menu_items(w().catalog, {at("a.md")});
    // The Choice carries a number beside the target's name, and both must agree: 1 goes with
    // documents and 0 with pictures. So "docx" with 1 is a target, while "docx" with 0 and "jpg"
    // with 2 give none.
    EXPECT_EQ(rows.front().command, window::commands::CommandCall(window::commands::command_call(
                                        "convert_to", window::commands::payload::Choice{1, {at("a.md")}, "docx"})));
    EXPECT_EQ(convert_target_of("docx", 1), document(DocumentTarget::Docx));
    EXPECT_EQ(convert_target_of("jpg", 0), picture(PictureFormat::Jpeg));
    EXPECT_FALSE(convert_target_of("docx", 0));
    EXPECT_FALSE(convert_target_of("jpg", 2));

    // The command shows the rows as a popup menu.
    command(
        window::commands::command_call("convert_menu", window::commands::payload::Items{{at("a.png"), at("b.jpg")}}));
    const window::commands::OverlayMenu* menu = w().modal->get<window::commands::OverlayMenu>();
    ASSERT_TRUE(menu);
    // Eight rows: six targets, because a PNG and a JPEG have no format in common to leave out,
    // then the separator and the options row.
    ASSERT_EQ(menu->items.size(), 8u);
    EXPECT_EQ(menu->items.front().label, "PNG");
    EXPECT_EQ(menu->items.back().command,
              window::commands::CommandCall(window::commands::command_call(
                  "convert_options", window::commands::payload::Items{{at("a.png"), at("b.jpg")}})));
}

TEST_F(ConvertWindow, TheContextMenuOffersConvertToOnlyWithTargets) {
    // The contents are a single letter, so the offer has to come from the names; no file here
    // could really be converted.
    for (const char* name : {"a.md", "b.pdf", "c.heic", "d.png"}) write_file(at(name), "x");
    // The files were written behind the window's back. The folder is scanned again and the listing
    // has to settle before names can be selected in it.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        (void)scan::update_tab(win, win.tab.id, [](scan::TabHost& host) { scan::rescan_folder(host); });
    });
    ASSERT_TRUE(settle());
    // Selects exactly `names` and builds the menu as if opened on the first of them. The old
    // selection is cleared first, or names from the previous call would still count.
    const auto offered = [&](const std::vector<std::string>& names) {
        bool found = false;
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.tab.model.clear_selection();
            win.tab.model.select_names(names);
            for (const auto& row : window::commands::file_context_menu(win, at(names.front()), names.size(), false))
                found = found || row.label == "Convert to";
        });
        return found;
    };
    EXPECT_TRUE(offered({"a.md"}));
    EXPECT_TRUE(offered({"d.png"}));
    EXPECT_FALSE(offered({"b.pdf"}));
    // One item that cannot be converted takes the entry away from the whole selection, although
    // the PNG alone has it.
    EXPECT_FALSE(offered({"c.heic", "d.png"}));
    EXPECT_FALSE(offered({"a.md", "d.png"}));
}

// ---- Picture quality.

TEST_F(ConvertWindow, TheQualityIsKeptInTheSettingsAndSaid) {
    // "(closed)" keeps a dialog that is gone apart from one whose field is empty, which is a valid
    // state here.
    const auto field_text = [&] {
        const window::ConvertOptions* dialog = w().modal->get<window::ConvertOptions>();
        return dialog ? t.app().read(dialog->quality_input).text : std::string("(closed)");
    };
    // Opens a new dialog each time, replaces the field's text and confirms with a click. It says
    // nothing about success: accepted text closes the dialog, refused text leaves it open, and the
    // caller checks which.
    const auto save = [&](const std::string& text) {
        command(window::commands::command_call("convert_options", window::commands::payload::Items{{at("a.png")}}));
        const window::ConvertOptions* dialog = w().modal->get<window::ConvertOptions>();
        ASSERT_TRUE(dialog);
        t.app().update(dialog->quality_input, [&](ui::components::TextInput& input,
                                                  ui::components::TextInput::Cx& icx) { input.set_text(text, icx); });
        t.run_until_parked();
        click_on("dialog-confirm");
    };

    command(window::commands::command_call("convert_options", window::commands::payload::Items{{at("a.png")}}));
    EXPECT_EQ(name_of("dialog-card"), "Picture quality");
    // With no quality stored the field starts empty and shows no default number. Escape then
    // leaves the dialog without saving.
    EXPECT_EQ(field_text(), "");
    key("escape");

    save(" 42 ");
    EXPECT_TRUE(w().modal->empty());
    // Focus must return to the main window when the dialog closes, or later keys would go nowhere
    // useful.
    EXPECT_TRUE(w().focus.is_focused(window()));
    EXPECT_EQ(w().settings.convert_quality, 42);
    EXPECT_NE(read_file(settings_file()).find("convert_quality = 42"), std::string::npos);
    EXPECT_EQ(w().echo(), "Pictures convert at quality 42");

    save("+7");
    EXPECT_EQ(w().settings.convert_quality, 7);
    EXPECT_EQ(w().echo(), "Pictures convert at quality 7");
    command(window::commands::command_call("convert_options", window::commands::payload::Items{{at("a.png")}}));
    // The field shows the stored number, not what was typed: "+7" comes back as "7".
    EXPECT_EQ(field_text(), "7");
    key("escape");

    // Refused text stays in the field for correcting, with the error beneath it, and the stored 7
    // is untouched. Escape closes the dialog, so the next round starts from a new one.
    for (const char* refused : {"0", "101", "-5", "abc", "300"}) {
        save(refused);
        EXPECT_EQ(field_text(), refused);
        const window::ConvertOptions* dialog = w().modal->get<window::ConvertOptions>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->quality_error, "Type a number from 1 to 100, or leave it empty.") << refused;
        EXPECT_TRUE(drawn("dialog-field-note"));
        EXPECT_EQ(w().settings.convert_quality, 7) << refused;
        key("escape");
    }
    EXPECT_NE(read_file(settings_file()).find("convert_quality = 7"), std::string::npos);

    save("");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_FALSE(w().settings.convert_quality);
    // An empty field removes the key from the file instead of writing a number that would mean
    // "none".
    EXPECT_EQ(read_file(settings_file()).find("convert_quality"), std::string::npos);
    EXPECT_EQ(w().echo(), "Pictures convert at each format's own quality");
}

// ---- Converting.

TEST_F(ConvertWindow, DocumentsTakeFreeNamesAndKeepTheirDottedStems) {
    // The existing report.docx makes the first conversion take "report 2.docx" and the second
    // "report 3.docx"; the older file and the source must keep their bytes. In notes.final.md just
    // the last extension is replaced, giving notes.final.html.
    write_file(at("report.md"), "# Report\n\nAll *well*.\n");
    write_file(at("report.docx"), "an older one");
    write_file(at("notes.final.md"), "Notes\n");
    const std::string report = read_file(at("report.md"));

    const auto docx = [&] {
        return window::commands::CommandCall(convert_command({at("report.md")}, document(DocumentTarget::Docx)));
    };
    JobOutcome first;
    ASSERT_TRUE(run_job(docx(), first));
    EXPECT_TRUE(logs.contains("Converting report.md to Word (DOCX)", "quillon::jobs"));
    EXPECT_EQ(first.label, "Made report 2.docx");
    EXPECT_TRUE(first.problems.empty());
    EXPECT_EQ(w().echo(), "Made report 2.docx");
    // A DOCX file is a ZIP archive, and those begin with the letters PK.
    EXPECT_TRUE(read_file(at("report 2.docx")).starts_with("PK"));
    JobOutcome second;
    ASSERT_TRUE(run_job(docx(), second));
    EXPECT_EQ(second.label, "Made report 3.docx");
    EXPECT_EQ(read_file(at("report.md")), report);
    EXPECT_EQ(read_file(at("report.docx")), "an older one");

    JobOutcome html;
    ASSERT_TRUE(run_job(convert_command({at("notes.final.md")}, document(DocumentTarget::Html)), html));
    EXPECT_EQ(html.label, "Made notes.final.html");
    EXPECT_NE(read_file(at("notes.final.html")).find("Notes"), std::string::npos);
    // Holds the HTML file alone: the conversions before it made steps of their own and are not
    // merged into this one.
    EXPECT_EQ(undo_made(), Paths{at("notes.final.html")});
}

TEST_F(ConvertWindow, AnItemThatFailsIsListedAndTheOthersConvert) {
    // The list in the metadata block is never closed, so this item fails while it is being parsed.
    // It stands first to show that a failure does not end the job.
    write_file(at("bad.md"), "---\ntitle: [unclosed\n---\n\nText\n");
    write_file(at("good.md"), "Good\n");
    write_file(at("page.html"), "<p>Page</p>");
    JobOutcome outcome;
    ASSERT_TRUE(run_job(convert_command({at("bad.md"), at("good.md"), at("page.html")}, document(DocumentTarget::Epub)),
                        outcome));
    EXPECT_TRUE(logs.contains("Converting 3 items to EPUB", "quillon::jobs"));
    // The log line counts the items asked for, 3, and the label counts the files made, 2. The
    // failed item appears among the problems and not in the undo step.
    EXPECT_EQ(outcome.label, "Made 2 EPUB files");
    ASSERT_EQ(outcome.problems.size(), 1u);
    EXPECT_EQ(outcome.problems[0].path, at("bad.md"));
    EXPECT_TRUE(outcome.problems[0].reason.starts_with("metadata block: ")) << outcome.problems[0].reason;
    EXPECT_EQ(undo_made(), (Paths{at("good.epub"), at("page.epub")}));

    // Only Markdown and HTML make the markup targets.
    write_file(at("notes.txt"), "text");
    JobOutcome refused;
    // The command is built directly, without the submenu, so the job itself has to refuse. It
    // still ends normally with a count of 0 and the reason beside the item.
    ASSERT_TRUE(run_job(convert_command({at("notes.txt")}, document(DocumentTarget::Html)), refused));
    ASSERT_EQ(refused.problems.size(), 1u);
    EXPECT_EQ(refused.problems[0].reason, "This file can't be converted that way");
    EXPECT_EQ(refused.label, "Made 0 HTML files");
}

TEST_F(ConvertWindow, PicturesConvertAtTheQualityAndTheFolderIsReadAgain) {
    // All three are saved as .png, c.jpg too, so that one's name and contents disagree. It is
    // still expected to convert.
    for (const char* name : {"a.png", "b.png", "c.jpg"})
        write_file(at(name), tools::testing::save(tools::testing::marked_picture(), ".png"));
    write_file(at("shot.heic"), "x");
    // Taken before the job; a larger number afterwards shows that the folder was scanned again to
    // list the new files.
    const std::uint64_t generation = w().tab.scan_generation;
    JobOutcome outcome;
    ASSERT_TRUE(
        run_job(convert_command({at("a.png"), at("b.png"), at("c.jpg")}, picture(PictureFormat::Webp)), outcome));
    EXPECT_TRUE(logs.contains("Converting 3 items to WebP", "quillon::jobs"));
    EXPECT_EQ(outcome.label, "Made 3 WebP files");
    EXPECT_EQ(w().echo(), "Made 3 WebP files");
    const Paths made = {at("a.webp"), at("b.webp"), at("c.webp")};
    EXPECT_EQ(undo_made(), made);
    // A WebP file is a RIFF container: four bytes "RIFF", four bytes of size, then "WEBP" at
    // offset 8.
    for (const stdfs::path& path : made) EXPECT_EQ(read_file(path).substr(8, 4), "WEBP") << path;
    EXPECT_GT(w().tab.scan_generation, generation);

    JobOutcome heic;
    ASSERT_TRUE(run_job(convert_command({at("shot.heic")}, picture(PictureFormat::Png)), heic));
    ASSERT_EQ(heic.problems.size(), 1u);
    EXPECT_EQ(heic.problems[0].reason, "This system can't read HEIC pictures");
}

TEST_F(ConvertWindow, AStopKeepsWhatWasMadeAndSaysHowMuch) {
    Paths items;
    for (int i = 0; i < 10; ++i) {
        items.push_back(at("p" + std::to_string(i) + ".png"));
        write_file(items.back(), tools::testing::save(tools::testing::marked_picture(), ".png"));
    }
    // The stop is raised while the fourth file is written.
    auto stop = std::make_shared<std::shared_ptr<StopFlag>>();
    // The hook is set before the job exists, so it holds a pointer to a slot that is filled once
    // the job has its flag. The counter is captured by reference and has to outlive the job, which
    // the wait below sees to.
    int writes = 0;
    tools::set_output_publish_hook([stop, &writes](const stdfs::path&) {
        // The fourth write raises the flag but is itself finished: p0 to p3 are made and counted,
        // and p4 is never begun.
        if (++writes == 4) (*stop)->store(true);
    });
    const std::uint64_t job = w().jobs->next_job_id;
    // Start and flag are taken in one act, while the new job is still last in the waiting list.
    // Later it would have moved on, and back() would not find it.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        start_convert_job(app::window::hosts::files_host(win).ref(), items, picture(PictureFormat::Bmp));
        *stop = win.jobs->lists.waiting.back().control.flag();
    });
    JobOutcome outcome;
    ASSERT_TRUE(wait_for_job(job, outcome));
    EXPECT_EQ(outcome.label, "Stopped. Made 4 files before that");
    EXPECT_EQ(undo_made(), (Paths{at("p0.bmp"), at("p1.bmp"), at("p2.bmp"), at("p3.bmp")}));
    EXPECT_FALSE(stdfs::exists(at("p4.bmp")));
}

TEST_F(ConvertWindow, StoppedBeforeAnythingWasMadeLeavesNoStepAndNoRescan) {
    // The job never reaches its item, which need not be there.
    const std::uint64_t generation = w().tab.scan_generation;
    const std::uint64_t job = w().jobs->next_job_id;
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        start_convert_job(app::window::hosts::files_host(win).ref(), {at("a.png")}, picture(PictureFormat::Jpeg));
        // Stopped in the same act that started it, before the job gets to its item. No problem
        // about the absent a.png may therefore decide the outcome.
        win.jobs->lists.waiting.back().control.stop();
    });
    JobOutcome outcome;
    ASSERT_TRUE(wait_for_job(job, outcome));
    EXPECT_EQ(outcome.label, "Stopped. Made 0 files before that");
    EXPECT_EQ(w().echo(), "Stopped. Made 0 files before that");
    EXPECT_TRUE(logs.contains("ended: Stopped. Made 0 files before that", "quillon::jobs"));
    // A step with nothing in it would make the next undo do nothing visible, so none is recorded.
    // The unchanged scan generation shows that the folder was not read again either.
    EXPECT_FALSE(w().files->undo_history.undo_top);
    EXPECT_EQ(w().tab.scan_generation, generation);
    EXPECT_FALSE(stdfs::exists(at("a.jpg")));
}

// ---- Removing the hidden info.

TEST_F(ConvertWindow, MakeCopiesWritesCleanCopiesAsOneUndoStep) {
    write_file(at("a.jpg"), tools::testing::camera_jpeg(6));
    write_file(at("b.tiff"), tools::testing::save(tools::testing::marked_picture(), ".tif"));
    ASSERT_TRUE(strip_command({at("a.jpg"), at("b.tiff")}));
    EXPECT_EQ(name_of("dialog-card"), "Remove the hidden info from 2 pictures?");
    // The note comes with the TIFF in this selection; the JPEG, PNG and WebP files of the next
    // test do not bring it up.
    EXPECT_TRUE(drawn(ElementId("strip-note", "reencoded")));
    EXPECT_EQ(name_of("strip-replace"), "Replace Originals");
    EXPECT_TRUE(w().focus.is_focused(window()));

    const std::uint64_t generation = w().tab.scan_generation;
    // Read once the dialog is open and before the click that starts the job, so it is that job's
    // id.
    const std::uint64_t job = w().jobs->next_job_id;
    click_on("dialog-confirm");
    EXPECT_TRUE(w().modal->empty());
    JobOutcome outcome;
    ASSERT_TRUE(wait_for_job(job, outcome));
    EXPECT_TRUE(logs.contains("Removing the hidden info from 2 pictures", "quillon::jobs"));
    EXPECT_EQ(outcome.label, "Removed the hidden info from 2 pictures");
    EXPECT_EQ(undo_made(), (Paths{at("a (no metadata).jpg"), at("b (no metadata).jpg")}));
    // The copy must equal the cleaner's own result byte for byte, and the original must still be
    // the camera's file.
    EXPECT_EQ(read_file(at("a (no metadata).jpg")), tools::clean_jpeg(tools::testing::camera_jpeg(6))->bytes);
    EXPECT_EQ(read_file(at("a.jpg")), tools::testing::camera_jpeg(6));
    EXPECT_GT(w().tab.scan_generation, generation);

    // One picture with something to remove, by Enter.
    ASSERT_TRUE(strip_command({at("a.jpg")}));
    // A single picture is named by its stem instead of being counted. Enter does the same as the
    // confirm button, and as the first copy is still there, the new one becomes "a (no metadata)
    // 2.jpg".
    EXPECT_EQ(name_of("dialog-card"), "Remove the hidden info from a?");
    const std::uint64_t again = w().jobs->next_job_id;
    key("enter");
    JobOutcome stripped;
    ASSERT_TRUE(wait_for_job(again, stripped));
    EXPECT_EQ(stripped.label, "Removed the hidden info from 1 picture");
    EXPECT_EQ(undo_made(), Paths{at("a (no metadata) 2.jpg")});
}

TEST_F(ConvertWindow, ReplaceOriginalsRewritesThemAndCountsThoseWithNothing) {
    // The fixture pairs a tagged PNG with the bytes it must have after cleaning. Writing the clean
    // half as c.png gives a file with nothing to remove, as does d.jpg, which has already been
    // through the cleaner. That leaves a, b and e as the 3 cleaned, with 2 that had none.
    const tools::testing::PngCase png = tools::testing::tagged_png(3);
    write_file(at("a.jpg"), tools::testing::camera_jpeg(6));
    write_file(at("b.png"), png.dirty);
    write_file(at("c.png"), png.clean);
    write_file(at("d.jpg"), tools::clean_jpeg(tools::testing::camera_jpeg(1))->bytes);
    write_file(at("e.webp"), tools::testing::riff(tools::testing::vp8x(0x08) + tools::testing::vp8_chunk() + "EXIF" +
                                                  tools::testing::le32(26) + tools::orientation_only_exif(8) + "XMP " +
                                                  tools::testing::le32(4) + "<x/>"));
    const Paths all = {at("a.jpg"), at("b.png"), at("c.png"), at("d.jpg"), at("e.webp")};
    ASSERT_TRUE(strip_command(all));
    EXPECT_FALSE(drawn(ElementId("strip-note", "reencoded")));
    const std::uint64_t job = w().jobs->next_job_id;
    click_on("strip-replace");
    JobOutcome outcome;
    ASSERT_TRUE(wait_for_job(job, outcome));
    EXPECT_EQ(outcome.label, "Removed the hidden info from 3 pictures; 2 had none");
    EXPECT_FALSE(w().files->undo_history.undo_top) << "rewrites cannot be undone";
    EXPECT_EQ(read_file(at("b.png")), png.clean);
    EXPECT_EQ(read_file(at("a.jpg")), tools::clean_jpeg(tools::testing::camera_jpeg(6))->bytes);

    // Read before the dialog opens, unlike above; this works because opening the dialog registers
    // no job, so the id still belongs to the job the click starts.
    const std::uint64_t again = w().jobs->next_job_id;
    ASSERT_TRUE(strip_command({at("c.png"), at("d.jpg")}));
    click_on("strip-replace");
    JobOutcome nothing;
    ASSERT_TRUE(wait_for_job(again, nothing));
    EXPECT_EQ(nothing.label, "Nothing to remove: the pictures had no hidden info");
}

TEST_F(ConvertWindow, AStoppedCleaningSaysHowManyWereCleaned) {
    Paths items;
    for (int i = 1; i <= 5; ++i) {
        items.push_back(at("p" + std::to_string(i) + ".jpg"));
        write_file(items.back(), tools::testing::camera_jpeg(6));
    }
    // Starts like a JPEG but has no readable layout. It is put first in the list below, fails
    // without writing anything, and so does not move the hook's count.
    write_file(at("broken.jpg"), "\xff\xd8 broken");
    auto stop = std::make_shared<std::shared_ptr<StopFlag>>();
    int writes = 0;
    tools::set_output_publish_hook([stop, &writes](const stdfs::path&) {
        // The third write is p3, as the broken file made none. Three pictures are counted as
        // cleaned, and the earlier problem is still reported although the job was stopped.
        if (++writes == 3) (*stop)->store(true);
    });
    const std::uint64_t job = w().jobs->next_job_id;
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        Paths paths = items;
        paths.insert(paths.begin(), at("broken.jpg"));
        // The last argument chooses copies over replacing the originals, which is why there is an
        // undo step with the "(no metadata)" names to check.
        start_strip_metadata(app::window::hosts::files_host(win).ref(), paths, false);
        *stop = win.jobs->lists.waiting.back().control.flag();
    });
    JobOutcome outcome;
    ASSERT_TRUE(wait_for_job(job, outcome));
    EXPECT_EQ(outcome.label, "Stopped. Cleaned 3 pictures before that");
    ASSERT_EQ(outcome.problems.size(), 1u);
    EXPECT_EQ(outcome.problems[0].path, at("broken.jpg"));
    EXPECT_EQ(outcome.problems[0].reason, "The picture's layout couldn't be read");
    EXPECT_EQ(undo_made(), (Paths{at("p1 (no metadata).jpg"), at("p2 (no metadata).jpg"), at("p3 (no metadata).jpg")}));
}

}  // namespace
}  // namespace quillon::app::files
