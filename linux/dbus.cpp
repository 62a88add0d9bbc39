/*
 * Wraps the sd-bus C library in owning C++ types and runs a connection on a thread of its own.
 * BusMessage, BusSlot and BusConnection each hold library references and turn negative errno
 * results into BusError values. Incoming messages reach handlers through C callbacks that wrap the
 * raw pointers for the length of the call. BusThread repeats one cycle: run queued tasks, process
 * the bus until it is idle, then poll. Other threads use its connection through BusThread::run,
 * which queues a task and waits for it.
 */
#include "linux/dbus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "core/sys/thread.h"

namespace quillon_linux {

namespace {

// The library returns null for a header field that is absent, and a string_view must not be built
// from null. The view borrows the library's memory.
std::string_view view_or_empty(const char* text) {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// The library wants NUL-terminated strings; the views handed in rarely are.
std::string c_string(std::string_view text) {
    return std::string(text);
}

// A named error, such as one the peer replied with, says more than the errno, so it wins when it
// is set.
BusError error_from(const sd_bus_error& error, int r) {
    if (sd_bus_error_is_set(&error)) {
        return BusError{std::string(view_or_empty(error.name)), std::string(view_or_empty(error.message))};
    }
    return BusError::from_errno(r);
}

BusError invalid_args(std::string text) {
    return BusError{std::string(bus_error::kInvalidArgs), std::move(text)};
}

// Zero and positive results both count as success and the number is dropped. Callers that need to
// tell 0 from 1 look at the result themselves.
std::expected<void, BusError> check(int r) {
    if (r < 0) return std::unexpected(BusError::from_errno(r));
    return {};
}

// For fixed-size types the library reads the value through a pointer, so T must have exactly the
// size the type code implies. Strings don't go through here, because for them the library wants
// the character pointer itself.
template <typename T>
std::expected<void, BusError> append_basic(sd_bus_message* m, char type, const T& value) {
    if (m == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    return check(sd_bus_message_append_basic(m, type, &value));
}

// What a refused read wanted and found, so that a refused call says what it was given.
std::string mismatch_text(sd_bus_message* m, char wanted) {
    // Peeking doesn't move the read position. A number wanted where a string stands gives
    // "expected a value of type 'u', found 's'"; past the last value it ends in "found none".
    char found = 0;
    const char* contents = nullptr;
    std::string text = std::string("expected a value of type '") + wanted + "'";
    if (sd_bus_message_peek_type(m, &found, &contents) > 0) {
        text += ", found '";
        text += found;
        text += "'";
    } else {
        text += ", found none";
    }
    return text;
}

// Reads one basic value; a mismatch leaves the position where it was.
template <typename T>
std::expected<T, BusError> read_basic(sd_bus_message* m, char type) {
    if (m == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    // For string types T is const char*, and the pointer read here leads into the message's own
    // memory, so callers copy the text.
    T value{};
    const int r = sd_bus_message_read_basic(m, type, &value);
    // Zero means there is nothing left to read, which is as much a failure here as a wrong type.
    // Both come back as InvalidArgs with the text above.
    if (r <= 0) return std::unexpected(invalid_args(mismatch_text(m, type)));
    return value;
}

}  // namespace

// Takes the number with either sign, so both errno and a library result fit. For 0 the library
// sets no error, and the result is then kFailed with an empty message.
BusError BusError::from_errno(int error_number) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_error_set_errno(&error, error_number < 0 ? -error_number : error_number);
    // The strings are copied out before the free below, which may release them.
    BusError result{std::string(view_or_empty(error.name)), std::string(view_or_empty(error.message))};
    sd_bus_error_free(&error);
    if (result.name.empty()) result.name = std::string(bus_error::kFailed);
    return result;
}

// --- BusMessage ---

BusMessage::BusMessage(const BusMessage& other) : m_(other.m_ != nullptr ? sd_bus_message_ref(other.m_) : nullptr) {}

// Adds a reference for a message somebody else owns, such as one passed to a callback. The
// constructor from a raw pointer takes over a reference that the caller already holds.
BusMessage BusMessage::ref(sd_bus_message* message) {
    return BusMessage(message != nullptr ? sd_bus_message_ref(message) : nullptr);
}

BusMessage::~BusMessage() {
    if (m_ != nullptr) sd_bus_message_unref(m_);
}

// A null message leaves type at 0 and so reads as MethodCall; is_method_call therefore tests m_
// before it asks for the kind.
MessageKind BusMessage::kind() const {
    uint8_t type = 0;
    if (m_ != nullptr) sd_bus_message_get_type(m_, &type);
    switch (type) {
        case SD_BUS_MESSAGE_METHOD_RETURN:
            return MessageKind::MethodReturn;
        case SD_BUS_MESSAGE_METHOD_ERROR:
            return MessageKind::MethodError;
        case SD_BUS_MESSAGE_SIGNAL:
            return MessageKind::Signal;
        default:
            return MessageKind::MethodCall;
    }
}

// Like the other header getters, returns a view into the message, valid while a reference to the
// message is held, and an empty view for a missing field.
std::string_view BusMessage::path() const {
    return m_ ? view_or_empty(sd_bus_message_get_path(m_)) : "";
}
std::string_view BusMessage::interface() const {
    return m_ ? view_or_empty(sd_bus_message_get_interface(m_)) : "";
}
std::string_view BusMessage::member() const {
    return m_ ? view_or_empty(sd_bus_message_get_member(m_)) : "";
}
std::string_view BusMessage::sender() const {
    return m_ ? view_or_empty(sd_bus_message_get_sender(m_)) : "";
}
std::string_view BusMessage::destination() const {
    return m_ ? view_or_empty(sd_bus_message_get_destination(m_)) : "";
}
std::string_view BusMessage::signature() const {
    // The 1 asks for the signature of the complete body, whatever container the reader is in.
    return m_ ? view_or_empty(sd_bus_message_get_signature(m_, 1)) : "";
}

// A caller may leave the interface out of a method call. It then reads as empty and matches no
// named interface here.
bool BusMessage::is_method_call(std::string_view interface, std::string_view member) const {
    return m_ != nullptr && kind() == MessageKind::MethodCall && this->interface() == interface &&
           this->member() == member;
}

bool BusMessage::is_signal(std::string_view interface, std::string_view member) const {
    return m_ != nullptr && kind() == MessageKind::Signal && this->interface() == interface && this->member() == member;
}

std::optional<BusError> BusMessage::error() const {
    // No message, and a message that isn't an error, both give nullopt. Otherwise the strings are
    // copied, so the result outlives the message.
    if (m_ == nullptr) return std::nullopt;
    const sd_bus_error* error = sd_bus_message_get_error(m_);
    if (error == nullptr || !sd_bus_error_is_set(error)) return std::nullopt;
    return BusError{std::string(view_or_empty(error->name)), std::string(view_or_empty(error->message))};
}

void BusMessage::set_expect_reply(bool expect) {
    // Without a message the flag setters do nothing, while the getters below answer false, as they
    // also do when the library reports a failure.
    if (m_ != nullptr) sd_bus_message_set_expect_reply(m_, expect);
}

void BusMessage::set_auto_start(bool auto_start) {
    if (m_ != nullptr) sd_bus_message_set_auto_start(m_, auto_start);
}

void BusMessage::set_allow_interactive_authorization(bool allow) {
    if (m_ != nullptr) sd_bus_message_set_allow_interactive_authorization(m_, allow);
}

bool BusMessage::allows_interactive_authorization() const {
    return m_ != nullptr && sd_bus_message_get_allow_interactive_authorization(m_) > 0;
}

bool BusMessage::expects_reply() const {
    return m_ != nullptr && sd_bus_message_get_expect_reply(m_) > 0;
}

bool BusMessage::auto_starts() const {
    return m_ != nullptr && sd_bus_message_get_auto_start(m_) > 0;
}

std::expected<void, BusError> BusMessage::append_bool(bool value) {
    // The library reads a 'b' through a pointer to int. A pointer to a one-byte bool would make it
    // read past the value.
    const int v = value ? 1 : 0;
    return append_basic(m_, 'b', v);
}
std::expected<void, BusError> BusMessage::append_byte(std::uint8_t value) {
    return append_basic(m_, 'y', value);
}
std::expected<void, BusError> BusMessage::append_int16(std::int16_t value) {
    return append_basic(m_, 'n', value);
}
std::expected<void, BusError> BusMessage::append_uint16(std::uint16_t value) {
    return append_basic(m_, 'q', value);
}
std::expected<void, BusError> BusMessage::append_int32(std::int32_t value) {
    return append_basic(m_, 'i', value);
}
std::expected<void, BusError> BusMessage::append_uint32(std::uint32_t value) {
    return append_basic(m_, 'u', value);
}
std::expected<void, BusError> BusMessage::append_int64(std::int64_t value) {
    return append_basic(m_, 'x', value);
}
std::expected<void, BusError> BusMessage::append_uint64(std::uint64_t value) {
    return append_basic(m_, 't', value);
}
std::expected<void, BusError> BusMessage::append_double(double value) {
    return append_basic(m_, 'd', value);
}

std::expected<void, BusError> BusMessage::append_string(std::string_view value) {
    if (m_ == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    // c_str() ends at the first NUL, so "a", NUL, "b" would be sent as "a" without any error.
    if (value.find('\0') != std::string_view::npos) return std::unexpected(invalid_args("string holds a NUL byte"));
    const std::string text = c_string(value);
    return check(sd_bus_message_append_basic(m_, 's', text.c_str()));
}

std::expected<void, BusError> BusMessage::append_secret_string(std::string_view value) {
    if (m_ == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    if (value.find('\0') != std::string_view::npos) return std::unexpected(invalid_args("string holds a NUL byte"));
    // Marking the message sensitive makes the library erase its memory when it is freed. It comes
    // before the append, and a failure returns before any copy of the secret exists here.
    if (auto r = check(sd_bus_message_sensitive(m_)); !r) return r;
    std::string text(value.size() + 1, '\0');
    std::memcpy(text.data(), value.data(), value.size());
    auto result = check(sd_bus_message_append_basic(m_, 's', text.c_str()));
    // explicit_bzero isn't optimised away as a memset before destruction could be. It clears this
    // copy on success and failure alike; the caller's own buffer stays as it was.
    explicit_bzero(text.data(), text.size());
    return result;
}

std::expected<void, BusError> BusMessage::append_object_path(std::string_view value) {
    if (m_ == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    const std::string text = c_string(value);
    return check(sd_bus_message_append_basic(m_, 'o', text.c_str()));
}

std::expected<void, BusError> BusMessage::append_signature(std::string_view value) {
    if (m_ == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    const std::string text = c_string(value);
    return check(sd_bus_message_append_basic(m_, 'g', text.c_str()));
}

std::expected<void, BusError> BusMessage::append_unix_fd(int fd) {
    // The library duplicates the descriptor into the message, so the caller still owns fd and
    // closes it.
    return append_basic(m_, 'h', fd);
}

std::expected<void, BusError> BusMessage::append_strings(std::span<const std::string> values) {
    if (auto r = open_container('a', "s"); !r) return r;
    for (const std::string& value : values) {
        // An early return leaves the array open, so after an error the message must be dropped
        // rather than sent.
        if (auto r = append_string(value); !r) return r;
    }
    return close_container();
}

std::expected<void, BusError> BusMessage::append_bytes(std::span<const std::uint8_t> values) {
    if (m_ == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    return check(sd_bus_message_append_array(m_, 'y', values.data(), values.size()));
}

// The contents are the signature inside the container: 'a' with "s" is a list of strings, 'a' with
// "{sv}" a dictionary. Each successful open needs its own close_container before the message is
// sent.
std::expected<void, BusError> BusMessage::open_container(char type, std::string_view contents) {
    if (m_ == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    const std::string text = c_string(contents);
    return check(sd_bus_message_open_container(m_, type, text.c_str()));
}

std::expected<void, BusError> BusMessage::close_container() {
    if (m_ == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    return check(sd_bus_message_close_container(m_));
}

std::expected<bool, BusError> BusMessage::read_bool() {
    // Read into an int for the same reason as in append_bool: the library writes a full int for
    // 'b'.
    auto value = read_basic<int>(m_, 'b');
    if (!value) return std::unexpected(value.error());
    return *value != 0;
}
std::expected<std::uint8_t, BusError> BusMessage::read_byte() {
    return read_basic<std::uint8_t>(m_, 'y');
}
std::expected<std::int16_t, BusError> BusMessage::read_int16() {
    return read_basic<std::int16_t>(m_, 'n');
}
std::expected<std::uint16_t, BusError> BusMessage::read_uint16() {
    return read_basic<std::uint16_t>(m_, 'q');
}
std::expected<std::int32_t, BusError> BusMessage::read_int32() {
    return read_basic<std::int32_t>(m_, 'i');
}
std::expected<std::uint32_t, BusError> BusMessage::read_uint32() {
    return read_basic<std::uint32_t>(m_, 'u');
}
std::expected<std::int64_t, BusError> BusMessage::read_int64() {
    return read_basic<std::int64_t>(m_, 'x');
}
std::expected<std::uint64_t, BusError> BusMessage::read_uint64() {
    return read_basic<std::uint64_t>(m_, 't');
}
std::expected<double, BusError> BusMessage::read_double() {
    return read_basic<double>(m_, 'd');
}

std::expected<std::string, BusError> BusMessage::read_string() {
    auto value = read_basic<const char*>(m_, 's');
    if (!value) return std::unexpected(value.error());
    // Copied because the pointer belongs to the message and dies with its last reference.
    return std::string(view_or_empty(*value));
}

std::expected<std::string, BusError> BusMessage::read_object_path() {
    auto value = read_basic<const char*>(m_, 'o');
    if (!value) return std::unexpected(value.error());
    return std::string(view_or_empty(*value));
}

std::expected<std::string, BusError> BusMessage::read_signature() {
    auto value = read_basic<const char*>(m_, 'g');
    if (!value) return std::unexpected(value.error());
    return std::string(view_or_empty(*value));
}

std::expected<int, BusError> BusMessage::read_unix_fd() {
    // The descriptor stays owned by the message. A caller that needs it for longer must duplicate
    // it, and must not close this one.
    return read_basic<int>(m_, 'h');
}

std::expected<std::vector<std::string>, BusError> BusMessage::read_strings() {
    auto entered = enter_container('a', "s");
    if (!entered) return std::unexpected(entered.error());
    std::vector<std::string> values;
    // False means there was no value left to enter, which gives an empty list instead of an error.
    // A value of another type has already failed above.
    if (!*entered) return values;
    while (!at_end()) {
        auto value = read_string();
        // On a wrong element the read position stays inside the array; rewind before reading the
        // message again.
        if (!value) return std::unexpected(value.error());
        values.push_back(std::move(*value));
    }
    if (auto r = exit_container(); !r) return std::unexpected(r.error());
    return values;
}

std::expected<std::vector<std::uint8_t>, BusError> BusMessage::read_bytes() {
    if (m_ == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    const void* data = nullptr;
    size_t size = 0;
    // Zero, nothing left to read, is an error here, unlike in read_strings. An array that is
    // present but empty succeeds and gives an empty vector.
    if (sd_bus_message_read_array(m_, 'y', &data, &size) <= 0)
        return std::unexpected(invalid_args(mismatch_text(m_, 'a')));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The block belongs to the message, hence the copy. One element is one byte, so the size the
    // library gives in bytes is also the count.
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

std::expected<bool, BusError> BusMessage::enter_container(char type, std::string_view contents) {
    if (m_ == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    const std::string text = c_string(contents);
    // An empty contents is passed as null, which enters the container whatever it holds.
    const int r = sd_bus_message_enter_container(m_, type, contents.empty() ? nullptr : text.c_str());
    if (r < 0) return std::unexpected(invalid_args(mismatch_text(m_, type)));
    // True means the container was entered and needs a matching exit_container; false means there
    // was none left and the position hasn't moved.
    return r > 0;
}

std::expected<void, BusError> BusMessage::exit_container() {
    if (m_ == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    // The library refuses to leave a container with unread values in it, so read or skip them
    // first.
    return check(sd_bus_message_exit_container(m_));
}

// Leaves the read position alone. The string is the signature inside a container and is empty for
// a basic type; nullopt covers the end, a failure and a null message.
std::optional<std::pair<char, std::string>> BusMessage::peek_type() {
    if (m_ == nullptr) return std::nullopt;
    char type = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(m_, &type, &contents) <= 0) return std::nullopt;
    return std::pair<char, std::string>(type, std::string(view_or_empty(contents)));
}

bool BusMessage::at_end(bool whole) {
    // A null message counts as ended, so a loop that reads until at_end stops at once. With whole
    // set, the question is about the entire message rather than the current container.
    return m_ == nullptr || sd_bus_message_at_end(m_, whole) > 0;
}

std::expected<void, BusError> BusMessage::skip(std::string_view types) {
    if (m_ == nullptr) return std::unexpected(BusError::from_errno(-EINVAL));
    const std::string text = c_string(types);
    // With no types given, null makes the library skip exactly one complete value.
    if (sd_bus_message_skip(m_, types.empty() ? nullptr : text.c_str()) < 0) {
        return std::unexpected(invalid_args("cannot skip '" + text + "'"));
    }
    return {};
}

void BusMessage::rewind(bool whole) {
    // With whole set the position returns to the start of the message; otherwise it returns to the
    // start of the current container.
    if (m_ != nullptr) sd_bus_message_rewind(m_, whole);
}

// --- BusSlot ---

BusSlot& BusSlot::operator=(BusSlot&& other) noexcept {
    // Without this test a self-move would drop the slot's reference and then keep the dangling
    // pointer.
    if (this != &other) {
        // Letting go of the old slot removes its handler from the connection, so assigning over a
        // live BusSlot ends that registration.
        if (slot_ != nullptr) sd_bus_slot_unref(slot_);
        slot_ = std::exchange(other.slot_, nullptr);
    }
    return *this;
}

BusSlot::~BusSlot() {
    // Dropping the last reference unregisters the handler. The BusSlot must therefore be kept as
    // long as callbacks are wanted, unless release() has handed the slot to the connection.
    if (slot_ != nullptr) sd_bus_slot_unref(slot_);
}

void BusSlot::release() {
    if (slot_ == nullptr) return;
    // A floating slot is held by its connection, which takes a reference of its own: ours
    // goes too, so the slot and its handler end with the connection.
    sd_bus_slot_set_floating(slot_, 1);
    sd_bus_slot_unref(std::exchange(slot_, nullptr));
}

// --- BusConnection ---

namespace {

// Matches the library's destroy callback type. Handler must be the exact type that was allocated,
// since the pointer arrives as void*.
template <typename Handler>
void delete_handler(void* userdata) {
    delete static_cast<Handler*>(userdata);
}

}  // namespace

// Shares a connection owned elsewhere: it takes one more reference and gives back just that one.
// The callbacks below wrap their bus this way, so the end of a callback doesn't flush or close it.
BusConnection BusConnection::ref(sd_bus* bus) {
    if (bus == nullptr) return BusConnection();
    return BusConnection(std::shared_ptr<sd_bus>(sd_bus_ref(bus), [](sd_bus* b) { sd_bus_unref(b); }));
}

// Takes over the caller's reference. When the last copy of the returned connection goes, queued
// messages are flushed and the connection is closed.
BusConnection BusConnection::adopt(sd_bus* bus) {
    return BusConnection(std::shared_ptr<sd_bus>(bus, [](sd_bus* b) { sd_bus_flush_close_unref(b); }));
}

std::expected<BusConnection, BusError> BusConnection::open_address(std::string_view address) {
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r < 0) return std::unexpected(BusError::from_errno(r));
    // Adopted before anything else can fail, so that the error return below releases the bus as
    // well.
    BusConnection connection = adopt(bus);
    const std::string text = c_string(address);
    r = sd_bus_set_address(bus, text.c_str());
    // Both settings must come before the start. As a bus client the connection greets the daemon
    // and receives a unique name. Each step runs only if the one before it worked, so r keeps the
    // first failure.
    if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0) r = sd_bus_start(bus);
    if (r < 0) return std::unexpected(BusError::from_errno(r));
    return connection;
}

std::expected<BusConnection, BusError> BusConnection::open_session(const EnvironmentView& env) {
    // An empty variable counts as unset. An address that is set but fails to open is returned as
    // the error, without trying the runtime folder.
    if (const auto address = env.get("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty()) {
        return open_address(*address);
    }
    if (const auto runtime = env.get("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        // XDG_RUNTIME_DIR=/run/user/1000 gives unix:path=/run/user/1000/bus.
        return open_address("unix:path=" + std::string(*runtime) + "/bus");
    }
    return std::unexpected(BusError{std::string(bus_error::kFailed), "no session bus address"});
}

std::expected<BusConnection, BusError> BusConnection::open_system() {
    sd_bus* bus = nullptr;
    // This opens a connection of its own, not the library's shared default one, so adopt may close
    // it at the end.
    const int r = sd_bus_open_system(&bus);
    if (r < 0) return std::unexpected(BusError::from_errno(r));
    return adopt(bus);
}

std::string BusConnection::unique_name() const {
    const char* name = nullptr;
    // No connection and a failed query both give an empty name.
    if (bus_ == nullptr || sd_bus_get_unique_name(bus_.get(), &name) < 0) return {};
    return std::string(view_or_empty(name));
}

bool BusConnection::is_open() const {
    return bus_ != nullptr && sd_bus_is_open(bus_.get()) > 0;
}

std::expected<BusMessage, BusError> BusConnection::new_method_call(std::string_view destination, std::string_view path,
                                                                   std::string_view interface,
                                                                   std::string_view member) {
    if (bus_ == nullptr) return std::unexpected(BusError::from_errno(-ENOTCONN));
    // Named copies keep the NUL-terminated text alive until the library call has returned.
    const std::string d = c_string(destination), p = c_string(path), i = c_string(interface), m = c_string(member);
    sd_bus_message* message = nullptr;
    // An empty destination or interface is passed as null, which leaves that header field out of
    // the message.
    const int r = sd_bus_message_new_method_call(bus_.get(), &message, destination.empty() ? nullptr : d.c_str(),
                                                 p.c_str(), interface.empty() ? nullptr : i.c_str(), m.c_str());
    if (r < 0) return std::unexpected(BusError::from_errno(r));
    return BusMessage(message);
}

std::expected<BusMessage, BusError> BusConnection::new_signal(std::string_view path, std::string_view interface,
                                                              std::string_view member) {
    if (bus_ == nullptr) return std::unexpected(BusError::from_errno(-ENOTCONN));
    const std::string p = c_string(path), i = c_string(interface), m = c_string(member);
    sd_bus_message* message = nullptr;
    const int r = sd_bus_message_new_signal(bus_.get(), &message, p.c_str(), i.c_str(), m.c_str());
    if (r < 0) return std::unexpected(BusError::from_errno(r));
    return BusMessage(message);
}

// The reply's destination and serial come from call, so it must be a method call that was
// received, not one still being built.
std::expected<BusMessage, BusError> BusConnection::new_method_return(const BusMessage& call) {
    if (!call) return std::unexpected(BusError::from_errno(-EINVAL));
    sd_bus_message* message = nullptr;
    const int r = sd_bus_message_new_method_return(call.m_, &message);
    if (r < 0) return std::unexpected(BusError::from_errno(r));
    return BusMessage(message);
}

std::expected<BusMessage, BusError> BusConnection::new_method_error(const BusMessage& call, const BusError& error) {
    if (!call) return std::unexpected(BusError::from_errno(-EINVAL));
    // An error message can't go out without an error name, hence the fallback.
    const std::string name = error.name.empty() ? std::string(bus_error::kFailed) : error.name;
    // The library struct only points at name and error.message; both must live until the message
    // has been created.
    const sd_bus_error e = SD_BUS_ERROR_MAKE_CONST(name.c_str(), error.message.c_str());
    sd_bus_message* message = nullptr;
    const int r = sd_bus_message_new_method_error(call.m_, &message, &e);
    if (r < 0) return std::unexpected(BusError::from_errno(r));
    return BusMessage(message);
}

std::expected<void, BusError> BusConnection::send(BusMessage& message) {
    if (bus_ == nullptr || !message) return std::unexpected(BusError::from_errno(-ENOTCONN));
    // No cookie is asked for, which tells the library that no reply is awaited. The message may
    // still be queued when this returns, so success doesn't mean it has arrived.
    return check(sd_bus_send(bus_.get(), message.m_, nullptr));
}

std::expected<void, BusError> BusConnection::reply_empty(const BusMessage& call) {
    auto reply = new_method_return(call);
    if (!reply) return std::unexpected(reply.error());
    return send(*reply);
}

std::expected<void, BusError> BusConnection::reply_error(const BusMessage& call, const BusError& error) {
    auto reply = new_method_error(call, error);
    if (!reply) return std::unexpected(reply.error());
    return send(*reply);
}

std::expected<void, BusError> BusConnection::set_method_call_timeout(std::chrono::microseconds timeout) {
    if (bus_ == nullptr) return std::unexpected(BusError::from_errno(-ENOTCONN));
    // Zero and negative times become 1 microsecond, since 0 would restore the library's default
    // instead of setting a short limit.
    const uint64_t usec =
        timeout == kNoTimeout ? UINT64_MAX : static_cast<uint64_t>(std::max<std::int64_t>(timeout.count(), 1));
    return check(sd_bus_set_method_call_timeout(bus_.get(), usec));
}

bool is_valid_object_path(std::string_view path) {
    // The NUL test comes first because the library would see just the text before it: "/a", NUL,
    // "b" would pass as "/a".
    return path.find('\0') == std::string_view::npos && sd_bus_object_path_is_valid(c_string(path).c_str());
}

bool is_valid_interface_name(std::string_view name) {
    return name.find('\0') == std::string_view::npos && sd_bus_interface_name_is_valid(c_string(name).c_str());
}

// Blocks the calling thread until the reply, an error or the timeout. An error reply from the peer
// comes back as the unexpected value with the peer's error name, not as a message.
std::expected<BusMessage, BusError> BusConnection::call(BusMessage& call, std::chrono::microseconds timeout) {
    if (bus_ == nullptr || !call) return std::unexpected(BusError::from_errno(-ENOTCONN));
    // The library reads UINT64_MAX as no limit and 0 as its own default.
    const uint64_t usec =
        timeout == kNoTimeout ? UINT64_MAX : static_cast<uint64_t>(std::max<std::int64_t>(timeout.count(), 1));
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call(bus_.get(), call.m_, usec, &error, &reply);
    if (r < 0) {
        // Copied before the free, which releases the strings that error points to.
        BusError result = error_from(error, r);
        sd_bus_error_free(&error);
        return std::unexpected(std::move(result));
    }
    sd_bus_error_free(&error);
    return BusMessage(reply);
}

namespace {

// The library owns m during the callback, so message and bus are wrapped with references of their
// own. A handler may keep copies of either after it returns.
int run_object_handler(sd_bus_message* m, void* userdata, sd_bus_error* /*error*/) {
    auto* handler = static_cast<BusConnection::ObjectHandler*>(userdata);
    BusMessage call = BusMessage::ref(m);
    BusConnection bus = BusConnection::ref(sd_bus_message_get_bus(m));
    try {
        // 1 tells the library that the call was handled. With 0 it goes on looking and, if nothing
        // else takes the call, answers with an error itself.
        return (*handler)(bus, call) ? 1 : 0;
    } catch (...) {
        // An exception must not travel through the library's C frames. The negative result makes
        // it send the caller an error reply.
        return -EIO;
    }
}

int run_message_handler(sd_bus_message* m, void* userdata, sd_bus_error* /*error*/) {
    auto* handler = static_cast<BusConnection::MessageHandler*>(userdata);
    BusMessage message = BusMessage::ref(m);
    BusConnection bus = BusConnection::ref(sd_bus_message_get_bus(m));
    try {
        (*handler)(bus, message);
    } catch (...) {
    }
    // Zero lets other matches see the same message, so one handler can't hide a signal from
    // another. An exception is dropped above, as nobody waits for an answer.
    return 0;
}

}  // namespace

std::expected<BusSlot, BusError> BusConnection::add_object(std::string_view path, ObjectHandler handler) {
    if (bus_ == nullptr) return std::unexpected(BusError::from_errno(-ENOTCONN));
    // The library stores just a void*, so the handler needs an address that lasts beyond this
    // call.
    auto* holder = new ObjectHandler(std::move(handler));
    const std::string p = c_string(path);
    sd_bus_slot* slot = nullptr;
    const int r = sd_bus_add_object(bus_.get(), &slot, p.c_str(), run_object_handler, holder);
    if (r < 0) {
        // No slot exists after a failure, so nothing else would delete the holder.
        delete holder;
        return std::unexpected(BusError::from_errno(r));
    }
    // From here the slot owns the holder and deletes it when the slot itself is freed, whether
    // through BusSlot or with the connection.
    sd_bus_slot_set_destroy_callback(slot, delete_handler<ObjectHandler>);
    return BusSlot(slot);
}

std::expected<BusSlot, BusError> BusConnection::add_match(std::string_view rule, MessageHandler handler) {
    if (bus_ == nullptr) return std::unexpected(BusError::from_errno(-ENOTCONN));
    auto* holder = new MessageHandler(std::move(handler));
    const std::string text = c_string(rule);
    sd_bus_slot* slot = nullptr;
    // Registering a match waits for the daemon's answer, so a malformed rule fails here. The
    // handler is owned as in add_object.
    const int r = sd_bus_add_match(bus_.get(), &slot, text.c_str(), run_message_handler, holder);
    if (r < 0) {
        delete holder;
        return std::unexpected(BusError::from_errno(r));
    }
    sd_bus_slot_set_destroy_callback(slot, delete_handler<MessageHandler>);
    return BusSlot(slot);
}

std::expected<bool, BusError> BusConnection::process() {
    if (bus_ == nullptr) return std::unexpected(BusError::from_errno(-ENOTCONN));
    // One call handles at most a single step, such as one incoming message. True means there may
    // be more, so repeat until it is false before waiting on the descriptor.
    const int r = sd_bus_process(bus_.get(), nullptr);
    if (r < 0) return std::unexpected(BusError::from_errno(r));
    return r > 0;
}

std::expected<void, BusError> BusConnection::wait(std::chrono::microseconds timeout) {
    if (bus_ == nullptr) return std::unexpected(BusError::from_errno(-ENOTCONN));
    const uint64_t usec =
        timeout == kNoTimeout ? UINT64_MAX : static_cast<uint64_t>(std::max<std::int64_t>(timeout.count(), 0));
    const int r = sd_bus_wait(bus_.get(), usec);
    // A signal ends the wait early and counts as success, as a timeout does. Callers must go back
    // to process() rather than assume that something arrived.
    if (r < 0 && r != -EINTR) return std::unexpected(BusError::from_errno(r));
    return {};
}

std::expected<void, BusError> BusConnection::flush() {
    if (bus_ == nullptr) return std::unexpected(BusError::from_errno(-ENOTCONN));
    // Blocks until the queued messages have been written out.
    return check(sd_bus_flush(bus_.get()));
}

int BusConnection::fd() const {
    // poll ignores a negative descriptor, so -1 can stand in a poll list.
    return bus_ != nullptr ? sd_bus_get_fd(bus_.get()) : -1;
}

int BusConnection::events() const {
    // The events depend on what the connection is waiting for at the moment, so ask again before
    // each poll.
    return bus_ != nullptr ? sd_bus_get_events(bus_.get()) : 0;
}

std::optional<std::chrono::microseconds> BusConnection::timeout_left() const {
    uint64_t usec = 0;
    // Nullopt stands for no deadline, and a failed query gives the same.
    if (bus_ == nullptr || sd_bus_get_timeout(bus_.get(), &usec) < 0 || usec == UINT64_MAX) return std::nullopt;
    // An absolute CLOCK_MONOTONIC time.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t now_usec = static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    // With a deadline at 5,000,000 and the clock at 4,998,500 this gives 1,500 microseconds. A
    // deadline already past gives 0, where the unsigned subtraction would wrap to a huge number.
    return std::chrono::microseconds(usec > now_usec ? usec - now_usec : 0);
}

// --- calls to the bus daemon ---

namespace {

// The body callback appends the arguments; if it fails, nothing is sent. An empty one sends the
// call without arguments.
std::expected<BusMessage, BusError> call_daemon(BusConnection& bus, std::string_view member,
                                                const std::function<std::expected<void, BusError>(BusMessage&)>& body) {
    auto call = bus.new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", member);
    if (!call) return std::unexpected(call.error());
    if (body) {
        if (auto r = body(*call); !r) return std::unexpected(r.error());
    }
    return bus.call(*call);
}

}  // namespace

// The result is the daemon's reply code, not a yes or no: a name that is queued for or owned by
// another also arrives as a value. The caller must compare the code before it acts as the owner.
std::expected<std::uint32_t, BusError> request_name(BusConnection& bus, std::string_view name, std::uint32_t flags) {
    auto reply = call_daemon(bus, "RequestName", [&](BusMessage& m) -> std::expected<void, BusError> {
        if (auto r = m.append_string(name); !r) return r;
        return m.append_uint32(flags);
    });
    if (!reply) return std::unexpected(reply.error());
    return reply->read_uint32();
}

std::expected<std::uint32_t, BusError> release_name(BusConnection& bus, std::string_view name) {
    auto reply = call_daemon(bus, "ReleaseName", [&](BusMessage& m) { return m.append_string(name); });
    if (!reply) return std::unexpected(reply.error());
    return reply->read_uint32();
}

// A name that nobody owns is an error reply from the daemon, so it arrives as a BusError and not
// as an empty string.
std::expected<std::string, BusError> name_owner(BusConnection& bus, std::string_view name) {
    auto reply = call_daemon(bus, "GetNameOwner", [&](BusMessage& m) { return m.append_string(name); });
    if (!reply) return std::unexpected(reply.error());
    return reply->read_string();
}

std::expected<std::vector<std::string>, BusError> queued_owners(BusConnection& bus, std::string_view name) {
    auto reply = call_daemon(bus, "ListQueuedOwners", [&](BusMessage& m) { return m.append_string(name); });
    if (!reply) return std::unexpected(reply.error());
    return reply->read_strings();
}

// --- BusThread ---

struct BusThread::State {
    // Once the loop has started, this is used on the bus thread alone, which is why other threads
    // pass tasks instead of calling it.
    BusConnection bus;
    // An eventfd polled beside the bus, so that another thread can end the poll.
    int wake_fd = -1;
    // Written by start() and by the loop itself, and read from any thread without the mutex, hence
    // atomic.
    std::atomic<std::thread::id> thread_id;
    // Guards tasks, stopping, ended and the flags inside each queued Task.
    std::mutex mutex;
    std::condition_variable done_cv;
    // Lives on the stack of the thread waiting in run(), so a pointer to it is good only until
    // that thread can see done. ran separates a task that was carried out from one discarded at
    // the end.
    struct Task {
        const std::function<void(BusConnection&)>* body;
        bool done = false;
        bool ran = false;
    };
    std::deque<Task*> tasks;
    // Set by the destructor as a request; ended below is set by the loop as it leaves, which also
    // happens when the connection fails.
    bool stopping = false;
    bool ended = false;

    ~State() {
        if (wake_fd >= 0) close(wake_fd);
    }

    void wake() const {
        const uint64_t one = 1;
        // Writes add up in the eventfd's counter, so several wakes before the loop looks are
        // cleared by one read.
        [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
    }

    // Runs the queued tasks; answers false once asked to stop.
    bool run_tasks() {
        uint64_t count = 0;
        // The counter is cleared before the queue is looked at. A task queued later raises it
        // again and the next poll returns at once; clearing it afterwards could swallow that wake
        // and leave the task waiting. The descriptor is non-blocking, so a zero counter doesn't
        // stop the loop here.
        [[maybe_unused]] const ssize_t n = ::read(wake_fd, &count, sizeof count);
        for (;;) {
            Task* task = nullptr;
            {
                std::lock_guard lock(mutex);
                // A stop request goes before tasks still in the queue, which finish() then
                // discards.
                if (stopping) return false;
                if (tasks.empty()) return true;
                task = tasks.front();
                // Taken off the queue under the lock but run without it, so other threads can
                // queue more while the body works.
                tasks.pop_front();
            }
            (*task->body)(bus);
            {
                // Once this lock is released the waiting thread may return and its Task is gone,
                // so task must not be touched after the block.
                std::lock_guard lock(mutex);
                task->done = true;
                task->ran = true;
            }
            // All waiters share one condition variable, and waking just one could pick a thread
            // whose task isn't done.
            done_cv.notify_all();
        }
    }

    void finish() {
        std::lock_guard lock(mutex);
        // Set under the same lock that empties the queue. run() tests it under that lock too, so
        // no task can be queued after the clearing and wait forever.
        ended = true;
        // ran stays false for these, so their run() calls return false.
        for (Task* task : tasks) task->done = true;
        tasks.clear();
        done_cv.notify_all();
    }

    void loop() {
        // Set before any task or handler runs, so on_bus_thread() is already right inside them.
        thread_id = std::this_thread::get_id();
        for (;;) {
            if (!run_tasks()) break;
            auto processed = bus.process();
            if (!processed) break;  // the connection is gone
            // Goes back without polling while the bus has work, and looks at the task queue
            // between two steps so that a busy bus doesn't hold up tasks.
            if (*processed) continue;
            pollfd fds[2] = {{bus.fd(), static_cast<short>(bus.events()), 0}, {wake_fd, POLLIN, 0}};
            int timeout_ms = -1;
            if (const auto left = bus.timeout_left()) {
                // Rounded up, since rounding down would wake before the deadline and spin: 1,500
                // microseconds give (1500 + 999) / 1000 = 2 ms, and 0 stays 0. The cap of 60,000
                // ms keeps the value within int and costs at most an extra turn of the loop.
                timeout_ms = static_cast<int>(std::min<std::int64_t>((left->count() + 999) / 1000, 60000));
            }
            // A signal just starts another turn. Any other poll failure ends the thread's work,
            // and finish() then releases the waiting callers.
            if (poll(fds, 2, timeout_ms) < 0 && errno != EINTR) break;
        }
        finish();
    }
};

// The thread's function holds the state by shared pointer, so the detached thread can still use it
// after the BusThread object is gone.
std::expected<std::shared_ptr<BusThread>, BusError> BusThread::start(BusConnection bus, std::string thread_name) {
    auto state = std::make_shared<State>();
    state->bus = std::move(bus);
    state->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wake_fd < 0) return std::unexpected(BusError::from_errno(errno));
    auto thread = quillon::try_spawn_named_thread(std::move(thread_name), [state] { state->loop(); });
    if (!thread) return std::unexpected(BusError{std::string(bus_error::kFailed), thread.error()});
    // Must come before detach, after which the thread object reports an empty id.
    state->thread_id = thread->get_id();
    thread->detach();
    return std::shared_ptr<BusThread>(new BusThread(std::move(state)));
}

BusThread::~BusThread() {
    {
        std::lock_guard lock(state_->mutex);
        // Asks the loop to stop but doesn't wait for it, so a task already running still finishes,
        // and the last reference may be dropped on the bus thread itself without a deadlock.
        state_->stopping = true;
    }
    // The loop may be in a poll without a time limit, where it wouldn't notice stopping until the
    // bus next had something.
    state_->wake();
}

bool BusThread::on_bus_thread() const {
    return std::this_thread::get_id() == state_->thread_id;
}

// Blocks until the task has run and returns true, or returns false if the loop has ended or stops
// before reaching it. The task may use references to the caller's locals, since the caller waits.
bool BusThread::run(const std::function<void(BusConnection&)>& task) {
    // On the bus thread itself, queueing would wait for a loop that can't go on until this call
    // returns, so the task runs directly.
    if (on_bus_thread()) {
        task(state_->bus);
        return true;
    }
    State::Task entry{&task};
    std::unique_lock lock(state_->mutex);
    if (state_->ended || state_->stopping) return false;
    state_->tasks.push_back(&entry);
    // The wake comes while the mutex is still held; the loop can take the task once the wait below
    // releases it.
    state_->wake();
    // The predicate covers spurious wake-ups and the notifications meant for other callers' tasks.
    // entry must not leave the stack before done is set, so this wait has no time limit.
    state_->done_cv.wait(lock, [&] { return entry.done; });
    return entry.ran;
}

}  // namespace quillon_linux
