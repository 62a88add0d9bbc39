/*
 * Checks the text handling behind network browsing: reading places out of a listing, dropping
 * default ports, normalising mount addresses and turning share names into addresses. The functions
 * under test work on plain strings, so the tests need no network, helper program or fixture.
 */
#include <gtest/gtest.h>

#include "linux/gio_mount.h"
#include "linux/network_places.h"

namespace quillon_linux {
namespace {

TEST(NetworkPlaces, ReadsTheTargetOfEachListingLine) {
    struct Case {
        std::string_view line;
        std::optional<NetworkPlace> place;
    };
    // The shown name loses ".local" while the address keeps it. User names go up to the last @, so
    // a@b@files:21 becomes files, and port 2222 stays because it is not the default of sftp. An em
    // space separates tokens too. Unlisted or upper-case schemes and empty hosts give no place.
    const Case cases[] = {
        {"nas.local  standard::target-uri=smb://nas.local/", NetworkPlace{"nas", "smb://nas.local/", "smb"}},
        {"x standard::target-uri=smb://bob@nas:445/music", NetworkPlace{"nas", "smb://nas/music", "smb"}},
        {"standard::target-uri=sftp://box:2222/", NetworkPlace{"box", "sftp://box:2222/", "sftp"}},
        {"standard::target-uri=dav://host:80", NetworkPlace{"host", "dav://host/", "dav"}},
        {"a\xE2\x80\x83standard::target-uri=ftp://a@b@files:21/pub\r", NetworkPlace{"files", "ftp://files/pub", "ftp"}},
        {"standard::target-uri=nfs://host/", std::nullopt},
        {"standard::target-uri=smb:///", std::nullopt},
        {"standard::target-uri=SMB://nas/", std::nullopt},
        {"standard::target-uri=smb:nas", std::nullopt},
        {"nas  standard::name=nas", std::nullopt},
        // Only the first target token counts.
        {"standard::target-uri=nfs://a/ standard::target-uri=smb://b/", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto places = parse_network_places(c.line);
        if (c.place) {
            ASSERT_EQ(places.size(), 1u) << c.line;
            EXPECT_EQ(places[0], *c.place) << c.line;
        } else {
            EXPECT_TRUE(places.empty()) << c.line;
        }
    }
}

TEST(NetworkPlaces, KeepsLineOrderAndDuplicates) {
    const auto places = parse_network_places(
        "standard::target-uri=sftp://nas/\nstandard::target-uri=smb://nas/\n\nstandard::target-uri=sftp://nas/");
    // The blank line adds nothing, and the repeated sftp address is kept as a third entry.
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].protocol, "sftp");
    EXPECT_EQ(places[1].protocol, "smb");
}

TEST(NetworkPlaces, StripsOnlyTheDefaultPortOfTheScheme) {
    struct Case {
        std::string_view scheme, host, expected;
    };
    // Port 139 stays for smb because only 445 is its default. A colon with no digits after it is
    // dropped even for nfs, whose port 2049 is kept.
    const Case cases[] = {
        {"smb", "nas:445", "nas"}, {"smb", "nas:139", "nas:139"}, {"sftp", "box:22", "box"},
        {"smb", "nas", "nas"},     {"nfs", "host:", "host"},      {"nfs", "host:2049", "host:2049"},
        {"davs", "h:443", "h"},    {"ftp", "h:21", "h"},          {"afp", "mac:548", "mac"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strip_default_port(c.scheme, c.host), c.expected) << c.scheme << " " << c.host;
}

TEST(GioMountNames, NormalisesAndTellsServersFromShares) {
    struct Case {
        std::string_view given, normalized;
        bool server;
    };
    const Case cases[] = {
        {"  smb://nas:445/music/ ", "smb://nas/music/", false},
        {"smb://bob@nas:445/", "smb://bob@nas/", true},
        {"smb://nas/", "smb://nas/", true},
        {"smb://nas", "smb://nas", true},
        {"afp://mac///", "afp://mac///", true},
        {"smb://", "smb://", true},
        {"sftp://host/", "sftp://host/", false},
        {"dav://host:80/", "dav://host/", false},
        {"nas/music", "nas/music", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_mount_uri(c.given), c.normalized) << c.given;
        EXPECT_EQ(names_server(c.normalized), c.server) << c.given;
    }
}

TEST(GioMountNames, ListsUsableSharesWithEncodedAddresses) {
    // IPC$, blank lines and names with a slash are left out, and the rest are trimmed. The literal
    // is split before "bung" because b is a hex digit and would otherwise be read as part of the
    // \x9C escape.
    const auto shares = parse_share_listing("smb://nas",
                                            "music\r\nIPC$\n  photos  \n\na/b\nMy Files\n\xC3\x9C"
                                            "bung\nx~y_z.-");
    const std::vector<NetworkShare> expected = {
        {"music", "smb://nas/music"},
        {"photos", "smb://nas/photos"},
        {"My Files", "smb://nas/My%20Files"},
        {"\xC3\x9C"
         "bung",
         "smb://nas/%C3%9Cbung"},
        {"x~y_z.-", "smb://nas/x~y_z.-"},
    };
    EXPECT_EQ(shares, expected);
}

}  // namespace
}  // namespace quillon_linux
