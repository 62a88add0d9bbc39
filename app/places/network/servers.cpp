#include "app/places/network/servers.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "app/browse/browse_record.h"
#include "app/browse/virtual_views/virtual_views.h"
#include "app/places/network/wipe.h"
#include "app/places/storage/storage.h"
#include "app/scan/navigation.h"
#include "app/settings/copy.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_types.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/dialog_actions.h"
#include "app/window/state.h"
#include "core/network_path.h"
#include "core/unicode.h"
#include "linux/network_places.h"
#include "uikit/app.h"

namespace quillon::app::places::network {
namespace {

using window::CredentialsPrompt;
using window::QuillonWindow;

std::string item_text(const QuillonWindow& w, std::string_view section, std::string_view key, std::string_view item) {
    return settings::fill_placeholder(settings::copy_str(w.catalog, section, key), "{item}", item);
}

// Drops the attempt's typed secrets: the password and, with it, the whole login.
void wipe_login(std::optional<quillon_linux::MountLogin>& login) {
    if (!login) return;
    wipe(login->password);
    login.reset();
}

uikit::Task<void> connect_server_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                      ConnectAttempt attempt) {
    auto job = acx.background().spawn([address = attempt.address, login = attempt.login]() mutable {
        ConnectOutcome outcome = connect_worker(address, login);
        wipe_login(login);
        return outcome;
    });
    ConnectOutcome outcome = co_await job;
    const bool applied = static_cast<bool>(acx.update(weak, [&](QuillonWindow& w, WindowCx& cx) {
        server_connected(w, std::move(attempt), std::move(outcome), cx);
    }));
    // A window that is gone drops the outcome; the login goes with the attempt.
    if (!applied) wipe_login(attempt.login);
}

void set_echo(QuillonWindow& w, std::string text) {
    w.status_message = std::move(text);
}

// A user name or domain as typed, without the blanks around it; none when it is not
// asked for or nothing is left.
std::optional<std::string> trimmed(bool asked, uikit::App& app, const uikit::Handle<ui::components::TextInput>& input) {
    if (!asked) return std::nullopt;
    const std::string text = window::read_input_text(app, input).value_or(std::string());
    const std::string_view kept = unicode::trim_white_space(text);
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
}

}  // namespace

std::vector<std::string> remember_server(std::vector<std::string> recent, const std::string& address) {
    std::erase(recent, address);
    recent.insert(recent.begin(), address);
    if (recent.size() > settings::max_recent_servers) recent.resize(settings::max_recent_servers);
    return recent;
}

void open_connect_prompt(QuillonWindow& w, WindowCx& cx) {
    uikit::App& app = cx.app();
    const std::vector<std::string>& recent = w.settings.recent_servers;
    uikit::Handle<ui::components::TextInput> input =
        recent.empty() ? ui::components::new_text_input(app)
                       : ui::components::new_text_input_with_text(app, recent.front());
    app.update(input,
               [](ui::components::TextInput& in, ui::components::TextInput::Cx& icx) { in.move_to_end(false, icx); });
    w.modal = window::ConnectServer{recent, std::nullopt, input};
    w.chrome->focus_dialog_once = true;
    cx.notify();
}

void connect_server(QuillonWindow& w, std::string_view typed, std::optional<quillon_linux::MountLogin> login,
                    std::optional<std::string> note, WindowCx& cx) {
    std::optional<std::string> address = escape_server_address(typed);
    if (!address) {
        wipe_login(login);
        set_echo(w, settings::copy_text(w.catalog, "errors", "server_invalid"));
        cx.notify();
        return;
    }
    ConnectAttempt attempt{*address, std::string(server_host(*address)), std::move(login), std::move(note)};
    set_echo(w, item_text(w, "echo", "connecting", attempt.host));
    w.chrome->footer.echo_keep = true;
    cx.notify();
    cx.spawn([attempt = std::move(attempt)](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) mutable {
          return connect_server_task(std::move(weak), acx, std::move(attempt));
      }).detach();
}

ConnectOutcome connect_worker(const std::string& address, const std::optional<quillon_linux::MountLogin>& login,
                              const quillon_linux::MountTimings& timings) {
    ConnectOutcome outcome = quillon_linux::gio_mount(quillon_linux::find_gio(), address, login, timings);
    if (!outcome && outcome.error().kind == ErrorKind::Other) quillon_linux::forget_gio();
    return outcome;
}

void server_connected(QuillonWindow& w, ConnectAttempt attempt, ConnectOutcome outcome, WindowCx& cx) {
    w.chrome->footer.echo_keep = false;
    const bool had_login = attempt.login.has_value();
    const bool guest = had_login && attempt.login->anonymous;
    std::optional<std::string> typed_domain = had_login ? attempt.login->domain : std::nullopt;
    wipe_login(attempt.login);

    if (outcome) {
        if (auto* mounted = std::get_if<quillon_linux::Mounted>(&*outcome)) {
            settings::save_settings(w, [&](settings::Settings& settings) {
                settings.recent_servers = remember_server(std::move(settings.recent_servers), attempt.address);
            });
            storage::refresh_network_shares(w, cx);
            scan::navigate_to(w, mounted->path);
            set_echo(w, item_text(w, "echo", "connected", attempt.host));
        } else if (auto* needs = std::get_if<quillon_linux::NeedsLogin>(&*outcome)) {
            set_echo(w, std::string());
            CredentialsPrompt prompt{std::move(needs->message), std::move(needs->default_user), std::nullopt,
                                     needs->asks_user, needs->is_smb};
            show_credentials_prompt(w, attempt.address, std::move(prompt), had_login, std::move(attempt.note), cx);
        } else if (auto* shares = std::get_if<quillon_linux::Shares>(&*outcome)) {
            set_echo(w, item_text(w, "echo", "connected", attempt.host));
            browse::VirtualView view;
            view.kind = browse::VirtualView::Kind::server;
            view.text = attempt.address;
            for (quillon_linux::NetworkShare& share : shares->shares)
                view.shares.push_back({std::move(share.name), std::move(share.uri)});
            browse::virtual_views::reload_virtual_view(w, view, cx);
        }
        w.redraw();
        cx.notify();
        return;
    }

    const SystemError& error = outcome.error();
    if (error.kind == ErrorKind::PermissionDenied && had_login && !guest) {
        set_echo(w, std::string());
        CredentialsPrompt prompt{std::string(), std::nullopt, std::move(typed_domain), true,
                                 attempt.address.starts_with("smb://")};
        show_credentials_prompt(w, attempt.address, std::move(prompt), true, std::nullopt, cx);
        cx.notify();
        return;
    }
    std::string_view key = "server_failed_reason";
    if (error.kind == ErrorKind::PermissionDenied)
        key = "server_denied";
    else if (error.kind == ErrorKind::TimedOut)
        key = "server_timeout";
    else if (error.text.find("-128") != std::string::npos)
        key = "server_cancelled";
    else if (error.text.empty())
        key = "server_failed";
    set_echo(w, settings::fill_placeholder(item_text(w, "errors", key, attempt.host), "{reason}", error.text));
    cx.notify();
}

void show_credentials_prompt(QuillonWindow& w, const std::string& address, CredentialsPrompt prompt, bool refused,
                             std::optional<std::string> note, WindowCx& cx) {
    uikit::App& app = cx.app();
    window::NetworkCredentials dialog;
    dialog.user = ui::components::new_text_input(app);
    dialog.domain = ui::components::new_text_input(app);
    dialog.password = ui::components::new_text_input(app);
    app.update(dialog.password,
               [](ui::components::TextInput& in, ui::components::TextInput::Cx& icx) { in.set_masked(true, icx); });
    dialog.error =
        refused ? std::optional<std::string>(settings::copy_text(w.catalog, "errors", "credentials_wrong")) : note;
    dialog.address = address;
    dialog.host = std::string(server_host(address));
    dialog.prompt = std::move(prompt);
    w.modal = std::move(dialog);
    w.chrome->focus_dialog_once = true;
    cx.notify();
}

void confirm_connect_server(QuillonWindow& w, window::ConnectServer dialog, uikit::Window& window, WindowCx& cx) {
    const std::string typed = window::read_input_text(cx.app(), dialog.address).value_or(std::string());
    if (!escape_server_address(typed)) {
        dialog.error = settings::copy_text(w.catalog, "errors", "server_invalid");
        w.modal = std::move(dialog);
        cx.notify();
        return;
    }
    window.focus(w.focus);
    connect_server(w, typed, cx);
    cx.notify();
}

void confirm_network_credentials(QuillonWindow& w, window::NetworkCredentials dialog, uikit::Window& window,
                                 WindowCx& cx) {
    uikit::App& app = cx.app();
    quillon_linux::MountLogin login{trimmed(dialog.prompt.asks_user, app, dialog.user),
                                    trimmed(dialog.prompt.asks_domain, app, dialog.domain),
                                    window::read_input_text(app, dialog.password).value_or(std::string()), false};
    window.focus(w.focus);
    connect_server(w, dialog.address, std::move(login), std::nullopt, cx);
    cx.notify();
}

void forget_server(QuillonWindow& w, const std::string& address, WindowCx& cx) {
    if (std::ranges::find(w.settings.recent_servers, address) == w.settings.recent_servers.end()) return;
    settings::save_settings(w, [&](settings::Settings& settings) { std::erase(settings.recent_servers, address); });
    set_echo(w, item_text(w, "echo", "server_forgotten", server_host(address)));
    reload_network_view_if_shown(w, cx);
    cx.notify();
}

bool network_view_shown(const QuillonWindow& w) {
    const auto shown = w.browse->virtual_views.find(w.tab.id);
    return shown != w.browse->virtual_views.end() && shown->second.kind == browse::VirtualView::Kind::network;
}

void reload_network_view_if_shown(QuillonWindow& w, WindowCx& cx) {
    if (!network_view_shown(w)) return;
    browse::VirtualView view;
    view.kind = browse::VirtualView::Kind::network;
    browse::virtual_views::reload_virtual_view(w, view, cx);
}

}  // namespace quillon::app::places::network
