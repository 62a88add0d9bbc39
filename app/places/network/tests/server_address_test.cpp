// Typed server addresses in the form the program connects to, and their hosts.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/network_path.h"

namespace quillon::app::testing {
namespace {

// One typed text and the address expected for it; nullopt means the text must be refused.
struct AddressCase {
    std::string typed;
    std::optional<std::string> address;
};

// Bare names get smb, aliases such as cifs and webdavs turn into smb and davs, a typed password is
// dropped while the user stays, and a bare IPv6 address gains brackets. A trailing carriage return
// is trimmed, but a line break inside the text is refused. The case with a NUL inside passes its
// length, 5, because a plain literal would end at "nas" and be accepted.
TEST(ServerAddress, TypedTextBecomesOneAddressOrNone) {
    const AddressCase cases[] = {
        {"  nas ", "smb://nas"},
        {"\\\\nas\\media\\films", "smb://nas/media/films"},
        {"SSH://bob@box:2222/home/", "sftp://bob@box:2222/home"},
        {"smb://bob:pw@nas/s", "smb://bob@nas/s"},
        {"smb://:pw@nas/s", "smb://nas/s"},
        {"fe80::1", "smb://[fe80::1]"},
        {"[fe80::1]:445", "smb://[fe80::1]:445"},
        {"nas/My Share/", "smb://nas/My%20Share"},
        {"webdavs://h", "davs://h"},
        {"webdav://h/x", "dav://h/x"},
        {"cifs://h", "smb://h"},
        {"HTTPS://h", "https://h"},
        {"nas\r", "smb://nas"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"my nas", std::nullopt},
        {"smb:///s", std::nullopt},
        {"smb://bob@/s", std::nullopt},
        {"ftps://h", std::nullopt},
        {"file:///x", std::nullopt},
        {"://h", std::nullopt},
        {"nas\"", std::nullopt},
        {"nas\nother", std::nullopt},
        {std::string("nas\0x", 5), std::nullopt},
    };
    for (const AddressCase& c : cases) EXPECT_EQ(escape_server_address(c.typed), c.address) << c.typed;
}

// The brackets of an IPv6 host stay, so its colons cannot be taken for the port's. An address
// without a scheme still yields its host.
TEST(ServerAddress, HostKeepsThePortAndDropsUserAndPath) {
    EXPECT_EQ(server_host("smb://u@[fe80::1]:445/s"), "[fe80::1]:445");
    EXPECT_EQ(server_host("sftp://bob@box:2222/home"), "box:2222");
    EXPECT_EQ(server_host("nas/share"), "nas");
}

}  // namespace
}  // namespace quillon::app::testing
