// The Services choices found in temporary data folders with fixture service menus and
// scripts, "xdg-mime" a script answering by extension; running them and sending items
// with recording scripts standing in for the actions and the sender programs; the sender
// probe with the fake program as KDE Connect; the start-up probe.
#include "app/desktop/share_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/fake_system.h"

namespace quillon::app::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillon_linux::EnvChange;
using quillon_linux::testing::ChildRun;
using quillon_linux::testing::FakeSystemTest;
using Kind = ShareSender::Kind;

constexpr auto kExecutable = fs::perms::owner_all;
constexpr auto kPlain = fs::perms::owner_read | fs::perms::owner_write;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

template <typename Done>
bool eventually(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::vector<std::string> labels(const std::vector<ServiceChoice>& choices) {
    std::vector<std::string> out;
    for (const ServiceChoice& choice : choices) out.push_back(choice.label);
    return out;
}

// A service menu with one action per (name, label); `exec` for each.
std::string service_menu(std::string_view types_line, std::vector<std::string> actions,
                         std::string_view exec = "fake-action %F") {
    std::string text = "[Desktop Entry]\nType=Service\n";
    text += types_line;
    text += "\nActions=";
    for (const std::string& action : actions) text += action + ";";
    text += "\n";
    for (const std::string& action : actions)
        text += "\n[Desktop Action " + action + "]\nName=" + action + "\nExec=" + std::string(exec) + "\n";
    return text;
}

class ShareServices : public FakeSystemTest {
protected:
    fs::path data() const { return root / "data"; }
    fs::path user_menus() const { return data() / "kio/servicemenus"; }
    fs::path system_menus() const { return root / "sys/kio/servicemenus"; }
    fs::path scripts() const { return data() / "nautilus/scripts"; }
    fs::path items() const { return root / "items"; }
    fs::path mime_log() const { return root / "xdg-mime.log"; }

    // Runs the test in a child whose data folders are the fixture's and whose PATH holds
    // only the program folder; true in the parent. "xdg-mime" answers by extension.
    bool in_parent(std::vector<EnvChange> extra = {}) {
        if (!in_child()) {
            for (const fs::path& folder : {user_menus(), system_menus(), scripts(), items()})
                fs::create_directories(folder);
            write_file(bin / "xdg-mime",
                       "#!/bin/sh\n"
                       "printf '%s\\n' \"$3\" >>\"" +
                           mime_log().native() +
                           "\"\n"
                           "case \"$3\" in\n"
                           "*.JPG|*.jpg) echo ' image/jpeg ' ;;\n"
                           "*.jpe) echo image/pjpeg ;;\n"
                           "*.png) echo image/png ;;\n"
                           "*.txt) echo text/plain ;;\n"
                           "*.*) echo \"application/x-${3##*.}\" ;;\n"
                           "*) echo application/octet-stream ;;\n"
                           "esac\n",
                       kExecutable);
        }
        std::vector<EnvChange> env = {{"XDG_DATA_HOME", data().native()},
                                      {"XDG_DATA_DIRS", (root / "sys").native()},
                                      {"PATH", bin.native()},
                                      {"APPIMAGE", std::nullopt}};
        for (EnvChange& change : extra) env.push_back(std::move(change));
        return handed_to_child(ChildRun{.env = std::move(env)});
    }

    // Installs a program `name` that records its name and then its arguments, one per
    // line, in a file of its own under runs/, written whole: programs started together
    // never mix their records.
    void install_recorder(std::string_view name) {
        fs::create_directories(root / "runs");
        write_file(bin / name,
                   "#!/bin/sh\nd='" + (root / "runs").native() +
                       "'\n{ printf '%s\\n' \"${0##*/}\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                       ">\"$d/.$$\" && /usr/bin/mv \"$d/.$$\" \"$d/$$\"\n",
                   kExecutable);
    }
    // The records so far, each the program's name and its arguments, sorted.
    std::vector<std::vector<std::string>> recorded() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& entry : fs::directory_iterator(root / "runs")) {
            if (entry.path().filename().native().starts_with(".")) continue;
            std::vector<std::string> lines;
            std::istringstream text(read(entry.path()));
            for (std::string line; std::getline(text, line);) lines.push_back(line);
            out.push_back(std::move(lines));
        }
        std::ranges::sort(out);
        return out;
    }

    fs::path item(std::string_view name) const {
        const fs::path path = items() / name;
        std::ofstream(path) << "x";
        return path;
    }
    std::size_t mime_runs() const {
        const std::string log = read(mime_log());
        return static_cast<std::size_t>(std::ranges::count(log, '\n'));
    }
    std::vector<std::string> found_labels(const std::vector<fs::path>& selection) const {
        return labels(discover_services(selection));
    }
};

// ---- Discovery.

TEST_F(ShareServices, MenusApplyByTheTypeOfEveryItem) {
    if (in_parent()) return;
    write_file(user_menus() / "wild.desktop", service_menu("MimeType=image/*;", {"Wild"}), kExecutable);
    write_file(user_menus() / "jpeg.desktop", service_menu("MimeType=image/jpeg", {"Jpeg"}), kExecutable);
    write_file(user_menus() / "every.desktop", service_menu("MimeType=all/all", {"Every"}), kExecutable);
    write_file(user_menus() / "files.desktop", service_menu("MimeType=all/allfiles", {"Files"}), kExecutable);
    write_file(user_menus() / "dirs.desktop", service_menu("MimeType=inode/directory", {"Dirs"}), kExecutable);
    write_file(user_menus() / "plugin.desktop", service_menu("ServiceTypes=KonqPopupMenu/Plugin,image/png", {"Png"}),
               kExecutable);
    write_file(user_menus() / "plugin-only.desktop", service_menu("ServiceTypes=KonqPopupMenu/Plugin", {"Never"}),
               kExecutable);
    fs::create_directories(items() / "folder");

    struct Case {
        std::vector<fs::path> selection;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        // The answer is trimmed; an upper-case extension is asked once like any other.
        {{item("photo.JPG")}, {"Every", "Files", "Jpeg", "Wild"}},
        // image/pjpeg is not image/jpeg.
        {{item("other.jpe")}, {"Every", "Files", "Wild"}},
        {{item("shot.png")}, {"Every", "Files", "Png", "Wild"}},
        {{items() / "folder", item("notes.txt")}, {"Every"}},
        {{items() / "folder"}, {"Dirs", "Every"}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(found_labels(c.selection), c.labels) << c.selection.size();

    // A choice's id names its file and action.
    const auto choices = discover_services({item("shot.png")});
    const auto png = std::ranges::find(choices, std::string("Png"), &ServiceChoice::label);
    ASSERT_NE(png, choices.end());
    EXPECT_EQ(png->id, "menu:" + (user_menus() / "plugin.desktop").native() + "#Png");
}

TEST_F(ShareServices, UserMenusMustBeExecutableAndIncompleteActionsAreLeftOut) {
    if (in_parent()) return;
    const std::string text = service_menu("MimeType=all/all", {"Open"});
    write_file(user_menus() / "open.desktop", text, kPlain);
    EXPECT_TRUE(discover_services({item("a.txt")}).empty());

    write_file(system_menus() / "open.desktop", text, kPlain);
    const auto choices = discover_services({item("a.txt")});
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].id, "menu:" + (system_menus() / "open.desktop").native() + "#Open");

    write_file(system_menus() / "half.desktop",
               "[Desktop Entry]\nMimeType=all/all\nActions=Whole;NoExec;\n"
               "[Desktop Action Whole]\nName=Whole\nExec=fake-action\n"
               "[Desktop Action NoExec]\nName=No exec\n",
               kPlain);
    EXPECT_EQ(found_labels({item("a.txt")}), (std::vector<std::string>{"Open", "Whole"}));
}

TEST_F(ShareServices, OnlyExecutableFilesOfTheScriptsFolderAreOffered) {
    if (in_parent()) return;
    write_file(scripts() / "run.sh", "#!/bin/sh\n", kExecutable);
    write_file(scripts() / "plain.sh", "#!/bin/sh\n", kPlain);
    fs::create_directories(scripts() / "sub");
    write_file(scripts() / "sub/deep.sh", "#!/bin/sh\n", kExecutable);
    fs::create_symlink(root / "nowhere", scripts() / "dangling");
    write_file(root / "target.sh", "#!/bin/sh\n", kExecutable);
    fs::create_symlink(root / "target.sh", scripts() / "Linked");

    const auto choices = discover_services({item("a.txt")});
    EXPECT_EQ(labels(choices), (std::vector<std::string>{"Linked", "run.sh"}));
    EXPECT_EQ(choices[0].id, "script:" + (scripts() / "Linked").native());
    EXPECT_TRUE(discover_services({}).empty());
}

TEST_F(ShareServices, TheFirstTwentyByLowerCasedLabelKeepingDiscoveryOrderForEqualKeys) {
    if (in_parent()) return;
    // Two files of the same labels, "beta" before "Beta" in path order.
    write_file(user_menus() / "a.desktop", service_menu("MimeType=all/all", {"beta"}), kExecutable);
    write_file(user_menus() / "b.desktop", service_menu("MimeType=all/all", {"Beta"}), kExecutable);
    std::vector<std::string> many;
    for (char c = 'c'; c < 'c' + 23; ++c) many.push_back(std::string(1, c) + "x");
    write_file(user_menus() / "c.desktop", service_menu("MimeType=all/all", many), kExecutable);
    write_file(scripts() / "Alpha", "#!/bin/sh\n", kExecutable);

    const auto found = found_labels({item("a.txt")});
    ASSERT_EQ(found.size(), kMaxServiceChoices);
    std::vector<std::string> expected = {"Alpha", "beta", "Beta"};
    for (std::size_t i = 0; expected.size() < kMaxServiceChoices; ++i) expected.push_back(many[i]);
    EXPECT_EQ(found, expected);
}

TEST_F(ShareServices, OneQueryPerExtensionAndNoneBeyondFifty) {
    if (in_parent()) return;
    write_file(user_menus() / "app.desktop", service_menu("MimeType=application/*", {"App"}), kExecutable);

    // Names without an extension share the first one's answer.
    EXPECT_EQ(found_labels({item("README"), item(".hidden"), item("a.bin"), item("b.BIN")}),
              std::vector<std::string>{"App"});
    EXPECT_EQ(mime_runs(), 2u);

    fs::remove(mime_log());
    std::vector<fs::path> fifty;
    for (int i = 0; i < 50; ++i) fifty.push_back(item("f." + std::to_string(i)));
    EXPECT_EQ(found_labels(fifty), std::vector<std::string>{"App"});
    EXPECT_EQ(mime_runs(), 50u);

    // The 51st distinct extension gets no type, which application/* does not cover.
    fs::remove(mime_log());
    fifty.push_back(item("f.50"));
    EXPECT_TRUE(found_labels(fifty).empty());
    EXPECT_EQ(mime_runs(), 50u);
}

// ---- Running.

TEST_F(ShareServices, ScriptsGetTheItemsAndTheFirstItemsFolder) {
    if (in_parent()) return;
    const fs::path note = root / "note";
    // Writes its arguments and the two variables to the note, then moves it into place.
    write_file(scripts() / "x.sh",
               "#!/bin/sh\n{ printf '%s|' \"$@\"; printf '%s|%s' \"$NAUTILUS_SCRIPT_SELECTED_FILE_PATHS\" "
               "\"$NAUTILUS_SCRIPT_CURRENT_URI\"; } >\"" +
                   note.native() + ".part\" && /usr/bin/mv \"" + note.native() + ".part\" \"" + note.native() + "\"\n",
               kExecutable);
    const std::string id = "script:" + (scripts() / "x.sh").native();

    struct Case {
        std::vector<fs::path> paths;
        std::string note;
    };
    const Case cases[] = {
        {{"/a/b.txt", "/a/c d.txt"}, "/a/b.txt|/a/c d.txt|/a/b.txt\n/a/c d.txt\n|file:///a"},
        {{"/m/\xC3\xBC"
          "ber dir/x"},
         "/m/\xC3\xBC"
         "ber dir/x|/m/\xC3\xBC"
         "ber dir/x\n|file:///m/%C3%BCber%20dir"},
        {{}, "||file:///"},
    };
    for (const Case& c : cases) {
        fs::remove(note);
        ASSERT_TRUE(start_service(id, c.paths));
        ASSERT_TRUE(eventually([&] { return fs::exists(note); }));
        EXPECT_EQ(read(note), c.note);
    }

    // Made non-executable after discovery, outside the folder, or of no known form.
    fs::permissions(scripts() / "x.sh", kPlain);
    EXPECT_FALSE(start_service(id, {"/a/b.txt"}));
    write_file(root / "y.sh", "#!/bin/sh\n", kExecutable);
    EXPECT_FALSE(start_service("script:" + (root / "y.sh").native(), {}));
    EXPECT_FALSE(start_service("other:" + (scripts() / "x.sh").native(), {}));
    EXPECT_EQ(service_shown_name(id), "x.sh");
}

TEST_F(ShareServices, MenuActionsRunTheirExecLine) {
    install_recorder("fake-action");
    if (in_parent()) return;
    write_file(user_menus() / "open.desktop",
               "[Desktop Entry]\nMimeType=all/all\nActions=each;all;bare;\n"
               "[Desktop Action each]\nName=Each\nExec=fake-action --one %f\n"
               "[Desktop Action all]\nName=All\nExec=fake-action %F\n"
               "[Desktop Action bare]\nName=Bare\nExec=fake-action --bare\n",
               kExecutable);
    const std::string base = "menu:" + (user_menus() / "open.desktop").native() + "#";
    const std::vector<fs::path> paths = {"/w/a b.txt", "/w/c.txt"};

    ASSERT_TRUE(start_service(base + "each", paths));
    ASSERT_TRUE(start_service(base + "all", paths));
    ASSERT_TRUE(start_service(base + "bare", paths));
    ASSERT_TRUE(eventually([&] { return recorded().size() == 4; }));
    EXPECT_EQ(recorded(), (std::vector<std::vector<std::string>>{{"fake-action", "--bare"},
                                                                 {"fake-action", "--one", "/w/a b.txt"},
                                                                 {"fake-action", "--one", "/w/c.txt"},
                                                                 {"fake-action", "/w/a b.txt", "/w/c.txt"}}));

    // A vanished action or file, an id without "#", a file outside the menu folders.
    EXPECT_FALSE(start_service(base + "gone", paths));
    EXPECT_FALSE(start_service("menu:" + (user_menus() / "open.desktop").native(), paths));
    write_file(root / "open.desktop", read(user_menus() / "open.desktop"), kExecutable);
    EXPECT_FALSE(start_service("menu:" + (root / "open.desktop").native() + "#all", paths));
    fs::remove(user_menus() / "open.desktop");
    EXPECT_FALSE(start_service(base + "view", paths));
    EXPECT_EQ(service_shown_name(base + "view"), "open.desktop#view");
}

// ---- Senders.

TEST_F(ShareServices, SendersInTheirOrderAndKdeConnectDevices) {
    install_fake("xdg-email");
    install_fake("kdeconnect-cli");
    install_fake("bluetooth-sendto");
    if (in_parent({{"FAKE_STDOUT_kdeconnect_cli", "abc My Phone X\ndef\n"}})) return;
    EXPECT_EQ(probe_senders({}), (std::vector<ShareSender>{{"email", Kind::Email, ""},
                                                           {"kdeconnect:abc", Kind::Device, "My Phone X"},
                                                           {"bluetooth", Kind::Bluetooth, ""}}));
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"--list-available", "--id-name-only"}));
}

TEST_F(ShareServices, AFailingOrSilentKdeConnectGivesNoDevices) {
    install_fake("xdg-email");
    install_fake("kdeconnect-cli");
    install_fake("bluedevil-sendfile");
    for (const auto& [variable, value] :
         {std::pair{"FAKE_EXIT_kdeconnect_cli", "1"}, {"FAKE_SLEEP_kdeconnect_cli", "30"}}) {
        if (in_parent({{"FAKE_STDOUT_kdeconnect_cli", "abc Phone\n"}, {variable, value}})) continue;
        EXPECT_EQ(probe_senders({}, 300ms),
                  (std::vector<ShareSender>{{"email", Kind::Email, ""}, {"bluetooth", Kind::Bluetooth, ""}}));
        return;
    }
}

TEST_F(ShareServices, OnlyBluedevilStillOffersBluetooth) {
    install_recorder("bluedevil-sendfile");
    if (in_parent()) return;
    EXPECT_TRUE(probe_installed().share_senders_available);
    EXPECT_EQ(probe_senders({}), (std::vector<ShareSender>{{"bluetooth", Kind::Bluetooth, ""}}));

    ASSERT_TRUE(start_send("bluetooth", {"/w/a", "/w/b"}));
    ASSERT_TRUE(eventually([&] { return recorded().size() == 2; }));
    EXPECT_EQ(recorded(), (std::vector<std::vector<std::string>>{{"bluedevil-sendfile", "-f", "/w/a"},
                                                                 {"bluedevil-sendfile", "-f", "/w/b"}}));
    EXPECT_FALSE(start_send("bluetooth", {}));
}

TEST_F(ShareServices, SendingStartsOneProgramPerDeviceItem) {
    for (const char* name : {"xdg-email", "kdeconnect-cli", "bluetooth-sendto"}) install_recorder(name);
    if (in_parent()) return;
    const std::vector<fs::path> three = {"/w/a", "/w/b c", "/w/d"};
    ASSERT_TRUE(start_send("kdeconnect:abc", three));
    ASSERT_TRUE(start_send("bluetooth", three));
    ASSERT_TRUE(start_send("email", three));
    ASSERT_TRUE(start_send("email", {}));
    ASSERT_TRUE(eventually([&] { return recorded().size() == 6; }));
    EXPECT_EQ(recorded(), (std::vector<std::vector<std::string>>{
                              {"bluetooth-sendto", "/w/a", "/w/b c", "/w/d"},
                              {"kdeconnect-cli", "-d", "abc", "--share", "/w/a"},
                              {"kdeconnect-cli", "-d", "abc", "--share", "/w/b c"},
                              {"kdeconnect-cli", "-d", "abc", "--share", "/w/d"},
                              {"xdg-email"},
                              {"xdg-email", "--attach", "/w/a", "--attach", "/w/b c", "--attach", "/w/d"},
                          }));

    EXPECT_FALSE(start_send("kdeconnect:abc", {}));
    EXPECT_FALSE(start_send("fax", three));
}

// ---- The start-up probe.

TEST_F(ShareServices, TheProbeFindsSendersAndUnparsedServiceMenus) {
    if (in_parent()) return;
    const fs::path state = root / "state.toml";
    std::ofstream(state) << "tour_finished = true\n";
    StartupProbe probe = probe_share_targets(state);
    EXPECT_FALSE(probe.share_senders_available);
    EXPECT_FALSE(probe.services_available);
    ASSERT_TRUE(probe.state_document);
    EXPECT_FALSE(probe_share_targets(std::nullopt).state_document);

    // An empty file that no Services menu could use still counts.
    write_file(user_menus() / "x.desktop", "", kPlain);
    EXPECT_TRUE(probe_installed().services_available);
}

}  // namespace
}  // namespace quillon::app::desktop
