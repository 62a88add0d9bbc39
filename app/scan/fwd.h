#pragma once

// The folder scan's types and what a drag carries, declared for the headers that name them
// without needing their definitions (pointers, references, declarations); code that uses
// one includes its header.
namespace quillon::app::scan {

struct DragLabels;
struct Listing;
struct PinDrag;
struct PinDropMark;
struct PositionLabel;
class SortWarmUp;
class TabHost;
struct TabState;

}  // namespace quillon::app::scan
