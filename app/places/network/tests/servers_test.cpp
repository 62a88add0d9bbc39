// Connecting to network servers in a main window on the test platform, through the fake
// gio: the address prompt, the attempts and their outcomes, the login prompts, the recent
// servers kept in settings.toml and forgetting one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/places/network/servers.h"
#include "app/settings/settings.h"
#include "app/settings/settings_ops.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/server_host.h"
#include "app/window/modal.h"
#include "app/window/panes/virtual_view_runs.h"
#include "app/window/state.h"
#include "core/log.h"
#include "drive_world.h"
#include "linux/network_places.h"

namespace quillon::app::places::network {
namespace {

namespace stdfs = std::filesystem;
using places::network::ConnectAttempt;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

class Servers : public testing::DriveWorld {
protected:
    // The recent servers settings.toml holds now.
    std::vector<std::string> saved_servers() const {
        // A missing file counts as no saved servers, so a test can ask before anything was
        // written.
        if (!stdfs::exists(settings_file())) return {};
        return settings::read_settings_document(settings_file()).settings.recent_servers;
    }
};

SystemError failure(ErrorKind kind, std::string text) {
    return SystemError::make(kind, std::move(text));
}

// An attempt as connect_server would have built it, for tests that hand an outcome straight to
// server_connected without running gio. Its host is why the expected texts speak of "nas".
ConnectAttempt attempt(std::optional<quillon_linux::MountLogin> login = std::nullopt) {
    return {"smb://nas/media", "nas", std::move(login), std::nullopt};
}

// Eleven servers go in, so s1 falls off and the list runs from s11 down to s2. Reconnecting s9
// removes it from the third place and puts it first, so the size stays at ten and s11 moves to
// second.
TEST(RecentServers, TheTenNewestStayAndAReconnectedOneMovesToTheFrontOnce) {
    std::vector<std::string> recent;
    for (int i = 1; i <= 11; ++i) recent = places::network::remember_server(recent, "smb://s" + std::to_string(i));
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), "smb://s11");
    EXPECT_EQ(recent.back(), "smb://s2");
    recent = places::network::remember_server(recent, "smb://s9");
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent[0], "smb://s9");
    EXPECT_EQ(recent[1], "smb://s11");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "smb://s9"), 1);
}

TEST_F(Servers, ThePromptOpensOnTheNewestServerAndATypedShareOpensAndIsRemembered) {
    log::ScopedLogCapture records{log::Level::Trace};
    const stdfs::path music = work() / "music";
    stdfs::create_directories(music);
    // The scripted info answer names the music folder as the local path of the share; the tab's
    // folder at the end shows that this path was opened.
    gio_scenario(R"({"info -a standard::name smb://nas/music": {"steps": [{"out": "local path: )" + music.native() +
                 R"(\n"}]}})");
    open_window();
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowServerHost host(win, cx);
        places::network::open_connect_prompt(host);
    });
    // Without recent servers the prompt takes the branch that creates an empty field. The focus
    // flag is the window's side of the `true` that open_connect_prompt passes to show_prompt.
    const auto* empty_prompt = w().modal->get<window::ConnectServer>();
    ASSERT_TRUE(empty_prompt);
    EXPECT_EQ(field_text(empty_prompt->address), "");
    EXPECT_TRUE(w().chrome->focus_dialog_once);

    act([&](QuillonWindow& win, WindowCx& cx) {
        win.settings.recent_servers = {"smb://new/a", "smb://old/b"};
        window::hosts::WindowServerHost host(win, cx);
        places::network::open_connect_prompt(host);
    });
    // The second prompt replaced the first in the dialog slot, so the pointer is fetched again;
    // `empty_prompt` must not be used from here on.
    const auto* prompt = w().modal->get<window::ConnectServer>();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(field_text(prompt->address), "smb://new/a");
    EXPECT_EQ(prompt->recent, (std::vector<std::string>{"smb://new/a", "smb://old/b"}));

    act([&](QuillonWindow& win, WindowCx& cx) {
        // Clearing the list means that the single entry expected at the end can only come from
        // this connection.
        win.settings.recent_servers.clear();
        window::ConnectServer typed{{}, std::nullopt, ui::components::new_text_input_with_text(cx.app(), "nas/music")};
        // Confirming expects its payload to be out of the slot already, so the slot is emptied and
        // the dialog is passed in by hand.
        win.modal->clear();
        window::hosts::WindowServerHost host(win, cx);
        places::network::confirm_connect_server(host, std::move(typed), *t.app().window(handle.id()));
    });
    // These two checks describe the attempt while it is under way and have to come before
    // settle_connection, after which the line reads differently.
    EXPECT_EQ(w().echo(), "Connecting to nas\u2026");
    EXPECT_TRUE(w().chrome->footer.echo_keep);
    ASSERT_TRUE(settle_connection());
    EXPECT_EQ(w().echo(), "Connected to nas");
    EXPECT_EQ(w().tab.folder, music);
    // "nas/music" was typed, but the normalized address is what is remembered, both in the
    // window's settings and in the file.
    EXPECT_EQ(w().settings.recent_servers, std::vector<std::string>{"smb://nas/music"});
    EXPECT_EQ(saved_servers(), std::vector<std::string>{"smb://nas/music"});
}

TEST_F(Servers, APasswordReachesOnlyGiosInput) {
    log::ScopedLogCapture records{log::Level::Trace};
    const std::string secret = "s3cret-Pass";
    // The fake asks for a password, reads one answer and then fails, so the secret is really used
    // and the failure path with its error text runs as well.
    gio_scenario(R"({"mount smb://nas/media": {"steps": [{"out": "Password: "}, {"read": true}],
                     "exit": 1, "stderr": "gio: location not found\n"}})");
    open_window();
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowServerHost host(win, cx);
        places::network::connect_server(host, "smb://nas/media",
                                        quillon_linux::MountLogin{"ann", std::nullopt, secret, false}, std::nullopt);
    });
    ASSERT_TRUE(settle_connection());
    EXPECT_EQ(w().echo(), "Could not connect to nas: location not found");
    const std::string runs = gio_runs();
    // This check comes first for a reason: it proves the secret reached gio's input. Without it,
    // the searches below would also pass if the password had never been sent.
    EXPECT_NE(runs.find("answer " + secret), std::string::npos) << runs;
    // Looks at each line that records a command and its arguments, cutting it at the next line
    // break. After the first round `at` stands on the break before "run ", so the search for the
    // line's end starts one character further on. If the last line has no break, substr stops at
    // the end of the text.
    for (std::size_t at = runs.find("run "); at != std::string::npos; at = runs.find("\nrun ", at + 1))
        EXPECT_EQ(runs.substr(at, runs.find('\n', at + 1) - at).find(secret), std::string::npos);
    EXPECT_FALSE(records.contains(secret));
    EXPECT_EQ(testing::read_file(settings_file()).find(secret), std::string::npos);
}

TEST_F(Servers, AServerWithSharesShowsThemAndIsNotRemembered) {
    gio_scenario(
        R"({"mount smb://nas": {"exit": 0}, "list smb://nas": {"steps": [{"out": "music\nmedia\nadmin$\n"}]}})");
    open_window();
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowServerHost host(win, cx);
        places::network::connect_server(host, "nas");
    });
    ASSERT_TRUE(settle_connection());
    EXPECT_EQ(w().echo(), "Connected to nas");
    const auto shown = w().browse->virtual_views.find(w().tab.id);
    ASSERT_NE(shown, w().browse->virtual_views.end());
    EXPECT_EQ(shown->second.kind, browse::VirtualView::Kind::server);
    EXPECT_EQ(shown->second.text, "smb://nas");
    // Three names are listed and two remain: the one ending in a dollar sign is left out, and
    // media comes first although the fake prints music first.
    ASSERT_EQ(shown->second.shares.size(), 2u);
    EXPECT_EQ(shown->second.shares[0].uri, "smb://nas/media");
    // Nothing was mounted, so server_connected did not reach the branch that saves the address.
    EXPECT_TRUE(w().settings.recent_servers.empty());
}

TEST_F(Servers, ARefusedLoginAsksAgainWithEmptyFieldsAndARefusedGuestIsTold) {
    open_window();
    act([&](QuillonWindow& win, WindowCx& cx) {
        // Sets the flag a running attempt would have set, so that finding it false afterwards
        // proves server_connected released it.
        win.chrome->footer.echo_keep = true;
        window::hosts::WindowServerHost host(win, cx);
        places::network::server_connected(host, attempt(quillon_linux::MountLogin{"ann", "WORK", "pw", false}),
                                          std::unexpected(failure(ErrorKind::PermissionDenied, "password refused")));
    });
    EXPECT_FALSE(w().chrome->footer.echo_keep);
    EXPECT_EQ(w().echo(), "");
    const auto* login = w().modal->get<window::NetworkCredentials>();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->error, "That user name or password was not accepted.");
    EXPECT_EQ(login->host, "nas");
    EXPECT_TRUE(login->prompt.asks_user);
    EXPECT_TRUE(login->prompt.asks_domain);
    EXPECT_EQ(login->prompt.suggested_domain, "WORK");
    for (const auto& field : {login->user, login->domain, login->password}) EXPECT_EQ(field_text(field), "");
    EXPECT_TRUE(t.app().read(login->password).masked);

    act([&](QuillonWindow& win, WindowCx& cx) {
        // Removes the prompt of the first part, so an empty slot afterwards means the guest's
        // refusal opened none.
        win.modal->clear();
        window::hosts::WindowServerHost host(win, cx);
        places::network::server_connected(host,
                                          attempt(quillon_linux::MountLogin{std::nullopt, std::nullopt, "", true}),
                                          std::unexpected(failure(ErrorKind::PermissionDenied, "password refused")));
    });
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().echo(), "nas would not let you in. Check the user name and password.");

    // A server asking for a login the attempt did not have asks plainly.
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowServerHost host(win, cx);
        places::network::server_connected(host, attempt(),
                                          quillon_linux::NeedsLogin{"Authentication Required", "ann", true, true});
    });
    const auto* asked = w().modal->get<window::NetworkCredentials>();
    ASSERT_TRUE(asked);
    // With no login in the attempt and no note there is nothing to report, so the prompt opens
    // without an error line.
    EXPECT_FALSE(asked->error);
    EXPECT_EQ(asked->prompt.suggested_user, "ann");
}

TEST_F(Servers, FailuresAreWordedByKindAndReason) {
    open_window();
    struct Case {
        SystemError error;
        std::string echo;
    };
    // The first row carries a text that must not show, since the kind alone picks the timeout
    // wording. The next two are both of kind Other and differ only by text, and the last one falls
    // through to the wording that quotes its reason.
    const Case cases[] = {
        {failure(ErrorKind::TimedOut, "no answer in time"), "nas did not answer"},
        {failure(ErrorKind::Other, "Error -128: cancelled"), "Connecting to nas was cancelled"},
        {failure(ErrorKind::Other, ""), "Could not connect to nas"},
        {failure(ErrorKind::NotFound, "the server offers no shares"),
         "Could not connect to nas: the server offers no shares"},
    };
    for (const Case& c : cases) {
        act([&](QuillonWindow& win, WindowCx& cx) {
            window::hosts::WindowServerHost host(win, cx);
            // The attempt has no login, so none of these outcomes can lead to a prompt and each
            // must end in the result line.
            places::network::server_connected(host, attempt(), std::unexpected(c.error));
        });
        EXPECT_EQ(w().echo(), c.echo);
    }

    // Not an address: the reason shows and nothing starts.
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowServerHost host(win, cx);
        places::network::connect_server(host, "ftps://nas/x");
    });
    // connect_server returns before it keeps the line or spawns a task, so the flag stays false
    // and no mount shows up among the fake's runs.
    EXPECT_EQ(w().echo(), "Enter a server, such as smb://nas.local/share");
    EXPECT_FALSE(w().chrome->footer.echo_keep);
    EXPECT_EQ(gio_runs().find("mount"), std::string::npos) << gio_runs();
}

TEST_F(Servers, OnlyAFailureOfNoKnownKindMakesGioBeLookedUpAgain) {
    const std::string fake = (bin() / "gio").string();
    // Candidates that point at a path which does not exist. Looking up gio with them can return
    // the fake only if an earlier lookup is still remembered, which makes the memory visible.
    const quillon_linux::GioCandidates elsewhere{{(dir.path() / "none").string()}, std::nullopt};
    gio_scenario(R"({"mount smb://nas/a": {"exit": 1, "stderr": "gio: location not found\n"},
                     "mount smb://nas/b": {"exit": 1, "stderr": "gio: something broke\n"}})");
    // This call also makes the first lookup, the one remembered. The NotFound half has to run
    // before the other, because the failure of kind Other drops what the first check relies on.
    EXPECT_EQ(places::network::connect_worker("smb://nas/a", std::nullopt).error().kind, ErrorKind::NotFound);
    EXPECT_EQ(quillon_linux::find_gio(elsewhere), fake);
    EXPECT_EQ(places::network::connect_worker("smb://nas/b", std::nullopt).error().kind, ErrorKind::Other);
    EXPECT_NE(quillon_linux::find_gio(elsewhere), fake);
}

TEST_F(Servers, ForgettingAKnownServerSaysSoAndReloadsTheNetworkView) {
    open_window();
    act([&](QuillonWindow& win, WindowCx&) {
        settings::save_settings(win, [](settings::Settings& s) {
            s.recent_servers = {"smb://nas/media", "sftp://box"};
        });
    });
    // An address that is not in the list must leave the result line alone, so the line is noted
    // first and compared afterwards.
    const std::string before = w().echo();
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowServerHost host(win, cx);
        places::network::forget_server(host, "smb://other");
    });
    EXPECT_EQ(w().echo(), before);
    EXPECT_EQ(w().settings.recent_servers.size(), 2u);
    EXPECT_EQ(saved_servers().size(), 2u);

    gio_scenario(R"({"list": {"steps": []}})");
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::panes::reload_virtual_view(win, browse::VirtualView{browse::VirtualView::Kind::network}, cx);
    });
    // Waits for the first load to end. The loading flag has to be false before the next step, or
    // its being true there would prove nothing about a reload.
    ASSERT_TRUE(t.run_until([&] { return !w().browse->virtual_view_fields[w().tab.id].virtual_view_loading; },
                            std::chrono::seconds(30)));
    act([&](QuillonWindow& win, WindowCx& cx) {
        window::hosts::WindowServerHost host(win, cx);
        places::network::forget_server(host, "smb://nas/media");
        // Checked inside the same update, right after the call, to catch the reload that
        // forget_server has just started.
        EXPECT_TRUE(win.browse->virtual_view_fields[win.tab.id].virtual_view_loading);
    });
    EXPECT_EQ(w().echo(), "Forgot nas");
    EXPECT_EQ(w().settings.recent_servers, std::vector<std::string>{"sftp://box"});
    EXPECT_EQ(saved_servers(), std::vector<std::string>{"sftp://box"});
}

}  // namespace
}  // namespace quillon::app::places::network
