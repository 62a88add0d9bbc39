#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/channel.h"
#include "linux/bus_requests.h"

// Requests to open targets in the running program: from a later start over the session
// bus, from the desktop's file-manager interface and from the platform. All of them
// travel over one unbounded channel to the main thread.
namespace quillon::app::startup {

// The bus's request (kind, targets as received, log form) as the main thread takes it.
struct OpenRequest : quillon_linux::IncomingRequest {
    // Called once after the main thread handled the request: it answers the bus caller.
    // Platform requests carry none.
    std::function<void()> acknowledgement;
};

using OpenRequestSender = Sender<OpenRequest>;
using OpenRequestReceiver = Receiver<OpenRequest>;

// The process's open-request channel: unbounded, so pushing never blocks.
std::pair<OpenRequestSender, OpenRequestReceiver> make_open_request_channel();

// The handler both bus objects call. It queues the request with its acknowledgement,
// which the main thread sends once it has handled the request: the bus caller hears yes
// only when this instance opened the targets within its wait, and otherwise opens them
// itself. A closed channel drops the acknowledgement unsent, which reads as no.
quillon_linux::RequestCallback bus_request_callback(OpenRequestSender sender);

}  // namespace quillon::app::startup
