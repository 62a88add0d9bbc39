// The thumbnail requests of a main window on the test platform: the visible-rows hookup,
// the task's chunks, the pending and stale marks, the hidden mode and the atlas release.
#include "app/browse/thumbnail_tasks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/visible_rows.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "core/log.h"
#include "shown_listing.h"
#include "tools/tests/picture_test_support.h"
#include "uikit/assets/assets.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using browse::thumbnails::ThumbnailRequest;
using window::QuillonWindow;

std::string png(int width, int height) {
    return tools::testing::save(tools::testing::make_picture(width, height, 3, [](int x, int, int) { return x; }),
                                ".png");
}

class WindowThumbnails : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        write_file(state_file(), "tour = \"done\"\n");
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        // The settings page hides the window's own list: only the tests lay rows out.
        change([](QuillonWindow& win) { win.settings_open = true; });
    }

    // Reads the window afresh on each call, so a check after change() sees the new state. The
    // tests only look through this reference; changes run inside an update.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }

    // Runs fn inside one update, notifies, and lets queued work run before it returns. That does
    // not promise that a thumbnail read has ended, so tests that need answers also wait for the
    // pending set to empty.
    template <typename F>
    void change(F&& fn) {
        t.app().update(main, [&](QuillonWindow& win, uikit::Ctx<QuillonWindow>& cx) {
            fn(win);
            cx.notify();
        });
        t.run_until_parked();
    }

    void show(const std::vector<FileEntry>& entries) {
        change([&](QuillonWindow& win) { show_entries(win, entries); });
    }

    // The kept count is taken inside the update, then the wait lasts until storing the answers has
    // emptied the pending set. A timeout throws because googletest's ASSERT macros can be used
    // only in functions that return void.
    std::size_t request(std::vector<ThumbnailRequest> requests) {
        std::size_t kept = 0;
        change([&](QuillonWindow& win) {
            kept =
                browse::thumbnails::request_thumbnails(app::window::hosts::browse_host(win).ref(), std::move(requests));
        });
        if (!t.run_until([&] { return w().browse->thumbnail_cache.pending.empty(); }, std::chrono::seconds(30)))
            throw std::runtime_error("thumbnails were still pending after 30 s");
        return kept;
    }

    // Points into the window's cache, or is null for a path without an entry. Look it up again
    // after a request or store, which may replace or drop the entry.
    const browse::thumbnails::ThumbnailEntry* cached(const stdfs::path& path) {
        return browse::thumbnails::cached_thumbnail(w().browse->thumbnail_cache, path);
    }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
    // Debug is the level store_window_thumbnails logs at, and its one message per chunk is what
    // lets a test count the chunks.
    log::ScopedLogCapture logs{log::Level::Debug};
};

TEST_F(WindowThumbnails, TheHookupAsksForPicturesByNameAndFoldersInPreviewAndGridOnly) {
    // The name decides, not the content: .png holds a real picture but is expected to be left out,
    // while the upper-case suffix of A.JPG must still be recognised.
    write_file(work() / ".png", png(4, 4));
    write_file(work() / "A.JPG",
               tools::testing::save(tools::testing::make_picture(8, 6, 3, [](int, int, int) { return 200; }), ".jpg"));
    write_file(work() / "notes.txt", "");
    write_file(work() / "sub" / "one", "");
    show({listed_entry(".png"), listed_entry("A.JPG"), listed_entry("notes.txt"),
          listed_entry("sub", EntryKind::directory)});

    for (settings::ViewMode mode : {settings::ViewMode::details, settings::ViewMode::compact}) {
        change([&](QuillonWindow& win) {
            win.view_mode = mode;
            win.tab.laid_out_rows.reset();
            browse::prepare_visible_rows(app::window::hosts::browse_host(win).ref(), 0, 4);
        });
        EXPECT_TRUE(w().browse->thumbnail_cache.entries.empty());
    }
    for (settings::ViewMode mode : {settings::ViewMode::preview, settings::ViewMode::grid}) {
        change([&](QuillonWindow& win) {
            // With preview's answers still cached, the grid pass would find both paths fresh,
            // request nothing and pass the checks below on old entries.
            win.browse->thumbnail_cache = {};
            win.view_mode = mode;
            win.tab.laid_out_rows.reset();
            browse::prepare_visible_rows(app::window::hosts::browse_host(win).ref(), 0, 4);
        });
        ASSERT_TRUE(t.run_until([&] { return w().browse->thumbnail_cache.pending.empty(); }, std::chrono::seconds(30)));
        EXPECT_EQ(w().browse->thumbnail_cache.order,
                  (std::deque<std::string>{(work() / "A.JPG").native(), (work() / "sub").native()}));
        ASSERT_TRUE(cached(work() / "A.JPG"));
        EXPECT_EQ(cached(work() / "A.JPG")->pixel_size, (browse::thumbnails::PixelSize{8, 6}));
        EXPECT_TRUE(cached(work() / "A.JPG")->picture);
        EXPECT_EQ(cached(work() / "sub")->child_count, 1u);
    }
}

TEST_F(WindowThumbnails, ThirteenItemsAreReadSixAtATimeAndAskingAgainWhileTheyRunReadsNothing) {
    std::vector<ThumbnailRequest> requests;
    // Below a folder of their own: new folders in the one in view make the window read it
    // again, which marks the counts of its folders stale.
    for (int i = 0; i < 13; ++i) {
        const stdfs::path folder = work() / "many" / ("f" + std::to_string(i));
        stdfs::create_directories(folder);
        requests.push_back({folder, true});
    }
    std::size_t first = 0, again = 0;
    // Both calls share one update, before any answer is stored, so the second finds all 13 keys
    // pending and keeps none. The list is passed by copy because it is used again at the end.
    change([&](QuillonWindow& win) {
        first = browse::thumbnails::request_thumbnails(app::window::hosts::browse_host(win).ref(), requests);
        again = browse::thumbnails::request_thumbnails(app::window::hosts::browse_host(win).ref(), requests);
    });
    EXPECT_EQ(first, 13u);
    EXPECT_EQ(again, 0u);
    ASSERT_TRUE(t.run_until([&] { return w().browse->thumbnail_cache.pending.empty(); }, std::chrono::seconds(30)));
    std::vector<std::string> stores;
    // The capture takes in other log targets too, so only this one is kept. The sizes 6, 6 and 1
    // add up to 13, and no further message means the second call read nothing.
    for (const auto& record : logs.records())
        if (record.target == "quillon::thumbnails") stores.push_back(record.message);
    EXPECT_EQ(stores, (std::vector<std::string>{"storing 6 answers", "storing 6 answers", "storing 1 answers"}));
    EXPECT_EQ(w().browse->thumbnail_cache.order.size(), 13u);
    // Answered paths are not read again.
    EXPECT_EQ(request(requests), 0u);
}

TEST_F(WindowThumbnails, StaleMarksAndTheHiddenModeBringPathsBack) {
    // Outside the folder in view, whose own rescans would mark the counts at a time of their own.
    const stdfs::path pics = work() / "pics";
    write_file(pics / "pic.png", png(20, 10));
    write_file(pics / "sub" / ".hidden", "");
    write_file(pics / "sub" / "shown", "");
    const ThumbnailRequest pic{pics / "pic.png"}, sub{pics / "sub", true};
    EXPECT_EQ(request({pic, sub}), 2u);
    ASSERT_TRUE(cached(sub.path));
    EXPECT_EQ(cached(sub.path)->child_count, 1u);

    // A picture the tab found changed is read again; an unchanged one is not.
    change([&](QuillonWindow& win) { win.tab.stale_thumbnails.insert(pic.path); });
    EXPECT_EQ(request({pic, sub}), 1u);
    // The request uses up the tab's mark. Were it left in place, pic would count as changed in
    // each later request, and the counts of 1 below would be 2.
    EXPECT_TRUE(w().tab.stale_thumbnails.empty());

    // A rescan of the folder marks its sub-folders' counts.
    change([&](QuillonWindow& win) { win.forget_folder_thumbnails(pics); });
    EXPECT_EQ(request({pic, sub}), 1u);

    // Another hidden mode drops every count and keeps the pictures.
    t.app().update(main, [&](QuillonWindow& win, uikit::Ctx<QuillonWindow>& cx) {
        window::set_hidden_mode(win, settings::HiddenMode::show, cx);
    });
    t.run_until_parked();
    // The count is dropped rather than marked stale: it was made under the old mode and would show
    // a wrong number until read again.
    EXPECT_FALSE(cached(sub.path));
    EXPECT_TRUE(cached(pic.path));
    EXPECT_TRUE(w().has_thumbnail(pic.path));
    EXPECT_EQ(request({pic, sub}), 1u);
    ASSERT_TRUE(cached(sub.path));
    // The request hands the window's current hidden mode to the worker, so .hidden is now counted
    // beside shown: 2 where the first read gave 1.
    EXPECT_EQ(cached(sub.path)->child_count, 2u);
}

TEST_F(WindowThumbnails, APictureLeavingTheCacheLeavesTheDecodedImages) {
    write_file(work() / "first.png", png(20, 10));
    EXPECT_EQ(request({{work() / "first.png"}}), 1u);
    // A shared_ptr copy, so the picture and its id outlive the cache entry and can still be asked
    // about after the eviction.
    const auto picture = cached(work() / "first.png")->picture;
    ASSERT_TRUE(picture);
    uikit::ImageCache& images = uikit::image_cache(t.app());
    (void)images.get(picture);
    // Without this wait the last check could pass for a picture the image cache never held.
    ASSERT_TRUE(t.run_until([&] { return images.holds(picture->id); }, std::chrono::seconds(30)));

    // A full limit of new paths on top of first.png is one entry too many, and first.png is the
    // oldest. The paths need not exist, because the answers are stored directly and no worker
    // runs.
    std::vector<browse::thumbnails::ThumbnailResult> others;
    for (std::size_t i = 0; i < browse::thumbnails::kThumbnailEntryLimit; ++i)
        others.push_back({work() / ("n" + std::to_string(i)), {1, nullptr, std::nullopt}});
    t.app().update(w().browse.handle(), [&](browse::BrowseRecord& record, uikit::Ctx<browse::BrowseRecord>& cx) {
        browse::thumbnails::store_window_thumbnails(record, cx, std::move(others));
    });
    t.run_until_parked();
    EXPECT_FALSE(cached(work() / "first.png"));
    EXPECT_FALSE(images.holds(picture->id));
}

}  // namespace
}  // namespace quillon::app::testing
