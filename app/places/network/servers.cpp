/*
 * Takes a connection from typed text to a mounted folder, a list of shares, a login prompt or an
 * error line. connect_server normalizes the address and spawns a task, connect_worker runs gio in
 * the background, and the task returns through the ServerLink to server_connected, which picks the
 * result to show. A login prompt closes the circle: confirming it calls connect_server again with
 * the typed login. Tasks hold the link and not the ServerHost, since a host serves a single update
 * of the window.
 */
#include "app/places/network/servers.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "app/places/network/virtual_view.h"
#include "app/places/network/wipe.h"
#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "app/ui/components/text_input.h"
#include "core/network_path.h"
#include "core/unicode.h"
#include "linux/network_places.h"
#include "uikit/app.h"

namespace quillon::app::places::network {
namespace {

// Fills just the "{item}" placeholder; server_connected fills "{reason}" in the returned text
// itself.
std::string item_text(ServerHost& host, std::string_view section, std::string_view key, std::string_view item) {
    return settings::fill_placeholder(settings::copy_str(host.catalog(), section, key), "{item}", item);
}

// Drops the attempt's typed secrets: the password and, with it, the whole login.
void wipe_login(std::optional<quillon_linux::MountLogin>& login) {
    if (!login) return;
    // Wiping has to come before the reset, which destroys the string and leaves nothing to
    // overwrite.
    wipe(login->password);
    login.reset();
}

uikit::Task<void> connect_server_task(ServerLink link, uikit::AsyncCtx acx, ConnectAttempt attempt) {
    // The job works on its own copies, because the attempt is still needed after the await. That
    // makes a second copy of the password, which the job wipes itself; the lambda is mutable for
    // that reason.
    auto job = acx.background().spawn([address = attempt.address, login = attempt.login]() mutable {
        ConnectOutcome outcome = connect_worker(address, login);
        wipe_login(login);
        return outcome;
    });
    ConnectOutcome outcome = co_await job;
    const bool applied =
        link([&](ServerHost& host) { server_connected(host, std::move(attempt), std::move(outcome)); });
    // A window that is gone drops the outcome; the login goes with the attempt.
    if (!applied) wipe_login(attempt.login);
}

// A user name or domain as typed, without the blanks around it; none when it is not
// asked for or nothing is left.
std::optional<std::string> trimmed(bool asked, uikit::App& app, const uikit::Handle<ui::components::TextInput>& input) {
    if (!asked) return std::nullopt;
    const std::string text = ui::components::read_input_text(app, input).value_or(std::string());
    // `kept` is a view into `text`, so what remains is copied into a new string before `text` goes
    // away: "  ann " gives "ann".
    const std::string_view kept = unicode::trim_white_space(text);
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
}

}  // namespace

std::vector<std::string> remember_server(std::vector<std::string> recent, const std::string& address) {
    // Erasing before inserting keeps the address in the list once: a, b, c becomes c, a, b when c
    // connects again. The cut comes last, so it is the oldest entry that falls off.
    std::erase(recent, address);
    recent.insert(recent.begin(), address);
    if (recent.size() > settings::max_recent_servers) recent.resize(settings::max_recent_servers);
    return recent;
}

void open_connect_prompt(ServerHost& host) {
    uikit::App& app = host.app();
    const std::vector<std::string>& recent = host.recent_servers();
    uikit::Handle<ui::components::TextInput> input =
        recent.empty() ? ui::components::new_text_input(app)
                       : ui::components::new_text_input_with_text(app, recent.front());
    app.update(input,
               [](ui::components::TextInput& in, ui::components::TextInput::Cx& icx) { in.move_to_end(false, icx); });
    // The prompt gets its own copy of the list, so later changes to the settings do not reach a
    // prompt that is already open.
    host.show_prompt(ConnectServer{recent, std::nullopt, input}, true);
    host.notify();
}

void connect_server(ServerHost& host, std::string_view typed, std::optional<quillon_linux::MountLogin> login,
                    std::optional<std::string> note) {
    std::optional<std::string> address = escape_server_address(typed);
    if (!address) {
        // No attempt will take over the login on this path, so it is wiped here.
        wipe_login(login);
        host.set_echo(settings::copy_text(host.catalog(), "errors", "server_invalid"));
        host.notify();
        return;
    }
    ConnectAttempt attempt{*address, std::string(server_host(*address)), std::move(login), std::move(note)};
    host.set_echo(item_text(host, "echo", "connecting", attempt.host));
    // The line stays up until server_connected releases it, which it does first thing for success
    // and failure alike.
    host.keep_echo(true);
    host.notify();
    host.app()
        .spawn([link = host.link(), attempt = std::move(attempt)](uikit::AsyncCtx acx) mutable {
            return connect_server_task(std::move(link), acx, std::move(attempt));
        })
        .detach();
}

ConnectOutcome connect_worker(const std::string& address, const std::optional<quillon_linux::MountLogin>& login,
                              const quillon_linux::MountTimings& timings) {
    ConnectOutcome outcome = quillon_linux::gio_mount(quillon_linux::find_gio(), address, login, timings);
    // Other kinds, such as NotFound or TimedOut, leave the gio that was found in place.
    if (!outcome && outcome.error().kind == ErrorKind::Other) quillon_linux::forget_gio();
    return outcome;
}

void server_connected(ServerHost& host, ConnectAttempt attempt, ConnectOutcome outcome) {
    host.keep_echo(false);
    // What later steps need from the login is read out before the wipe: whether there was one,
    // whether it was a guest's, and the domain to suggest again. The user name and password are
    // not carried over.
    const bool had_login = attempt.login.has_value();
    const bool guest = had_login && attempt.login->anonymous;
    std::optional<std::string> typed_domain = had_login ? attempt.login->domain : std::nullopt;
    wipe_login(attempt.login);

    if (outcome) {
        if (auto* mounted = std::get_if<quillon_linux::Mounted>(&*outcome)) {
            // Only a mounted share is remembered; a server that merely lists its shares leaves the
            // recent servers as they are.
            host.save_recent_servers([&](std::vector<std::string>& recent) {
                recent = remember_server(std::move(recent), attempt.address);
            });
            host.open_mounted_share(mounted->path);
            host.set_echo(item_text(host, "echo", "connected", attempt.host));
        } else if (auto* needs = std::get_if<quillon_linux::NeedsLogin>(&*outcome)) {
            host.set_echo(std::string());
            CredentialsPrompt prompt{std::move(needs->message), std::move(needs->default_user), std::nullopt,
                                     needs->asks_user, needs->is_smb};
            // A server that asks although the attempt carried a login has turned that login down,
            // so `had_login` serves as the refused flag.
            show_credentials_prompt(host, attempt.address, std::move(prompt), had_login, std::move(attempt.note));
        } else if (auto* shares = std::get_if<quillon_linux::Shares>(&*outcome)) {
            host.set_echo(item_text(host, "echo", "connected", attempt.host));
            VirtualView view;
            view.kind = VirtualView::Kind::server;
            view.text = attempt.address;
            for (quillon_linux::NetworkShare& share : shares->shares)
                view.shares.push_back({std::move(share.name), std::move(share.uri)});
            host.show_virtual_view(view);
        }
        host.redraw();
        host.notify();
        return;
    }

    const SystemError& error = outcome.error();
    // A refused user gets the prompt again, with a domain asked for only on smb addresses. A
    // refused guest, or an attempt without a login, falls through to the "server_denied" text
    // instead.
    if (error.kind == ErrorKind::PermissionDenied && had_login && !guest) {
        host.set_echo(std::string());
        CredentialsPrompt prompt{std::string(), std::nullopt, std::move(typed_domain), true,
                                 attempt.address.starts_with("smb://")};
        show_credentials_prompt(host, attempt.address, std::move(prompt), true, std::nullopt);
        host.notify();
        return;
    }
    // The order decides: the kind is looked at before the text, so a timeout keeps its own wording
    // whatever its text says. An Other error reading "Error -128: cancelled" gives
    // "server_cancelled", an empty text "server_failed", and remaining texts keep the default,
    // which quotes the reason.
    std::string_view key = "server_failed_reason";
    if (error.kind == ErrorKind::PermissionDenied)
        key = "server_denied";
    else if (error.kind == ErrorKind::TimedOut)
        key = "server_timeout";
    else if (error.text.find("-128") != std::string::npos)
        key = "server_cancelled";
    else if (error.text.empty())
        key = "server_failed";
    // The reason goes in after the host, so an "{item}" inside an error text is not filled in.
    host.set_echo(settings::fill_placeholder(item_text(host, "errors", key, attempt.host), "{reason}", error.text));
    host.notify();
}

void show_credentials_prompt(ServerHost& host, const std::string& address, CredentialsPrompt prompt, bool refused,
                             std::optional<std::string> note) {
    uikit::App& app = host.app();
    NetworkCredentials dialog;
    dialog.user = ui::components::new_text_input(app);
    dialog.domain = ui::components::new_text_input(app);
    dialog.password = ui::components::new_text_input(app);
    app.update(dialog.password,
               [](ui::components::TextInput& in, ui::components::TextInput::Cx& icx) { in.set_masked(true, icx); });
    // A refusal wins over the note, which is shown only when no login was turned down. Suggested
    // values stay in the prompt data and are not typed into the fields.
    dialog.error =
        refused ? std::optional<std::string>(settings::copy_text(host.catalog(), "errors", "credentials_wrong")) : note;
    dialog.address = address;
    dialog.host = std::string(server_host(address));
    dialog.prompt = std::move(prompt);
    host.show_prompt(std::move(dialog));
    host.notify();
}

void confirm_connect_server(ServerHost& host, ConnectServer dialog, uikit::Window& window) {
    const std::string typed = ui::components::read_input_text(host.app(), dialog.address).value_or(std::string());
    // The address is checked here although connect_server checks it too, because only here can the
    // dialog be put back. It returns with the same field handle, which keeps the typed text.
    if (!escape_server_address(typed)) {
        dialog.error = settings::copy_text(host.catalog(), "errors", "server_invalid");
        host.show_prompt(std::move(dialog), false);
        host.notify();
        return;
    }
    host.focus_file_list(window);
    connect_server(host, typed);
    host.notify();
}

void confirm_network_credentials(ServerHost& host, NetworkCredentials dialog, uikit::Window& window) {
    uikit::App& app = host.app();
    // The user and domain are trimmed and count only when the prompt asked for them. The password
    // is taken exactly as typed, blanks included, and the last value marks the login as not
    // anonymous.
    quillon_linux::MountLogin login{
        trimmed(dialog.prompt.asks_user, app, dialog.user), trimmed(dialog.prompt.asks_domain, app, dialog.domain),
        ui::components::read_input_text(app, dialog.password).value_or(std::string()), false};
    host.focus_file_list(window);
    connect_server(host, dialog.address, std::move(login), std::nullopt);
    host.notify();
}

void forget_server(ServerHost& host, const std::string& address) {
    const std::vector<std::string>& recent = host.recent_servers();
    // The address must match a stored one exactly; returning here also avoids saving settings that
    // did not change.
    if (std::ranges::find(recent, address) == recent.end()) return;
    host.save_recent_servers([&](std::vector<std::string>& servers) { std::erase(servers, address); });
    host.set_echo(item_text(host, "echo", "server_forgotten", server_host(address)));
    reload_network_view_if_shown(host);
    host.notify();
}

void reload_network_view_if_shown(ServerHost& host) {
    if (!host.network_view_shown()) return;
    VirtualView view;
    view.kind = VirtualView::Kind::network;
    host.show_virtual_view(view);
}

}  // namespace quillon::app::places::network
