#include <gtest/gtest.h>

#include "linux/gio.h"

namespace quillon_linux {
namespace {

TEST(ClassifyGioError, ReadsKindAndMessage) {
    struct Case {
        std::string_view error_text;
        std::string_view output_text;
        ErrorKind kind;
        std::string_view message;
    };
    const Case cases[] = {
        {"gio: smb://nas/music: Failed to mount Windows share: Permission denied\n", "", ErrorKind::PermissionDenied,
         "Failed to mount Windows share: Permission denied"},
        {"gio: Error mounting location: Location is already mounted\n", "", ErrorKind::Other,
         "Location is already mounted"},
        {" \n\t", "Timeout was reached\n", ErrorKind::TimedOut, "Timeout was reached"},
        {"", "", ErrorKind::Other, ""},
        // The error text wins over the output when it has anything but white space.
        {"gio: sftp://h/: No such file or directory", "Timeout", ErrorKind::NotFound, "No such file or directory"},
        // Blank lines and a carriage return before the first line that says something.
        {"\r\n  \n  gio: Logon failure  \r\nmore\n", "", ErrorKind::PermissionDenied, "Logon failure"},
        // Phrases anywhere in the text, in table order, any letter case.
        {"gio: Mount failed\nThe server timed out; AUTHENTICATION required", "", ErrorKind::PermissionDenied,
         "Mount failed"},
        {"gio: Connection TIMED OUT\nhost doesn't exist", "", ErrorKind::TimedOut, "Connection TIMED OUT"},
        {"The share does not exist", "", ErrorKind::NotFound, "The share does not exist"},
        // Only a URI before the first ": " is cut off.
        {"gio: file.txt: Operation not supported", "", ErrorKind::Other, "file.txt: Operation not supported"},
        {"Error mounting location: gio: x", "", ErrorKind::Other, "gio: x"},
    };
    for (const Case& c : cases) {
        const SystemError error = classify_gio_error(c.error_text, c.output_text);
        EXPECT_EQ(error.kind, c.kind) << c.error_text << " | " << c.output_text;
        EXPECT_EQ(error.text, c.message) << c.error_text << " | " << c.output_text;
    }
}

}  // namespace
}  // namespace quillon_linux
