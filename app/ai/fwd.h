#pragma once

// The assistant's types, declared for the headers that name them without needing their
// definitions (pointers, references, declarations); code that uses one includes its header.
namespace quillon::app::ai {

struct AiHub;
struct ChatView;

}  // namespace quillon::app::ai
