#pragma once

// The places that are not folders, for the places and the areas above them; they are
// declared beside the network servers, which show two of them.
#include "app/places/network/virtual_view.h"
