#pragma once

// The UI components' types, declared for the headers that name them without needing their
// definitions (pointers, references, declarations); code that uses one includes its header.
namespace quillon::app::ui::components {

struct NamedAnimation;
class TextInput;

}  // namespace quillon::app::ui::components
