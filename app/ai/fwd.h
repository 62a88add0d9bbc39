#pragma once

// The assistant's types, declared for the headers that name them without needing their
// definitions (pointers, references, declarations); code that uses one includes its header.
namespace quillon::app::ai {

class AiHost;
class AiLink;
struct ChatView;

namespace hub {
struct AiHub;
}  // namespace hub

}  // namespace quillon::app::ai
