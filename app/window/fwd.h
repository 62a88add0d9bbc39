#pragma once

#include <cstdint>

#include "uikit/fwd.h"

namespace quillon::app::ai {
struct AiSheet;
}  // namespace quillon::app::ai

namespace quillon::app::places::network {
struct ConnectServer;
struct CredentialsPrompt;
struct NetworkCredentials;
}  // namespace quillon::app::places::network

namespace quillon::app::places::storage {
struct UnlockDisk;
}  // namespace quillon::app::places::storage

// The window's types, declared for the headers that name them without needing their
// definitions (pointers, references, declarations); code that uses one includes its header.
namespace quillon::app::menus {
struct OverlayMenu;
struct OverlayMenuItem;
}  // namespace quillon::app::menus

namespace quillon::app::window::commands {
using namespace ::quillon::app::menus;
}  // namespace quillon::app::window::commands

namespace quillon::app::window {

struct BusyTerminal;
struct LabelCache;
class Modal;
enum class ModalKind : std::uint8_t;
class QuillonWindow;
struct TitlePress;

template <typename W>
class BasicWindowLink;
using WindowLink = BasicWindowLink<QuillonWindow>;  // app/window/window_link.h
// The platform window a main window is the root of (uikit/app.h).
using MainWindowHandle = uikit::WindowHandle<QuillonWindow>;

// The network servers' prompts, which the dialog slot holds.
using places::network::ConnectServer;
using places::network::CredentialsPrompt;
using places::network::NetworkCredentials;
// The assistant's review sheets, which the dialog slot holds.
using ai::AiSheet;
// The drives' passphrase prompt, which the dialog slot holds too.
using places::storage::UnlockDisk;

}  // namespace quillon::app::window
