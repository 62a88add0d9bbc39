#pragma once

// The UI layer's types, declared for the headers that name them without needing their
// definitions (references, pointers, declarations); code that uses one includes its header.
namespace quillon::uikit {

class App;
class AsyncCtx;
class BackgroundExecutor;
class Box;
class EventCx;
class FocusHandle;
class PaintCx;
class ScrollHandle;
class Window;
struct ClickEvent;
struct Image;
struct KeyDownEvent;

template <typename T>
class Ctx;
template <typename T>
class Handle;
template <typename T>
class WindowHandle;

}  // namespace quillon::uikit
