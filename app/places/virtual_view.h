#pragma once

#include "app/places/network/virtual_view.h"

// The places that are not folders, for the places and the areas above them: declared
// beside the network servers, which show two of them, and named here as the places' own.
namespace quillon::app::places {

using network::ServerShare;
using network::VirtualView;

}  // namespace quillon::app::places
