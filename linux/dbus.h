#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linux/environment.h"

// The program's one way onto D-Bus: a thin layer over the system's bus library that
// every bus user shares (the single instance, the desktop's file-manager interface,
// drives, portals). Messages are built and read with typed calls; failures are values
// carrying the D-Bus error name and message.
struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace quillon_linux {

// A D-Bus error: its name ("org.freedesktop.DBus.Error.ServiceUnknown") and its text.
struct BusError {
    std::string name;
    std::string message;

    // The error a negative (or positive) errno stands for, named as the bus library
    // names it ("org.freedesktop.DBus.Error.InvalidArgs" for EINVAL).
    static BusError from_errno(int error_number);

    bool operator==(const BusError&) const = default;
};

// Standard error names the program answers with or looks for.
namespace bus_error {
inline constexpr std::string_view kFailed = "org.freedesktop.DBus.Error.Failed";
inline constexpr std::string_view kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
inline constexpr std::string_view kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
inline constexpr std::string_view kUnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
inline constexpr std::string_view kNoReply = "org.freedesktop.DBus.Error.NoReply";
inline constexpr std::string_view kNameHasNoOwner = "org.freedesktop.DBus.Error.NameHasNoOwner";
}  // namespace bus_error

enum class MessageKind : std::uint8_t { MethodCall, MethodReturn, MethodError, Signal };

// One message. Copies are further handles on the same message; the last one frees it.
// Reading walks the body from the front; appending extends a message not yet sent.
class BusMessage {
public:
    BusMessage() = default;
    BusMessage(const BusMessage& other);
    BusMessage(BusMessage&& other) noexcept : m_(std::exchange(other.m_, nullptr)) {}
    BusMessage& operator=(BusMessage other) noexcept {
        std::swap(m_, other.m_);
        return *this;
    }
    ~BusMessage();

    explicit operator bool() const { return m_ != nullptr; }

    // Header fields; empty where the message has none.
    MessageKind kind() const;
    std::string_view path() const;
    std::string_view interface() const;
    std::string_view member() const;
    std::string_view sender() const;
    std::string_view destination() const;
    // The body's whole signature ("as", "" for no body).
    std::string_view signature() const;
    bool is_method_call(std::string_view interface, std::string_view member) const;
    bool is_signal(std::string_view interface, std::string_view member) const;
    // The error an error reply carries.
    std::optional<BusError> error() const;

    // Header flags of a message not yet sent.
    void set_expect_reply(bool expect);
    void set_auto_start(bool auto_start);
    // Lets the service ask the user for authorization (polkit) while handling the call.
    void set_allow_interactive_authorization(bool allow);
    bool allows_interactive_authorization() const;
    // Whether the sender waits for a reply, and lets the bus start the service.
    bool expects_reply() const;
    bool auto_starts() const;

    // Typed appends; the names say the D-Bus type ("b", "y", "n", "q", "i", "u", "x",
    // "t", "d", "s", "o", "g", "h").
    std::expected<void, BusError> append_bool(bool value);
    std::expected<void, BusError> append_byte(std::uint8_t value);
    std::expected<void, BusError> append_int16(std::int16_t value);
    std::expected<void, BusError> append_uint16(std::uint16_t value);
    std::expected<void, BusError> append_int32(std::int32_t value);
    std::expected<void, BusError> append_uint32(std::uint32_t value);
    std::expected<void, BusError> append_int64(std::int64_t value);
    std::expected<void, BusError> append_uint64(std::uint64_t value);
    std::expected<void, BusError> append_double(double value);
    // Strings must be valid UTF-8 without NUL bytes; the library refuses others.
    std::expected<void, BusError> append_string(std::string_view value);
    std::expected<void, BusError> append_object_path(std::string_view value);
    // A string that must not outlive its use: our temporary copy is wiped, and the
    // message is marked so that the library wipes its buffers when it frees them.
    std::expected<void, BusError> append_secret_string(std::string_view value);
    std::expected<void, BusError> append_signature(std::string_view value);
    // The descriptor is duplicated into the message.
    std::expected<void, BusError> append_unix_fd(int fd);
    // "as" and "ay".
    std::expected<void, BusError> append_strings(std::span<const std::string> values);
    std::expected<void, BusError> append_bytes(std::span<const std::uint8_t> values);
    // Containers: type 'a' (array, contents the element signature), 'r' (struct), 'e'
    // (dictionary entry) or 'v' (variant, contents the value's signature). Each open is
    // matched by a close.
    std::expected<void, BusError> open_container(char type, std::string_view contents);
    std::expected<void, BusError> close_container();

    // Typed reads of the next value; a value of another type is an InvalidArgs error
    // and leaves the position unchanged.
    std::expected<bool, BusError> read_bool();
    std::expected<std::uint8_t, BusError> read_byte();
    std::expected<std::int16_t, BusError> read_int16();
    std::expected<std::uint16_t, BusError> read_uint16();
    std::expected<std::int32_t, BusError> read_int32();
    std::expected<std::uint32_t, BusError> read_uint32();
    std::expected<std::int64_t, BusError> read_int64();
    std::expected<std::uint64_t, BusError> read_uint64();
    std::expected<double, BusError> read_double();
    std::expected<std::string, BusError> read_string();
    std::expected<std::string, BusError> read_object_path();
    std::expected<std::string, BusError> read_signature();
    // The descriptor stays owned by the message; duplicate it to keep it.
    std::expected<int, BusError> read_unix_fd();
    std::expected<std::vector<std::string>, BusError> read_strings();
    std::expected<std::vector<std::uint8_t>, BusError> read_bytes();
    // Enters the next container of this type (contents may be empty to accept any);
    // false, without entering, when an enclosing array has no more elements.
    std::expected<bool, BusError> enter_container(char type, std::string_view contents = {});
    std::expected<void, BusError> exit_container();
    // The type and contents of the next value, or nothing at the end of the current
    // container.
    std::optional<std::pair<char, std::string>> peek_type();
    // Whether nothing is left in the current container (`whole`: in the whole body).
    bool at_end(bool whole = false);
    // Skips values of the given signature ("" skips the rest of the container).
    std::expected<void, BusError> skip(std::string_view types);
    // Back to the start of the body (`whole`) or of the current container.
    void rewind(bool whole = true);

    sd_bus_message* raw() const { return m_; }
    // A further handle on a message the library handed over.
    static BusMessage ref(sd_bus_message* message);

private:
    friend class BusConnection;
    explicit BusMessage(sd_bus_message* adopted) : m_(adopted) {}

    sd_bus_message* m_ = nullptr;
};

// A registration on a connection (an object, a match). Dropping it unregisters; a
// released slot stays registered for the life of the connection.
class BusSlot {
public:
    BusSlot() = default;
    BusSlot(BusSlot&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
    BusSlot& operator=(BusSlot&& other) noexcept;
    BusSlot(const BusSlot&) = delete;
    BusSlot& operator=(const BusSlot&) = delete;
    ~BusSlot();

    explicit operator bool() const { return slot_ != nullptr; }
    // Leaves the registration to the connection.
    void release();

private:
    friend class BusConnection;
    explicit BusSlot(sd_bus_slot* slot) : slot_(slot) {}

    sd_bus_slot* slot_ = nullptr;
};

// Answers of RequestName and ReleaseName, as the bus daemon sends them.
namespace name_reply {
inline constexpr std::uint32_t kPrimaryOwner = 1;
inline constexpr std::uint32_t kInQueue = 2;
inline constexpr std::uint32_t kExists = 3;
inline constexpr std::uint32_t kAlreadyOwner = 4;
inline constexpr std::uint32_t kReleased = 1;
inline constexpr std::uint32_t kNonExistent = 2;
inline constexpr std::uint32_t kNotOwner = 3;
}  // namespace name_reply

// Flags of RequestName.
namespace name_flag {
inline constexpr std::uint32_t kAllowReplacement = 1;
inline constexpr std::uint32_t kReplaceExisting = 2;
inline constexpr std::uint32_t kDoNotQueue = 4;
}  // namespace name_flag

// A connection to a bus. Copies are further handles on the same connection; the last
// one flushes and closes it. A connection is used by one thread at a time: handlers run on the
// thread that calls process() or call().
class BusConnection {
public:
    // Handles a method call addressed to a registered object; answers whether it has
    // replied. A call left unanswered gets the library's unknown-method error.
    // `bus` is a handle on the connection the call came in on.
    using ObjectHandler = std::function<bool(BusConnection& bus, BusMessage& call)>;
    // Receives a message that matched a rule.
    using MessageHandler = std::function<void(BusConnection& bus, BusMessage& message)>;

    // No limit of the call's own: it waits until the reply or the connection's end.
    static constexpr std::chrono::microseconds kNoTimeout = std::chrono::microseconds::max();
    static constexpr std::chrono::microseconds kDefaultTimeout = std::chrono::seconds(25);

    BusConnection() = default;

    // The user's session bus at `env`'s DBUS_SESSION_BUS_ADDRESS, else at
    // $XDG_RUNTIME_DIR/bus.
    static std::expected<BusConnection, BusError> open_session(const EnvironmentView& env = {});
    static std::expected<BusConnection, BusError> open_system();
    static std::expected<BusConnection, BusError> open_address(std::string_view address);

    explicit operator bool() const { return bus_ != nullptr; }
    // This connection's unique name (":1.42").
    std::string unique_name() const;
    bool is_open() const;

    std::expected<BusMessage, BusError> new_method_call(std::string_view destination, std::string_view path,
                                                        std::string_view interface, std::string_view member);
    std::expected<BusMessage, BusError> new_signal(std::string_view path, std::string_view interface,
                                                   std::string_view member);
    // Replies to `call` are built here and sent with send().
    std::expected<BusMessage, BusError> new_method_return(const BusMessage& call);
    std::expected<BusMessage, BusError> new_method_error(const BusMessage& call, const BusError& error);

    std::expected<void, BusError> send(BusMessage& message);
    // Sends an empty reply, or an error reply, to `call`.
    std::expected<void, BusError> reply_empty(const BusMessage& call);
    std::expected<void, BusError> reply_error(const BusMessage& call, const BusError& error);

    // Sends `call` and waits for its reply; an error reply comes back as its error.
    std::expected<BusMessage, BusError> call(BusMessage& call, std::chrono::microseconds timeout = kDefaultTimeout);

    // Registers `handler` for every call to the object at `path` (and to no other path).
    std::expected<BusSlot, BusError> add_object(std::string_view path, ObjectHandler handler);
    // Registers `handler` for messages matching `rule` (a D-Bus match rule); the bus
    // daemon is told of the rule.
    std::expected<BusSlot, BusError> add_match(std::string_view rule, MessageHandler handler);

    // Handles one pending message; answers whether there was one (call again until false).
    std::expected<bool, BusError> process();
    // Waits until something may be processed, at most `timeout`.
    std::expected<void, BusError> wait(std::chrono::microseconds timeout = kNoTimeout);
    // Writes out everything queued.
    std::expected<void, BusError> flush();
    // The library's default limit for method calls on this connection.
    std::expected<void, BusError> set_method_call_timeout(std::chrono::microseconds timeout);

    // For event loops: the descriptor, the poll events it waits for, and how long until
    // the library needs process() at the latest (nothing: no deadline).
    int fd() const;
    int events() const;
    std::optional<std::chrono::microseconds> timeout_left() const;

    sd_bus* raw() const { return bus_.get(); }
    // A further handle on a connection the library handed over.
    static BusConnection ref(sd_bus* bus);

private:
    explicit BusConnection(std::shared_ptr<sd_bus> bus) : bus_(std::move(bus)) {}
    // Takes over a connection this program opened: the last handle flushes and closes it.
    static BusConnection adopt(sd_bus* bus);

    // Handles made by ref() only hold a reference; they never close the connection.
    std::shared_ptr<sd_bus> bus_;
};

// Whether `path` is a valid object path: "/" alone, or "/"-separated non-empty elements
// of [A-Za-z0-9_] with no "/" at the end.
bool is_valid_object_path(std::string_view path);
// Whether `name` is a valid interface name.
bool is_valid_interface_name(std::string_view name);

// Plain calls to the bus daemon itself, answering its raw reply codes.
std::expected<std::uint32_t, BusError> request_name(BusConnection& bus, std::string_view name, std::uint32_t flags);
std::expected<std::uint32_t, BusError> release_name(BusConnection& bus, std::string_view name);
std::expected<std::string, BusError> name_owner(BusConnection& bus, std::string_view name);
std::expected<std::vector<std::string>, BusError> queued_owners(BusConnection& bus, std::string_view name);

// A connection served on a thread of its own: handlers run there, and other threads
// hand it work through run(). The thread keeps the connection until it ends.
class BusThread {
public:
    // Starts serving `bus` on a thread called `thread_name`.
    static std::expected<std::shared_ptr<BusThread>, BusError> start(BusConnection bus, std::string thread_name);
    ~BusThread();
    BusThread(const BusThread&) = delete;
    BusThread& operator=(const BusThread&) = delete;

    // Runs `task` on the bus thread and waits until it has run; on the bus thread
    // itself it runs at once. False when the connection has ended and `task` never ran.
    bool run(const std::function<void(BusConnection&)>& task);
    bool on_bus_thread() const;

    struct State;

private:
    explicit BusThread(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

}  // namespace quillon_linux
