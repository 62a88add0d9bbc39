#pragma once

// The places' types, declared for the headers that name them without needing their
// definitions (pointers, references, declarations); code that uses one includes its header.
namespace quillon::app::places {

struct AddCounts;
namespace network {
struct VirtualView;
}  // namespace network
using network::VirtualView;
struct Workspace;
struct WorkspaceList;
struct WorkspaceManagerState;

}  // namespace quillon::app::places
