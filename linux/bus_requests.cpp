/*
 * Holds the process's shared session-bus connection and the helpers its exported objects answer
 * with. The connection sits in one slot behind a mutex, which the first store fills and later
 * reads copy. An object passes a call to answer_standard_interfaces, which checks the arguments
 * with refuse_unexpected_body before it replies and reports whether the call was dealt with. The
 * remaining functions build text: request descriptions for logs and the introspection document.
 */
#include "linux/bus_requests.h"

#include <mutex>

#include <fmt/core.h>

namespace quillon_linux {

namespace {

// Guards the pointer in slot(), not the BusThread it points to; take it before each use of slot().
std::mutex slot_mutex;
// Never destroyed: detached threads (the file-manager claim at start) read it, possibly
// while the process runs its exit handlers; the system closes the connection at exit.
std::shared_ptr<BusThread>& slot() {
    static auto* connection = new std::shared_ptr<BusThread>;
    return *connection;
}

}  // namespace

// Quotes and backslashes get a backslash in front, so the target a"b is shown as ["a\"b"]. Other
// characters, line breaks included, pass unchanged, and an empty list gives [].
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

std::string IncomingRequest::text() const {
    return (kind == Kind::Reveal ? "Reveal(" : "Open(") + target_list_text(targets) + ")";
}

std::shared_ptr<BusThread> session_connection() {
    std::lock_guard lock(slot_mutex);
    // Returns a copy of the shared pointer, so the caller keeps the connection alive after the
    // lock is gone. It is null until something has been stored.
    return slot();
}

void store_session_connection(std::shared_ptr<BusThread> connection) {
    std::lock_guard lock(slot_mutex);
    // When the slot is taken, the refused connection stays in the parameter, which is destroyed
    // after the lock is released, so its destructor doesn't run under slot_mutex.
    if (!slot()) slot() = std::move(connection);
}

std::string introspection_xml(std::string_view own_interfaces) {
    constexpr std::string_view kStandard =
        R"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="xml_data" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="props" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
  </interface>
)";
    // The constant leaves its <node> element open so that own_interfaces lands inside it. That
    // text is inserted without escaping and must already be well-formed XML.
    std::string xml(kStandard);
    xml += own_interfaces;
    xml += "</node>\n";
    return xml;
}

// True means the call has been dealt with, which includes a refusal for wrong arguments and a
// reply that could not be built or sent. The caller must not answer such a call again.
bool answer_standard_interfaces(BusConnection& bus, const BusMessage& call, std::string_view introspection_xml) {
    constexpr std::string_view kProperties = "org.freedesktop.DBus.Properties";
    if (call.is_method_call("org.freedesktop.DBus.Introspectable", "Introspect")) {
        if (refuse_unexpected_body(bus, call, "")) return true;
        auto reply = bus.new_method_return(call);
        if (reply && reply->append_string(introspection_xml)) (void)bus.send(*reply);
        return true;
    }
    if (call.is_method_call(kProperties, "GetAll")) {
        if (refuse_unexpected_body(bus, call, "s")) return true;
        auto reply = bus.new_method_return(call);
        // Opening the array and closing it at once writes an empty a{sv}, the properties of an
        // object that has none.
        if (reply && reply->open_container('a', "{sv}") && reply->close_container()) (void)bus.send(*reply);
        return true;
    }
    const bool get = call.is_method_call(kProperties, "Get");
    if (get || call.is_method_call(kProperties, "Set")) {
        if (refuse_unexpected_body(bus, call, get ? "ss" : "ssv")) return true;
        // Copying a BusMessage adds a reference to the same message, so the read position is
        // shared with call. The rewind makes the reads below start at the first argument wherever
        // the position stood.
        BusMessage body = call;
        body.rewind();
        // The signature check has already ensured two leading strings. For Set the third argument,
        // the new value, is left unread.
        const std::string interface = body.read_string().value_or("");
        const std::string property = body.read_string().value_or("");
        (void)bus.reply_error(call, {std::string(bus_error::kUnknownProperty),
                                     fmt::format("Unknown interface {} or property {}.", interface, property)});
        return true;
    }
    return false;
}

bool refuse_unexpected_body(BusConnection& bus, const BusMessage& call, std::string_view expected) {
    // The whole signature must match: with "s" expected, both an empty body and "ss" are refused.
    // An empty expected string stands for a call without arguments.
    if (call.signature() == expected) return false;
    (void)bus.reply_error(call, {std::string(bus_error::kInvalidArgs),
                                 fmt::format("Invalid arguments '{}' to call {}.{}(), expecting '{}'.",
                                             call.signature(), call.interface(), call.member(), expected)});
    return true;
}

}  // namespace quillon_linux
