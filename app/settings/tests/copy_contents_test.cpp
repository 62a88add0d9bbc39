// The shipped catalogue: its layout, the texts that carry the product's voice, the Linux
// wording, and a scan of the sources for look-ups of keys it lacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/desktop/open_with.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/settings/menus/palette_commands.h"
#include "app/settings/start_paths.h"
#include "app/settings/tour/tour.h"
#include "app/settings/view_options.h"
#include "app/ui/settings_view/sidebar_section.h"
#include "core/tests/support/test_paths.h"
#include "embed/quillon_app_copy.h"
#include "fs/toml.h"

namespace {

using namespace quillon::app;
namespace stdfs = std::filesystem;

// Comes from the build as a macro and must name the folder of this test, since both the layout
// data and the repository root are found from it.
const stdfs::path kTestsDir = QUILLON_TEST_SOURCE_DIR;
// Three levels up from the tests: "/src/app/settings/tests" gives "/src". It is initialised from
// kTestsDir and so must stay below it. Moving the tests to another depth changes the number of
// steps; EveryKeyTheProgramNamesIsInTheCatalogue checks the result before it scans.
const stdfs::path kRepoRoot = kTestsDir.parent_path().parent_path().parent_path();

// The raw document before any merging, with the linux tables still apart. An absent file gives an
// empty text, which then shows up as a wrong number of tables instead of a crash.
std::string_view embedded_text() {
    const quillon::EmbeddedFile* file = assets::embedded().find("copy.toml");
    return file ? file->text() : std::string_view{};
}

// Loaded on first use and shared by the tests below, so they must treat it as read-only. Unlike
// embedded_text this is the catalogue after loading, where the Linux wording has already taken the
// place of the base texts.
const settings::CopyCatalog& shipped() {
    static const settings::CopyCatalog catalog = settings::load_copy_catalog();
    return catalog;
}

// A file that cannot be opened gives an empty string, with no error. For the layout file the table
// count then fails; for a scanned source it would just mean no look-ups.
std::string read_file(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------------------------------
// Layout

struct TableLayout {
    std::string name;
    std::vector<std::string> keys;
    std::size_t added = 0;  // keys looked up beyond the first plan, at the end of the section
};

// Tables and their keys in the order the document writes them. The catalogue keeps every
// entry on a line of its own, "key = value"; continuation lines of a multi-line text never
// start that way.
std::vector<TableLayout> document_layout(std::string_view text) {
    // A header must fill its line apart from trailing blanks. Dots are allowed so that
    // "[linux.menu]" is taken as one table named "linux.menu". A header with capitals or hyphens
    // would not match, and its keys would be counted to the table before it.
    static const std::regex header(R"(^\[([a-z0-9_.]+)\]\s*$)");
    // Anchored at the line start and asking for exactly one space on each side of the equals sign,
    // so the catalogue's spacing is part of what is tested: "split = ..." is a key, an indented
    // line is not.
    static const std::regex entry(R"(^([a-z0-9_]+) = )");
    std::vector<TableLayout> tables;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, header)) {
            // The count of added keys stays zero here, because the document does not mark them;
            // only the layout file does.
            tables.push_back({m[1], {}});
        } else if (std::regex_search(line, m, entry) && !tables.empty()) {
            tables.back().keys.push_back(m[1]);
        }
    }
    return tables;
}

// Reads one table per line: its name, then its keys in order, separated by blanks. Empty lines and
// lines starting with "#" are skipped. A line "tips split +queued" gives the table "tips" with the
// keys split and queued and an added count of 1.
std::vector<TableLayout> expected_layout() {
    std::vector<TableLayout> tables;
    std::istringstream in(read_file(kTestsDir / "data" / "copy_layout.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.starts_with('#')) continue;
        std::istringstream words(line);
        TableLayout table;
        words >> table.name;
        for (std::string key; words >> key;) {
            if (key.starts_with('+')) {
                // The mark is cut off before the key is stored, so that marked and unmarked keys
                // compare alike with the document's.
                key.erase(0, 1);
                ++table.added;
            }
            table.keys.push_back(key);
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

TEST(CopyContents, DocumentHoldsEverySectionAndKeyInOrder) {
    const std::vector<TableLayout> expected = expected_layout();
    const std::vector<TableLayout> actual = document_layout(embedded_text());
    // 53 base tables and 13 tables of Linux wording. The count of the expected side is checked
    // first, so that an unreadable layout file is not mistaken for a fault of the catalogue.
    ASSERT_EQ(expected.size(), 53u + 13u);
    ASSERT_EQ(actual.size(), expected.size());

    std::size_t planned_keys = 0;
    std::size_t linux_keys = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TableLayout& want = expected[i];
        const TableLayout& have = actual[i];
        // Stops at the first wrong name, since one table too many or out of place shifts all that
        // follow and their key lists would differ without meaning. Differing keys do not stop the
        // loop, so each table reports its own.
        ASSERT_EQ(have.name, want.name) << "table " << i;
        EXPECT_EQ(have.keys, want.keys) << want.name;
        // Needed beside the comparison above: a key repeated in both the document and the layout
        // file would compare equal.
        const std::set<std::string> distinct(have.keys.begin(), have.keys.end());
        EXPECT_EQ(distinct.size(), have.keys.size()) << want.name << " repeats a key";
        if (want.name.starts_with("linux.")) {
            linux_keys += have.keys.size();
        } else {
            // Counted from the layout side because only that side knows the added keys. A table of
            // 10 keys with 2 marked ones adds 8, so a new key written with "+" leaves the total
            // below unchanged.
            planned_keys += want.keys.size() - want.added;
        }
    }
    EXPECT_EQ(planned_keys, 1975u);
    // The same number as the rows of kLinuxRows: a new Linux text needs a row there, a place in
    // the layout file and a higher count here.
    EXPECT_EQ(linux_keys, 32u);
}

TEST(CopyContents, LoadsAndHoldsOnlyTexts) {
    // Parses the raw text and not the loaded catalogue, so that a value of another type is seen as
    // it was written.
    const auto parsed = quillon::fs::parse_toml(embedded_text());
    ASSERT_TRUE(parsed) << parsed.error().message;
    for (const auto& [name, value] : *parsed) {
        const auto* table = value.get_if<quillon::fs::TomlTable>();
        ASSERT_TRUE(table) << name;
        for (const auto& [key, entry] : *table) {
            // In TOML "[linux.menu]" is a table "menu" inside a table "linux", so this section is
            // one level deeper than the others and its direct entries must be tables, not texts.
            if (name == "linux") {
                const auto* section = entry.get_if<quillon::fs::TomlTable>();
                ASSERT_TRUE(section) << "linux." << key;
                for (const auto& [override_key, text] : *section)
                    EXPECT_TRUE(text.get_if<std::string>()) << "linux." << key << "." << override_key;
            } else {
                EXPECT_TRUE(entry.get_if<std::string>()) << name << "." << key;
            }
        }
    }

    const settings::CopyCatalog& catalog = shipped();
    // Only the base sections are left after loading: the 13 Linux tables have been merged into
    // sections of the same names, and no section "linux" may remain.
    EXPECT_EQ(catalog.size(), 53u);
    EXPECT_FALSE(catalog.contains("linux"));
    for (const auto& [section, entries] : catalog)
        for (const auto& [key, text] : entries) EXPECT_FALSE(text.empty()) << section << "." << key;
}

// ---------------------------------------------------------------------------------------
// Texts

struct Row {
    // The section after loading, so a Linux row says "menu" and not "linux.menu".
    std::string_view section;
    std::string_view key;
    // The whole loaded text, compared exactly. Placeholders such as {product_name} are still
    // unfilled at this point.
    std::string_view text;
};

// The Linux wording: each replaces the base text of its key.
constexpr Row kLinuxRows[] = {
    {"empty", "shared", "Nothing is shared on the network"},
    {"menu", "quick_look", "Quick View"},
    {"menu", "reveal_finder", "Show in File Manager"},
    {"menu", "properties", "Properties"},
    {"settings", "info_key_option", "Alt"},
    {"settings", "info_key_command", "Ctrl"},
    {"settings", "default_file_manager_note",
     "Folders opened from other apps and the desktop, and Show in Folder from browsers, open in {product_name}. "
     "The Files icon in the dock stays the old file manager; pin {product_name} there instead. Open and save "
     "dialogs in other apps always use the system's."},
    {"places", "videos", "Videos"},
    {"tooltips", "shared_icloud", "Shared online"},
    {"echo", "reveal", "Showing {item} in the file manager"},
    {"echo", "reveal_nearest", "Showing the nearest folder the file manager can open"},
    {"errors", "trash_needs_access", "The Trash could not be read. Check the permissions of its folder."},
    {"dialogs", "secure_point_copies",
     "Other copies are not touched: snapshots, backups, cloud history and the Trash."},
    {"dialogs", "secure_point_flash",
     "On SSDs and USB sticks some old data may survive. Full-disk encryption protects better."},
    {"dialogs", "connect_note",
     "Logins saved by Files are used automatically. Otherwise {product_name} asks for a user name and password, "
     "and does not keep them."},
    {"archive", "zip_password_note", "Opens in {product_name}, File Roller or 7-Zip."},
    {"commands", "reveal_in_finder", "Show in File Manager"},
    {"open_with", "system_default", "System default: {app}"},
    {"open_with", "system_default_none", "System default"},
    {"open_with", "system_again", "{product_name} opens {kind} with the system default again"},
    {"open_with", "system_title", "Make {app} the default for {kind} on this computer?"},
    {"open_with", "system_note",
     "Every app, the file manager included, will open {kind} with it. It was {before}. Undo changes it back."},
    {"open_with", "system_set", "{app} now opens {kind} everywhere on this computer"},
    {"open_with", "system_failed", "The desktop did not change the default. {reason}"},
    {"open_with", "type_system", "Make Default for .{ext} on This Computer…"},
    {"open_with", "type_system_heading", "Default for .{ext} files on this computer"},
    {"open_with", "type_unknown", "The system has no file type for .{ext} to set a default for"},
    {"shortcuts", "plain_key", "Without Ctrl or Alt it works only in the list."},
    {"shortcuts", "reserved", "{keys} belongs to the system and always does the same."},
    {"shortcuts", "preview", "Quick View"},
    {"shortcuts", "reveal_in_finder", "Show in File Manager"},
    {"app_menu", "quick_look", "Quick View"},
};

// The rows that carry the program's voice, as they read once loaded.
constexpr Row kTellingRows[] = {
    {"first_run", "what", "{product_name} keeps your files close and easy to find."},
    {"first_run", "privacy", "Your files stay local. No analytics."},
    {"first_run", "settings", "Find settings in the menu."},
    {"about", "version", "Version {version}"},
    {"about", "tagline", "A calm, fast file manager"},
    {"palette", "placeholder", "Go to a place, type a path, or run a command"},
    {"palette", "group_pinned", "Pinned"},
    {"palette", "group_places", "Places"},
    {"palette", "group_drives", "Drives"},
    {"palette", "group_commands", "Commands"},
    {"palette", "group_folders", "Folders"},
    {"palette", "group_recent", "Recent"},
    {"palette", "group_servers", "Servers"},
    {"palette", "no_match", "Nothing matches"},
    {"tips", "terminal_collapse", "Terminal keeps running. {toggle_terminal} brings it back; × closes it."},
    {"tips", "split", "Two panels. {copy_across} copies the selection to the other side, {move_across} moves it."},
    {"tips", "copy_list", "On the copy list. Open the tray in the footer to paste them all."},
    {"tips", "workspace", "Workspaces keep links: the files stay where they are."},
    {"tips", "queued", "Waiting for the drive. It starts when the drive is free."},
    {"tour", "offer_title", "Take a 1-minute tour?"},
    {"tour", "offer_body", "{total} quick stops, each tried for real. You can skip any time."},
    {"tour", "start", "Start"},
    {"tour", "not_now", "Not Now"},
    {"tour", "next", "Next"},
    {"tour", "back", "Back"},
    {"tour", "done", "Done"},
    {"tour", "skip", "Skip Tour"},
    {"tour", "count", "{n} of {total}"},
    {"shortcuts", "title", "Keyboard"},
    {"shortcuts", "note", "Click a shortcut, then press the new keys"},
    {"shortcuts", "entry", "Shortcuts"},
    {"shortcuts", "edit", "Edit Shortcuts…"},
    {"shortcuts", "none_changed", "All as they came"},
    {"shortcuts", "some_changed", "{count} changed"},
    {"shortcuts", "recording", "Press the new keys. Esc cancels, Backspace clears"},
    {"shortcuts", "none", "None"},
    {"shortcuts", "reset", "Reset"},
    {"shortcuts", "reset_all", "Reset all shortcuts"},
    {"shortcuts", "conflict", "{keys} is already used by {other}."},
    {"shortcuts", "replace", "Use it here"},
    {"shortcuts", "cancel", "Keep both as they were"},
    {"shortcuts", "saved", "{name} is now {keys}"},
    {"shortcuts", "cleared", "{name} has no shortcut now"},
    {"shortcuts", "group_navigate", "Navigate"},
    {"shortcuts", "group_files", "Files"},
    {"shortcuts", "group_view", "View"},
    {"shortcuts", "group_tabs", "Tabs and panels"},
    {"shortcuts", "group_app", "App"},
    {"shortcuts", "map_open", "Shortcut map"},
    {"shortcuts", "map_filter", "Find a shortcut"},
    {"shortcuts", "map_no_match", "No shortcut has that name"},
    {"shortcuts", "map_count", "{count} shortcuts"},
    {"shortcuts", "map_clear", "Clear the search"},
    {"shortcuts", "map_pins_run", "Open pin 1–9"},
    {"shortcuts", "map_tabs_run", "Tab 1–8"},
    {"shortcuts", "go_back", "Back"},
    {"shortcuts", "go_back_key", "Back (without Ctrl)"},
    {"shortcuts", "delete_key", "Move to Trash (without Ctrl)"},
    {"shortcuts", "enter_key", "Enter (rename or open)"},
    {"groups", "today", "Today"},
    {"groups", "yesterday", "Yesterday"},
    {"groups", "previous_7_days", "Previous 7 days"},
    {"groups", "previous_30_days", "Previous 30 days"},
    {"groups", "earlier", "Earlier"},
    {"groups", "no_date", "No date"},
    {"groups", "size_huge", "1 GB or more"},
    {"groups", "size_large", "100 MB to 1 GB"},
    {"groups", "size_medium", "1 to 100 MB"},
    {"groups", "size_small", "Under 1 MB"},
    {"groups", "size_empty", "Empty"},
    {"groups", "size_unknown", "Folders and unknown"},
    {"groups", "digit", "0–9"},
    {"groups", "other", "#"},
};

// Texts fixed where they are shown rather than in the catalogue's own tables.
constexpr Row kSpotRows[] = {
    {"echo", "sorted", "Sorted by {key}, {direction}. Applies to every folder."},
    {"echo", "hidden_show", "Showing hidden items. They look faded"},
    {"errors", "settings_unreadable", "Settings could not be read, so defaults are on. The old file is kept as {file}"},
    {"metadata", "minutes_ago", "{count} min ago"},
    {"echo", "pinned", "Pinned to the sidebar. {first} to {last} open the first nine"},
    {"ai", "mcp_no_ai", "{product_name} AI is not on. Turn it on in {product_name} Settings › AI."},
    {"ai", "mcp_off",
     "{product_name} does not share knowledge with other apps. Turn it on in {product_name} AI › Privacy."},
    {"echo", "no_other_pane", "Only one panel. Split with {keys} to copy across"},
    {"echo", "tab_opened", "New tab. Ctrl+W closes it"},
    {"echo", "trash_failed", "Could not move to Trash — nothing was deleted. {keys} deletes immediately"},
    {"echo", "volume_gone", "{item} was disconnected. Showing your home folder."},
    {"errors", "server_denied", "{item} would not let you in. Check the user name and password."},
    {"errors", "editor_unavailable", "No supported editor was found"},
    {"dialogs", "quit_busy_title", "Quit while {count} jobs are running?"},
    {"dialogs", "delete_more", "…and {count} more"},
    {"dialogs", "secure_title_one", "Securely erase “{name}”?"},
    {"workspaces", "manager_hint", "Drag to reorder · ↑↓ to choose"},
    {"workspaces", "delete_body_one",
     "The workspace and its list of 1 item go. The file itself stays where it is. Undo brings it back."},
    {"metadata", "pixels", "{width} × {height}"},
    {"metadata", "unknown", "—"},
    {"layout", "outline_cant_open", "Can’t open this folder"},
    {"git", "card_tracks", "→ {upstream}"},
    {"peek", "at_least", "≥ {size}"},
    {"sort_directions", "date_desc", "newest first"},
    {"kinds", "unknown", "Item"},
    {"categories", "certificate", "Certificates & Keys"},
    {"archive", "incomplete",
     "{item} ends early, so nothing could be taken out. It's probably an unfinished download: download it again"},
    {"update", "installed", "{product_name} {version} is installed — restart to use it"},
    {"batch_rename", "confirm", "Rename {count} Items"},
    {"settings", "open_logs", "Open Log Folder"},
    {"settings", "time_format_24", "24-hour"},
    {"new_file", "default_name", "untitled"},
    {"new_folder", "default_name", "untitled folder"},
    {"app_menu", "shortcuts", "Keyboard Shortcuts"},
    {"commands", "copy_to_left_pane", "Copy to the Left Panel"},
};

// The assistant's texts as its views show them: typographic characters and placeholders
// exactly as written, and the start-up and tool-server lines unchanged.
constexpr Row kAssistantRows[] = {
    {"ai", "thinking", "Thinking…"},
    {"ai", "used_tools", "Used {count} tools"},
    {"ai", "no_provider", "Add a provider in Settings › AI to get answers."},
    {"ai", "no_key", "The default provider has no API key. Add it in Settings › AI."},
    {"ai", "menu_apps", "Find Apps for This Kind of File…"},
    {"ai", "mcp_no_ai", "{product_name} AI is not on. Turn it on in {product_name} Settings › AI."},
    {"ai", "mcp_off",
     "{product_name} does not share knowledge with other apps. Turn it on in {product_name} AI › Privacy."},
    {"ai", "title", "AI"},
    {"ai", "add_provider", "Add Provider…"},
    {"ai", "check_rate_wait", " (about {seconds} s)"},
    {"ai", "check_rate_limited_hint", "The key works, but {provider} asked to slow down{wait}. Try again in a moment."},
    {"ai", "check_certificate_hint",
     "The server's certificate is not trusted: it may be expired or self-signed, or a proxy is in the way. For a "
     "server on your own network, use http:// instead."},
    {"ai", "status_ok", "Connected · {count} models"},
    {"ai", "tool_find_by_name", "Finding “{target}”"},
    {"ai", "palette_ask", "Ask AI: “{query}”"},
    {"ai", "knowledge_already_in", "Already in Knowledge, as part of “{folder}”. Nothing to do."},
    {"ai", "knowledge_summary", "Folders {folders} · Files {files} · Passages {passages}"},
    {"ai", "apps_changed_link", "Link: {from} → {to}"},
    {"ai", "menu_ocr_many", "Extract Text ({count} Pictures)…"},
    {"ai", "pop_out", "Open in the {product_name} AI window"},
    {"ai", "reasoning", "Reasoned"},
    {"ai", "setting_sort_modified", "Date modified"},
    {"ai", "setting_time_format_24h", "24-hour"},
    {"ai", "kb_keywords", "ready (keywords only)"},
};

// The assertions need a function returning void. A missing section or key ends this call, so later
// rows of the same table go unchecked, but the calling test goes on. A text that merely differs is
// reported and the loop continues.
void expect_rows(std::span<const Row> rows) {
    const settings::CopyCatalog& catalog = shipped();
    for (const Row& row : rows) {
        const auto section = catalog.find(row.section);
        ASSERT_NE(section, catalog.end()) << row.section;
        const auto entry = section->second.find(row.key);
        ASSERT_NE(entry, section->second.end()) << row.section << "." << row.key;
        EXPECT_EQ(entry->second, row.text) << row.section << "." << row.key;
    }
}

// The comparison runs against the merged catalogue, so it covers both that the wording is present
// and that it won over the base text.
TEST(CopyContents, LinuxWordingReplacesTheBaseTexts) {
    expect_rows(kLinuxRows);
}

TEST(CopyContents, TellingRowsReadAsGiven) {
    expect_rows(kTellingRows);
}

TEST(CopyContents, TextsFixedWhereTheyAreShown) {
    expect_rows(kSpotRows);
}

TEST(CopyContents, AssistantTextsReadAsItsViewsShowThem) {
    expect_rows(kAssistantRows);
    // {product_name} stays for the callers to fill.
    EXPECT_EQ(settings::fill_product_name(settings::copy_str(shipped(), "ai", "open_window")), "Open Quillon AI");
}

TEST(CopyContents, WindowFailureReportKeepsItsFourParagraphs) {
    const std::string_view text = settings::copy_str(shipped(), "startup", "window_failed");
    EXPECT_EQ(text,
              "{product_name} could not open its window.\n\n{error}\n\nThis is usually the graphics driver: the "
              "display system it needs (Vulkan, OpenGL or DirectX 12) is missing, too old, or not available on a "
              "remote or virtual display. Updating the graphics driver often fixes it.\n\nLog folder: {log}");
    std::vector<std::string> paragraphs;
    // Splits at blank lines. Each round takes the text up to the next gap and moves two characters
    // past it. In the last round no gap is found, and the length, being larger than what is left,
    // is cut to the end of the text. Three gaps therefore give four paragraphs.
    for (std::size_t start = 0;;) {
        const std::size_t gap = text.find("\n\n", start);
        paragraphs.emplace_back(text.substr(start, gap - start));
        if (gap == std::string_view::npos) break;
        start = gap + 2;
    }
    EXPECT_EQ(paragraphs.size(), 4u);
    // The first paragraph has no placeholder except the product name, so filling that one must
    // already give a finished sentence.
    EXPECT_EQ(settings::fill_product_name(paragraphs.front()), "Quillon could not open its window.");
}

// ---------------------------------------------------------------------------------------
// Placeholders

std::set<std::string> placeholders(std::string_view text) {
    // Names are lower-case letters, digits and underscores directly between braces. "{n} of
    // {total}" gives n and total; a name used twice, as {product_name} is in "mcp_no_ai", is kept
    // once.
    static const std::regex word(R"(\{([a-z0-9_]+)\})");
    std::set<std::string> names;
    // The iterators and their matches point into the string they run over, so the copy has to live
    // until the loop ends. The names put into the set are strings of their own.
    const std::string owned(text);
    for (auto it = std::sregex_iterator(owned.begin(), owned.end(), word); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

struct PlaceholderRow {
    std::string_view section;
    std::string_view key;
    // A set, so the order of the placeholders in the sentence is free and may change with the
    // wording.
    std::set<std::string> names;
};

TEST(CopyContents, PlaceholdersAreTheOnesTheirUsersFill) {
    const std::vector<PlaceholderRow> rows = {
        {"shortcuts", "saved", {"name", "keys"}},
        {"shortcuts", "conflict", {"keys", "other"}},
        {"shortcuts", "cleared", {"name"}},
        {"shortcuts", "reserved", {"keys"}},
        {"echo", "sorted", {"key", "direction"}},
        {"echo", "grouped", {"mode"}},
        {"echo", "pinned", {"first", "last"}},
        {"echo", "no_other_pane", {"keys"}},
        {"echo", "copied_one", {"item"}},
        {"echo", "copied_many", {"count"}},
        {"echo", "pasted_one", {"item"}},
        {"echo", "pasted_many", {"count"}},
        {"echo", "moved_one", {"item"}},
        {"echo", "moved_many", {"count"}},
        {"echo", "duplicated_one", {"item"}},
        {"echo", "duplicated_many", {"count"}},
        {"echo", "exported_partial", {"done", "place", "failed"}},
        {"errors", "folder_gone", {"item", "parent"}},
        {"errors", "server_failed_reason", {"item", "reason"}},
        {"errors", "path_too_long", {"item"}},
        {"dialogs", "trash_refused_body", {"provider", "count"}},
        {"dialogs", "empty_trash_facts", {"files", "size"}},
        {"tooltips", "sort_state", {"key", "direction"}},
        {"tooltips", "open_in_editor", {"editor"}},
        {"status", "waiting_for", {"item", "seconds"}},
        {"empty", "gathering_for", {"place", "seconds"}},
        {"jobs", "of", {"done", "total"}},
        {"info", "at_least", {"what"}},
        {"tips", "terminal_collapse", {"toggle_terminal"}},
        {"tips", "split", {"copy_across", "move_across"}},
        {"tour", "offer_body", {"total"}},
        {"tour", "count", {"n", "total"}},
        {"settings", "icon_size_pill", {"preset", "size"}},
        {"update", "downloading", {"version", "percent"}},
        {"about", "made_by", {"company"}},
        {"shared", "share_on_host", {"share", "host"}},
        {"open_with", "system_note", {"kind", "before"}},
    };
    // The sets must be equal, so a row fails both when a text loses a placeholder its caller fills
    // and when it gains one that the row does not list. Changing a placeholder means changing the
    // text, its caller and the row together.
    for (const PlaceholderRow& row : rows)
        EXPECT_EQ(placeholders(settings::copy_str(shipped(), row.section, row.key)), row.names)
            << row.section << "." << row.key;
}

// The assistant's views fill their placeholders by plain replacement, so a misspelt name
// would reach the user as it stands.
TEST(CopyContents, AssistantPlaceholdersAreTheOnesItsViewsFill) {
    const std::vector<PlaceholderRow> rows = {
        {"ai", "used_tools", {"count"}},
        {"ai", "show_all_steps", {"count"}},
        {"ai", "test_failed", {"error"}},
        {"ai", "check_running_model", {"model"}},
        {"ai", "check_ok_answered", {"model", "seconds"}},
        {"ai", "check_refused_local_title", {"provider", "address"}},
        {"ai", "check_rate_limited_hint", {"provider", "wait"}},
        {"ai", "check_rate_wait", {"seconds"}},
        {"ai", "check_rejected_title", {"provider", "status"}},
        {"ai", "check_model_missing_similar", {"names"}},
        {"ai", "kb_line", {"count", "state"}},
        {"ai", "kb_card_embedding", {"done", "total"}},
        {"ai", "task_planning", {"planned", "total"}},
        {"ai", "task_pictures", {"planned", "total"}},
        {"ai", "activity_failed", {"what", "error"}},
        {"ai", "tool_read_file", {"target"}},
        {"ai", "tool_other", {"name"}},
        {"ai", "knowledge_more", {"n"}},
        {"ai", "knowledge_files_chip", {"n"}},
        {"ai", "knowledge_passages_chip", {"n"}},
        {"ai", "knowledge_embedded", {"percent"}},
        {"ai", "knowledge_failed", {"count"}},
        {"ai", "knowledge_summary", {"folders", "files", "passages"}},
        {"ai", "clean_summary", {"now_items", "now_size", "after_items", "after_size", "freed"}},
        {"ai", "organize_selected", {"selected", "total"}},
        {"ai", "organize_done", {"count", "folders"}},
        {"ai", "apps_selected", {"on", "total"}},
        {"ai", "apps_changed_license", {"from", "to"}},
        {"ai", "intent_no_folder", {"path"}},
        {"ai", "apps_review_intro", {"ext"}},
        {"ai", "setting_no_window", {"product_name"}},
    };
    for (const PlaceholderRow& row : rows)
        EXPECT_EQ(placeholders(settings::copy_str(shipped(), row.section, row.key)), row.names)
            << row.section << "." << row.key;

    // The names allowed anywhere in the "ai" section. The rows above fix chosen texts exactly;
    // this wider list covers the remaining ones, so a new assistant text with a new placeholder
    // needs its name added here.
    const std::set<std::string> filled = {
        "product_name", "count",    "error",       "model",      "provider", "address", "seconds", "names",
        "status",       "wait",     "name",        "target",     "state",    "done",    "total",   "planned",
        "folders",      "files",    "passages",    "n",          "folder",   "what",    "query",   "path",
        "ext",          "on",       "from",        "to",         "selected", "reason",  "kept",    "project",
        "now_items",    "now_size", "after_items", "after_size", "freed",    "percent"};
    for (const auto& [key, text] : shipped().at("ai")) {
        for (const std::string& name : placeholders(text))
            EXPECT_TRUE(filled.contains(name)) << "ai." << key << ": {" << name << "}";
        // A lone brace is a placeholder written wrongly.
        EXPECT_EQ(std::ranges::count(text, '{'), std::ranges::count(text, '}')) << "ai." << key;
    }
}

// The tour's bodies name bindings only by the placeholders their card knows how to fill.
TEST(CopyContents, TourAndTipsNameOnlyFillableBindings) {
    // Names that stand for a key binding in the tour and the tips, such as copy_across and
    // move_across in the text of "split".
    const std::set<std::string> bindings = {"back",          "forward",         "new_tab",      "split",
                                            "terminal",      "toggle_terminal", "copy_across",  "move_across",
                                            "add_copy_list", "bigger",          "shortcut_map", "toggle_ai"};
    // Placeholders filled with a plain value and not with keys; "count" in the tour uses both n
    // and total.
    const std::set<std::string> values = {"total", "n", "product_name"};
    for (const std::string_view section : {"tour", "tips"}) {
        // The look-up throws when the section is absent, which fails the test, so neither section
        // can drop out of the check unnoticed.
        for (const auto& [key, text] : shipped().at(std::string(section))) {
            for (const std::string& name : placeholders(text))
                EXPECT_TRUE(bindings.contains(name) || values.contains(name))
                    << section << "." << key << ": {" << name << "}";
        }
    }
}

// A message worded for one item sits beside its form for several.
TEST(CopyContents, EverySingularHasItsPlural) {
    for (const auto& [section, entries] : shipped()) {
        for (const auto& [key, text] : entries) {
            if (!key.ends_with("_one")) continue;
            // Cuts the four characters of "_one": "copied_one" leaves "copied", for which the next
            // check accepts "copied", "copied_many", "copieds" or "copied_plural" in the same
            // section.
            const std::string stem = key.substr(0, key.size() - 4);
            // The trash's "Moved {count} items to Trash" is "moved"; "moved_one" is the paste's.
            const bool other_name = section == "echo" && key == "moved_to_trash_one" && entries.contains("moved");
            const bool plural = entries.contains(stem) || entries.contains(stem + "_many") ||
                                entries.contains(stem + "s") || entries.contains(stem + "_plural") || other_name;
            // Tests only that a partner key exists; the wording and the placeholders of the two
            // forms are not compared.
            EXPECT_TRUE(plural) << section << "." << key;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Look-ups in the sources

struct Lookup {
    std::string section;
    std::string key;
    // Where the look-up was seen: a path relative to the repository for scanned sources, a short
    // label for keys from built_lookups. It is used only in the failure message.
    std::string where;
};

// Literal look-ups in one source text: calls of `copy_str` and `copy_text` naming both the
// section and the key, and calls of the file's own helpers that put a fixed section in front
// of the key they are given (`std::string cmd(std::string_view key) { … copy_text(…,
// "commands", key) … }` makes every `cmd("new_tab")` of that file a look-up).
std::vector<Lookup> literal_lookups(const std::string& text, const std::string& where) {
    // The section and the key must be the last two arguments and both be literals. What stands
    // before them may not contain a semicolon or a brace, which keeps a match from running on into
    // the next statement. With copy_text(window.copy(), "startup", "window_failed") the inner
    // parentheses are passed over and the pair is found.
    static const std::regex direct(
        R"re(\b(?:copy_str|copy_text)\s*\([^;{}]*?"([a-z0-9_]+)"\s*,\s*"([a-z0-9_]+)"\s*\))re");
    // Captures the helper's name, its parameter's name and the fixed section. The back-reference
    // demands that the very parameter is handed on as the key. Between the parameter list and the
    // body no semicolon is allowed, so mere declarations are passed by, and the call must come
    // before the first closing brace of the body.
    static const std::regex helper(
        R"re(\b([A-Za-z_][A-Za-z0-9_]*)\s*\(\s*std::string_view\s+([A-Za-z_][A-Za-z0-9_]*)\s*\)[^{;]*\{[^}]*?)re"
        R"re(\b(?:copy_str|copy_text)\s*\([^;{}]*?"([a-z0-9_]+)"\s*,\s*\2\s*\))re");
    std::vector<Lookup> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), direct); it != std::sregex_iterator(); ++it)
        found.push_back({(*it)[1], (*it)[2], where});
    for (auto it = std::sregex_iterator(text.begin(), text.end(), helper); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        const std::string section = (*it)[3];
        // Built anew for each helper found. The name is a plain identifier and needs no escaping.
        // It must be a named variable, because the iterators below refer to the expression for as
        // long as they run. Only calls whose sole argument is a literal match, so the helper's own
        // definition does not.
        const std::regex call("\\b" + name + R"re(\s*\(\s*"([a-z0-9_]+)"\s*\))re");
        // Goes over the whole text again from the start, since a helper may be called above the
        // place where it is defined. Helpers are matched within one file only.
        for (auto c = std::sregex_iterator(text.begin(), text.end(), call); c != std::sregex_iterator(); ++c)
            found.push_back({section, (*c)[1], where});
    }
    return found;
}

// The program's own sources. Tests build catalogues of their own, so their folders are left
// out, as are build trees, installed packages and hidden folders.
std::vector<stdfs::path> program_sources(const stdfs::path& root) {
    std::vector<stdfs::path> files;
    // The root itself is not among the entries, so a checkout that lies in a folder named "build"
    // or "tests" is still scanned.
    for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            // Tells the iterator not to enter the folder just reached. This has to happen before
            // the loop's increment, which would otherwise step into it. The names are matched at
            // every depth.
            if (name.starts_with('.') || name == "build" || name == "node_modules" || name == "tests" ||
                name == "third_party")
                it.disable_recursion_pending();
            // Also keeps a folder whose name ends in ".h" from being taken for a source file.
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".cc") files.push_back(it->path());
    }
    // The order of a directory walk is not specified; sorting makes the list of missing keys the
    // same from run to run.
    std::ranges::sort(files);
    return files;
}

std::vector<std::string> missing_keys(const settings::CopyCatalog& catalog, const std::vector<Lookup>& lookups) {
    std::vector<std::string> missing;
    for (const Lookup& lookup : lookups) {
        const auto section = catalog.find(lookup.section);
        // An absent section counts like an absent key, so one wrong section name reports all keys
        // looked up in it. Entries read "startup.no_such_key (fixture.cpp)", in the order of the
        // look-ups, with repeated look-ups listed again.
        if (section == catalog.end() || !section->second.contains(lookup.key))
            missing.push_back(lookup.section + "." + lookup.key + " (" + lookup.where + ")");
    }
    return missing;
}

// Keys the program builds while it runs, from its own tables.
std::vector<Lookup> built_lookups() {
    std::vector<Lookup> found;
    // Bindings of the search field are left out, so no label in "shortcuts" is demanded for them.
    for (const settings::CommandRow& row : settings::binding_rows())
        if (row.scope != settings::BindingScope::SearchField)
            found.push_back({"shortcuts", std::string(row.name), "binding label"});
    // Turns 0 to 12 into places by cast, which relies on the enumeration staying without gaps and
    // on standard_place_count following it.
    for (int place = 0; place < quillon::app::settings::standard_place_count; ++place)
        found.push_back(
            {"places", std::string(settings::place_key(static_cast<settings::StandardPlace>(place))), "place label"});
    // Written out by hand, unlike the keys taken from tables around it, so a new group label has
    // to be added here as well as in the catalogue.
    for (const std::string_view group :
         {"today", "yesterday", "previous_7_days", "previous_30_days", "earlier", "no_date", "size_huge", "size_large",
          "size_medium", "size_small", "size_empty", "size_unknown", "digit", "other"})
        found.push_back({"groups", std::string(group), "group label"});
    // Uses the row's label and not its name, since that is the key given for the palette's text.
    for (const settings::CommandRow* row : settings::palette_rows())
        found.push_back({"commands", std::string(row->label), "palette command"});
    // Runs up to and including the sort key "kind", so this has to stay the last one: a sort key
    // added after it would not be visited.
    for (int key = 0; key <= static_cast<int>(quillon::SortKey::kind); ++key) {
        const auto sort_key = static_cast<quillon::SortKey>(key);
        found.push_back({"sort_keys", std::string(settings::sort_key_label_key(sort_key)), "sort key label"});
        // Both directions of each sort key have a text of their own, such as "date_desc", so each
        // sort key adds three look-ups with its label.
        for (const bool descending : {false, true})
            found.push_back({"sort_directions", settings::sort_direction_key(sort_key, descending), "sort direction"});
    }
    // As with the sort keys, the upper end is the last enumerator, here "initial", and it is
    // included.
    for (int mode = 0; mode <= static_cast<int>(quillon::GroupMode::initial); ++mode)
        found.push_back({"group_modes",
                         std::string(settings::group_mode_label_key(static_cast<quillon::GroupMode>(mode))),
                         "group mode label"});
    for (const settings::tour::Tip tip : settings::tour::kTips)
        found.push_back({"tips", std::string(settings::tour::tip_name(tip)), "tip"});
    // Each stop names two keys of the "tour" section, so the 13 stops count twice in the expected
    // total.
    for (const settings::tour::TourStep& stop : settings::tour::tour_step_table()) {
        found.push_back({"tour", std::string(stop.title_key), "tour stop"});
        found.push_back({"tour", std::string(stop.body_key), "tour stop"});
    }
    for (const desktop::AppKind kind : desktop::kAppKinds)
        found.push_back({"open_with", std::string(desktop::app_kind_key(kind)), "settings kind row"});
    // These places were already added by the loop over all standard places. They are added again
    // under another label, so that a failure names this list too, and the repeats are part of the
    // expected total.
    for (const settings::StandardPlace place : ui::settings_view::kSidebarPlaces)
        found.push_back({"places", std::string(settings::place_key(place)), "settings sidebar row"});
    return found;
}

TEST(CopyLookups, ScanFindsLiteralAndHelperLookups) {
    // Holds one helper with a call, direct look-ups of present and absent keys, and one look-up
    // whose key is computed. The scan leaves out folders named "tests", so the absent keys in this
    // text do not disturb the real search.
    const std::string fixture = R"cpp(
        std::string app(std::string_view key) const {
            return fill_product_name(copy_str(catalog_, "app_menu", key));
        }
        void build() {
            items.push_back(app("about"));
            label = copy_text(window.copy(), "startup", "window_failed");
            other = copy_str(catalog, "startup", "no_such_key");
            dynamic = copy_str(catalog, "places", place_key(place));
            steps = copy_str(catalog_, "ai", "used_tools");
            gone = copy_str(catalog_, "ai", "no_such_ai_key");
        }
    )cpp";
    const std::vector<Lookup> found = literal_lookups(fixture, "fixture.cpp");
    std::set<std::string> keys;
    for (const Lookup& lookup : found) keys.insert(lookup.section + "." + lookup.key);
    // Compared as a set because direct look-ups are collected before those through helpers, so
    // "app_menu.about" comes last although it stands first in the text. The look-up in "places" is
    // missing from the result on purpose: its key is not a literal.
    EXPECT_EQ(keys, (std::set<std::string>{"app_menu.about", "startup.window_failed", "startup.no_such_key",
                                           "ai.used_tools", "ai.no_such_ai_key"}));

    const std::vector<std::string> missing = missing_keys(shipped(), found);
    // Here the order matters: both absent keys are direct look-ups and therefore come in the order
    // of the text.
    EXPECT_EQ(missing,
              (std::vector<std::string>{"startup.no_such_key (fixture.cpp)", "ai.no_such_ai_key (fixture.cpp)"}));
}

TEST(CopyLookups, EveryKeyTheProgramNamesIsInTheCatalogue) {
    // Stops at once when the root was worked out wrongly, before the directory walk would search
    // some other folder or throw.
    ASSERT_TRUE(stdfs::exists(kRepoRoot / "app" / "settings" / "copy.h")) << kRepoRoot;
    std::vector<Lookup> lookups = built_lookups();
    // One term for each loop of built_lookups, in the same order, 262 in all. Keeping them apart
    // shows which table has grown: a sixth sort key would make the fifth term 6u * 3u. The check
    // also notices a table that has become empty, which would otherwise pass with nothing to look
    // up.
    EXPECT_EQ(lookups.size(), 104u + 13u + 14u + 60u + 5u * 3u + 6u + 5u + 13u * 2u + 8u + 11u);
    std::size_t literal = 0;
    for (const stdfs::path& file : program_sources(kRepoRoot)) {
        // The path is stored relative to the root and with forward slashes, so the messages do not
        // depend on where the checkout lies.
        const std::vector<Lookup> found =
            literal_lookups(read_file(file), stdfs::relative(file, kRepoRoot).generic_string());
        literal += found.size();
        lookups.insert(lookups.end(), found.begin(), found.end());
    }
    // The menu bar alone names dozens of keys; finding none means the scan went blind.
    EXPECT_GT(literal, 40u);
    // Computed and literal look-ups are tested together after the whole scan, so one run lists
    // every missing key with the place that asks for it.
    const std::vector<std::string> missing = missing_keys(shipped(), lookups);
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
