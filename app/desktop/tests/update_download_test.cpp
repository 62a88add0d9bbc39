#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/desktop/update.h"
#include "app/tests/test_support.h"
#include "fs/system_calls.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "tools/digest.h"

namespace quillon::app::desktop {
namespace {

using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::Framing;
using lumenforge::test_support::test_ca_file;
using lumenforge::test_support::Transport;

std::string sha256_of(std::string_view bytes) {
    tools::Digest digest(tools::DigestKind::Sha256);
    digest.update(bytes);
    return std::move(digest).finish();
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

class UpdateDownload : public ::testing::Test {
protected:
    void SetUp() override {
        endpoints_.download_base = server_.base_url() + "/files/";
        endpoints_.site_host = "www.example";
        endpoints_.ca_file = test_ca_file();
        endpoints_.current_version = "1.7.1";
        endpoints_.download_dir = folder_ / "Downloads";
    }

    ReleaseFile release_of(std::string_view body) const {
        ReleaseFile file;
        file.version = "1.8.0";
        file.platform = "linux";
        file.architecture = "x86_64";
        file.package = "appimage";
        file.url = endpoints_.download_base + "quillon-v1.8.0-linux-x86_64.AppImage";
        file.sha256 = sha256_of(body);
        file.size = body.size();
        return file;
    }

    std::filesystem::path target() const { return *endpoints_.download_dir / "quillon-v1.8.0-linux-x86_64.AppImage"; }
    bool partial_left() const { return std::filesystem::exists(target().string() + ".part"); }

    FakeHttpServer server_{"127.0.0.1", Transport::Tls};
    // Removed with everything in it when the test ends, also when it fails.
    const quillon::app::testing::TempDir dir_;
    const std::filesystem::path& folder_ = dir_.path();
    UpdateEndpoints endpoints_;
};

TEST_F(UpdateDownload, StreamsVerifiesAndPlacesTheFile) {
    const std::string body(200'000, 'q');
    ReleaseFile file = release_of(body);
    for (char& c : file.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    server_.push(FakeAnswer::text(200, body, "application/octet-stream"));

    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    auto placed = download_update(file, endpoints_,
                                  [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); });
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(*placed, target());
    EXPECT_EQ(read_all(target()), body);
    EXPECT_FALSE(partial_left());
    ASSERT_GE(progress.size(), 4u);  // pieces of at most 64 KiB
    EXPECT_EQ(progress.back(), std::make_pair(std::uint64_t{200'000}, std::uint64_t{200'000}));
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/files/quillon-v1.8.0-linux-x86_64.AppImage");
    EXPECT_EQ(requests[0].header("User-Agent"), "Quillon/1.7.1");

    // The verified file is found again without a request.
    EXPECT_EQ(download_update(file, endpoints_, {}), target());
    EXPECT_EQ(server_.request_count(), 1u);
}

// The flushes of a download, in order: what was flushed, its size, and whether the
// finished file had its name yet.
struct Flush {
    std::string path;
    off_t size = 0;
    bool placed = false;
};
std::vector<Flush> flushes;
std::filesystem::path flushed_target;

int recording_fsync(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t got = ::readlink(link.c_str(), target, sizeof target);
    struct stat st {};
    ::fstat(fd, &st);
    flushes.push_back({std::string(target, got < 0 ? 0 : static_cast<std::size_t>(got)),
                       S_ISREG(st.st_mode) ? st.st_size : 0, std::filesystem::exists(flushed_target)});
    return ::fsync(fd);
}

// A crash leaves the old file or the whole new one under the name: the partial file is
// flushed whole before its rename, and the folder after it.
TEST_F(UpdateDownload, FlushesTheFileBeforeItsRenameAndTheFolderAfter) {
    const std::string body(100'000, 'q');
    std::filesystem::create_directories(*endpoints_.download_dir);
    const std::string folder = std::filesystem::canonical(*endpoints_.download_dir).native();
    // A partial file left by an earlier run is emptied, never taken for the finished one.
    std::ofstream(target().string() + ".part", std::ios::binary) << std::string(300'000, 'x');
    server_.push(FakeAnswer::text(200, body, "application/octet-stream"));
    flushes.clear();
    flushed_target = target();
    const fs::ScopedSystemCall seam(&fs::SystemCalls::fsync, &recording_fsync);
    const auto placed = download_update(release_of(body), endpoints_, {});
    ASSERT_TRUE(placed) << placed.error();
    EXPECT_EQ(read_all(target()), body);
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_EQ(flushes[0].path, folder + "/quillon-v1.8.0-linux-x86_64.AppImage.part");
    EXPECT_EQ(flushes[0].size, static_cast<off_t>(body.size()));
    EXPECT_FALSE(flushes[0].placed) << "the file before the rename";
    EXPECT_EQ(flushes[1].path, folder);
    EXPECT_TRUE(flushes[1].placed) << "the folder after it";
}

TEST_F(UpdateDownload, ReleasesNotFromTheDownloadSiteAreRefusedWithoutARequest) {
    const std::string bad_source = "This update is not from the LumenForge downloads site, so it was not downloaded";
    struct Case {
        const char* what;
        void (*change)(ReleaseFile&);
    };
    const Case cases[] = {
        {"63 digits", [](ReleaseFile& f) { f.sha256.pop_back(); }},
        {"65 digits", [](ReleaseFile& f) { f.sha256 += "0"; }},
        {"non-hex", [](ReleaseFile& f) { f.sha256.back() = 'g'; }},
        {"case", [](ReleaseFile& f) { f.url.replace(f.url.find("AppImage"), 8, "appimage"); }},
        {"query", [](ReleaseFile& f) { f.url += "?a=1"; }},
        {"host", [](ReleaseFile& f) { f.url.replace(f.url.find("127.0.0.1"), 9, "localhost"); }},
        {"platform", [](ReleaseFile& f) { f.platform = "linux-gnu"; }},
        {"version", [](ReleaseFile& f) { f.version = "1..2"; }},
    };
    for (const Case& c : cases) {
        ReleaseFile file = release_of("x");
        c.change(file);
        EXPECT_EQ(download_update(file, endpoints_, {}), std::unexpected(bad_source)) << c.what;
    }
    EXPECT_EQ(server_.request_count(), 0u);
    endpoints_.download_dir.reset();
    EXPECT_EQ(download_update(release_of("x"), endpoints_, {}),
              std::unexpected(std::string("There is no folder to save the update in")));
}

TEST_F(UpdateDownload, SizeCapHoldsToTheByte) {
    const std::string too_large = "The download was larger than expected and was removed";
    const std::string exact(1000, 'e');
    ReleaseFile file = release_of(exact);
    file.size.reset();
    FakeAnswer chunked = FakeAnswer::text(200, exact, "application/octet-stream");
    chunked.framing = Framing::Chunked;
    server_.push(chunked);
    EXPECT_EQ(download_update(file, endpoints_, {}, 1000), target());

    const std::string over(1001, 'o');
    file = release_of(over);
    file.size.reset();
    chunked.body = {{over.substr(0, 600)}, {over.substr(600)}};
    server_.push(chunked);
    EXPECT_EQ(download_update(file, endpoints_, {}, 1000), std::unexpected(too_large));
    EXPECT_FALSE(partial_left());
    // The earlier complete file stays until a download succeeds.
    EXPECT_EQ(read_all(target()), exact);

    file.size = 1001;  // announced over the cap: no request
    EXPECT_EQ(download_update(file, endpoints_, {}, 1000), std::unexpected(too_large));
    EXPECT_EQ(server_.request_count(), 2u);
}

TEST_F(UpdateDownload, MismatchesAndErrorsRemoveThePartialFile) {
    const std::string bad_file = "The download did not match its published fingerprint and was removed";
    const std::string body(5000, 'b');

    ReleaseFile file = release_of(body);
    file.sha256 = sha256_of("other");
    server_.push(FakeAnswer::text(200, body, "application/octet-stream"));
    EXPECT_EQ(download_update(file, endpoints_, {}), std::unexpected(bad_file));
    EXPECT_FALSE(partial_left());
    EXPECT_FALSE(std::filesystem::exists(target()));

    file = release_of(body);
    file.size = 4999;  // the answer announces another length
    server_.push(FakeAnswer::text(200, body, "application/octet-stream"));
    EXPECT_EQ(download_update(file, endpoints_, {}), std::unexpected(bad_file));
    EXPECT_FALSE(partial_left());

    server_.push(FakeAnswer::text(404, "missing", "text/plain"));
    EXPECT_EQ(download_update(release_of(body), endpoints_, {}),
              std::unexpected(std::string("The download failed (HTTP 404)")));
    EXPECT_FALSE(partial_left());

    FakeAnswer cut = FakeAnswer::text(200, body.substr(0, 2000), "application/octet-stream");
    cut.headers.emplace_back("Content-Length", "5000");
    cut.framing = Framing::Close;
    cut.close_mid_body = true;
    server_.push(cut);
    auto broken = download_update(release_of(body), endpoints_, {});
    EXPECT_FALSE(broken);
    EXPECT_FALSE(partial_left());
    EXPECT_FALSE(std::filesystem::exists(target()));

    server_.stop();
    EXPECT_EQ(download_update(release_of(body), endpoints_, {}),
              std::unexpected(std::string("Could not reach www.example. Check the connection and try again.")));
}

TEST(UpdateDownloadFolder, ConfiguredElseCache) {
    const std::filesystem::path home = "/home/u";
    EXPECT_EQ(update_download_dir_for(home, "/home/u/Dl", "/c"), std::filesystem::path("/home/u/Dl"));
    EXPECT_EQ(update_download_dir_for(home, std::nullopt, "/c"), std::filesystem::path("/c/quillon"));
    EXPECT_EQ(update_download_dir_for(home, std::nullopt, "rel"), std::filesystem::path("/home/u/.cache/quillon"));
    EXPECT_EQ(update_download_dir_for(home, std::nullopt, std::nullopt),
              std::filesystem::path("/home/u/.cache/quillon"));
    EXPECT_FALSE(update_download_dir_for(std::nullopt, "/x", "/c"));
}

}  // namespace
}  // namespace quillon::app::desktop
