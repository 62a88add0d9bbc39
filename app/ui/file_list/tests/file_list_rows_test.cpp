// The file list's rows on the test platform: a real main window whose active tab holds a
// folder model and a listing made for each test, its rows drawn by a small view in a
// window of their own; what lands in the scene (ids, texts and their fonts, colours,
// opacities), the hover pause, the selection paths and the visible-rows hookup with the
// real metadata reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/selection.h"
#include "app/browse/thumbnails/thumbnail_cache.h"
#include "app/browse/visible_rows.h"
#include "app/places/places_record.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/ui/components/text_input.h"
#include "app/ui/file_list/icon_box.h"
#include "app/ui/file_list/row_badges.h"
#include "app/ui/file_list/row_content.h"
#include "app/ui/file_list/row_range.h"
#include "app/ui/tag_ribbons/tag_dots.h"
#include "app/ui/window/listeners.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/label_cache.h"
#include "app/window/platform_record.h"
#include "core/log.h"
#include "listing_settled.h"
#include "recording_text.h"
#include "shown_listing.h"
#include "uikit/element/hover_pause.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
using ui::file_list::RowContext;
using window::QuillonWindow;
namespace stdfs = std::filesystem;

using RowBuilder = std::function<std::vector<Element>(QuillonWindow&, Window&, Ctx<QuillonWindow>&)>;

// Draws what `build` makes of the main window, one row under the other, 900 px wide; a
// pointer move over it ends a hover pause as the list body does.
struct RowsView {
    // A handle rather than a reference: the view belongs to a window of its own and reaches the
    // main window's state through an update each time it draws or handles a pointer move.
    Handle<QuillonWindow> main;
    // Shared with the fixture, which replaces the function it points to after this window has
    // opened. The view picks up the new builder on its next frame, so no test has to open another
    // window to draw other rows.
    std::shared_ptr<RowBuilder> build;
    Element render(Window& window, Ctx<RowsView>& cx) {
        Box column;
        column.w(px(900)).h(px(600)).flex_col();
        // The builder runs inside an update of the main window, because the row builders take that
        // window's state for writing along with its own context. The `window` passed on is this
        // view's, so the elements are laid out and drawn here.
        cx.app().update(main, [&](QuillonWindow& w, Ctx<QuillonWindow>& wcx) {
            for (Element& row : (*build)(w, window, wcx)) column.child(std::move(row));
        });
        // The handler takes a copy of the handle, since it runs on later input, after render() has
        // returned.
        column.on_mouse_move([main = main](const MouseMoveEvent& move, EventCx& event) {
            event.app().update(main, [&](QuillonWindow& w, Ctx<QuillonWindow>& wcx) {
                ui::window::reset_wheel_point(w, w.tab.id, move.position, wcx);
            });
        });
        return column;
    }
};

// Leaving out the size leaves out the metadata altogether, which is how the tests stand for a file
// not read yet. With metadata, the modified time is 1,700,000,000 s and the created time
// 1,600,000,000 s, far enough apart for a test to tell which of the two a row shows.
FileEntry file(std::string name, std::optional<std::uint64_t> size = 5, EntryKind kind = EntryKind::file) {
    FileEntry e;
    e.name = std::move(name);
    e.kind = kind;
    if (size) e.metadata = EntryMetadata{size, FileTime{1'700'000'000, 0}, FileTime{1'600'000'000, 0}, kind};
    return e;
}
// The 4096 bytes are a directory's own size. They would read "4.0 KiB" if a row printed them,
// which lets a test show that a folder's own size is not passed off as the size of its contents.
FileEntry folder(std::string name) {
    return file(std::move(name), 4096, EntryKind::directory);
}

class FileListRows : public WindowFixture {
protected:
    // Given to both the model and the tab in show(), so the two agree on which scan the entries
    // came from.
    static constexpr std::uint64_t kGeneration = 1000;

    // The order matters: the text system, the assets, the state file and whatever before_open()
    // writes are in place before open() makes the main window. The view's window comes last,
    // because its root needs the handle of the main window.
    void SetUp() override {
        WindowFixture::SetUp();
        t.app().set_text_system(text);
        set_asset_source(t.app(), std::make_shared<startup::program_assets::ProgramAssets>());
        write_file(state_file(), "tour = \"done\"\n");
        before_open();
        main_window = open(work());
        // The handle open() returns names the window. Tests need the typed handle of its root to
        // read and update the state inside it.
        main = *AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        // The main window shows its settings page, which hides its own file list: only this
        // test's view draws the rows, so nothing else lays them out or reads them.
        change([](QuillonWindow& win, auto&) { win.settings_open = true; });
        auto opened = t.app().open_window<RowsView>({.title = "rows", .size = {900, 600}}, [&](Window&, App& app) {
            return app.create<RowsView>([&](Ctx<RowsView>&) { return RowsView{main, builder}; });
        });
        view = opened->id();
    }

    // Files a test needs on disk are best written here: written once the window watches the
    // work folder, they make it read the folder again over the rows the test shows.
    virtual void before_open() {}

    // For reading in expectations. The cast lifts the const of read(), but a write made this way
    // notifies nobody and waits for nothing, so state is changed through change() instead.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    Window& view_window() { return *t.app().window(view); }

    template <typename F>
    void change(F&& fn) {
        // Notifying after `fn` lets whatever watches the window react, and running until parked
        // lets the work that follows finish, so the next line of a test sees settled state. It
        // does not promise a new frame in the view's window: call draw() or repaint() for that.
        t.app().update(main, [&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
            fn(win, cx);
            cx.notify();
        });
        t.run_until_parked();
    }

    // The tab shows these entries in this order, under headings where `rows` says so; the
    // model holds `entries` (with their metadata as given) under a scan generation of its
    // own, so that late listings of the folder's real scan are dropped.
    void show(std::vector<FileEntry> entries, std::vector<scan::DisplayRow> rows = {}) {
        change([&](QuillonWindow& win, auto&) {
            // Comes first, so that a read of the real folder still under way does not go on
            // filling the tab once the made-up entries are in it.
            testing::stop_folder_reading(win);
            FolderModel model;
            (void)model.begin_scan(kGeneration);
            // Each entry goes in under the generation begun above and before finish_scan(), the
            // same path as a real scan, so the model ends up in the state of a finished listing.
            for (const FileEntry& e : entries) (void)model.apply_scan_batch(kGeneration, e);
            (void)model.finish_scan(kGeneration);
            win.tab.model = std::move(model);
            win.tab.scan_generation = kGeneration;
            win.tab.held_listing.reset();
            // Without rows of its own a test gets one entry row per entry, in the order given, so
            // row i shows entry i. Rows refer to entries by index, which is why `entries` must
            // keep its order from here on.
            if (rows.empty())
                for (std::size_t i = 0; i < entries.size(); ++i) rows.push_back(scan::DisplayRow::entry_at(i));
            // The listing is held as shared constant data. A test that wants to alter it copies
            // the vector, changes the copy and puts a new pointer in place, as several tests below
            // do.
            win.tab.shown_listing.entries = std::make_shared<const scan::ListedEntries>(entries);
            win.tab.shown_listing.rows = std::make_shared<const std::vector<scan::DisplayRow>>(rows);
        });
    }

    // Draws rows [first, end) through the row-range builder of the window's view.
    void draw(std::size_t first, std::size_t end, float row_height = 32, std::uint16_t icon_size = 20) {
        *builder = [=, this](QuillonWindow& win, Window& window, Ctx<QuillonWindow>& cx) {
            if (before_rows) before_rows(win);
            // The closure is made again on each frame from the window as it is then, so a change
            // of view mode, selection or settings shows after a repaint without another draw().
            auto rows = ui::file_list::render_row_range(ui::file_list::row_list_closure(win, row_height, icon_size),
                                                        first, end, win, window, cx);
            // Counts the elements handed back, not the rows found in the listing; the two differ
            // when the range runs past the end. One draw() adds an entry for each frame, so tests
            // look at the front or the back and not at the length.
            ranges_built.push_back(rows.size());
            return rows;
        };
        repaint();
    }
    // Runs on the window just before the rows are drawn, for what the window's own frames
    // would replace.
    std::function<void(QuillonWindow&)> before_rows;
    // Two frames: icons are decoded in the background after the first asks for them.
    void repaint() {
        for (int frame = 0; frame < 2; ++frame) {
            view_window().request_frame();
            t.run_until_parked();
        }
    }
    // The point is in the coordinates of the view's window, where rows start at the top left: with
    // rows of 32 px, y = 10 is row 0 and y = 40 is row 1.
    void move(Point<float> p) {
        t.platform().input(view, MouseMoveEvent{p, std::nullopt, {}});
        t.run_until_parked();
    }

    // Looks in the frame drawn last, so a change to the state shows here only after the view has
    // been painted again. Null means that the frame has no element with this id.
    const FoundElement* find(const ElementId& id) { return view_window().frame().find(id); }
    // Throws instead of handing back null, so a missing element fails the test with its name
    // rather than through a null pointer. Use find() where absence is a valid answer.
    const FoundElement& found(const ElementId& id) {
        const FoundElement* f = find(id);
        if (!f) throw std::runtime_error("no element " + id.name);
        return *f;
    }
    // The first background that is not fully transparent, in the order the element painted its
    // quads. No value means the element shows no fill, which is how the tests recognise a row that
    // is neither striped, hovered nor selected.
    std::optional<Hsla> fill_of(const ElementId& id) {
        for (const scene::Quad& q : found(id).quads)
            if (q.background.solid.a > 0) return q.background.solid;
        return std::nullopt;
    }
    // The glyph and icon sprites inside an element's bounds.
    std::vector<scene::MonochromeSprite> sprites_in(const ElementId& id) {
        const Bounds<float> b = found(id).bounds;
        std::vector<scene::MonochromeSprite> out;
        // A sprite belongs to the element when a point half a pixel inside its top left corner
        // lies in the bounds. The half pixel keeps a sprite that starts exactly on the edge, or a
        // fraction before it, from being missed. Sprites of nested elements count too.
        for (const auto& s : view_window().frame().scene().monochrome_sprites())
            if (b.contains({s.bounds.origin.x + 0.5f, s.bounds.origin.y + 0.5f})) out.push_back(s);
        return out;
    }
    // Worked out from the window's theme at each call, so it agrees with the theme the rows were
    // drawn in.
    settings::ThemePalette palette() { return settings::theme_palette(w().theme); }

    // Records the font family used for each text that is laid out. Tests ask it whether a text was
    // drawn at all; the record grows from frame to frame until a test clears it.
    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
    // Starts as a function that gives no rows, because the view's window opens in SetUp(), before
    // a test has said what to draw.
    std::shared_ptr<RowBuilder> builder = std::make_shared<RowBuilder>(
        [](QuillonWindow&, Window&, Ctx<QuillonWindow>&) { return std::vector<Element>{}; });
    std::vector<std::size_t> ranges_built;
    window::MainWindowHandle main_window;
    Handle<QuillonWindow> main;
    WindowId view;
};

// The palette is in RGB and the scene in HSL, so one side is converted first. The tolerance takes
// up the rounding of that conversion; alpha is compared as well, which matters for tints that
// differ in strength.
bool same_colour(Hsla a, settings::Rgba b) {
    const Hsla c = to_hsla(b);
    return std::abs(a.h - c.h) < 1e-3 && std::abs(a.s - c.s) < 1e-3 && std::abs(a.l - c.l) < 1e-3 &&
           std::abs(a.a - c.a) < 1e-3;
}

// ---- Dispatch and cells.

TEST_F(FileListRows, HeadingsNoticesMissingEntriesAndRowsPastTheEnd) {
    // Four rows of three kinds. The last one is an entry row for now and is pointed at another
    // entry below, after the model has been filled.
    show({file("a.txt")}, {scan::DisplayRow::heading(GroupKey(FileCategory::document)), scan::DisplayRow::entry_at(0),
                           scan::DisplayRow::notice_at(0), scan::DisplayRow::entry_at(0)});
    change([](QuillonWindow& win, auto&) {
        // The listing names an item the model no longer holds.
        std::vector<FileEntry> entries(win.tab.shown_listing.entries->begin(), win.tab.shown_listing.entries->end());
        // Added to the listing alone. The model was filled by show() and does not know this name,
        // so looking up the row's entry finds nothing and the row has to be drawn from the name.
        entries.push_back(file("gone.bin"));
        win.tab.shown_listing.entries = std::make_shared<const scan::ListedEntries>(entries);
        auto rows = *win.tab.shown_listing.rows;
        rows.back() = scan::DisplayRow::entry_at(1);
        win.tab.shown_listing.rows = std::make_shared<const std::vector<scan::DisplayRow>>(rows);
        // A single notice text, the one that notice_at(0) refers to. Its path has two components,
        // which sets the indent checked further down.
        win.tab.shown_listing.notices = std::make_shared<const std::vector<std::string>>(1, "photos/2024");
        win.view_mode = settings::ViewMode::details;
    });
    // Asks for six rows where the listing has four. The builder must still return six elements, as
    // many as it was asked for; rows 4 and 5 come back without a row id.
    draw(0, 6);
    EXPECT_EQ(ranges_built.front(), 6u);
    EXPECT_TRUE(
        text->family_of.contains(app::window::name_initial_label(w().labels, GroupKey(FileCategory::document))));
    EXPECT_EQ(found(ElementId("notice", 2)).bounds.origin.x, 0);
    EXPECT_TRUE(text->family_of.contains("Can’t open this folder"));
    // The notice's text begins 96 px in: two components of 16 px and 64 px beside them.
    const auto notice_glyphs = sprites_in(ElementId("notice", 2));
    // Checked with ASSERT, because front() on an empty vector is undefined.
    ASSERT_FALSE(notice_glyphs.empty());
    EXPECT_NEAR(notice_glyphs.front().bounds.origin.x, 96, 1);
    // The missing entry: kind other, no size, no date.
    EXPECT_TRUE(text->family_of.contains("Item"));
    EXPECT_TRUE(find(ElementId("row", 3)));
    EXPECT_FALSE(find(ElementId("row", 4)));
    EXPECT_FALSE(find(ElementId("row", 5)));
}

// One listing is drawn three times: in details sorted by creation, in details sorted by size, and
// in preview. The sort key decides which date a row shows, and the view mode decides whether size
// and kind stand in cells or in one meta line.
TEST_F(FileListRows, DatesSizesAndTheMetaLineFollowTheViewAndTheSortKey) {
    FileEntry unread = file("unread.txt", std::nullopt);
    show({file("a.txt", 2'500'000), folder("photos"), unread, file(".profile", 7)});
    change([](QuillonWindow& win, auto&) {
        win.view_mode = settings::ViewMode::details;
        win.view_options.sort_key = SortKey::created;
    });
    draw(0, 4);
    // Must match what the window itself passes to the formatter, since the expected dates are
    // compared as whole strings. The offset comes from the window's platform record for the same
    // reason, so the test holds in any time zone.
    const settings::DateTimeLabels labels{"—", "AM", "PM"};
    const UtcOffset offset = UtcOffset::from_seconds(w().platform->utc_offset.total_seconds());
    const std::string created =
        settings::format_datetime(FileTime{1'600'000'000, 0}, w().settings.time_format, offset, labels);
    const std::string modified =
        settings::format_datetime(FileTime{1'700'000'000, 0}, w().settings.time_format, offset, labels);
    EXPECT_TRUE(text->family_of.contains(created));
    EXPECT_FALSE(text->family_of.contains(modified));
    // 2,500,000 bytes divided by 1,048,576 is 2.38, shown with one decimal as 2.4 MiB.
    EXPECT_TRUE(text->family_of.contains("2.4 MiB"));
    // The folder with folder sizes off, and the unread file: "—" for size and date.
    EXPECT_FALSE(text->family_of.contains("4.0 KiB"));
    EXPECT_TRUE(text->family_of.contains("—"));

    // Texts of the earlier draw are still in the record. Without clearing it, a text drawn only
    // before the change would pass for one drawn after it.
    text->family_of.clear();
    change([](QuillonWindow& win, auto&) { win.view_options.sort_key = SortKey::size; });
    draw(0, 4);
    EXPECT_TRUE(text->family_of.contains(modified));

    text->family_of.clear();
    change([](QuillonWindow& win, auto&) { win.view_mode = settings::ViewMode::preview; });
    draw(0, 4);
    // The meta line is laid out as one text, so the record holds it whole: extension in capitals,
    // a middle dot, then the size.
    EXPECT_TRUE(text->family_of.contains("TXT · 2.4 MiB"));
    EXPECT_TRUE(text->family_of.contains("Folder"));
    EXPECT_FALSE(text->family_of.contains("Folder · 4.0 KiB"));
    EXPECT_TRUE(text->family_of.contains("File · 7 B"));  // .profile has no extension
    EXPECT_TRUE(find("preview-date"));
}

// One row per kind, chosen by extension where the entry is a plain file. A folder and a link are
// named by their entry kind, and an extension nobody knows falls back to "File".
TEST_F(FileListRows, TheKindColumnNamesWhatEachItemIs) {
    FileEntry link = file("shortcut", 10, EntryKind::symlink);
    const struct {
        FileEntry entry;
        const char* kind;
    } items[] = {
        {file("photo.jpg"), "Image"}, {file("report.pdf"), "Document"}, {file("song.mp3"), "Audio"},
        {file("clip.mp4"), "Video"},  {file("main.cpp"), "Code"},       {file("backup.zip"), "Archive"},
        {folder("Photos"), "Folder"}, {file("mystery.qqq"), "File"},    {link, "Link"},
    };
    std::vector<FileEntry> entries;
    for (const auto& item : items) entries.push_back(item.entry);
    show(entries);
    change([](QuillonWindow& win, auto&) { win.view_mode = settings::ViewMode::details; });
    draw(0, entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        // The kind cell holds the glyphs of its text alone.
        const std::size_t glyphs = sprites_in(ElementId("kind", i)).size();
        // The labels are plain ASCII and the test's text system draws one glyph per letter, so
        // bytes and glyphs can be compared: "Document" must give 8. An icon or a second text in
        // the cell would raise the count.
        EXPECT_EQ(glyphs, std::string_view(items[i].kind).size());
        EXPECT_TRUE(text->family_of.contains(items[i].kind));
    }
}

// Calls the text function directly, with the picture size and the item count as arguments, so that
// no cache has to be filled. The next test sends the same facts through the thumbnail cache to the
// drawn rows.
TEST_F(FileListRows, MetaLinesOfPicturesAndCountedFolders) {
    show({file("photo.jpg", 2'500'000), folder("many"), folder("none")});
    const auto& win = w();
    const FileEntry* photo = win.tab.model.find_entry("photo.jpg");
    const FileEntry* many = win.tab.model.find_entry("many");
    EXPECT_EQ(ui::file_list::preview_meta_line(win, "photo.jpg", photo, std::pair{4000u, 3000u}, std::nullopt),
              "JPG · 2.4 MiB · 4000 × 3000");
    // A count of 10,001 is shown as "10k+" and not as a number, and a count of 0 becomes a word.
    EXPECT_EQ(ui::file_list::preview_meta_line(win, "many", many, std::nullopt, 10001), "Folder · 10k+ items");
    // The name and the entry are separate arguments. The entry of "many" serves here as well,
    // because all it has to say is that the item is a folder.
    EXPECT_EQ(ui::file_list::preview_meta_line(win, "none", many, std::nullopt, 0), "Folder · Empty");
    // Without an entry the kind is unknown, so not even the name is used to guess at one.
    EXPECT_EQ(ui::file_list::preview_meta_line(win, ".profile", nullptr, std::nullopt, std::nullopt), "Item");
}

// The first four folders each have another state of measuring; the last three rows have facts in
// the thumbnail cache. The two groups are drawn apart, since the first is checked in details and
// the second in preview.
TEST_F(FileListRows, MeasuredSizesAndCachedThumbnailFactsReachTheRows) {
    show({folder("done"), folder("partial"), folder("counting"), folder("net"), file("photo.jpg", 2'500'000),
          folder("many"), folder("none")});
    constexpr std::uint64_t kSize = 1'288'490'189;  // 1.2 GiB
    change([&](QuillonWindow& win, auto&) {
        win.view_mode = settings::ViewMode::details;
        win.settings.folder_sizes = true;
        auto& sizes = win.browse->folder_size_state;
        using browse::folder_sizes::FolderSizeOutcome;
        // Keyed by full path, not by name. The outcome decides how the number reads: complete
        // gives the size alone, incomplete puts "≥" before it as a lower bound, and unmeasured
        // gives a dash although a size of 0 is stored.
        sizes.cache[work() / "done"] = {kSize, FolderSizeOutcome::complete, t.app().now()};
        sizes.cache[work() / "partial"] = {kSize, FolderSizeOutcome::incomplete, t.app().now()};
        sizes.cache[work() / "net"] = {0, FolderSizeOutcome::unmeasured, t.app().now()};
        // Being measured but with no result yet: it is in the pending set and not in the cache,
        // and the row shows "…".
        sizes.pending.insert(work() / "counting");
        (void)browse::thumbnails::store_thumbnails(
            win.browse->thumbnail_cache,
            {{work() / "photo.jpg", {std::nullopt, nullptr, browse::thumbnails::PixelSize{4000, 3000}}},
             {work() / "many", {10001, nullptr, std::nullopt}},
             {work() / "none", {0, nullptr, std::nullopt}}});
    });
    draw(0, 4);
    EXPECT_TRUE(text->family_of.contains("1.2 GiB"));
    EXPECT_TRUE(text->family_of.contains("≥ 1.2 GiB"));
    EXPECT_TRUE(text->family_of.contains("…"));
    EXPECT_TRUE(text->family_of.contains("—"));  // the network folder

    text->family_of.clear();
    change([](QuillonWindow& win, auto&) { win.view_mode = settings::ViewMode::preview; });
    // Rows 4 to 6, the picture and the two counted folders. Each cached record has an item count,
    // a picture and a pixel size in that order; here the picture is null throughout, so only the
    // facts are tested.
    draw(4, 7);
    EXPECT_TRUE(text->family_of.contains("JPG · 2.4 MiB · 4000 × 3000"));
    EXPECT_TRUE(text->family_of.contains("Folder · 10k+ items"));
    EXPECT_TRUE(text->family_of.contains("Folder · Empty"));
}

// ---- Looks.

TEST_F(FileListRows, HiddenAndCutItemsAreDimmedSelectionHasNoStripe) {
    // Row 1 is hidden by its leading dot, row 2 is cut and row 3 is selected; rows 0 and 4 are
    // plain. Stripes are on, so that the rows also show which background wins where two of them
    // meet.
    show({file("a.txt"), file(".secret"), file("cut.txt"), file("d.txt"), file("e.txt")});
    change([&](QuillonWindow& win, auto&) {
        win.view_mode = settings::ViewMode::compact;
        win.settings.striped_rows = true;
        win.settings.icon_style = settings::IconStyle::flat;
        // The flag marks the paths as cut. It is what dims the row, so the clipboard holds the
        // path under the work folder that the row has.
        win.browse->row_data.clipboard = browse::ClipboardItems{{work() / "cut.txt"}, true};
        win.tab.model.select_only("d.txt");
    });
    draw(0, 5, 32, 24);
    // Five rows of 32 px end at y = 160, so the pointer rests far below them and no hover colour
    // replaces the fills checked next.
    move({890, 590});
    const settings::ThemePalette p = palette();
    // Name and icon are dimmed in different ways: the name takes the muted text colour, while the
    // icon keeps its colour and is drawn at 55% opacity.
    for (std::size_t row : {1, 2}) {
        for (const auto& glyph : sprites_in(ElementId("name", row)))
            EXPECT_TRUE(same_colour(glyph.color, p.text_muted));
        const auto icons = sprites_in(ElementId("icon-box", row));
        ASSERT_FALSE(icons.empty());
        for (const auto& icon : icons) EXPECT_NEAR(icon.color.a, 0.55f, 0.01f);
    }
    for (const auto& glyph : sprites_in(ElementId("name", 0))) EXPECT_TRUE(same_colour(glyph.color, p.text));
    // Striped by index without headings: 1 and 3 odd, but 3 is selected.
    EXPECT_FALSE(fill_of(ElementId("row", 0)));
    EXPECT_TRUE(same_colour(*fill_of(ElementId("row", 1)), ui::file_list::stripe_colour(false)));
    EXPECT_TRUE(same_colour(*fill_of(ElementId("row", 3)), p.accent_tint()));
}

// With headings in the listing, the count starts over after each one and the first entry below it
// is plain. Row 2 tells this apart from striping by index: it is the second entry of its group,
// but its index is even. Headings themselves are not striped.
TEST_F(FileListRows, StripesCountFromEachHeading) {
    const GroupKey docs(FileCategory::document);
    const GroupKey other(FileCategory::other);
    show({file("a.txt"), file("b.txt"), file("c.bin"), file("d.bin")},
         {scan::DisplayRow::heading(docs), scan::DisplayRow::entry_at(0), scan::DisplayRow::entry_at(1),
          scan::DisplayRow::heading(other), scan::DisplayRow::entry_at(2), scan::DisplayRow::entry_at(3)});
    const auto& listing = w().tab.shown_listing;
    const std::vector<bool> expected{false, false, true, false, false, true};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(ui::file_list::row_is_striped(listing, i), expected[i]) << i;
}

// The font is chosen by the script of the name, and the rename field must choose in the same way.
// A name that is not valid UTF-8 must still be drawn, with the broken byte shown as the
// replacement character.
TEST_F(FileListRows, ArabicScriptNamesAndNonUtf8NamesAreDrawn) {
    show({file("سلام.txt"), file("bad\xff.txt")});
    change([](QuillonWindow& win, auto&) { win.view_mode = settings::ViewMode::compact; });
    draw(0, 2);
    EXPECT_EQ(text->family_of["سلام.txt"], "Vazirmatn");
    // The byte 0xFF cannot occur in UTF-8, so it is drawn as U+FFFD, whose UTF-8 bytes are EF BF
    // BD. Looking the text up with brackets gives an empty family if it was not drawn, which fails
    // the comparison instead of throwing.
    EXPECT_EQ(text->family_of["bad\xEF\xBF\xBD.txt"], "Inter");

    change([&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
        auto input = cx.app().create<ui::components::TextInput>(
            [](Ctx<ui::components::TextInput>&) { return ui::components::TextInput(); });
        cx.app().update(input,
                        [](ui::components::TextInput& s, Ctx<ui::components::TextInput>&) { s.text = "سلام جديد"; });
        // Names the item by path and by its original name; the last value is the error to show,
        // and here there is none. The field's text differs from the name, so the record can tell
        // the two apart.
        win.tab.rename_field = scan::RenameField{input, work() / "سلام.txt", "سلام.txt", std::nullopt};
    });
    // The builder set by draw(0, 2) is still in place, so painting again is enough to swap the
    // name for the field.
    repaint();
    ASSERT_TRUE(find("rename-field"));
    EXPECT_EQ(text->family_of["سلام جديد"], "Vazirmatn");
}

// ---- Icon box.

TEST_F(FileListRows, FlatAndGlassIconBoxes) {
    show({folder("photos"), file("report.pdf")});
    change([](QuillonWindow& win, auto&) {
        // The test marks the repository itself: no check of the disk answers over it.
        win.settings.git_status = false;
        win.settings.icon_style = settings::IconStyle::flat;
        win.view_mode = settings::ViewMode::compact;
    });
    // In the small views the box is 8 px wider than the icon: 20 gives 28, and 24 gives 32 below.
    // A folder and a file get the same width, which keeps the names aligned.
    draw(0, 2, 32, 20);
    EXPECT_EQ(found(ElementId("icon-box", 0)).bounds.size.width, 28);
    EXPECT_EQ(found(ElementId("icon-box", 1)).bounds.size.width, 28);
    EXPECT_FALSE(sprites_in(ElementId("icon-box", 1)).empty());  // the PDF icon is drawn, not a prepared picture
    draw(0, 2, 32, 24);
    EXPECT_EQ(found(ElementId("icon-box", 0)).bounds.size.width, 32);

    change([](QuillonWindow& win, auto&) { win.view_mode = settings::ViewMode::preview; });
    // In preview the box is no longer square: for an icon size of 40 it is 48 wide and 40 high.
    draw(0, 2, 64, 40);
    const Bounds<float> frame = found(ElementId("icon-box", 1)).bounds;
    EXPECT_EQ(frame.size.width, 48);
    EXPECT_EQ(frame.size.height, 40);
    EXPECT_EQ(ui::file_list::glass_badge_size(16), 10);

    // A project folder in glass at 40 px: its badge is 14 px.
    change([&](QuillonWindow& win, auto&) {
        win.settings.icon_style = settings::IconStyle::glass;
        // Written straight into the map of checked folders, keyed by full path, as if a check had
        // answered yes.
        win.places->git.repository_folders[work() / "photos"] = true;
    });
    draw(0, 2, 64, 40);
    // The badge is found by its width alone, 14 px. The PDF's box in the next check serves as the
    // counterpart: it is drawn at the same size and must hold no sprite of that width.
    const auto sprites = sprites_in(ElementId("icon-box", 0));
    EXPECT_TRUE(
        std::ranges::any_of(sprites, [](const scene::MonochromeSprite& s) { return s.bounds.size.width == 14; }));
    EXPECT_FALSE(std::ranges::any_of(sprites_in(ElementId("icon-box", 1)),
                                     [](const scene::MonochromeSprite& s) { return s.bounds.size.width == 14; }));
}

// One picture is much wider than its frame and one much taller, so both ways of cropping are
// covered.
TEST_F(FileListRows, APreviewPictureCoversItsFrameAndKeepsItsShape) {
    show({file("wide.png"), file("tall.png")});
    const auto picture = [](std::int32_t width, std::int32_t height) {
        // Four bytes per pixel, so 90 by 30 takes 10,800 bytes. They all have the same value; the
        // test looks at shapes only, not at colours.
        return uikit::Image::raw(uikit::ImageFormat::Rgba, {width, height},
                                 std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4), 180));
    };
    change([&](QuillonWindow& win, auto&) {
        win.settings.icon_style = settings::IconStyle::flat;
        win.view_mode = settings::ViewMode::preview;
        (void)browse::thumbnails::store_thumbnails(
            win.browse->thumbnail_cache,
            {{work() / "wide.png", {std::nullopt, picture(90, 30), browse::thumbnails::PixelSize{90, 30}}},
             {work() / "tall.png", {std::nullopt, picture(30, 90), browse::thumbnails::PixelSize{30, 90}}}});
    });
    draw(0, 2, 64, 40);
    for (std::size_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const Bounds<float> frame = found(ElementId("icon-box", row)).bounds;
        std::vector<scene::PolychromeSprite> drawn;
        // The picture may not be ready in the first frames, so each try collects the sprites
        // afresh and asks for another frame if there are none. The list is cleared first, so that
        // it holds the sprites of one frame only.
        ASSERT_TRUE(t.run_until(
            [&] {
                drawn.clear();
                for (const auto& s : view_window().frame().scene().polychrome_sprites())
                    if (frame.contains({s.bounds.origin.x + 0.5f, s.bounds.origin.y + 0.5f})) drawn.push_back(s);
                if (drawn.empty()) view_window().request_frame();
                return !drawn.empty();
            },
            std::chrono::seconds(30)));
        ASSERT_EQ(drawn.size(), 1u);
        // The picture fills the frame inside its border, and the part of it drawn has the
        // frame's shape: nothing is stretched.
        const scene::PolychromeSprite& sprite = drawn.front();
        // One pixel of border on each side takes 2 px off both directions: a frame of 48 by 40
        // leaves 46 by 38.
        EXPECT_FLOAT_EQ(sprite.bounds.size.width, frame.size.width - 2);
        EXPECT_FLOAT_EQ(sprite.bounds.size.height, frame.size.height - 2);
        // The part of the picture that is drawn must have the proportions of its target, 46 / 38 =
        // 1.21. Of the tall picture, 30 wide, that is about 25 of its 90 rows, and 30 / 25 = 1.2.
        // The tolerance allows for cutting at whole pixels.
        const float shown = static_cast<float>(sprite.tile.bounds.size.width) / sprite.tile.bounds.size.height;
        EXPECT_NEAR(shown, sprite.bounds.size.width / sprite.bounds.size.height, 0.05f);
        EXPECT_EQ(sprite.corner_radii.top_left, 5);
    }
}

// ---- Badges and the rename field.

TEST_F(FileListRows, SharingAndKnowledgeBadges) {
    // The badges are checked twice: first through the functions that choose the icon and the
    // tooltip, then in the drawn rows, where ids and accessible names show that the choice has
    // arrived.
    show({folder("shared"), folder("cloud"), folder("plain"), file("notes.md")});
    change([&](QuillonWindow& win, auto&) {
        win.places->shares.shared_folders = {work() / "shared"};
        // "shared" is in both lists, to show that sharing on the network is preferred to cloud
        // sharing. "plain" has an entry that says no, which must give the same result as having no
        // badge.
        win.places->shares.cloud_sharing = {
            {work() / "shared", true}, {work() / "cloud", true}, {work() / "plain", false}};
        win.browse->row_data.sibling_indexed_folders = {work()};
        win.view_mode = settings::ViewMode::compact;
    });
    // The window's frames drop the knowledge marks while the assistant is off, as it is
    // here: the rows get theirs as they are drawn.
    before_rows = [](QuillonWindow& win) {
        // Keyed by the folder of the tab and holding bare names, unlike the path-keyed maps above.
        win.browse->row_data.knowledge_marks[win.tab.folder] =
            std::make_shared<const std::set<std::string>>(std::set<std::string>{"notes.md"});
    };
    const auto& win = w();
    EXPECT_EQ(ui::file_list::sharing_badge_icon(win, work() / "shared"), fs::Icon::ShareNetwork);
    EXPECT_EQ(ui::file_list::sharing_badge_icon(win, work() / "cloud"), fs::Icon::Users);
    EXPECT_EQ(ui::file_list::sharing_badge_icon(win, work() / "plain"), std::nullopt);
    // Asked before anything is drawn, so before_rows has not run yet. The file lies under the
    // folder listed in sibling_indexed_folders, and that gives it this text; the directory in the
    // next check lies outside it and gets the text for indexed files inside.
    EXPECT_EQ(ui::file_list::knowledge_tooltip(win, work() / "notes.md", EntryKind::file),
              "In Knowledge\nAdded in Tarnwel. Manage it in Tarnwel's Knowledge.");
    EXPECT_EQ(ui::file_list::knowledge_tooltip(win, home() / "x", EntryKind::directory),
              "In Knowledge\nAI can search the indexed files inside.");
    draw(0, 4);
    EXPECT_TRUE(find("shared-tag"));
    EXPECT_EQ(found("ai-mark-notes.md").accessible_name,
              "In Knowledge\nAdded in Tarnwel. Manage it in Tarnwel's Knowledge.");
}

// Each file stands for one case: more coloured tags than there is room for, tags without any
// colour, and a tag whose colour is known only from the list in the settings.
TEST_F(FileListRows, TagRibbonsShowUpToThreeColoursAndNameEveryTag) {
    show({file("five"), file("colourless"), file("listed")});
    using enum TagColor;
    change([&](QuillonWindow& win, auto&) {
        // The list's colours stand for tags read from disk; colours a change set win.
        win.settings.tags = {{"a", none, 0}, {"b", green, 0}, {"x", none, 0}};
        places::TagCache& cache = win.places->tag_cache;
        places::set_cached_tags(
            cache, work() / "five",
            std::vector<places::ItemTag>{{"a", none}, {"b", blue}, {"c", red}, {"d", green}, {"e", orange}});
        places::set_cached_tags(cache, work() / "colourless", std::vector<places::ItemTag>{{"x", none}, {"y", none}});
        places::set_cached_tags(cache, work() / "listed", std::vector<places::ItemTag>{{"b", none}});
        win.view_mode = settings::ViewMode::compact;
    });
    draw(0, 3);

    // The accessible name lists all five tags, including "a", which has no colour, and "e", which
    // has no ribbon.
    EXPECT_EQ(found("tag-ribbons-five").accessible_name, "Tags: a, b, c, d, e");
    EXPECT_FALSE(find("tag-ribbons-colourless"));
    // The colour of a ribbon: its shape's sprite, drawn opaque where the ribbon stands.
    auto colour_of = [&](const ElementId& id) -> std::optional<settings::Rgba> {
        const Bounds<float> box = found(id).bounds;
        // Matched by the left edge, within half a pixel. The test for full opacity passes over
        // translucent sprites at the same place.
        for (const auto& s : view_window().frame().scene().monochrome_sprites())
            if (std::abs(s.bounds.origin.x - box.origin.x) < 0.5f && s.color.a > 0.99f) return to_rgba(s.color);
        return std::nullopt;
    };
    auto near = [](std::optional<settings::Rgba> a, settings::Rgba b) {
        return a && std::abs(a->r - b.r) < 0.01f && std::abs(a->g - b.g) < 0.01f && std::abs(a->b - b.b) < 0.01f;
    };
    // The colours of b, c and d in the order of the tags. "a" has no colour and uses up no place,
    // and "e" is the fourth coloured tag and is left out. "b" is blue as the file says, although
    // the list in the settings has it green.
    const std::uint32_t expected[] = {0x007AFF, 0xFF3B30, 0x34C759};
    for (std::size_t i = 0; i < 3; ++i) {
        const ElementId id("tag-ribbons-five-ribbon", i);
        EXPECT_FLOAT_EQ(found(id).bounds.size.height, ui::tag_ribbons::kRibbonHeights[i]) << i;
        EXPECT_FLOAT_EQ(found(id).bounds.size.width, 6) << i;
        EXPECT_TRUE(near(colour_of(id), rgb8(expected[i]))) << i;
    }
    EXPECT_FALSE(find(ElementId("tag-ribbons-five-ribbon", 3)));
    // The ribbons are 6 px wide and start 8 px apart, which leaves 2 px between them.
    EXPECT_FLOAT_EQ(found(ElementId("tag-ribbons-five-ribbon", 1)).bounds.origin.x -
                        found(ElementId("tag-ribbons-five-ribbon", 0)).bounds.origin.x,
                    8);
    // The file's own tag has no colour, so here the green of the list in the settings is used.
    EXPECT_TRUE(near(colour_of(ElementId("tag-ribbons-listed-ribbon", 0)), rgb8(0x34C759)));
}

// The field's height depends on the row's, but does not grow in step with it: a row of 30 px gives
// 22, and one of 64 px gives only 28.
TEST_F(FileListRows, RenameFieldHeightRingAndError) {
    EXPECT_EQ(ui::file_list::rename_field_height(30), 22);
    EXPECT_EQ(ui::file_list::rename_field_height(64), 28);
    show({file("a.txt")});
    change([&](QuillonWindow& win, Ctx<QuillonWindow>& cx) {
        auto input = cx.app().create<ui::components::TextInput>(
            [](Ctx<ui::components::TextInput>&) { return ui::components::TextInput(); });
        // The error is a single word of 60 letters with no place to break. The bubble must still
        // keep within 240 px, which a short message would not put to the test.
        win.tab.rename_field = scan::RenameField{input, work() / "a.txt", "a.txt", std::string(60, 'x')};
        win.view_mode = settings::ViewMode::details;
    });
    draw(0, 1, 30);
    // Moves the test clock on by 200 ms and paints again before the colour of the ring is read.
    t.advance(std::chrono::milliseconds(200));
    repaint();
    EXPECT_EQ(found("rename-field").bounds.size.height, 22);
    const Hsla ring = found("rename-field").quads.front().border_color;
    EXPECT_TRUE(same_colour(ring, ui::file_list::danger_colour(false)));
    EXPECT_LE(found("rename-error").bounds.size.width, 240);
    // The field stands in place of the name, so the name cell must be gone while renaming.
    EXPECT_FALSE(find(ElementId("name", 0)));
}

// The arrow shows the state of the folder in two ways, by its direction and by the accessible
// name, and both come from the tab's outline. A file has nothing to open and gets no arrow.
TEST_F(FileListRows, DisclosurePointsDownWhenOpen) {
    show({folder("open"), folder("closed"), file("f.txt")});
    change([](QuillonWindow& win, auto&) {
        win.view_mode = settings::ViewMode::compact;
        // Having an entry is what makes the folder open; the entry itself can be empty, as it is
        // here.
        win.tab.outline.open_folders["open"] = {};
    });
    draw(0, 3);
    EXPECT_EQ(found(ElementId("disclosure", 0)).accessible_name, "Hide what is in open");
    EXPECT_EQ(found(ElementId("disclosure", 1)).accessible_name, "Show what is in closed");
    EXPECT_FALSE(find(ElementId("disclosure", 2)));
    const auto down = sprites_in(ElementId("disclosure", 0));
    const auto right = sprites_in(ElementId("disclosure", 1));
    ASSERT_FALSE(down.empty());
    ASSERT_FALSE(right.empty());
    // This is a value off the diagonal of the 2 by 2 matrix for turning and scaling. It is 0 when
    // the shape is not turned, so the icon points down as it is and is turned for a closed folder.
    EXPECT_EQ(down.front().transformation.rotation_scale[1], 0);
    EXPECT_NE(right.front().transformation.rotation_scale[1], 0);
}

// ---- The range builder.

TEST_F(FileListRows, TheMeasuringPassKeepsTheRangeInView) {
    // The list also draws a single row at the start just to measure it. That pass must not be
    // taken for the range in view, or what depends on the visible rows would jump to the top of
    // the list.
    std::vector<FileEntry> many;
    for (int i = 0; i < 300; ++i) many.push_back(file("f" + std::to_string(1000 + i)));
    show(many);
    draw(200, 230);
    EXPECT_EQ(w().tab.laid_out_rows, (scan::RowRange{200, 230}));
    // A range of one row at the top, as in the measuring pass. The recorded 200 to 230 must
    // survive it.
    draw(0, 1);
    EXPECT_EQ(w().tab.laid_out_rows, (scan::RowRange{200, 230}));

    show({file("only")});
    // A range left over from a longer listing: rows 5 to 9 do not exist when there is one entry.
    // Now the draw of row 0 must be recorded, since there is no valid range to keep.
    change([](QuillonWindow& win, auto&) { win.tab.laid_out_rows = scan::RowRange{5, 9}; });
    draw(0, 1);
    EXPECT_EQ(w().tab.laid_out_rows, (scan::RowRange{0, 1}));

    // An empty range gives no elements, but it is still recorded as the range laid out.
    draw(1, 1);
    EXPECT_EQ(ranges_built.back(), 0u);
    EXPECT_EQ(w().tab.laid_out_rows, (scan::RowRange{1, 1}));
}

// When the list scrolls under a resting pointer, other rows pass below it, and lighting each of
// them up would flicker. Hover therefore stops at a scroll and comes back once the pointer itself
// has clearly moved.
TEST_F(FileListRows, ScrollingUnderAStillPointerPausesHoverUntilATwoPixelMove) {
    show({file("a.txt"), file("b.txt")});
    draw(0, 2);
    move({100, 10});
    EXPECT_TRUE(same_colour(*fill_of(ElementId("row", 0)), palette().hover_fill()));

    // Only the stored offset changes; this view draws its rows at the same place regardless. The
    // pointer is thus still over row 0, and the fill goes away because of the pause alone.
    change([](QuillonWindow& win, auto&) { win.tab.list_scroll.set_offset(40); });
    repaint();
    EXPECT_FALSE(fill_of(ElementId("row", 0)));
    // One pixel from where the pointer rested at the scroll, which is not enough. The next move is
    // measured from that same point and not from here: 102 is 2 px from 100, but only 1 px from
    // 101.
    move({101, 10});
    EXPECT_FALSE(fill_of(ElementId("row", 0)));
    move({102, 11});
    EXPECT_TRUE(same_colour(*fill_of(ElementId("row", 0)), palette().hover_fill()));

    // Half a pixel of scrolling keeps hover.
    change([](QuillonWindow& win, auto&) { win.tab.list_scroll.set_offset(40.4f); });
    repaint();
    EXPECT_TRUE(fill_of(ElementId("row", 0)));
}

// Hover and selection meet on one row. The hover fill must not replace the selection's, or the row
// would look unselected while the pointer is on it.
TEST_F(FileListRows, AHoveredSelectedRowKeepsTheSelectionsLookInADeeperShade) {
    show({file("a.txt"), file("b.txt")});
    change([](QuillonWindow& win, auto&) { win.tab.model.select_only("a.txt"); });
    draw(0, 2);
    // Over row 1, which spans y = 32 to 64, so the selected row 0 first shows its colour without
    // hover for comparison.
    move({100, 40});
    EXPECT_TRUE(same_colour(*fill_of(ElementId("row", 0)), palette().accent_tint()));
    EXPECT_TRUE(same_colour(*fill_of(ElementId("row", 1)), palette().hover_fill()));
    move({100, 10});
    const std::optional<Hsla> hovered = fill_of(ElementId("row", 0));
    ASSERT_TRUE(hovered);
    EXPECT_FALSE(same_colour(*hovered, palette().hover_fill()));
    EXPECT_TRUE(same_colour(*hovered, palette().accent_tint_soft));
    EXPECT_FALSE(fill_of(ElementId("row", 1)));
}

// In the grid the list is made of lines, and each line is either a heading or a strip of several
// rows. The builder is set by hand here, because draw() goes through the row-range builder.
TEST_F(FileListRows, GridLinesAreHeadingsOrStripsAndNothingPastTheEnd) {
    show({file("a.txt"), file("b.txt")}, {scan::DisplayRow::heading(GroupKey(FileCategory::document)),
                                          scan::DisplayRow::entry_at(0), scan::DisplayRow::entry_at(1)});
    change([](QuillonWindow& win, auto&) {
        win.view_mode = settings::ViewMode::grid;
        // With measuring on, drawing a grid line leaves timings behind, and the last check looks
        // for them.
        win.platform->perf.emplace();
        win.platform->perf->measuring = true;
    });
    *builder = [](QuillonWindow& win, Window& window, Ctx<QuillonWindow>& cx) {
        ui::file_list::GridLineClosure closure;
        closure.lines = std::make_shared<const std::vector<ui::file_list::GridLine>>(
            std::vector<ui::file_list::GridLine>{{0, 0, 0}, {1, 1, 3}});
        closure.line_height = 120;
        closure.context.view_mode = settings::ViewMode::grid;
        std::vector<Element> lines;
        // Asks for one line more than there are. The third must come back as an element without
        // rows and must not read past the end of the lines.
        for (std::size_t line = 0; line < 3; ++line)
            lines.push_back(ui::file_list::render_grid_line(closure, line, win, window, cx));
        return lines;
    };
    repaint();
    EXPECT_TRUE(
        text->family_of.contains(app::window::name_initial_label(w().labels, GroupKey(FileCategory::document))));
    EXPECT_TRUE(find(ElementId("row", 1)));
    EXPECT_TRUE(find(ElementId("row", 2)));
    EXPECT_EQ(found(ElementId("row", 1)).bounds.origin.x, 12);  // the strip's padding
    EXPECT_FALSE(w().platform->perf->list_closure.empty());
}

TEST(HoverPause, HalfAPixelKeepsHoverAndTwoPixelsEndThePause) {
    uikit::HoverPause pause;
    // A step of half a pixel does not count as scrolling and is not remembered either. Had 0.5
    // been stored, the 0.6 of the next line would be only 0.1 away and would not count; measured
    // from the start it does. Slow scrolling in small steps therefore adds up.
    EXPECT_FALSE(uikit::note_scroll_offset(pause.last_scroll_offset, 0.5f));
    EXPECT_TRUE(uikit::note_scroll_offset(pause.last_scroll_offset, 0.6f));
    uikit::pause_hover(pause, {10, 10});
    EXPECT_FALSE(pause.hover_enabled());
    // Off by 1.9 on both axes, which is about 2.7 in a straight line, and the pause still holds:
    // the distance is taken for each axis by itself. The next move is off by 2 on one axis, and
    // that ends it.
    EXPECT_FALSE(uikit::end_hover_pause(pause, {11.9f, 8.1f}));
    EXPECT_TRUE(uikit::end_hover_pause(pause, {10, 12}));
    EXPECT_TRUE(pause.hover_enabled());
}

// ---- Selection paths.

TEST_F(FileListRows, SelectionSnapshotsAreSharedUntilTheSelectionOrFolderChanges) {
    // A snapshot turns the selected names into full paths. Asking again without a change must
    // return the same list and not build another, which the test checks by comparing pointers.
    show({file("a"), file("b")});
    browse::PathList empty;
    // With nothing selected the result is a pointer to an empty list, not a null pointer, so
    // callers can read it without a check.
    change([&](QuillonWindow& win, auto&) { empty = browse::selection_snapshot(win.tab); });
    EXPECT_TRUE(empty->empty());
    browse::PathList first, same, renewed, moved;
    change([&](QuillonWindow& win, auto&) {
        win.tab.model.select_only("a");
        first = browse::selection_snapshot(win.tab);
        same = browse::selection_snapshot(win.tab);
        // Clearing and selecting the same name again leaves an equal selection, but it was changed
        // in between. The list is then built anew: sharing depends on whether the selection was
        // touched, not on its contents.
        win.tab.model.clear_selection();
        win.tab.model.select_only("a");
        renewed = browse::selection_snapshot(win.tab);
        // Only the folder changes, not the model or its selection. The paths are made from the
        // folder, so a list kept from before would name the wrong place.
        win.tab.folder = "/";
        moved = browse::selection_snapshot(win.tab);
    });
    EXPECT_EQ(*first, std::vector<stdfs::path>{work() / "a"});
    EXPECT_EQ(first.get(), same.get());
    // `first` is still held here, so its memory cannot have been given to the new list, and
    // different pointers do mean different lists.
    EXPECT_NE(first.get(), renewed.get());
    EXPECT_EQ(*first, *renewed);
    EXPECT_NE(renewed.get(), moved.get());
    EXPECT_EQ(*moved, std::vector<stdfs::path>{"/a"});
}

TEST(SelectionPaths, NamesInARangeOfRows) {
    scan::Listing listing;
    listing.entries = std::make_shared<const scan::ListedEntries>(std::vector{file("a"), file("b"), file("c")});
    listing.rows = std::make_shared<const std::vector<scan::DisplayRow>>(
        std::vector{scan::DisplayRow::heading(GroupKey(FileCategory::other)), scan::DisplayRow::entry_at(0),
                    scan::DisplayRow::entry_at(1), scan::DisplayRow::entry_at(2),
                    scan::DisplayRow::heading(GroupKey(FileCategory::document))});
    using Names = std::vector<std::string>;
    // Both ends belong to the range and can come in either order, as when a selection is extended
    // upwards: rows 3 to 1 give a, b and c in the order of the listing.
    EXPECT_EQ(browse::names_in_row_range(listing, 3, 1), (Names{"a", "b", "c"}));
    EXPECT_EQ(browse::names_in_row_range(listing, 1, 3), browse::names_in_row_range(listing, 3, 1));
    EXPECT_EQ(browse::names_in_row_range(listing, 0, 0), Names{});
    // Both ends lie past the last row, index 4, and are brought back to it. It is a heading, which
    // has no name to give. Further down, with the heading taken off, the same call ends at row 3
    // and gives "c".
    EXPECT_EQ(browse::names_in_row_range(listing, 9, 12), Names{});  // the last row is a heading
    // A listing in which neither entries nor rows were set must give no names.
    EXPECT_EQ(browse::names_in_row_range(scan::Listing{}, 0, 5), Names{});
    auto rows = *listing.rows;
    rows.pop_back();
    listing.rows = std::make_shared<const std::vector<scan::DisplayRow>>(rows);
    EXPECT_EQ(browse::names_in_row_range(listing, 9, 12), Names{"c"});
}

// ---- The visible-rows hookup.

class VisibleRowsHookup : public FileListRows {
protected:
    // Calls the hookup directly with the range that a frame would report, so a test can scroll to
    // any place without drawing. `end` is exclusive, as in draw().
    void prepare(std::size_t first, std::size_t end) {
        change([&](QuillonWindow& win, auto&) {
            browse::prepare_visible_rows(app::window::hosts::browse_host(win).ref(), first, end);
        });
    }
    log::ScopedLogCapture logs{log::Level::Debug};
};

// Files on disk, written before the window reads its folder, and the folder read.
class VisibleRowsOfFilesOnDisk : public VisibleRowsHookup {
protected:
    // The names are handed over at construction, because before_open() needs them and runs from
    // SetUp(), after the object is complete. The list must not be empty, since SetUp() waits for
    // its last name.
    explicit VisibleRowsOfFilesOnDisk(std::vector<std::string> names) : names(std::move(names)) {}
    void before_open() override {
        for (const std::string& name : names) write_file(work() / name, "x");
    }
    void SetUp() override {
        VisibleRowsHookup::SetUp();
        // Waits for the real reading of the folder to be over and to have found the last file. A
        // test that began earlier could have the real listing arrive on top of the one it shows.
        ASSERT_TRUE(t.run_until([&] { return listing_settled(w().tab) && w().tab.model.has_entry(names.back()); },
                                std::chrono::seconds(30)));
    }
    // The same names without metadata. By now the window may have read the real files, so tests
    // that count reads start from entries about which nothing is known.
    std::vector<FileEntry> unread_entries() const {
        std::vector<FileEntry> entries;
        for (const std::string& name : names) entries.push_back(file(name, std::nullopt));
        return entries;
    }
    std::vector<std::string> names;
};

class VisibleRowsOfAHundredFiles : public VisibleRowsOfFilesOnDisk {
protected:
    VisibleRowsOfAHundredFiles()
        : VisibleRowsOfFilesOnDisk([] {
              std::vector<std::string> names;
              // Numbers from 1000 to 1099 have the same width, so order by name and by number
              // agree, and row i is the file f(1000 + i).
              for (int i = 0; i < 100; ++i) names.push_back("f" + std::to_string(1000 + i));
              return names;
          }()) {}
};

class VisibleRowsOfTwoFiles : public VisibleRowsOfFilesOnDisk {
protected:
    VisibleRowsOfTwoFiles() : VisibleRowsOfFilesOnDisk({"a", "b"}) {}
};

TEST_F(VisibleRowsOfAHundredFiles, ReadsMetadataTwoScreensAheadOnlyWhenTheViewMovedFar) {
    show(unread_entries());
    // Ten rows are in view, so two screens are 20 rows on each side: the window to read runs from
    // 40 - 20 = 20 to 50 + 20 = 70.
    prepare(40, 50);
    EXPECT_EQ(w().tab.read_ahead_window->first, 20u);
    EXPECT_EQ(w().tab.read_ahead_window->end, 70u);
    ASSERT_TRUE(t.run_until([&] { return w().tab.metadata_pending.empty(); }, std::chrono::seconds(30)));
    // Checked right at the edges, as the end is exclusive: rows 20 and 69 are read, rows 19 and 70
    // are not.
    for (const char* read : {"f1020", "f1040", "f1069"}) EXPECT_TRUE(w().tab.model.find_entry(read)->metadata) << read;
    for (const char* unread : {"f1019", "f1070"}) EXPECT_FALSE(w().tab.model.find_entry(unread)->metadata) << unread;
    EXPECT_EQ(w().tab.model.tracked_name, "f1040");

    // Four rows further, where half a screen is five. The window stays, so small scrolling starts
    // no new reads, but the anchor follows the first visible row at once.
    prepare(44, 54);  // less than half a screen further
    EXPECT_EQ(w().tab.read_ahead_window->first, 20u);
    EXPECT_EQ(w().tab.model.tracked_name, "f1044");
    // The view now ends at 72, beyond the 70 read so far, and the window is made again around it:
    // 62 - 20 = 42 to 72 + 20 = 92.
    prepare(62, 72);  // half a screen past the window's edge
    EXPECT_EQ(w().tab.read_ahead_window->first, 42u);
    EXPECT_EQ(w().tab.read_ahead_window->end, 92u);

    // The same range again only looks at the anchor. One update holds both calls, so no
    // frame of the list itself lays out other rows in between.
    std::optional<std::string> anchor;
    std::size_t before = 0;
    std::size_t after = 0;
    change([&](QuillonWindow& win, auto&) {
        browse::prepare_visible_rows(app::window::hosts::browse_host(win).ref(), 62, 72);
        before = win.tab.read_ahead_window->end;
        // Taken away between two equal calls, so the name found afterwards can only come from the
        // second one.
        win.tab.model.tracked_name.reset();
        browse::prepare_visible_rows(app::window::hosts::browse_host(win).ref(), 62, 72);
        after = win.tab.read_ahead_window->end;
        anchor = win.tab.model.tracked_name;
    });
    EXPECT_EQ(after, before);
    EXPECT_EQ(anchor, "f1062");
}

TEST_F(VisibleRowsHookup, FailedNamesAreNotReadAgainAndANewListingReadsAgain) {
    // Neither name exists in the work folder, so both reads fail. The names must then leave the
    // pending set and be kept as failed, or the list would wait for them or ask for them at each
    // frame.
    show({file("gone1", std::nullopt), file("gone2", std::nullopt)});
    prepare(0, 2);
    ASSERT_TRUE(t.run_until([&] { return w().tab.metadata_pending.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().tab.metadata_failed.size(), 2u);
    change([](QuillonWindow& win, auto&) {
        // The same rows as a new listing.
        win.tab.shown_listing.rows = std::make_shared<const std::vector<scan::DisplayRow>>(*win.tab.shown_listing.rows);
        // Forgets the recorded range, so the next call is not taken for a repeat of the one
        // before.
        win.tab.laid_out_rows.reset();
    });
    prepare(0, 2);
    EXPECT_TRUE(w().tab.metadata_pending.empty());
}

TEST_F(VisibleRowsOfTwoFiles, AFolderReadAgainIsReadAheadEvenInTheMemoryOfTheLastListing) {
    show(unread_entries());
    prepare(0, 2);
    ASSERT_TRUE(t.run_until([&] { return w().tab.metadata_pending.empty(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(w().tab.model.find_entry("a")->metadata);

    // The folder read again, as after a rename: the entries come back without their facts,
    // and the new rows, made right after the old ones are let go, are likely to take
    // their memory.
    change([](QuillonWindow& win, auto&) {
        // Filled under the same generation as before, so nothing but the missing metadata sets it
        // apart from the model it replaces.
        FolderModel model;
        (void)model.begin_scan(kGeneration);
        for (const char* name : {"a", "b"}) (void)model.apply_scan_batch(kGeneration, file(name, std::nullopt));
        (void)model.finish_scan(kGeneration);
        win.tab.model = std::move(model);
        const std::vector<scan::DisplayRow> rows = *win.tab.shown_listing.rows;
        // Let go before the new rows are made, and that order is the point: a comparison by bare
        // address could then take the new listing for the old one and skip the read.
        win.tab.shown_listing.rows.reset();
        win.tab.shown_listing.rows = std::make_shared<const std::vector<scan::DisplayRow>>(rows);
    });
    // The same range of rows as before: the new listing alone makes the list ask again.
    prepare(0, 2);
    // The answers may already be in by now, so the request shows in the window it left
    // and in what it read; nothing else reads this model's rows.
    ASSERT_TRUE(w().tab.read_ahead_window);
    // The window holds its listing weakly. Locking gives null once that listing is gone, so the
    // two are equal only if the window was made for the rows shown now.
    EXPECT_EQ(w().tab.read_ahead_window->listing.lock(), w().tab.shown_listing.rows);
    ASSERT_TRUE(t.run_until([&] { return w().tab.metadata_pending.empty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(w().tab.model.find_entry("a")->metadata);
    EXPECT_TRUE(w().tab.model.find_entry("b")->metadata);
}

TEST_F(VisibleRowsHookup, RepositoryChecksGoOutOnceAndTheShareListStartsWithTheFirstRows) {
    // The directories are created only afterwards, since the checks look at the disk and not at
    // the model. "p1" gets a .git folder and "p2" does not.
    show({folder("p1"), folder("p2"), file("f")});
    std::filesystem::create_directories(work() / "p1" / ".git");
    std::filesystem::create_directories(work() / "p2");
    change([](QuillonWindow& win, auto&) {
        win.settings.git_status = true;
        // Back to the state before any request, so that loading or a time of checking seen below
        // must come from this call.
        win.places->shares = {};
    });
    prepare(0, 3);
    // Two entries for three rows: both folders are noted, while the file is not checked. An entry
    // is there as soon as the check goes out, and that keeps a second one from being sent.
    EXPECT_EQ(w().places->git.repository_folders.size(), 2u);
    // The request may be under way or already answered by the time the test looks, so either state
    // counts as started.
    EXPECT_TRUE(w().places->shares.loading || w().places->shares.checked_at);
    ASSERT_TRUE(
        t.run_until([&] { return w().places->git.repository_folders.at(work() / "p1"); }, std::chrono::seconds(30)));
    EXPECT_FALSE(w().places->git.repository_folders.at(work() / "p2"));

    // Makes the range look new, so the second call goes through the rows again instead of stopping
    // at an unchanged range. The folders already noted must then add nothing to the map.
    change([](QuillonWindow& win, auto&) { win.tab.laid_out_rows.reset(); });
    prepare(0, 3);
    EXPECT_EQ(w().places->git.repository_folders.size(), 2u);
}

}  // namespace
}  // namespace quillon::app::testing
