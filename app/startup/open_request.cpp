#include "app/startup/open_request.h"

#include <optional>
#include <utility>

namespace quillon::app {

std::string target_list_text(const std::vector<std::string>& targets) {
    std::string out = "[";
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i > 0) out += ", ";
        out += '"';
        for (char c : targets[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    out += ']';
    return out;
}

std::string OpenRequest::text() const {
    return (kind == Kind::Reveal ? "Reveal(" : "Open(") + target_list_text(targets) + ")";
}

std::pair<OpenRequestSender, OpenRequestReceiver> make_open_request_channel() {
    return make_channel<OpenRequest>(0);
}

quillon_linux::RequestCallback bus_request_callback(OpenRequestSender sender) {
    return [sender = std::move(sender)](quillon_linux::IncomingRequest request,
                                        std::optional<quillon_linux::AcknowledgementSender> acknowledgement) mutable {
        OpenRequest queued{request.kind == quillon_linux::IncomingRequest::Kind::Reveal ? OpenRequest::Kind::Reveal
                                                                                        : OpenRequest::Kind::Open,
                           std::move(request.targets),
                           {}};
        if (!sender.try_send(std::move(queued))) return;
        if (acknowledgement) (void)acknowledgement->try_send(quillon_linux::Acknowledgement{});
    };
}

}  // namespace quillon::app
