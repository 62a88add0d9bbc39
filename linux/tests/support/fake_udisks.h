#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linux/dbus.h"

// A stand-in for UDisks2, served in the test process on a private bus that the test makes
// the system bus (DBUS_SYSTEM_BUS_ADDRESS): scripted objects, properties and answers.
namespace quillon_linux::testing {

// One property value: its signature and how to write it.
struct Value {
    std::string signature;
    std::function<void(BusMessage&)> write;
};

Value ay(std::string bytes);
Value str(std::string text);
Value obj(std::string path);
Value u64(std::uint64_t n);
Value u32(std::uint32_t n);
Value i32(std::int32_t n);
Value boolean(bool b);
Value aay(std::vector<std::string> list);
// An array of variants: a mount point list of the wrong shape.
Value av(std::vector<Value> list);

struct Interface {
    std::string name;
    std::vector<std::pair<std::string, Value>> properties;
};

struct Object {
    std::string path;
    std::vector<Interface> interfaces;
};

inline constexpr std::string_view kBlock = "org.freedesktop.UDisks2.Block";
inline constexpr std::string_view kFs = "org.freedesktop.UDisks2.Filesystem";
inline constexpr std::string_view kEnc = "org.freedesktop.UDisks2.Encrypted";
inline constexpr std::string_view kLoop = "org.freedesktop.UDisks2.Loop";
inline const std::string kDev = "/org/freedesktop/UDisks2/block_devices/";

// A partition: Block with the usual properties, plus the given further interfaces.
Object block(std::string name, std::string label, std::uint64_t size, std::vector<Interface> more = {},
             std::vector<std::pair<std::string, Value>> extra = {});

Interface filesystem(std::vector<std::string> mount_points);
Interface encrypted(std::string cleartext);

// A scripted answer to one method.
struct Reply {
    std::optional<BusError> error = {};
    std::string value = {};  // the reply's string or object path
    std::chrono::milliseconds delay{0};
};

// A method call as the service saw it.
struct SeenCall {
    std::string path = {};
    std::string member = {};
    std::string signature = {};
    bool interactive = false;
    bool expects_reply = false;
    bool auto_start = false;
    std::string first_string = {};  // Unlock's passphrase
    std::size_t options = 0;        // entries of the a{sv}
};

// Owns UDisks2's name on the bus at `address` and serves `objects` there: the object
// manager's listing, and the scripted answer to each method call on an object (a call
// with no answer scripted is left unhandled). Records every call it sees.
class FakeUdisks {
public:
    FakeUdisks(const std::string& address, std::vector<Object> objects);

    bool running() const { return thread_ != nullptr; }

    void script(const std::string& path, const std::string& member, Reply reply);
    void fail_listing(BusError error);
    std::vector<SeenCall> calls() const;

    // Sends a signal as UDisks2 does and waits until it is out: "InterfacesAdded" or
    // "InterfacesRemoved" of the object manager about `object` (with no interfaces), or,
    // for the properties interface, "PropertiesChanged" of `object` itself.
    bool signal(std::string_view interface, std::string_view member, const std::string& object);

private:
    std::vector<std::string> served_paths() const;
    bool manager_call(BusConnection& bus, BusMessage& call);
    bool object_call(BusConnection& bus, BusMessage& call);

    std::vector<Object> objects_;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::optional<BusError> listing_error_;
    std::vector<SeenCall> calls_;
    std::shared_ptr<BusThread> thread_;
};

}  // namespace quillon_linux::testing
