#pragma once

#include <optional>
#include <string>
#include <vector>

#include "uikit/entity/entity.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

// The two prompts of the network servers, as the window's dialog slot holds them: the
// address to connect to, and the login a server asks for.
namespace quillon::app::places::network {

// A server address to connect to: the recent servers when it opened, the refusal of the
// last address typed, and the address field.
struct ConnectServer {
    std::vector<std::string> recent;
    std::optional<std::string> error;
    uikit::Handle<ui::components::TextInput> address;
};
// What the mount tool asked for when a server wanted a login.
struct CredentialsPrompt {
    std::string message;
    std::optional<std::string> suggested_user;
    std::optional<std::string> suggested_domain;
    bool asks_user = false;
    bool asks_domain = false;
};
// The login a server asks for; the password field masks its text until revealed.
struct NetworkCredentials {
    std::string address;  // the address the connection was tried with
    std::string host;     // shown in the title and the message
    CredentialsPrompt prompt;
    std::optional<std::string> error;  // under the password field
    uikit::Handle<ui::components::TextInput> user;
    uikit::Handle<ui::components::TextInput> domain;
    uikit::Handle<ui::components::TextInput> password;
    bool reveal = false;
};

}  // namespace quillon::app::places::network
