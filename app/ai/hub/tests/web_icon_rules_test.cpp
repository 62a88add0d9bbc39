#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ai/hub/web_icon.h"

namespace quillon::app::ai::hub {
namespace {

using OptText = std::optional<std::string>;

struct RootCase {
    std::string url;
    OptText root;
};

TEST(WebIconRules, SiteRootIsTheHttpsSchemeAndTheHostPart) {
    const std::vector<RootCase> cases = {
        {"https://a.org/x?y", "https://a.org"},
        {"https://u@a.org:8443#f", "https://u@a.org:8443"},
        {"https://a.org", "https://a.org"},
        {"https://a.org?q", "https://a.org"},
        {"HTTPS://a.org", std::nullopt},
        {"http://a.org", std::nullopt},
        {"https://", std::nullopt},
        {"https:///x", std::nullopt},
        {"", std::nullopt},
    };
    for (const RootCase& c : cases) EXPECT_EQ(hub::site_root(c.url), c.root) << c.url;
}

struct AttributeCase {
    std::string tag;
    std::string name;
    OptText value;
};

TEST(WebIconRules, HtmlAttributeReadsOneTagsValue) {
    const std::string shortcut = "<link REL=\"Shortcut Icon\" HREF=img/fav.png";
    const std::vector<AttributeCase> cases = {
        {shortcut, "rel", "Shortcut Icon"},
        {shortcut, "href", "img/fav.png"},
        {"<link rel='icon' href='a b.png'", "href", "a b.png"},
        {"<link href=a.png\trel=icon", "href", "a.png"},
        {"<link rel=\"icon\"href=\"x.png\"", "href", "x.png"},  // after a quote
        {"<link data-rel=\"icon\" href=a.png", "rel", std::nullopt},
        {"<link data-rel=\"icon\" rel=x", "rel", "x"},  // the search goes on past a false match
        {"<link rel = icon", "rel", std::nullopt},      // "=" must follow the name
        {"<link rel='icon", "rel", std::nullopt},
        {"<link rel=icon href=", "href", std::nullopt},
        {"<link href=\"\" rel=icon", "href", ""},
        {"<link rel=icon", "sizes", std::nullopt},
    };
    for (const AttributeCase& c : cases)
        EXPECT_EQ(hub::html_attribute(c.tag, c.name), c.value) << c.tag << " / " << c.name;
}

struct ResolveCase {
    std::string href;
    OptText address;
};

TEST(WebIconRules, HrefsResolveToHttpsAddressesOnly) {
    const std::string page = "https://a.org/app/index.html?x=1";
    const std::vector<ResolveCase> cases = {
        {"img/fav.png", "https://a.org/app/img/fav.png"},
        {"  img/fav.png\n", "https://a.org/app/img/fav.png"},
        {"/f.png", "https://a.org/f.png"},
        {"//cdn.org/i.png", "https://cdn.org/i.png"},
        {"https://cdn.org/I.png", "https://cdn.org/I.png"},
        {"http://a.org/f.png", std::nullopt},
        {"ftp://a.org/f.png", std::nullopt},
        {"HTTPS://a.org/f.png", std::nullopt},
        {"data:image/png;base64,AAAA", std::nullopt},
    };
    for (const ResolveCase& c : cases) EXPECT_EQ(hub::resolve_icon_href(c.href, page), c.address) << c.href;

    // The base is never shorter than the page's root, and a page without one resolves nothing relative.
    EXPECT_EQ(hub::resolve_icon_href("f.png", "https://a.org"), "https://a.org/f.png");
    EXPECT_EQ(hub::resolve_icon_href("f.png", "https://a.org/"), "https://a.org/f.png");
    EXPECT_EQ(hub::resolve_icon_href("f.png", "https://a.org?p=/x/y"), "https://a.org/f.png");
    EXPECT_EQ(hub::resolve_icon_href("f.png", "https://a.org/d/#/x"), "https://a.org/d/f.png");
    EXPECT_EQ(hub::resolve_icon_href("f.png", "http://a.org/"), std::nullopt);
    EXPECT_EQ(hub::resolve_icon_href("//cdn.org/i.png", "http://a.org/"), "https://cdn.org/i.png");
}

struct ChoiceCase {
    std::string label;
    std::string head;  // link tags
    OptText best;
};

TEST(WebIconRules, TheBestLinkIsAnAppleTouchIconThenTheLargest) {
    const std::string page_url = "https://a.org/app/index.html?x=1";
    const std::vector<ChoiceCase> cases = {
        {"apple-touch beats a declared size",
         R"(<link rel="icon" sizes="32x32" href="/32.png"><link rel="apple-touch-icon" href="/touch.png">)",
         "https://a.org/touch.png"},
        {"a tie keeps the first", R"(<link rel=icon sizes=16x16 href=/a.png><link rel=icon sizes=16x16 href=/b.png>)",
         "https://a.org/a.png"},
        {"larger wins", R"(<link rel=icon sizes=16x16 href=/a.png><link rel=icon sizes="48x48" href=/b.png>)",
         "https://a.org/b.png"},
        {"1024 counts 512", R"(<link rel=icon sizes=512x512 href=/a.png><link rel=icon sizes=1024x1024 href=/b.png>)",
         "https://a.org/a.png"},
        {"any counts 0", R"(<link rel=icon href=/a.png><link rel=icon sizes=any href=/b.png>)", "https://a.org/a.png"},
        {"-1 counts 0", R"(<link rel=icon href=/a.png><link rel=icon sizes=-1 href=/b.png>)", "https://a.org/a.png"},
        {"32X32 counts 0", R"(<link rel=icon href=/a.png><link rel=icon sizes=32X32 href=/b.png>)",
         "https://a.org/a.png"},
        {"a leading plus and spaces are read",
         R"(<link rel=icon href=/a.png><link rel=icon sizes=" +8 x8" href=/b.png>)", "https://a.org/b.png"},
        {"a number past 32 bits counts 0",
         R"(<link rel=icon href=/a.png><link rel=icon sizes=4294967296x1 href=/b.png>)", "https://a.org/a.png"},
        {"svg in any case and before a query is skipped",
         R"(<link rel=icon sizes=64x64 href="icon.SVG?v=2"><link rel=icon href=fav.png>)", "https://a.org/app/fav.png"},
        {"upper-case tag, relative href", R"(<LINK REL="Shortcut Icon" HREF=img/fav.png>)",
         "https://a.org/app/img/fav.png"},
        {"rel without icon, or no rel, or a refused href",
         R"(<link rel=stylesheet href=/s.css><link href=/x.png><link rel=icon href="http://a.org/i.png">)",
         std::nullopt},
        {"a link without href is passed over", R"(<link rel=icon><link rel=icon href=/b.png>)", "https://a.org/b.png"},
        {"an unclosed last tag still counts", R"(<link rel=icon href=/b.png)", "https://a.org/b.png"},
        {"no links", "<title>x</title>", std::nullopt},
    };
    for (const ChoiceCase& c : cases)
        EXPECT_EQ(hub::best_icon_link("<html><head>" + c.head + "</head><body></body></html>", page_url), c.best)
            << c.label;

    // Links after the head are not the page's icons; a page without "</head>" is searched whole.
    EXPECT_EQ(hub::best_icon_link("<head></HEAD><link rel=icon href=/late.png>", page_url), std::nullopt);
    EXPECT_EQ(hub::best_icon_link("<body><link rel=icon href=/late.png>", page_url), "https://a.org/late.png");
    EXPECT_EQ(hub::best_icon_link("<link rel=icon href=f.png>", "https://a.org"), "https://a.org/f.png");
}

struct SniffCase {
    std::string label;
    std::string bytes;
    std::optional<hub::IconImageKind> kind;
};

TEST(WebIconRules, SniffImageFormatReadsTheSignature) {
    using namespace std::string_literals;
    const std::vector<SniffCase> cases = {
        {"png", "\x89PNG\r\n\x1a\n"s, hub::IconImageKind::Png},
        {"jpeg of 3 bytes", "\xFF\xD8\xFF"s, hub::IconImageKind::Jpeg},
        {"jpeg", "\xFF\xD8\xFF\xE0xxxx"s, hub::IconImageKind::Jpeg},
        {"webp", "RIFF\x10\x00\x00\x00WEBP"s, hub::IconImageKind::WebP},
        {"webp cut to 11 bytes", "RIFF\x10\x00\x00\x00WEB"s, std::nullopt},
        {"riff of another kind", "RIFF\x10\x00\x00\x00WAVE"s, std::nullopt},
        {"ico", "\x00\x00\x01\x00\x01\x00"s, hub::IconImageKind::Ico},
        {"cursor", "\x00\x00\x02\x00"s, std::nullopt},
        {"gif", "GIF89a"s, hub::IconImageKind::Gif},
        {"gif8 alone", "GIF8"s, hub::IconImageKind::Gif},
        {"png of 3 bytes", "\x89PN"s, std::nullopt},
        {"two bytes", "\xFF\xD8"s, std::nullopt},
        {"nothing", ""s, std::nullopt},
        {"html", "<!doctype html>"s, std::nullopt},
    };
    for (const SniffCase& c : cases) EXPECT_EQ(hub::sniff_image_format(c.bytes), c.kind) << c.label;
}

TEST(WebIconRules, CacheNamesAreLettersAndDigits) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Gimp2", true},
        {"\xC3\xA9", true},  // é
        {"\xD0\x93\xD0\xBE\xD1\x80", true},
        {"Ⅻ", true},
        {"gimp-2", false},
        {"a.b", false},
        {"a b", false},
        {"../x", false},
        {"", false},
        {std::string(80, 'a'), true},
        {std::string(81, 'a'), false},
        {"a\xC3", false},  // ill-formed
        {"\xEF\xBF\xBD", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(hub::is_icon_cache_name(name), expected) << name;
}

}  // namespace
}  // namespace quillon::app::ai::hub
