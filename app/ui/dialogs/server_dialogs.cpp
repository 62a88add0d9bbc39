/*
 * Builds the content of the connect, login and unlock prompts as TypedDialog values from the
 * payload in the dialog slot and the copy catalog. Parts are pushed in the order they are listed
 * in the dialog, and which ones appear depends on the payload's flags and lists. Links and rows
 * carry a BodyAction that names what a click asks for; nothing is acted on here.
 */
#include "app/ui/dialogs/server_dialogs.h"

#include <optional>
#include <string>
#include <utility>

#include "app/places/network/servers.h"
#include "app/places/network/wipe.h"

namespace quillon::app::ui::dialogs {
namespace {

// The label names what a click will do, not the present state: with reveal true it offers to hide
// the password. The login and unlock prompts share this link.
BodyPart reveal_link(bool reveal, const settings::CopyCatalog& catalog) {
    return link_part("password-reveal",
                     settings::copy_text(catalog, "archive", reveal ? "hide_password" : "show_password"),
                     BodyAction::reveal_password);
}

}  // namespace

TypedDialog typed_content(const app::window::ConnectServer& dialog, const settings::CopyCatalog& catalog) {
    TypedDialog out;
    // Without recent servers the lead stays empty, so no heading stands over an empty list.
    if (!dialog.recent.empty()) {
        out.lead.push_back(heading_part(dialogs_text(catalog, "connect_recent")));
        // The index goes with the row so that a click can be matched to its entry; it is the
        // position in dialog.recent, and the rows must keep that order.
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
        // The suggested name is shown in the label and leaves the field's own text alone: a
        // suggestion "sam" adds " (sam)" after the label.
        if (dialog.prompt.suggested_user) label += " (" + *dialog.prompt.suggested_user + ")";
        out.body.push_back(field_part(dialog.user, std::nullopt, std::move(label)));
    }
    if (dialog.prompt.asks_domain)
        out.body.push_back(field_part(dialog.domain, std::nullopt, dialogs_text(catalog, "credentials_domain")));
    // The password field is added whatever the prompt asks for, so it is the one that carries the
    // error; the user and domain fields may be absent.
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

}  // namespace quillon::app::ui::dialogs
