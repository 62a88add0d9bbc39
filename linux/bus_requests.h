#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.h"
#include "linux/dbus.h"

// What the program's session-bus objects hand to the window side, and the one serving
// connection they share.
namespace quillon_linux {

// A request from the session bus for the window side: open the targets, or show them
// inside their folders. Targets are absolute paths or URIs, exactly as received.
struct IncomingRequest {
    enum class Kind : std::uint8_t { Open = 0, Reveal = 1 };

    Kind kind = Kind::Open;
    std::vector<std::string> targets;

    // The log form: the kind's name and the quoted targets, `Open(["/a", "/b"])`.
    std::string text() const;

    bool operator==(const IncomingRequest&) const = default;
};

// A list of targets as logs show it: `["/a", "/b"]`.
std::string target_list_text(const std::vector<std::string>& targets);

// The one empty message with which the window side says it has handled a request.
struct Acknowledgement {};
// The sending end of a one-shot acknowledgement; dropping it unsent reads as a closed
// channel on the waiting side.
using AcknowledgementSender = quillon::Sender<Acknowledgement>;

// Hands a request (with an acknowledgement sender for Open calls) to the window side.
// It must not block; when it cannot deliver it drops the sender.
using RequestCallback = std::function<void(IncomingRequest, std::optional<AcknowledgementSender>)>;

// The serving process's session-bus connection, run on its bus thread; nothing when
// this process serves nothing on the bus.
std::shared_ptr<BusThread> session_connection();

// Fills the slot when it is empty; a later connection is dropped and the first kept.
void store_session_connection(std::shared_ptr<BusThread> connection);

// The introspection data of an exported object without properties: the standard
// interfaces that answer_standard_interfaces serves, then `own_interfaces` (the object's
// own <interface> elements).
std::string introspection_xml(std::string_view own_interfaces);

// Answers the standard interfaces of an exported object without properties: Introspect
// with `introspection_xml`, Properties.GetAll with an empty dictionary, Get and Set with
// the unknown-property error. False for any other call.
bool answer_standard_interfaces(BusConnection& bus, const BusMessage& call, std::string_view introspection_xml);

// Refuses `call` with InvalidArgs when its body's signature is not `expected`; answers
// whether it did.
bool refuse_unexpected_body(BusConnection& bus, const BusMessage& call, std::string_view expected);

}  // namespace quillon_linux
