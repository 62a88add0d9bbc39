#pragma once

// The desktop's types, declared for the headers that name them without needing their
// definitions (pointers, references, declarations); code that uses one includes its header.
namespace quillon::app::desktop {

class HttpClient;

}  // namespace quillon::app::desktop
