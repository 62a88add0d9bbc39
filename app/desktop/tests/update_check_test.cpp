#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/desktop/update.h"
#include "app/tests/test_support.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "tools/digest.h"

namespace quillon::app::desktop {
namespace {

using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::test_ca_file;
using lumenforge::test_support::Transport;

constexpr std::string_view kDownloads = "https://downloads.example/";
const std::string kSha(64, 'a');

ReleaseFile release(std::string version, std::string package, std::string architecture = "x86_64") {
    ReleaseFile file;
    file.version = std::move(version);
    file.platform = "linux";
    file.architecture = std::move(architecture);
    file.package = std::move(package);
    file.sha256 = kSha;
    return file;
}

std::string entry_json(const ReleaseFile& file) {
    std::string out = "{\"version\":\"" + file.version + "\",\"platform\":\"" + file.platform +
                      "\",\"architecture\":\"" + file.architecture + "\",\"url\":\"" + file.url + "\",\"sha256\":\"" +
                      file.sha256 + "\"";
    if (!file.package.empty()) out += ",\"package\":\"" + file.package + "\"";
    if (!file.variant.empty()) out += ",\"variant\":\"" + file.variant + "\"";
    return out + "}";
}

std::string feed_json(const std::vector<ReleaseFile>& files) {
    std::string out = "{\"releases\":[";
    for (std::size_t i = 0; i < files.size(); ++i) out += (i ? "," : "") + entry_json(files[i]);
    return out + "]}";
}

TEST(UpdateVersions, CompareAsReleasesDo) {
    EXPECT_EQ(compare_versions("v1.8", "1.8.0"), std::strong_ordering::equal);
    EXPECT_EQ(compare_versions("1.10.0", "1.9.9"), std::strong_ordering::greater);
    EXPECT_EQ(compare_versions("1.8.0", "1.8.0-rc1"), std::strong_ordering::greater);
    EXPECT_EQ(compare_versions("1.8.0-rc1", "1.8.0-rc2"), std::strong_ordering::less);
    EXPECT_EQ(compare_versions("1.8.0-rc", "1.8.0-rc1"), std::strong_ordering::less);
    EXPECT_EQ(compare_versions(" vv1.x.+2 ", "1.0.2"), std::strong_ordering::equal);
    EXPECT_EQ(compare_versions("1.99999999999999999999999", "1.0"), std::strong_ordering::equal);
}

TEST(UpdateVersions, CandidatesFitThisCopy) {
    const std::vector<std::string_view> tar_kinds(accepted_packages(InstallKind{}).begin(),
                                                  accepted_packages(InstallKind{}).end());
    ASSERT_EQ(tar_kinds, (std::vector<std::string_view>{"tar", "appimage"}));

    ReleaseFile variant = release("1.9.0", "tar");
    variant.variant = "gtk";
    const std::vector<ReleaseFile> feed = {release("1.8.0-beta", "tar"),
                                           release("1.7.1", "tar"),
                                           release("v1.7", "tar"),
                                           release("1.7.2", "tar"),
                                           release("1.8.0", "tar", "universal"),
                                           release("1.8.0", "tar", "aarch64"),
                                           variant,
                                           release("1.9.0", ""),
                                           release("1.9.0", "deb")};
    const auto found = release_candidates(feed, "x86_64", accepted_packages(InstallKind{}), "1.7.1");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].version, "1.7.2");
    EXPECT_EQ(found[1].architecture, "universal");

    const InstallKind deb{InstallKind::Kind::Deb, {}};
    const auto for_deb = release_candidates(feed, "x86_64", accepted_packages(deb), "1.7.1");
    ASSERT_EQ(for_deb.size(), 1u);
    EXPECT_EQ(for_deb[0].package, "deb");
}

TEST(UpdateVersions, InstallKindFromTheProcess) {
    const quillon::app::testing::TempDir dir;
    const auto root = dir.path() / "install-kind";
    std::filesystem::create_directories(root / "var/lib/dpkg/info");
    InstallProbe probe{std::nullopt, "/usr/bin/quillon", root};
    EXPECT_EQ(update_install_kind_from(probe).kind, InstallKind::Kind::Tarball);
    std::ofstream(root / "var/lib/dpkg/info/quillon.list") << "/usr/bin/quillon\n";
    EXPECT_EQ(update_install_kind_from(probe).kind, InstallKind::Kind::Deb);
    probe.executable = "/usrlocal/quillon";
    EXPECT_EQ(update_install_kind_from(probe).kind, InstallKind::Kind::Tarball);
    probe.executable = "/opt/q/quillon";
    std::filesystem::remove(root / "var/lib/dpkg/info/quillon.list");
    std::filesystem::create_directories(root / "usr/lib/sysimage/rpm");
    EXPECT_EQ(update_install_kind_from(probe).kind, InstallKind::Kind::Rpm);
    probe.appimage_env = "/home/u/Q.AppImage";
    EXPECT_EQ(update_install_kind_from(probe), (InstallKind{InstallKind::Kind::AppImage, "/home/u/Q.AppImage"}));
    probe = InstallProbe{std::string(), std::nullopt, root};
    EXPECT_EQ(update_install_kind_from(probe).kind, InstallKind::Kind::Tarball);
}

TEST(UpdateVersions, FeedIsReadStrictly) {
    auto read = parse_release_feed(
        R"({"releases":[{"version":"1.8.0","platform":"linux","architecture":"x86_64","url":"u","sha256":"s",
            "size":12,"extra":true}],"other":1})");
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].size, 12u);
    EXPECT_TRUE((*read)[0].package.empty());
    EXPECT_TRUE((*read)[0].notes.empty());

    for (
        const char* bad : {
            R"({"releases":[{"version":"1.8.0","platform":"linux","architecture":"x86_64","sha256":"s"}]})",
            R"({"releases":[{"version":"1.8.0","version":"1.9.0","platform":"linux","architecture":"x86_64","url":"u","sha256":"s"}]})",
            R"({"releases":[{"version":"1.8.0","platform":"linux","architecture":"x86_64","url":"u","sha256":"s","size":"12"}]})",
            R"({"releases":[{"version":1,"platform":"linux","architecture":"x86_64","url":"u","sha256":"s"}]})",
            R"({"release":[]})",
            R"([])",
        })
        EXPECT_FALSE(parse_release_feed(bad)) << bad;
}

TEST(UpdateFileNames, NameAndAddressRule) {
    ReleaseFile file = release("1.8.0", "appimage");
    file.url = std::string(kDownloads) + "quillon-v1.8.0-linux-x86_64.AppImage";
    EXPECT_EQ(release_file_name(file, kDownloads), "quillon-v1.8.0-linux-x86_64.AppImage");
    ReleaseFile setup = release("1.8.0", "setup");
    setup.platform = "windows";
    setup.variant = "arm_64";
    setup.url = std::string(kDownloads) + "quillon-v1.8.0-windows-x86_64-arm_64-setup.exe.bin";
    EXPECT_EQ(release_file_name(setup, kDownloads), "quillon-v1.8.0-windows-x86_64-arm_64-setup.exe");

    struct Case {
        const char* what;
        void (*change)(ReleaseFile&);
    };
    const Case cases[] = {
        {"case", [](ReleaseFile& f) { f.url = "https://downloads.example/quillon-v1.8.0-linux-x86_64.appimage"; }},
        {"query", [](ReleaseFile& f) { f.url += "?x=1"; }},
        {"host", [](ReleaseFile& f) { f.url = "https://evil.example/quillon-v1.8.0-linux-x86_64.AppImage"; }},
        {"hyphen", [](ReleaseFile& f) { f.platform = "linux-gnu"; }},
        {"dots", [](ReleaseFile& f) { f.version = "1..2"; }},
        {"package", [](ReleaseFile& f) { f.package = "snap"; }},
        {"slash", [](ReleaseFile& f) { f.variant = "a/b"; }},
    };
    for (const Case& c : cases) {
        ReleaseFile changed = file;
        c.change(changed);
        EXPECT_FALSE(release_file_name(changed, kDownloads)) << c.what;
    }
}

TEST(UpdateFileNames, Fingerprints) {
    const std::string upper = "ABCDEF" + std::string(58, '0');
    EXPECT_EQ(normalized_sha256(upper), "abcdef" + std::string(58, '0'));
    EXPECT_FALSE(normalized_sha256(std::string(63, 'a')));
    EXPECT_FALSE(normalized_sha256(std::string(65, 'a')));
    EXPECT_FALSE(normalized_sha256(std::string(63, 'a') + "g"));

    const quillon::app::testing::TempDir dir;
    const auto file = dir.path() / "sha-input";
    std::ofstream(file, std::ios::binary) << "abc";
    EXPECT_EQ(file_sha256(file), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(file_sha256(file.string() + "-missing"));
}

// A release service over TLS with the test authority.
class UpdateCheck : public ::testing::Test {
protected:
    UpdateEndpoints endpoints_for(const FakeHttpServer& service) const {
        UpdateEndpoints endpoints;
        endpoints.service_base = service.base_url() + "/api/v1/";
        endpoints.download_base = std::string(kDownloads);
        endpoints.site_host = "www.example";
        endpoints.resolver_first = resolver_a_.base_url();
        endpoints.resolver_second = resolver_b_.base_url();
        endpoints.ca_file = test_ca_file();
        endpoints.current_version = "1.7.1";
        return endpoints;
    }

    ReleaseFile appimage_release(std::string version) const {
        ReleaseFile file = release(version, "appimage");
        file.url = std::string(kDownloads) + "quillon-v" + version + "-linux-x86_64.AppImage";
        return file;
    }

    const std::string offline_ = "Could not reach www.example. Check the connection and try again.";
    FakeHttpServer service_{"127.0.0.1", Transport::Tls};
    FakeHttpServer resolver_a_{"127.0.0.1", Transport::Tls};
    FakeHttpServer resolver_b_{"127.0.0.1", Transport::Tls};
};

TEST_F(UpdateCheck, AsksTheFeedAndPicksTheBestFit) {
    ReleaseFile tar = release("1.8.0", "tar");
    tar.url = "t";
    ReleaseFile appimage = release("1.8.0", "appimage");
    appimage.url = "a";
    service_.push(FakeAnswer::text(200, feed_json({tar, appimage})));
    service_.push(FakeAnswer::text(200, feed_json({tar, appimage})));
    service_.push(FakeAnswer::text(200, feed_json({release("1.7.1", "tar")})));

    const UpdateEndpoints endpoints = endpoints_for(service_);
    EXPECT_EQ(check_for_updates(InstallKind{}, endpoints), UpdateState(update::Available{tar}));
    EXPECT_EQ(check_for_updates(InstallKind{InstallKind::Kind::AppImage, "/x"}, endpoints),
              UpdateState(update::Available{appimage}));
    EXPECT_EQ(check_for_updates(InstallKind{}, endpoints), UpdateState(update::UpToDate{}));

    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/v1/releases?product=quillon&platform=linux");
    const auto agent = requests[0].header("User-Agent");
    ASSERT_TRUE(agent);
    EXPECT_TRUE(agent->starts_with("Quillon/1.7.1 ")) << *agent;
    EXPECT_GT(agent->size(), std::string("Quillon/1.7.1 ").size());
    EXPECT_FALSE(requests[0].header("Authorization"));
}

TEST_F(UpdateCheck, ErrorAnswersBecomeTexts) {
    const std::string invalid(kUpdateInvalidDataText);
    FakeAnswer redirect = FakeAnswer::text(302, "");
    redirect.headers.emplace_back("Location", service_.base_url() + "/elsewhere");
    struct Case {
        FakeAnswer answer;
        std::string text;
    };
    const Case cases[] = {
        {redirect, offline_},
        {FakeAnswer::text(429, R"({"error":{"message":"slow down"}})"), offline_},
        {FakeAnswer::text(503, R"({"error":{"message":"down"}})"), offline_},
        {FakeAnswer::text(404, R"({"error":{"message":"gone"}})"), "gone"},
        {FakeAnswer::text(404, R"({"error":{"message":""}})"), offline_},
        {FakeAnswer::text(400, "not json"), offline_},
        {FakeAnswer::text(200, std::string(70'000, ' ') + R"({"releases":[]})"), invalid},
        {FakeAnswer::text(200, R"({"releases":[{"version":"1.8.0"}]})"), invalid},
    };
    const UpdateEndpoints endpoints = endpoints_for(service_);
    for (const Case& c : cases) {
        service_.push(c.answer);
        EXPECT_EQ(check_for_updates(InstallKind{}, endpoints), UpdateState(update::Failed{c.text})) << c.text;
    }
    // Answers are never a reason to ask the resolvers.
    EXPECT_EQ(resolver_a_.request_count() + resolver_b_.request_count(), 0u);
    EXPECT_EQ(service_.request_count(), std::size(cases));
}

TEST_F(UpdateCheck, UnreachableServiceIsFoundThroughTheResolvers) {
    // The service listens on 127.0.0.2 while its address names localhost: the first
    // attempt is refused, the second connects to what the resolvers answered.
    FakeHttpServer service("127.0.0.2", Transport::Tls);
    UpdateEndpoints endpoints = endpoints_for(service);
    endpoints.service_base = "https://localhost:" + std::to_string(service.port()) + "/api/v1/";
    resolver_a_.push(FakeAnswer::text(200, R"({"Answer":[{"type":5,"data":"x.example"}]})"));
    resolver_b_.push(
        FakeAnswer::text(200, R"({"Answer":[{"type":1,"data":"1234567890123456"},{"type":1,"data":" 127.0.0.2 "}]})"));
    service.push(FakeAnswer::text(200, feed_json({release("1.7.0", "tar")})));

    EXPECT_EQ(check_for_updates(InstallKind{}, endpoints), UpdateState(update::UpToDate{}));
    const auto first = resolver_a_.requests();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].target, "/dns-query?name=localhost&type=A");
    EXPECT_EQ(first[0].header("Accept"), "application/dns-json");
    EXPECT_FALSE(first[0].header("User-Agent"));
    const auto second = resolver_b_.requests();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].target, "/resolve?name=localhost&type=A");
    const auto reached = service.requests();
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0].header("Host"), "localhost:" + std::to_string(service.port()));

    // Resolvers that know nothing leave the offline text.
    resolver_a_.push(FakeAnswer::text(200, R"({"Answer":[]})"));
    resolver_b_.push(FakeAnswer::text(200, R"({})"));
    EXPECT_EQ(check_for_updates(InstallKind{}, endpoints), UpdateState(update::Failed{offline_}));
    EXPECT_EQ(service.request_count(), 1u);
}

TEST_F(UpdateCheck, VerifiedFileAlreadyDownloadedIsReady) {
    const quillon::app::testing::TempDir dir;
    const auto folder = dir.path() / "update-ready";
    std::filesystem::create_directories(folder);
    ReleaseFile file = appimage_release("1.8.0");
    const auto path = folder / "quillon-v1.8.0-linux-x86_64.AppImage";
    std::ofstream(path, std::ios::binary) << "new build";
    tools::Digest digest(tools::DigestKind::Sha256);
    digest.update(std::string_view("new build"));
    std::string sha = std::move(digest).finish();
    for (char& c : sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    file.sha256 = sha;
    service_.push(FakeAnswer::text(200, feed_json({file})));
    service_.push(FakeAnswer::text(200, feed_json({file})));

    UpdateEndpoints endpoints = endpoints_for(service_);
    endpoints.download_dir = folder;
    EXPECT_EQ(check_for_updates(InstallKind{}, endpoints), UpdateState(update::Ready{"1.8.0", path}));
    std::ofstream(path, std::ios::binary) << "tampered";
    EXPECT_EQ(check_for_updates(InstallKind{}, endpoints), UpdateState(update::Available{file}));
}

}  // namespace
}  // namespace quillon::app::desktop
