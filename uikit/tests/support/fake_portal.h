#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "linux/dbus.h"

namespace quillon::uikit::testing {

inline constexpr std::string_view kPortalName = "org.freedesktop.portal.Desktop";
// The fake portal's code for giving its name up instead of answering, as a portal that
// crashes while its dialog is open would.
inline constexpr std::uint32_t kVanish = 0xFFFFFFFF;

// One OpenFile call as the fake portal saw it; option values written as text.
struct PortalCall {
    std::string parent;
    std::string title;
    std::map<std::string, std::string> options;
    std::string sender;
};

// Stands in for the desktop's FileChooser portal on a private bus: records each OpenFile
// call, replies with the request's handle and answers on it with `code` and `uris`. With
// `spoof`, another connection first sends a Response of its own on the same handle.
class FakePortal {
public:
    FakePortal(const std::string& address, std::uint32_t code, std::vector<std::string> uris, bool spoof = false);
    // Gives the name up before the next fake of the same test asks for it.
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    bool running() const { return thread_ != nullptr; }
    std::vector<PortalCall> calls() const;

private:
    static std::map<std::string, std::string> read_options(quillon_linux::BusMessage& call);
    static void send_response(quillon_linux::BusConnection& bus, const std::string& handle, std::uint32_t code,
                              const std::vector<std::string>& uris);
    bool open_file(quillon_linux::BusConnection& bus, quillon_linux::BusMessage& call);

    std::uint32_t code_;
    std::vector<std::string> uris_;
    quillon_linux::BusConnection spoofer_;
    std::shared_ptr<quillon_linux::BusThread> thread_;
    mutable std::mutex mutex_;
    std::vector<PortalCall> calls_;
};

}  // namespace quillon::uikit::testing
