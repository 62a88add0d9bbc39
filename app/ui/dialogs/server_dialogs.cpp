#include "app/ui/dialogs/server_dialogs.h"

#include <optional>
#include <string>
#include <utility>

#include "app/places/network/servers.h"
#include "app/places/network/wipe.h"
#include "app/ui/components/text_input.h"
#include "app/window/server_host.h"
#include "app/window/state.h"

namespace quillon::app::ui::dialogs {
namespace {

BodyPart reveal_link(bool reveal, const settings::CopyCatalog& catalog) {
    return link_part("password-reveal",
                     settings::copy_text(catalog, "archive", reveal ? "hide_password" : "show_password"),
                     BodyAction::reveal_password);
}

void set_masked(uikit::App& app, const uikit::Handle<components::TextInput>& input, bool masked) {
    if (!input.is_valid()) return;
    app.update(input,
               [masked](components::TextInput& in, components::TextInput::Cx& icx) { in.set_masked(masked, icx); });
}

}  // namespace

TypedDialog typed_content(const app::window::ConnectServer& dialog, const settings::CopyCatalog& catalog) {
    TypedDialog out;
    if (!dialog.recent.empty()) {
        out.lead.push_back(heading_part(dialogs_text(catalog, "connect_recent")));
        for (std::size_t i = 0; i < dialog.recent.size(); ++i)
            out.lead.push_back(row_part(dialog.recent[i], BodyAction::connect_recent, i));
    }
    out.title = dialogs_text(catalog, "connect_title");
    out.body.push_back(field_part(dialog.address, dialog.error));
    out.body.push_back(small_part(settings::fill_product_name(dialogs_text(catalog, "connect_note"))));
    out.confirm_label = dialogs_text(catalog, "connect");
    return out;
}

TypedDialog typed_content(const app::window::NetworkCredentials& dialog, const settings::CopyCatalog& catalog) {
    TypedDialog out;
    out.title = settings::fill_placeholder(dialogs_text(catalog, "credentials_title"), "{item}", dialog.host);
    out.body.push_back(
        text_part(settings::fill_placeholder(dialogs_text(catalog, "credentials_message"), "{item}", dialog.host)));
    if (dialog.prompt.asks_user) {
        std::string label = dialogs_text(catalog, "credentials_user");
        if (dialog.prompt.suggested_user) label += " (" + *dialog.prompt.suggested_user + ")";
        out.body.push_back(field_part(dialog.user, std::nullopt, std::move(label)));
    }
    if (dialog.prompt.asks_domain)
        out.body.push_back(field_part(dialog.domain, std::nullopt, dialogs_text(catalog, "credentials_domain")));
    out.body.push_back(field_part(dialog.password, dialog.error, dialogs_text(catalog, "credentials_password")));
    out.body.push_back(reveal_link(dialog.reveal, catalog));
    out.body.push_back(
        link_part("credentials-guest", dialogs_text(catalog, "credentials_guest"), BodyAction::connect_as_guest));
    out.body.push_back(small_part(settings::fill_product_name(dialogs_text(catalog, "credentials_note"))));
    out.confirm_label = dialogs_text(catalog, "connect");
    return out;
}

TypedDialog typed_content(const app::window::UnlockDisk& dialog, const settings::CopyCatalog& catalog) {
    TypedDialog out;
    out.title = settings::fill_placeholder(dialogs_text(catalog, "unlock_title"), "{item}", dialog.volume.name);
    out.body.push_back(text_part(dialogs_text(catalog, "unlock_message"), false));
    out.body.push_back(field_part(dialog.passphrase, dialog.error));
    out.body.push_back(reveal_link(dialog.reveal, catalog));
    out.body.push_back(text_part(settings::fill_product_name(dialogs_text(catalog, "unlock_note")), false));
    out.confirm_label = dialogs_text(catalog, "unlock");
    return out;
}

void connect_recent_server(app::window::QuillonWindow& w, std::size_t index, uikit::Window& window, WindowCx& cx) {
    const app::window::ConnectServer* dialog = w.modal->get<app::window::ConnectServer>();
    if (!dialog || index >= dialog->recent.size()) return;
    const std::string address = dialog->recent[index];
    w.modal->clear();
    window.focus(w.focus);
    app::window::WindowServerHost host(w, cx);
    places::network::connect_server(host, address);
    cx.notify();
}

void connect_as_guest(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    if (!w.modal->get<app::window::NetworkCredentials>()) return;
    app::window::Modal taken = w.modal->take();
    const std::string address = std::move(taken.get<app::window::NetworkCredentials>()->address);
    window.focus(w.focus);
    app::window::WindowServerHost host(w, cx);
    places::network::connect_server(
        host, address, quillon_linux::MountLogin{std::nullopt, std::nullopt, std::string(), true}, std::nullopt);
    cx.notify();
}

void toggle_password_reveal(app::window::QuillonWindow& w, WindowCx& cx) {
    if (app::window::NetworkCredentials* login = w.modal->get<app::window::NetworkCredentials>()) {
        login->reveal = !login->reveal;
        set_masked(cx.app(), login->password, !login->reveal);
    } else if (app::window::UnlockDisk* unlock = w.modal->get<app::window::UnlockDisk>()) {
        unlock->reveal = !unlock->reveal;
        set_masked(cx.app(), unlock->passphrase, !unlock->reveal);
    }
    cx.notify();
}

}  // namespace quillon::app::ui::dialogs
