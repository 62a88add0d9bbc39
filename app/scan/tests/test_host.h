#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/scan/navigation.h"
#include "app/scan/scan_tasks.h"
#include "app/scan/tab_host.h"
#include "app/scan/tab_tasks.h"
#include "app/settings/copy.h"
#include "core/channel.h"
#include "uikit/platform/test/test_platform.h"

namespace quillon::app::scan::testing {

namespace fsys = std::filesystem;

inline const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

// A window that records what navigation and the scan tasks ask of it.
class TestHost final : public TabHost {
public:
    // Scans: read for real, or fed by the test through `feeds`, keyed by generation.
    bool feed_scans = false;
    std::map<std::uint64_t, Sender<fs::ScanMessage>> feeds;
    // When set, the next reading lists the folder at once and then runs this, before the
    // scan's messages are handed over: what it makes comes just too late for the listing.
    std::function<void(const fsys::path& folder)> after_listing;

    bool virtual_view = false;
    int tour_notes = 0;
    int outline_closes = 0;
    int outline_reloads = 0;
    int git_refreshes = 0;
    int scroll_resets = 0;
    std::optional<std::size_t> scrolled_to;
    bool focused = true;
    fsys::path trash = "/nonexistent-trash/files";
    std::vector<fsys::path> shares;
    std::set<fsys::path> thumbnails;
    std::vector<fsys::path> forgotten_thumbnails;
    std::vector<std::pair<std::string, std::uint64_t>> child_sizes;
    std::vector<SortedListing> engine_listings;

    std::string error_text(std::string_view key) override { return settings::copy_text(catalog(), "errors", key); }

    fs::ScanHandle spawn_reader(fsys::path folder, std::uint64_t generation) override {
        if (after_listing) {
            auto [tx, rx] = make_channel<fs::ScanMessage>(0);
            auto cancel = std::make_shared<std::atomic<bool>>(false);
            fs::read_folder(folder, std::move(tx), cancel, generation, fs::ScanCalls::system());
            std::exchange(after_listing, {})(folder);
            return fs::ScanHandle(std::move(rx), std::move(cancel));
        }
        if (!feed_scans) return TabHost::spawn_reader(std::move(folder), generation);
        auto [tx, rx] = make_channel<fs::ScanMessage>(0);
        feeds[generation] = std::move(tx);
        return fs::ScanHandle(std::move(rx), std::make_shared<std::atomic<bool>>(false));
    }

    void tour_note_went_back() override { ++tour_notes; }
    bool leave_virtual_view() override {
        if (!virtual_view) return false;
        virtual_view = false;
        reset_listing();
        if (std::exchange(tab.stale, false)) rescan_folder(*this);
        return true;
    }
    void close_outline() override { ++outline_closes; }
    void reload_outline() override { ++outline_reloads; }
    void reset_listing() override {}
    void reset_scroll() override { ++scroll_resets; }
    void scroll_to_row(std::size_t row) override { scrolled_to = row; }
    void leave_search() override {}
    void cancel_search() override {}
    void clear_row_caches() override {}
    bool has_thumbnail(const fsys::path& item) override { return thumbnails.contains(item); }
    void forget_folder_thumbnails(const fsys::path& folder) override { forgotten_thumbnails.push_back(folder); }
    void renew_size_token() override {}
    void collect_children_in(const fsys::path&) override {}
    std::vector<std::pair<std::string, std::uint64_t>> counted_sizes_in(const fsys::path&) override {
        return child_sizes;
    }
    void refresh_git_status() override { ++git_refreshes; }
    bool is_focused_tab() override { return focused; }
    fsys::path trash_files_dir() override { return trash; }
    std::vector<fsys::path> network_share_mounts() override { return shares; }
    std::string folder_display_name() override { return folder_item_name(tab.folder); }
    std::int32_t utc_offset_seconds() override { return 3600; }

    // What the search engine does with a listing, as far as these tests need it.
    void take_sorted_listing(SortedListing listing) override {
        engine_listings.push_back(listing);
        if (listing.generation == tab.scan_generation && (!tab.keep_rows || listing.flags.forced)) {
            tab.listing = listing.listing;
            tab.shown_listing = std::move(listing.listing);
            tab.keep_rows = false;
            settle_left_listing(*this);
        }
        redraw();
    }
};

// The listing a sort worker would make of a model: entries in name order, one row each.
inline Listing listing_of(const FolderModel& model) {
    auto entries = std::make_shared<std::vector<FileEntry>>();
    auto rows = std::make_shared<std::vector<DisplayRow>>();
    for (const FileEntry& entry : model.entries()) entries->push_back(entry);
    std::ranges::sort(*entries, {}, &FileEntry::name);
    for (std::size_t i = 0; i < entries->size(); ++i) rows->push_back(DisplayRow::entry_at(i));
    return Listing{std::make_shared<const ListedEntries>(std::move(*entries)), std::move(rows)};
}

inline void touch(const fsys::path& path) {
    std::ofstream(path) << "x";
}

// A fresh folder under the temporary folder, removed with everything in it.
class TempTree {
public:
    TempTree() {
        std::string pattern = (fsys::temp_directory_path() / "quillon-scan-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
    }
    ~TempTree() {
        std::error_code ignored;
        fsys::permissions(root_, fsys::perms::owner_all, ignored);
        fsys::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const fsys::path& root() const { return root_; }
    // A folder with the given files in it.
    fsys::path folder(const std::string& relative, std::initializer_list<std::string> files = {}) const {
        fsys::path at = root_ / relative;
        fsys::create_directories(at);
        for (const auto& name : files) touch(at / name);
        return at;
    }

private:
    fsys::path root_;
};

// A test application with one window host whose active tab has id 1.
class ScanFixture : public ::testing::Test {
protected:
    ScanFixture() {
        auto [tx, rx] = make_channel<SorterMessage>(0);
        sorter = std::move(rx);
        host = t.app().create<TestHost>([&](uikit::Ctx<TestHost>& cx) {
            TestHost made;
            made.self = HostLink::of(cx.app(), cx.weak_handle());
            made.home = tree.root();
            made.tab.id = 1;
            made.tab.folder = tree.root();
            made.tab.sort_worker.channel = std::move(tx);
            return made;
        });
    }

    // Runs `fn(TestHost&)` on the host, as a task step would.
    template <typename F>
    decltype(auto) with(F&& fn) {
        return t.app().update(host, [&](TestHost& h, uikit::Ctx<TestHost>&) -> decltype(auto) { return fn(h); });
    }
    const TestHost& h() { return t.app().read(host); }
    const TabState& tab() { return h().tab; }

    // Waits until the running scan of the active tab ended.
    [[nodiscard]] ::testing::AssertionResult settle() {
        if (t.run_until([&] { return !tab().scanning; }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the scan still ran after 30 s";
    }
    // Waits for the scan to end, then hands the tab its final listing, as the sort worker would.
    [[nodiscard]] ::testing::AssertionResult list() {
        if (::testing::AssertionResult settled = settle(); !settled) return settled;
        with([](TestHost& host) {
            SortedListing sorted{listing_of(host.tab.model), host.tab.scan_generation, host.tab.resort_number,
                                 ResortFlags::all()};
            host.take_sorted_listing(std::move(sorted));
        });
        return ::testing::AssertionSuccess();
    }
    void navigate(const fsys::path& path) {
        with([&](TestHost& host) { navigate_to(host, path); });
        t.run_until_parked();
    }
    // Feeds a message to the fed scan of `generation`, once its reading started (after the
    // folder's watch), and runs what it wakes.
    [[nodiscard]] ::testing::AssertionResult feed(std::uint64_t generation, fs::ScanMessage message) {
        if (!t.run_until([&] { return h().feeds.contains(generation); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "the fed scan " << generation << " did not start reading in 30 s";
        with([&](TestHost& host) { (void)host.feeds.at(generation).send(std::move(message)); });
        t.run_until_parked();
        return ::testing::AssertionSuccess();
    }
    std::vector<fsys::path> cached_paths() {
        std::vector<fsys::path> paths;
        for (const auto& listing : h().listing_cache.listings) paths.push_back(listing.path);
        return paths;
    }
    std::vector<SorterMessage> sorter_messages() {
        std::vector<SorterMessage> out;
        while (auto message = sorter.try_receive()) out.push_back(std::move(*message));
        return out;
    }
    template <typename M>
    static std::size_t count_of(const std::vector<SorterMessage>& messages) {
        std::size_t n = 0;
        for (const auto& message : messages) n += std::holds_alternative<M>(message);
        return n;
    }

    TempTree tree;
    uikit::TestApp t;
    Receiver<SorterMessage> sorter;
    uikit::Handle<TestHost> host;
};

inline std::vector<std::string> entry_names(const FolderModel& model) {
    std::vector<std::string> names;
    for (const FileEntry& entry : model.entries()) names.emplace_back(entry.name);
    std::ranges::sort(names);
    return names;
}

inline FileEntry file_entry(std::string name) {
    FileEntry entry;
    entry.name = std::move(name);
    entry.kind = EntryKind::file;
    return entry;
}

}  // namespace quillon::app::scan::testing