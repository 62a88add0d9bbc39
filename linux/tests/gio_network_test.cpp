#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/tests/support/test_paths.h"
#include "linux/gio_mount.h"
#include "linux/network_places.h"
#include "support/fake_system.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeSystemTest;
using testing::process_exists;

constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;

// A file that cannot be opened reads as an empty string, so a log that does not exist yet gives no
// runs and no probes.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of the fake gio: its pid, its arguments and the lines it read from its input.
struct GioRun {
    pid_t pid = 0;
    std::vector<std::string> args;
    std::vector<std::string> answers;
};

// The fake gio of support/ installed as bin/gio, driven by a scenario (see the script).
class GioTest : public FakeSystemTest {
protected:
    void SetUp() override {
        FakeSystemTest::SetUp();
        gio = (bin / "gio").string();
        if (!in_child())
            write_file(gio, read_text(fs::path(QUILLON_TEST_SOURCE_DIR) / "support/fake-gio"), kExecutable);
    }

    // Writes the scenario and runs the test again in a child that uses it.
    bool handed_with(std::string_view scenario) {
        const fs::path file = root / "scenario.json";
        // The first process writes the file before it starts the child, which finds it under the
        // same path.
        if (!in_child()) write_file(file, scenario, fs::perms::owner_read | fs::perms::owner_write);
        return handed_to_child({.env = {{"FAKE_GIO_SCENARIO", file.string()}, {"FAKE_GIO_LOG", gio_log().string()}}});
    }

    fs::path gio_log() const { return root / "gio.log"; }

    // A "run" line holds the pid and then the arguments, joined by the byte 1F. In "run 812 mount"
    // the number starts at 4 and the space at 7 ends it, giving pid 812 and one argument. The
    // "answer" lines that follow belong to that run, and one without text is an empty line sent to
    // gio, kept so that answers stay in step with prompts.
    std::vector<GioRun> gio_runs() const {
        std::vector<GioRun> runs;
        std::istringstream lines(read_text(gio_log()));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.starts_with("run ")) {
                GioRun run;
                const std::size_t space = line.find(' ', 4);
                // Without a second space, space is npos and the count is huge; substr cuts it to
                // the end of the line, so the pid is still read.
                run.pid = std::stoi(line.substr(4, space - 4));
                std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
                for (std::size_t start = 0; !rest.empty();) {
                    const std::size_t sep = rest.find('\x1f', start);
                    run.args.push_back(rest.substr(start, sep - start));
                    if (sep == std::string::npos) break;
                    start = sep + 1;
                }
                runs.push_back(std::move(run));
            } else if (line.starts_with("answer ") && !runs.empty()) {
                runs.back().answers.push_back(line.substr(7));
            } else if (line == "answer" && !runs.empty()) {
                runs.back().answers.emplace_back();
            }
        }
        return runs;
    }

    // The runs whose first argument is `command`.
    std::vector<GioRun> runs_of(std::string_view command) const {
        std::vector<GioRun> found;
        for (GioRun& run : gio_runs()) {
            if (!run.args.empty() && run.args[0] == command) found.push_back(std::move(run));
        }
        return found;
    }

    std::string gio;
};

// A gio stand-in that records its path in the fake log and exits with `status`.
void write_probe(const fs::path& path, int status, const fs::path& log) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path);
    out << "#!/bin/sh\necho \"$0\" >>'" << log.string() << "'\nexit " << status << "\n";
    // Linux refuses to execute a file that is still open for writing, and part of the script could
    // still sit in the stream's buffer, so the file is closed before anything runs it.
    out.close();
    fs::permissions(path, kExecutable);
}

std::vector<std::string> probed(const fs::path& log) {
    std::vector<std::string> lines;
    std::istringstream in(read_text(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

using FindGio = FakeSystemTest;

TEST_F(FindGio, ChoosesTheFirstCandidateWhoseProbePasses) {
    const fs::path failing = root / "a/gio", passing = root / "b/gio";
    write_probe(failing, 1, log);
    write_probe(passing, 0, log);
    forget_gio();
    EXPECT_EQ(find_gio({{failing.string(), passing.string(), (root / "c/gio").string()}, std::nullopt}),
              passing.string());
    EXPECT_EQ(probed(log), (std::vector<std::string>{failing.string(), passing.string()}));
}

// The folder and the file without execute rights are passed over without a probe. Both others fail
// with 3, and both are tried before the first of them is taken as the fallback. With no executable
// candidate at all, the answer is the bare name "gio".
TEST_F(FindGio, FallsBackToTheFirstExecutableCandidateThenTheBareName) {
    const fs::path folder = root / "dir/gio", plain = root / "plain/gio", first = root / "x/gio",
                   second = root / "y/gio";
    fs::create_directories(folder);
    write_probe(plain, 0, log);
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    write_probe(first, 3, log);
    write_probe(second, 3, log);
    forget_gio();
    EXPECT_EQ(find_gio({{folder.string(), plain.string(), first.string(), second.string()}, std::nullopt}),
              first.string());
    EXPECT_EQ(probed(log), (std::vector<std::string>{first.string(), second.string()}));

    forget_gio();
    EXPECT_EQ(find_gio({{folder.string(), (root / "none/gio").string()}, std::nullopt}), "gio");
}

TEST_F(FindGio, WalksPathOnceAndNeverItsRelativeEntries) {
    const fs::path fixed = root / "usr/bin/gio";
    write_probe(fixed, 1, log);
    // A gio in the current folder must not be found through an empty or "." entry.
    write_probe(root / "gio", 0, log);
    write_probe(root / "bin2/gio", 0, log);
    if (handed_to_child({.working_dir = root})) return;
    forget_gio();
    // Five entries: an empty one, ".", "bin2" and two spellings of the fixed candidate's folder.
    // The first three lead to probes that exit with 0 and would win if they were tried. The last
    // two lead to the gio already probed, which must not run again, hence a single log line.
    const std::string path_value = ":.:bin2:" + (root / "usr/bin/").string() + ":" + (root / "usr//bin").string();
    EXPECT_EQ(find_gio({{fixed.string()}, path_value}), fixed.string());
    EXPECT_EQ(probed(log), (std::vector<std::string>{fixed.string()}));
}

TEST_F(FindGio, KeepsItsChoiceUntilForgotten) {
    const fs::path first = root / "a/gio", second = root / "b/gio";
    write_probe(first, 0, log);
    write_probe(second, 0, log);
    forget_gio();
    const GioCandidates candidates{{first.string(), second.string()}, std::nullopt};
    EXPECT_EQ(find_gio(candidates), first.string());
    // The kept choice is not checked again: the file is gone, yet its path is still answered, even
    // without candidates, and one probe is logged in all. After forget_gio() the missing file
    // gives way to the second candidate.
    fs::remove(first);
    EXPECT_EQ(find_gio(candidates), first.string());
    EXPECT_EQ(find_gio(), first.string());
    EXPECT_EQ(probed(log).size(), 1u);
    forget_gio();
    EXPECT_EQ(find_gio(candidates), second.string());
}

using NetworkPlacesOfGio = GioTest;

TEST_F(NetworkPlacesOfGio, ListsEachHostOnceWithItsBestProtocol) {
    if (handed_with(R"({
        "list network://": {"exit": 0},
        "list -l -a standard::target-uri network://": {"steps": [{"out":
            "nas\tstandard::target-uri=sftp://nas/\nNAS standard::target-uri=smb://NAS:445/\nzeta standard::target-uri=ftp://zeta/\nbox standard::target-uri=dav://box.local/\nwho\n"}]}
    })")) {
        return;
    }
    // list_network_places() is given no gio, so the fake has to become the kept choice first.
    forget_gio();
    ASSERT_EQ(find_gio({{gio}, std::nullopt}), gio);
    // "nas" and "NAS" are one host, as case is ignored; smb wins over sftp and brings its own
    // spelling. Port 445 is smb's default and leaves the address. "who" has no target and is left
    // out. Sorting ignores case too, or "NAS" would stand before "box".
    const std::vector<NetworkPlace> expected = {
        {"box", "dav://box.local/", "dav"},
        {"NAS", "smb://NAS/", "smb"},
        {"zeta", "ftp://zeta/", "ftp"},
    };
    EXPECT_EQ(list_network_places(), expected);
}

TEST_F(NetworkPlacesOfGio, AFailingGioListsNothing) {
    if (handed_with(R"({"list network://": {"exit": 0},
        "list -l -a standard::target-uri network://": {"steps": [{"out": "standard::target-uri=smb://nas/\n"}], "exit": 2}})")) {
        return;
    }
    forget_gio();
    ASSERT_EQ(find_gio({{gio}, std::nullopt}), gio);
    // The scenario prints a usable line, but exit code 2 voids the whole output.
    EXPECT_TRUE(list_network_places().empty());
}

TEST_F(NetworkPlacesOfGio, FindsTheLocalPathLine) {
    if (handed_with(R"({
        "info -a standard::name smb://nas/music": {"steps": [{"out":
            "display name: music\n   local path: /run/user/1000/gvfs/smb-share:server=nas,share=music  \nuri: smb://nas/music\n"}]},
        "info -a standard::name smb://nas/none": {"steps": [{"out": "display name: none\n"}]}
    })")) {
        return;
    }
    // The line is found behind its indent, and the blanks after the path are cut. Output without
    // such a line gives nullopt, as does an address for which the scenario has no entry.
    EXPECT_EQ(gio_local_path(gio, "smb://nas/music"), "/run/user/1000/gvfs/smb-share:server=nas,share=music");
    EXPECT_EQ(gio_local_path(gio, "smb://nas/none"), std::nullopt);
    EXPECT_EQ(gio_local_path(gio, "smb://nas/failing"), std::nullopt);
}

using GioMount = GioTest;

constexpr std::string_view kMusicPath = "/run/user/1000/gvfs/smb-share:server=nas,share=music";

TEST_F(GioMount, AnAlreadyMountedShareAnswersAtOnce) {
    if (handed_with(R"({"info -a standard::name smb://nas/music/": {"steps": [{"out":
            "local path: /run/user/1000/gvfs/smb-share:server=nas,share=music\n"}]}})")) {
        return;
    }
    EXPECT_EQ(gio_mount(gio, " smb://nas:445/music/ ", std::nullopt), MountOutcome(Mounted{std::string(kMusicPath)}));
    EXPECT_TRUE(runs_of("mount").empty());
}

TEST_F(GioMount, APromptWithoutALoginAsksForOne) {
    if (handed_with(R"({
        "mount smb://nas/music": {"steps": [
            {"out": "Authentication Required\n"},
            {"out": "Enter user and password for share \u201cmusic\u201d on \u201cnas\u201d:\n"},
            {"out": "User [bob]: "}, {"read": true}, {"sleep": 30}]},
        "mount sftp://box/": {"steps": [{"out": "  Password: "}, {"read": true}, {"sleep": 30}]}
    })")) {
        return;
    }
    // The lines before the prompt are joined by spaces into the message, the prompt itself stays
    // out, and "bob" is the default from its brackets. A password prompt with nothing before it
    // gives an empty message and no default.
    const NeedsLogin expected{
        "Authentication Required Enter user and password for share \u201cmusic\u201d on \u201cnas\u201d:", "bob", true,
        true};
    EXPECT_EQ(gio_mount(gio, "smb://nas/music", std::nullopt), MountOutcome(expected));
    EXPECT_EQ(gio_mount(gio, "sftp://box/", std::nullopt), MountOutcome(NeedsLogin{"", std::nullopt, false, false}));
    // The fake sleeps on after its prompt, so its pid is gone this soon only if gio_mount ended
    // it.
    for (const GioRun& run : runs_of("mount")) EXPECT_FALSE(process_exists(run.pid));
}

TEST_F(GioMount, AnswersThePromptsFromTheLogin) {
    // The info entry is a list with one item per call: the lookup before mounting finds nothing,
    // the one after it finds the path. "Pass" and "word: " arrive with a pause between them, so a
    // prompt has to be recognised in the gathered output, not in a single read.
    if (handed_with(R"({
        "info -a standard::name smb://nas/music": [{"exit": 0},
            {"steps": [{"out": "local path: /run/user/1000/gvfs/smb-share:server=nas,share=music\n"}]}],
        "mount smb://nas/music": {"steps": [
            {"out": "User [guest]: "}, {"read": true},
            {"out": "Domain [WORKGROUP]: "}, {"read": true},
            {"out": "Pass"}, {"sleep": 0.3}, {"out": "word: "}, {"read": true}]}
    })")) {
        return;
    }
    const MountLogin login{"bob", std::nullopt, "s3cret pass", false};
    EXPECT_EQ(gio_mount(gio, "smb://nas/music", login), MountOutcome(Mounted{std::string(kMusicPath)}));
    const auto mounts = runs_of("mount");
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].args, (std::vector<std::string>{"mount", "smb://nas/music"}));
    // The login has no domain, so that prompt is answered with an empty line. The password goes
    // through gio's input and does not appear among the arguments checked above.
    EXPECT_EQ(mounts[0].answers, (std::vector<std::string>{"bob", "", "s3cret pass"}));
}

// Three dialogues end with the same error. Asked again for a password, gio_mount does not send
// "pw" twice. The second dialogue gets six answers, an empty one for each "Realm: ", and ends at
// its seventh prompt. The anonymous login becomes "mount -a", where a prompt is refused without
// any answer.
TEST_F(GioMount, RefusesARepeatedPasswordATooLongDialogueAndAnAnonymousPrompt) {
    if (handed_with(R"({
        "mount smb://nas/a": {"steps": [{"out": "Password: "}, {"read": true}, {"out": "Password: "}, {"read": true}, {"sleep": 30}]},
        "mount smb://nas/b": {"steps": [
            {"out": "User: "}, {"read": true}, {"out": "Domain: "}, {"read": true}, {"out": "Realm: "}, {"read": true},
            {"out": "User: "}, {"read": true}, {"out": "Domain: "}, {"read": true}, {"out": "Realm: "}, {"read": true},
            {"out": "User: "}, {"read": true}, {"sleep": 30}]},
        "mount -a smb://nas/c": {"steps": [{"out": "Password: "}, {"read": true}, {"sleep": 30}]}
    })")) {
        return;
    }
    const SystemError refused = SystemError::make(ErrorKind::PermissionDenied, "wrong user name or password");
    const MountLogin login{"bob", "HOME", "pw", false};
    EXPECT_EQ(gio_mount(gio, "smb://nas/a", login).error(), refused);
    EXPECT_EQ(gio_mount(gio, "smb://nas/b", login).error(), refused);
    EXPECT_EQ(gio_mount(gio, "smb://nas/c", MountLogin{std::nullopt, std::nullopt, "", true}).error(), refused);

    const auto mounts = runs_of("mount");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].answers, (std::vector<std::string>{"pw"}));
    EXPECT_EQ(mounts[1].answers, (std::vector<std::string>{"bob", "HOME", "", "bob", "HOME", ""}));
    EXPECT_EQ(mounts[2].args, (std::vector<std::string>{"mount", "-a", "smb://nas/c"}));
    EXPECT_TRUE(mounts[2].answers.empty());
    for (const GioRun& run : mounts) EXPECT_FALSE(process_exists(run.pid));
}

TEST_F(GioMount, ReadsHowGioEnded) {
    if (handed_with(R"({
        "info -a standard::name smb://nas/music": [{"exit": 0},
            {"steps": [{"out": "local path: /run/user/1000/gvfs/smb-share:server=nas,share=music\n"}]}],
        "mount smb://nas/music": {"exit": 1, "stderr": "gio: smb://nas/music: Location is Already Mounted\n"},
        "mount smb://nas/blank": {"exit": 2, "stderr": "  \n"},
        "mount smb://nas/denied": {"exit": 2, "stderr": "gio: smb://nas/denied: Failed to mount Windows share: Permission denied\n"},
        "mount smb://nas/gone": {"exit": 0},
        "mount smb://nas/silent": {"steps": [{"sleep": 30}]}
    })")) {
        return;
    }
    // Exit code 1 with an already-mounted message counts as success: the share is looked up again
    // and its path answered.
    EXPECT_EQ(gio_mount(gio, "smb://nas/music", std::nullopt), MountOutcome(Mounted{std::string(kMusicPath)}));
    EXPECT_EQ(gio_mount(gio, "smb://nas/blank", std::nullopt).error(), (SystemError::make(ErrorKind::Other, "")));
    // The leading "gio: " and the address are cut from the text, and the refusal in the message
    // becomes the error kind.
    EXPECT_EQ(gio_mount(gio, "smb://nas/denied", std::nullopt).error(),
              (SystemError::make(ErrorKind::PermissionDenied, "Failed to mount Windows share: Permission denied")));
    EXPECT_EQ(gio_mount(gio, "smb://nas/gone", std::nullopt).error(),
              (SystemError::make(ErrorKind::NotFound, "connected, but the share did not appear as a folder")));
    // The fake sleeps past both limits. This is the last mount, so back() below is the process
    // that had to be ended.
    EXPECT_EQ(gio_mount(gio, "smb://nas/silent", std::nullopt, {.dialogue = 600ms, .longest_wait = 50ms}).error(),
              (SystemError::make(ErrorKind::TimedOut, "no answer in time")));
    EXPECT_FALSE(process_exists(runs_of("mount").back().pid));
}

TEST_F(GioMount, AServerAnswersWithItsShares) {
    if (handed_with(R"({
        "mount smb://nas/": {"exit": 0},
        "list smb://nas/": {"steps": [{"out": "photos\nmusic\nIPC$\nphotos\nPhotos\n\na/b\n"}]},
        "mount smb://one": {"exit": 0},
        "list smb://one": {"steps": [{"out": "music\nADMIN$\n"}]},
        "info -a standard::name smb://one/music": {"steps": [{"out": "local path: /run/user/1000/gvfs/one-music\n"}]},
        "mount afp://mac///": {"exit": 0},
        "list afp://mac///": {"steps": [{"out": "IPC$\n"}]}
    })")) {
        return;
    }
    // Of the seven lines listed, "IPC$" falls out for its dollar sign, the second "photos" as a
    // repeat, and the blank line and "a/b" as unusable names. "Photos" differs in case and counts
    // as a share of its own.
    const std::vector<NetworkShare> shares = {
        {"music", "smb://nas/music"}, {"photos", "smb://nas/photos"}, {"Photos", "smb://nas/Photos"}};
    EXPECT_EQ(gio_mount(gio, "smb://nas/", std::nullopt), MountOutcome(Shares{shares}));
    // A server offering one share is connected to that share at once.
    EXPECT_EQ(gio_mount(gio, "smb://one", std::nullopt), MountOutcome(Mounted{"/run/user/1000/gvfs/one-music"}));
    EXPECT_EQ(gio_mount(gio, "afp://mac///", std::nullopt).error(),
              (SystemError::make(ErrorKind::NotFound, "the server offers no shares")));
    // Servers are not looked up before mounting.
    for (const GioRun& run : runs_of("info")) EXPECT_EQ(run.args.back(), "smb://one/music");
}

}  // namespace
}  // namespace quillon_linux
