#include "linux/file_manager_service.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quillon_linux {

namespace {

// The object's own interface, after the standard ones.
constexpr std::string_view kOwnInterfaces =
    R"(  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders">
      <arg name="uris" type="as" direction="in"/>
      <arg name="_startup_id" type="s" direction="in"/>
    </method>
    <method name="ShowItems">
      <arg name="uris" type="as" direction="in"/>
      <arg name="_startup_id" type="s" direction="in"/>
    </method>
    <!-- Quillon has no properties window; showing the items is the nearest. -->
    <method name="ShowItemProperties">
      <arg name="uris" type="as" direction="in"/>
      <arg name="_startup_id" type="s" direction="in"/>
    </method>
  </interface>
)";

// What was last asked of the name, not what the bus granted.
std::mutex claim_mutex;
bool claimed = false;

bool handle_call(const RequestCallback& callback, BusConnection& bus, BusMessage& call) {
    if (answer_standard_interfaces(bus, call, file_manager1_introspection())) return true;
    if (call.interface() != kFileManager1Interface && !call.interface().empty()) return false;
    const auto kind = file_manager1_dispatch(call.member());
    if (!kind) return false;
    if (refuse_unexpected_body(bus, call, "ass")) return true;
    auto uris = call.read_strings();
    auto startup_id = call.read_string();  // read and dropped
    if (!uris || !startup_id) {
        (void)bus.reply_error(call, uris ? startup_id.error() : uris.error());
        return true;
    }
    if (callback) callback(IncomingRequest{*kind, std::move(*uris)}, std::nullopt);
    (void)bus.reply_empty(call);
    return true;
}

void call_daemon_and_drop(BusConnection& bus, std::string_view member) {
    auto call = bus.new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", member);
    if (call) (void)bus.call(*call);
}

}  // namespace

std::string_view file_manager1_introspection() {
    static const std::string xml = introspection_xml(kOwnInterfaces);
    return xml;
}

std::optional<IncomingRequest::Kind> file_manager1_dispatch(std::string_view member) {
    if (member == "ShowFolders") return IncomingRequest::Kind::Open;
    if (member == "ShowItems" || member == "ShowItemProperties") return IncomingRequest::Kind::Reveal;
    return std::nullopt;
}

std::expected<void, BusError> serve_file_manager1(BusConnection& bus, RequestCallback callback) {
    auto slot = bus.add_object(kFileManager1Path,
                               [callback = std::move(callback)](BusConnection& connection, BusMessage& call) {
                                   return handle_call(callback, connection, call);
                               });
    if (!slot) return std::unexpected(slot.error());
    slot->release();
    return {};
}

std::expected<void, BusError> claim_file_manager1(bool claim) {
    const auto connection = session_connection();
    if (!connection)
        return std::unexpected(BusError{std::string(bus_error::kFailed), "this process serves nothing on the bus"});
    // Held across the exchange so that the recorded state and the requests agree in order.
    std::lock_guard lock(claim_mutex);
    if (claimed == claim) return {};
    claimed = claim;
    std::expected<std::uint32_t, BusError> answer =
        std::unexpected(BusError{std::string(bus_error::kFailed), "the bus connection has ended"});
    (void)connection->run([claim, &answer](BusConnection& bus) {
        answer = claim
                     ? request_name(bus, kFileManager1Name, name_flag::kAllowReplacement | name_flag::kReplaceExisting)
                     : release_name(bus, kFileManager1Name);
    });
    if (!answer) return std::unexpected(std::move(answer.error()));
    return {};
}

void reload_dbus_config() {
    if (const auto connection = session_connection()) {
        connection->run([](BusConnection& bus) { call_daemon_and_drop(bus, "ReloadConfig"); });
        return;
    }
    auto bus = BusConnection::open_session();
    if (!bus) return;
    call_daemon_and_drop(*bus, "ReloadConfig");
}

}  // namespace quillon_linux
