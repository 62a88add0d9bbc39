/*
 * Plays the desktop's file chooser portal on a given bus, so tests can see what was asked and
 * choose the answer. The constructor claims the name, adds the object and hands the connection to
 * a bus thread, where open_file records each call, replies with a request handle and then signals
 * the result on it. The recorded calls are shared with the test's thread under a mutex.
 */
#include "uikit/tests/support/fake_portal.h"

#include <gtest/gtest.h>

namespace quillon::uikit::testing {

using namespace quillon_linux;

FakePortal::FakePortal(const std::string& address, std::uint32_t code, std::vector<std::string> uris, bool spoof)
    : code_(code), uris_(std::move(uris)) {
    auto bus = BusConnection::open_address(address);
    if (!bus) return;
    // Without queueing, a name that is already taken fails at once. Each early return here leaves
    // the fake without a thread, so it answers nothing.
    if (request_name(*bus, kPortalName, name_flag::kDoNotQueue).value_or(0) != name_reply::kPrimaryOwner) return;
    if (spoof) {
        // A second connection has a bus name of its own, so its signals come from a sender that
        // does not own the portal's name.
        auto other = BusConnection::open_address(address);
        if (!other) return;
        spoofer_ = std::move(*other);
    }
    // Added before the thread starts, so the object is there when the first call is handled.
    auto object = bus->add_object("/org/freedesktop/portal/desktop",
                                  [this](BusConnection& b, BusMessage& call) { return open_file(b, call); });
    if (!object) return;
    object->release();
    auto thread = BusThread::start(std::move(*bus), "fake-portal");
    if (thread) thread_ = std::move(*thread);
}

// Gives the name up before the next fake of the same test asks for it.
FakePortal::~FakePortal() {
    // Runs on the bus thread, which has owned the connection since the constructor.
    if (thread_) thread_->run([](BusConnection& bus) { (void)release_name(bus, kPortalName); });
}

std::vector<PortalCall> FakePortal::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Turns the options into text: booleans become "true" or "false", strings stay, and other types
// become "?" and are skipped so that reading can go on with the next entry.
std::map<std::string, std::string> FakePortal::read_options(BusMessage& call) {
    std::map<std::string, std::string> options;
    if (!call.enter_container('a', "{sv}").value_or(false)) return options;
    while (call.enter_container('e', "sv").value_or(false)) {
        const std::string key = call.read_string().value_or("?");
        const auto type = call.peek_type();
        if (type && type->first == 'v' && call.enter_container('v').value_or(false)) {
            const auto inner = call.peek_type();
            if (inner && inner->first == 'b') {
                options[key] = call.read_bool().value_or(false) ? "true" : "false";
            } else if (inner && inner->first == 's') {
                options[key] = call.read_string().value_or("?");
            } else {
                options[key] = "?";
                (void)call.skip("");
            }
            (void)call.exit_container();
        }
        (void)call.exit_container();
    }
    (void)call.exit_container();
    return options;
}

void FakePortal::send_response(BusConnection& bus, const std::string& handle, std::uint32_t code,
                               const std::vector<std::string>& uris) {
    auto signal = bus.new_signal(handle, "org.freedesktop.portal.Request", "Response");
    ASSERT_TRUE(signal);
    ASSERT_TRUE(signal->append_uint32(code));
    ASSERT_TRUE(signal->open_container('a', "{sv}"));
    ASSERT_TRUE(signal->open_container('e', "sv"));
    ASSERT_TRUE(signal->append_string("uris"));
    ASSERT_TRUE(signal->open_container('v', "as"));
    ASSERT_TRUE(signal->append_strings(uris));
    ASSERT_TRUE(signal->close_container());
    ASSERT_TRUE(signal->close_container());
    ASSERT_TRUE(signal->close_container());
    ASSERT_TRUE(bus.send(*signal));
    ASSERT_TRUE(bus.flush());
}

bool FakePortal::open_file(BusConnection& bus, BusMessage& call) {
    if (!call.is_method_call("org.freedesktop.portal.FileChooser", "OpenFile")) return false;
    PortalCall seen;
    seen.sender = std::string(call.sender());
    seen.parent = call.read_string().value_or("?");
    seen.title = call.read_string().value_or("?");
    seen.options = read_options(call);
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(seen);
    }
    // Builds the handle a caller can work out beforehand: sender ":1.42" with token "t1" ends in
    // "request/1_42/t1".
    std::string sender = seen.sender.substr(1);
    for (char& c : sender) {
        if (c == '.') c = '_';
    }
    const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + seen.options["handle_token"];
    if (spoofer_) {
        send_response(spoofer_, handle, 0, {"file:///spoofed"});
        // A round trip through the daemon: the spoof is routed before the real answer.
        (void)name_owner(spoofer_, "org.freedesktop.DBus");
    }
    auto reply = bus.new_method_return(call);
    if (!reply || !reply->append_object_path(handle) || !bus.send(*reply)) return true;
    if (code_ == kVanish) {
        (void)release_name(bus, kPortalName);
        // The caller has its handle but gets no Response; it only sees the name lose its owner.
        return true;
    }
    send_response(bus, handle, code_, uris_);
    return true;
}

}  // namespace quillon::uikit::testing
