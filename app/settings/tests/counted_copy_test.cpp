// The texts of the shipped catalogue that count: every text with a plural noun after a
// count reads right with 1 through its singular form and with 2 through its own.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "app/settings/copy.h"

namespace quillon::app::settings {
namespace {

// Singular forms kept under keys of their own.
const std::map<std::string, std::string, std::less<>> kOtherSingularKeys = {
    {"search.results", "result_one"},
    {"search.unread_folders", "unread_folder_one"},
    {"metadata.items", "one_item"},
    // "moved_one" is the paste's "Moved {item}".
    {"echo.moved", "moved_to_trash_one"},
    {"git.card_status_files", "card_status_file"},
    {"ai.organize_stat_folders", "organize_stat_folder_one"},
};

// Texts whose count is never 1, each for its reason.
const std::set<std::string, std::less<>> kNeverOne = {
    "menu.rename_many",       // offered for two or more items
    "menu.delete_many",       // as above; one item gives "Delete"
    "batch_rename.title",     // the batch rename takes two or more items
    "layout.outline_capped",  // the outline's cap
    "metadata.days_ago",      // one day ago reads "Yesterday"
    "archive.jobs_many",      // one running job shows its own label
    "drag.items",             // one dragged item shows its name
    // The assistant's entries and prompts for several items; one item has its own text
    // without a count ("Ask About This…", "Extract the text from {name}.").
    "ai.menu_ask_files",
    "ai.menu_ask_items",
    "ai.menu_summarize_files",
    "ai.menu_summarize_items",
    "ai.menu_rename_files",
    "ai.menu_rename_items",
    "ai.menu_ocr_many",
    "ai.ocr_prompt_many",
    "ai.menu_organize_selection",
};

std::string filled(std::string_view text, std::string_view count) {
    std::string out(text);
    for (const char* placeholder : {"{count}", "{done}", "{failed}", "{files}", "{total}", "{n}", "{planned}"})
        out = fill_placeholder(out, placeholder, count);
    return out;
}

TEST(CountedCopy, EveryCountedTextReadsRightAtOneAndAtTwo) {
    const CopyCatalog catalog = load_copy_catalog();
    // A count, then a plural noun, at most with a word that sorts it between them: "{count}
    // items", "{done} of {total} files", "{count} special items".
    const std::regex counted(
        R"(\{(count|done|failed|files|total|n|planned)\} (?:(?:special|other|new) )?([A-Za-z]{2,}s)\b)");
    std::size_t checked = 0;
    for (const auto& [section, keys] : catalog) {
        for (const auto& [key, text] : keys) {
            std::smatch match;
            if (!std::regex_search(text, match, counted)) continue;
            const std::string name = section + "." + key;
            if (key.ends_with("_one") || kNeverOne.contains(name)) continue;
            // The words after the count: "items", "special items".
            const std::string noun = match.str(0).substr(match.str(0).find(' ') + 1);
            const auto other = kOtherSingularKeys.find(name);
            const std::string one_key = other != kOtherSingularKeys.end() ? other->second : singular_key(key);
            SCOPED_TRACE(name + " = " + text);
            ++checked;
            if (!keys.contains(one_key)) {
                ADD_FAILURE() << "no singular form " << one_key;
                continue;
            }
            const std::string one = filled(counted_str(catalog, section, key, 1, one_key), "1");
            const std::string two = filled(counted_str(catalog, section, key, 2, one_key), "2");
            EXPECT_EQ(one.find("1 " + noun), std::string::npos) << one;
            EXPECT_NE(one, two);
            EXPECT_NE(two.find("2 " + noun), std::string::npos) << two;
        }
    }
    EXPECT_GT(checked, 40u) << "the pattern no longer finds the counted texts";
}

TEST(CountedCopy, TheSingularKeyAndItsLookUp) {
    EXPECT_EQ(singular_key("items"), "items_one");
    EXPECT_EQ(singular_key("copied_many"), "copied_one");
    const CopyCatalog catalog = load_copy_catalog_from(
        "[t]\nitems = \"{count} items\"\nitems_one = \"one\"\n"
        "bare = \"{count} bare\"\n");
    EXPECT_EQ(counted_str(catalog, "t", "items", 1), "one");
    EXPECT_EQ(counted_str(catalog, "t", "items", 0), "{count} items");
    EXPECT_EQ(counted_str(catalog, "t", "items", 2), "{count} items");
    EXPECT_EQ(counted_str(catalog, "t", "bare", 1), "{count} bare") << "no singular: the key's own";
    EXPECT_EQ(counted_str(catalog, "t", "bare", 1, "items_one"), "one");
}

}  // namespace
}  // namespace quillon::app::settings
