// The workspace list as state.toml keeps it, and the edits of a list value.
#include "app/places/workspaces.h"

#include <gtest/gtest.h>

#include <string>

#include "app/places/workspace_view.h"
#include "app/settings/copy.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;

// Looks up "workspaces" in the parsed text and passes null to `load_workspaces` when the key is
// absent. EXPECT does not leave the function, so a text that fails to parse is recorded and then
// answered with a default list.
WorkspaceList load(const std::string& toml) {
    auto document = fs::parse_toml(toml);
    EXPECT_TRUE(document.has_value()) << toml;
    if (!document) return {};
    const auto found = document->find("workspaces");
    return load_workspaces(found == document->end() ? nullptr : &found->second);
}

// An index past the end gives an empty vector, so the comparison fails with a readable message
// instead of reading outside the list.
std::vector<stdfs::path> paths_of(const std::vector<Workspace>& list, std::size_t index) {
    return index < list.size() ? list[index].items : std::vector<stdfs::path>{};
}

TEST(WorkspacesReading, KeepsWhatIsUsableAndSkipsTheRest) {
    {
        const WorkspaceList none = load("other = 1\n");
        EXPECT_TRUE(none.list.empty());
        EXPECT_EQ(none.next_id, 0u);
        // `none` is const, so the push works on a copy. A list read from a file without workspaces
        // has to take edits straight away.
        WorkspaceList list = none;
        EXPECT_EQ(push_workspace(list, "First"), 0u) << "the first workspace made gets id 0";
        // A value of the wrong type, here an integer where a table belongs, reads as no
        // workspaces.
        EXPECT_EQ(load("workspaces = 3\n").list.size(), 0u);
    }
    {
        // One of five entries stays. The second repeats id 4, the third has a name of white space
        // only, the fourth a negative id and the fifth a number for a name. The stored next_id of
        // 0 is raised to 5, one above the id kept; the dropped ids 5 and 6 do not count.
        const WorkspaceList list = load(R"(
[workspaces]
next_id = 0
[[workspaces.list]]
id = 4
name = " Work "
items = []
[[workspaces.list]]
id = 4
name = "Second of the same id"
items = []
[[workspaces.list]]
id = 5
name = " 	 "
items = []
[[workspaces.list]]
id = -1
name = "Negative"
[[workspaces.list]]
id = 6
name = 7
)");
        ASSERT_EQ(list.list.size(), 1u);
        EXPECT_EQ(list.list[0].name, "Work");
        EXPECT_EQ(list.list[0].id, 4u);
        EXPECT_EQ(list.next_id, 5u);
    }
    {
        // Writes 600 items, with a trailing comma that TOML allows in an array. The first 500 stay
        // in order, "/many/0" to "/many/499", and the workspace itself is not rejected for its
        // size.
        std::string items = "items = [";
        for (int i = 0; i < 600; ++i) items += "\"/many/" + std::to_string(i) + "\", ";
        items += "]\n";
        const WorkspaceList list = load("[[workspaces.list]]\nid = 0\nname = \"Many\"\n" + items);
        ASSERT_EQ(list.list.size(), 1u);
        ASSERT_EQ(list.list[0].items.size(), 500u);
        EXPECT_EQ(list.list[0].items.back(), "/many/499");
    }
    {
        // Three of eight items stay. "/a/" is the same path as "/a", the relative path, the empty
        // string and the number are dropped, and so is the file URL that names a host. The other
        // URL is decoded, with %20 becoming a space.
        const WorkspaceList list = load(R"(
[[workspaces.list]]
id = 0
name = "Items"
items = ["/a", "/a/", "relative/b", "", 3, "/c", "file:///d%20e", "file://nowhere/x"]
)");
        EXPECT_EQ(paths_of(list.list, 0), (std::vector<stdfs::path>{"/a", "/c", "/d e"}));
    }
}

TEST(WorkspacesReading, ColoursIconsAndOpenedTakeOnlyExactValues) {
    // The fields are added to an entry that is otherwise valid, so these cases show that a bad
    // value costs the field and not the workspace. Matching is exact: "Red" is not "red", and a
    // number or a quoted "17" is not converted.
    const struct Case {
        std::string fields;
        TagColor color;
        std::optional<fs::Icon> icon;
        std::optional<std::uint64_t> opened;
    } cases[] = {
        {"color = \"red\"\nicon = \"book-open\"\nopened = 17", TagColor::red, fs::Icon::BookOpen, 17},
        {"color = \"Red\"", TagColor::none, std::nullopt, std::nullopt},
        {"color = \"none\"", TagColor::none, std::nullopt, std::nullopt},
        {"color = 6\nicon = 2\nopened = -5", TagColor::none, std::nullopt, std::nullopt},
        {"icon = \"trash\"", TagColor::none, std::nullopt, std::nullopt},
        {"icon = \"Stack\"\nopened = \"17\"", TagColor::none, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        const WorkspaceList list = load("[[workspaces.list]]\nid = 0\nname = \"W\"\n" + c.fields + "\n");
        ASSERT_EQ(list.list.size(), 1u);
        EXPECT_EQ(list.list[0].color, c.color);
        EXPECT_EQ(list.list[0].icon, c.icon);
        EXPECT_EQ(list.list[0].opened, c.opened);
    }
}

TEST(WorkspacesReading, NextIdIsAboveEveryIdAndNeverBelowTheStoredOne) {
    // The ids 0 and 7 make 8 the lowest next id allowed.
    const std::string two = "[[workspaces.list]]\nid = 0\nname = \"A\"\n[[workspaces.list]]\nid = 7\nname = \"B\"\n";
    // A stored 3 is too low and gives 8, while 10 is higher and stays. The negative number and the
    // string are unusable, so the ids alone decide and give 8.
    const struct Case {
        std::string next;
        std::uint64_t expected;
    } cases[] = {{"3", 8}, {"10", 10}, {"-1", 8}, {"\"12\"", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        EXPECT_EQ(load("[workspaces]\nnext_id = " + c.next + "\n" + two).next_id, c.expected);
    }
}

TEST(WorkspacesWriting, AnEntryWritesOnlyWhatIsSetAndReadsBackTheSame) {
    WorkspaceList list;
    // One above the highest id, 8, so that loading has no reason to raise it in the round trip
    // below.
    list.next_id = 9;
    list.list.push_back(Workspace{2, "Plain", {"/a", "/b/"}, TagColor::none, std::nullopt, std::nullopt});
    list.list.push_back(Workspace{8, "Dressed", {}, TagColor::orange, fs::Icon::GitBranch, 1700000000});
    const fs::TomlValue value = workspaces_value(list);

    const auto& entries = *value.get_if<fs::TomlTable>()->at("list").get_if<fs::TomlArray>();
    const auto& plain = *entries[0].get_if<fs::TomlTable>();
    std::vector<std::string> keys;
    for (const auto& [key, _] : plain) keys.push_back(key);
    // The table hands out its keys in alphabetical order here. Colour, icon and opened time are
    // absent because the plain workspace has none of them.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "items", "name"}));
    const auto& dressed = *entries[1].get_if<fs::TomlTable>();
    EXPECT_EQ(*dressed.at("color").get_if<std::string>(), "orange");
    EXPECT_EQ(*dressed.at("icon").get_if<std::string>(), "git-branch");
    EXPECT_EQ(*dressed.at("items").get_if<fs::TomlArray>(), fs::TomlArray{}) << "an empty array, not missing";

    EXPECT_EQ(load_workspaces(&value), list);
}

TEST(WorkspacesWriting, AnItemThatIsNotUtf8SurvivesByteForByte) {
    WorkspaceList list;
    // The byte E9 on its own is not valid UTF-8, while the second name holds the same letter
    // properly encoded as two bytes.
    list.list.push_back(Workspace{.id = 0, .name = "Bytes", .items = {"/home/u/caf\xE9", "/home/u/café"}});
    list.next_id = 1;
    const fs::TomlValue value = workspaces_value(list);
    const auto& entry =
        *value.get_if<fs::TomlTable>()->at("list").get_if<fs::TomlArray>()->front().get_if<fs::TomlTable>();
    const auto& items = *entry.at("items").get_if<fs::TomlArray>();
    // TOML text has to be UTF-8, so such a path is written as a file URL with the odd byte
    // percent-encoded, and loading decodes it again.
    EXPECT_EQ(*items[0].get_if<std::string>(), "file:///home/u/caf%E9");
    EXPECT_EQ(*items[1].get_if<std::string>(), "/home/u/café") << "valid UTF-8 stays plain";
    // Goes through written text and not just the value, so the writer and the parser take part in
    // the round trip.
    auto text = fs::write_toml(fs::TomlTable{{"workspaces", value}});
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(load(*text).list[0].items[0].native(), "/home/u/caf\xE9");
}

TEST(WorkspaceEdits, NamesAreTrimmedAndIdsNeverComeBack) {
    WorkspaceList list;
    // U+3000 is the ideographic space, so trimming covers Unicode white space and not just ASCII.
    // The refused push uses up no id, as the next one still gets 0.
    EXPECT_EQ(push_workspace(list, " \u3000 "), std::nullopt);
    EXPECT_TRUE(list.list.empty());
    EXPECT_EQ(push_workspace(list, "  Work "), 0u);
    EXPECT_EQ(push_workspace(list, "Play"), 1u);
    EXPECT_EQ(list.list[0].name, "Work");
    list.list.pop_back();  // the highest id goes
    // The highest id left is 0, yet the new one is 2. Ids count on from next_id, so 1 cannot come
    // to mean a different workspace.
    EXPECT_EQ(push_workspace(list, "Again"), 2u);

    EXPECT_EQ(set_workspace_name(list.list, 0, "  "), NameChange::empty_name);
    EXPECT_EQ(set_workspace_name(list.list, 42, "X"), NameChange::no_such_workspace);
    EXPECT_EQ(set_workspace_name(list.list, 0, " Renamed\t"), NameChange::done);
    EXPECT_EQ(list.list[0].name, "Renamed");
}

TEST(WorkspaceEdits, AddingCountsEachPathAndTheEchoSaysSo) {
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    Workspace nearly_full{.id = 0, .name = "Work"};
    for (int i = 0; i < 499; ++i) nearly_full.items.push_back("/full/" + std::to_string(i));
    const struct Case {
        std::string what;
        Workspace workspace;
        std::vector<stdfs::path> paths;
        // In order: added, already there, left out for lack of room, left out as not absolute.
        AddCounts counts;
        // The limit of 500 is named where room ran out; paths left out for being relative get the
        // shorter wording.
        std::string echo;
    } cases[] = {
        {"the same new path twice",
         Workspace{.id = 0, .name = "Work"},
         {"/n", "/n/"},
         {1, 1, 0, 0},
         "Added 1 to Work. 1 already there"},
        {"three into 499",
         nearly_full,
         {"/x", "/y", "/z"},
         {1, 0, 2, 0},
         "Added 1 to Work. 2 left out, the workspace holds 500"},
        {"a full workspace still knows its items",
         nearly_full,
         {"/x", "/x", "/full/3", "rel"},
         {1, 2, 0, 1},
         "Added 1 to Work. 2 already there, 1 left out"},
        {"only relative paths",
         Workspace{.id = 0, .name = "Work"},
         {"a", ""},
         {0, 0, 0, 2},
         "Nothing new for Work. 2 left out"},
    };
    // Taken by value because adding changes the workspace and the cases are const.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        const AddCounts counts = add_workspace_items(c.workspace, c.paths);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(report_workspace_add(catalog, "Work", counts), c.echo);
        EXPECT_LE(c.workspace.items.size(), kMaxWorkspaceItems);
    }
}

TEST(WorkspaceEdits, RemovingAndMovingKeepTheOrderOfTheRest) {
    Workspace workspace{.id = 0, .name = "W", .items = {"/a", "/b", "/c", "/d"}};
    // "/c/" matches the stored "/c", and a path that is not in the workspace adds nothing to the
    // count.
    EXPECT_EQ(remove_workspace_items(workspace, {"/c/", "/nowhere", "/a"}), 2u);
    EXPECT_EQ(workspace.items, (std::vector<stdfs::path>{"/b", "/d"}));

    WorkspaceList list;
    for (const char* name : {"A", "B", "C"}) push_workspace(list, name);
    const auto names = [&] {
        std::string out;
        for (const Workspace& w : list.list) out += w.name;
        return out;
    };
    // Moving to the same place, or to 3 in a list of three, is refused.
    EXPECT_FALSE(move_workspace_in(list, 1, 1));
    EXPECT_FALSE(move_workspace_in(list, 0, 3));
    // The target is the position after the move, so taking A from 0 to 2 puts it last.
    EXPECT_TRUE(move_workspace_in(list, 0, 2));
    EXPECT_EQ(names(), "BCA");
    EXPECT_TRUE(move_workspace_in(list, 2, 0));
    EXPECT_EQ(names(), "ABC");
}

}  // namespace
}  // namespace quillon::app::places
