/*
 * Feeds text straight to the desktop entry parser, without touching files. The tests go from whole
 * entries, which are either accepted with their values or refused, down to the group reader and
 * the list splitter.
 */
#include <gtest/gtest.h>

#include "linux/desktop_entry.h"

namespace quillon_linux {
namespace {

// Ends with a line break, so a case can add a key by appending one more line.
constexpr std::string_view kViewer =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Viewer\n"
    "Exec=viewer %f\n";

struct EntryCase {
    const char* what;
    std::string text;
    bool accepted;
};

TEST(DesktopEntry, AcceptsOnlyShownApplicationsWithNameAndExec) {
    const std::string base(kViewer);
    // Three rules decide most cases: only the exact word "true" hides an entry, Type must be
    // exactly "Application", and the header must stand alone on its line. A localised name doesn't
    // replace a plain Name.
    const EntryCase cases[] = {
        {"plain application", base, true},
        {"only a localised name", "[Desktop Entry]\nType=Application\nName[de]=Betrachter\nExec=viewer\n", false},
        {"NoDisplay True shows", base + "NoDisplay=True\n", true},
        {"NoDisplay true hides", base + "NoDisplay=true\n", false},
        {"Hidden TRUE shows", base + "Hidden=TRUE\n", true},
        {"Hidden true hides", base + "Hidden=true\n", false},
        {"blanks around the Type =", "[Desktop Entry]\nType = Application\nName=V\nExec=v\n", true},
        {"lower-case type", "[Desktop Entry]\nType=application\nName=V\nExec=v\n", false},
        {"no type", "[Desktop Entry]\nName=V\nExec=v\n", false},
        {"no exec", "[Desktop Entry]\nType=Application\nName=V\n", false},
        {"byte-order mark before the header", "\xEF\xBB\xBF" + base, false},
        {"header with a comment after it", "[Desktop Entry] # c\nType=Application\nName=V\nExec=v\n", false},
        {"keys above the first header", "Type=Application\nName=V\nExec=v\n[Desktop Entry]\n", false},
        {"other group only", "[Desktop Action new]\nType=Application\nName=V\nExec=v\n", false},
        {"CRLF lines", "[Desktop Entry]\r\nType=Application\r\nName=V\r\nExec=v\r\n", true},
    };
    for (const EntryCase& c : cases) {
        EXPECT_EQ(parse_desktop_entry(c.text).has_value(), c.accepted) << c.what;
    }
}

TEST(DesktopEntry, KeepsFirstValuesAcrossMergedHeadersAndExecAsWritten) {
    // The second [Desktop Entry] header continues the first group: it supplies the missing Type,
    // while its Name comes too late to replace "First". The Icon under [Other] is not taken.
    const auto entry = parse_desktop_entry(
        "[Desktop Entry]\n"
        "Name=First\n"
        "Exec=sh -c \"echo \\\"%f\\\" \\\\ 100%%\" %U\n"
        "[Other]\n"
        "Icon=ignored\n"
        "[Desktop Entry]\n"
        "Name=Second\n"
        "Type=Application\n"
        "Icon=\n"
        "MimeType=a;;b,c;\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "First");
    // Quotes, backslashes and field codes are kept untouched at this stage.
    EXPECT_EQ(entry->exec, "sh -c \"echo \\\"%f\\\" \\\\ 100%%\" %U");
    // An empty Icon line gives an empty string, whereas an entry without the line gives nullopt.
    EXPECT_EQ(entry->icon_name, std::optional<std::string>(""));
    EXPECT_EQ(entry->mime_types, (std::vector<std::string>{"a", "b", "c"}));

    const auto without_icon = parse_desktop_entry(kViewer);
    ASSERT_TRUE(without_icon);
    EXPECT_EQ(without_icon->icon_name, std::nullopt);
    EXPECT_TRUE(without_icon->mime_types.empty());
}

TEST(DesktopEntry, GroupsTrimUnicodeSpaceAndKeepOddNames) {
    // U+3000, U+00A0 and U+2003 are trimmed like ordinary blanks. "[]" opens a group with an empty
    // name.
    const DesktopGroups groups = parse_desktop_file_groups(
        "\u3000 [Empty]\u00A0\n"
        "[]\n"
        "[a=b#c]\n"
        " key \u2003=\t value # not a comment \n"
        "#Comment=1\n"
        "key=second\n"
        "=empty key\n"
        "no equals sign\n"
        "Name[fr]=x\n");
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_TRUE(groups.at("Empty").empty());
    EXPECT_TRUE(groups.at("").empty());
    // What is left out matters as much: the comment line, the line without an equals sign, the
    // localised key and the second value of "key".
    const DesktopGroup expected = {{"key", "value # not a comment"}, {"", "empty key"}};
    EXPECT_EQ(groups.at("a=b#c"), expected);
}

TEST(DesktopEntry, SplitsListsAtSemicolonsAndCommas) {
    EXPECT_EQ(split_desktop_list(std::nullopt), std::vector<std::string>{});
    EXPECT_EQ(split_desktop_list(""), std::vector<std::string>{});
    // A backslash doesn't protect a semicolon: "b\;c" splits into "b\" and "c". Blanks are trimmed
    // and empty pieces dropped.
    EXPECT_EQ(split_desktop_list(" a ; b\\;c ,, d;"), (std::vector<std::string>{"a", "b\\", "c", "d"}));
}

}  // namespace
}  // namespace quillon_linux
