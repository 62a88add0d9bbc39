#pragma once

#include <cstdint>

// The window's types, declared for the headers that name them without needing their
// definitions (pointers, references, declarations); code that uses one includes its header.
namespace quillon::app::window {

struct AiSheet;
struct BusyTerminal;
struct ConnectServer;
struct CredentialsPrompt;
struct LabelCache;
class Modal;
enum class ModalKind : std::uint8_t;
struct NetworkCredentials;
struct OverlayMenu;
struct OverlayMenuItem;
struct QuillonWindow;
struct TitlePress;
struct UnlockDisk;

}  // namespace quillon::app::window
