#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The places that are not folders (recent files, shared folders, the network, a server's
// shares, a tag's items, the Trash, a workspace's items): a tab shows one in place of its
// folder. They live beside the network servers, the lowest of the places that show them.
namespace quillon::app::places::network {

// One share a server offers: its name and its address.
struct ServerShare {
    std::string name;
    std::string uri;

    friend bool operator==(const ServerShare&, const ServerShare&) = default;
};

// A special view shown in place of a folder. Two views are the same view only when every
// field is equal, payload included.
struct VirtualView {
    enum class Kind : std::uint8_t { recents, shared, network, server, tag, trash, workspace };
    Kind kind = Kind::recents;
    std::string text{};  // the server address, the tag name or the workspace name
    std::uint64_t workspace_id = 0;
    std::vector<ServerShare> shares = {};  // a server's shares

    friend bool operator==(const VirtualView&, const VirtualView&) = default;
};

}  // namespace quillon::app::places::network
