#pragma once

// A main window on the test platform opened on a real folder, whose active tab takes
// listings from the test instead of its sort thread: listings are built from the tab's
// own folder model as the sort thread builds them, and handed to the window as the
// listing task hands them. The folder filter's worker is real.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/scan/sorter.h"
#include "app/settings/settings_ops.h"
#include "app/tests/window_fixture.h"
#include "app/window/state.h"
#include "core/channel.h"

namespace quillon::app::search::testing {

namespace stdfs = std::filesystem;
using window::QuillonWindow;

class SearchWindow : public app::testing::WindowFixture {
protected:
    // The files of the folder the window opens on.
    virtual std::vector<std::string> files() const { return {"report.pdf", "Report-old.pdf", "notes.txt"}; }
    virtual std::vector<std::string> folders() const { return {}; }

    // Runs before the window opens, its world made.
    virtual void prepare() {}

    void SetUp() override {
        WindowFixture::SetUp();
        prepare();
        // Ungrouped, so that the rows are the names.
        app::testing::write_file(settings_file(), "group = \"none\"\n");
        reload_settings();
        for (const std::string& name : files()) app::testing::write_file(work() / name, name);
        for (const std::string& name : folders()) stdfs::create_directories(work() / name);
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        // Each folder counts by its first name: "deep/zoo" is the entry "deep".
        std::set<std::string> tops;
        for (const std::string& name : folders()) tops.insert(name.substr(0, name.find('/')));
        const std::size_t expected = files().size() + tops.size();
        // Until the folder's complete listing is shown and has started the folder filter.
        ASSERT_TRUE(t.run_until(
            [&] { return !w().tab.scanning && w().tab.model.entries().size() == expected && w().tab.search.engine; },
            std::chrono::seconds(30)));
        // The sort thread's requests come here from now on; the listings come from the test.
        auto [sender, receiver] = make_channel<scan::SorterMessage>(0);
        w().tab.sort_worker.channel = std::move(sender);
        requests = std::move(receiver);
    }

    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }

    template <typename Fn>
    void act(Fn fn) {
        t.app().update(main, [&](QuillonWindow& win, uikit::Ctx<QuillonWindow>& cx) {
            fn(win);
            if (win.take_redraw()) cx.notify();
        });
        t.run_until_parked();
    }

    // The tab's listing now, as its sort thread would send it: the next request number,
    // the window's view options and hidden mode.
    scan::SortedListing listing(scan::ResortFlags flags = scan::ResortFlags::all()) {
        QuillonWindow& win = w();
        scan::SorterResort request;
        request.number = ++win.tab.resort_number;
        request.generation = win.tab.scan_generation;
        request.utc_offset_seconds = win.utc_offset_seconds();
        request.hidden = win.hidden;
        request.sort = win.view_options.sort_spec();
        request.group = win.view_options.group_mode;
        request.flags = flags;
        return scan::build_sorted_listing(win.tab.model, request, GroupClock{FileTime{1'700'000'000, 0}, 0});
    }
    void hand_back(scan::SortedListing sorted) {
        act([&](QuillonWindow& win) { win.take_sorted_listing(std::move(sorted)); });
    }

    static std::vector<std::string> names_of(const scan::Listing& listing) {
        std::vector<std::string> out;
        if (!listing.rows || !listing.entries) return out;
        for (const scan::DisplayRow& row : *listing.rows)
            if (row.kind == scan::DisplayRow::Kind::entry) out.emplace_back((*listing.entries)[row.index].name);
        return out;
    }
    std::vector<std::string> shown() { return names_of(w().tab.shown_listing); }
    // Runs the loop until the shown names are `expected`; false when they are not within
    // `rounds` turns of 5 ms.
    bool shows(const std::vector<std::string>& expected, int rounds = 400) {
        for (int round = 0; round < rounds; ++round) {
            t.run_until_parked();
            if (shown() == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::vector<std::string> selection() {
        const NameSet& set = w().tab.model.selection();
        return {set.begin(), set.end()};
    }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
    Receiver<scan::SorterMessage> requests;
};

}  // namespace quillon::app::search::testing
