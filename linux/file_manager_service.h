#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "linux/bus_requests.h"
#include "linux/dbus.h"

// The desktop's file-manager interface (org.freedesktop.FileManager1): other programs
// ask through it to show folders and items, and the program holds its name while it is
// the default application for folders.
namespace quillon_linux {

inline constexpr std::string_view kFileManager1Name = "org.freedesktop.FileManager1";
inline constexpr std::string_view kFileManager1Path = "/org/freedesktop/FileManager1";
inline constexpr std::string_view kFileManager1Interface = "org.freedesktop.FileManager1";

// The introspection data of the exported object.
std::string_view file_manager1_introspection();

// The request a member of the interface turns its uris into; nothing for other members.
std::optional<IncomingRequest::Kind> file_manager1_dispatch(std::string_view member);

// Registers the object at /org/freedesktop/FileManager1 on `bus`, handing what it
// receives to `callback`. The registration lives as long as the connection.
std::expected<void, BusError> serve_file_manager1(BusConnection& bus, RequestCallback callback);

// Takes (true) or gives back (false) org.freedesktop.FileManager1 on the session
// connection and waits for the bus's answer. Does nothing when the same was asked last.
// An error when this process serves nothing on the bus, or when the request failed (the
// claim is still recorded, so the same request is not repeated); being queued behind an
// owner that keeps the name is no error.
std::expected<void, BusError> claim_file_manager1(bool claim);

// Asks the bus daemon to reread its configuration (so that a new or removed activation
// file counts), on the session connection or, without one, a connection of its own.
void reload_dbus_config();

}  // namespace quillon_linux
