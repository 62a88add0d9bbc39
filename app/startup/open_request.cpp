#include "app/startup/open_request.h"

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
        if (!sender.try_send(std::move(queued))) return;
        if (acknowledgement) (void)acknowledgement->try_send(quillon_linux::Acknowledgement{});
    };
}

}  // namespace quillon::app::startup
