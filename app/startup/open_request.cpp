#include "app/startup/open_request.h"

#include <memory>
#include <optional>
#include <utility>

namespace quillon::app::startup {

std::pair<OpenRequestSender, OpenRequestReceiver> make_open_request_channel() {
    return make_channel<OpenRequest>(0);
}

quillon_linux::RequestCallback bus_request_callback(OpenRequestSender sender) {
    return [sender = std::move(sender)](quillon_linux::IncomingRequest request,
                                        std::optional<quillon_linux::AcknowledgementSender> acknowledgement) mutable {
        OpenRequest queued{std::move(request), {}};
        if (acknowledgement) {
            // A caller that stopped waiting makes the send fail, which changes nothing.
            auto reply = std::make_shared<quillon_linux::AcknowledgementSender>(std::move(*acknowledgement));
            queued.acknowledgement = [reply] { (void)reply->try_send(quillon_linux::Acknowledgement{}); };
        }
        (void)sender.try_send(std::move(queued));
    };
}

}  // namespace quillon::app::startup
