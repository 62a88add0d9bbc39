/*
 * Answers D-Bus calls in place of UDisks2, from objects and replies that a test sets up. The
 * builder functions turn plain values into property writers, which run when a listing is put
 * together. FakeUdisks claims the name, registers one handler for the listing and one for the
 * objects' methods, and then gives the connection to a BusThread. From there on the test and the
 * handlers share the scripted replies, the listing error and the recorded calls under mutex_; the
 * objects stay unchanged after construction and are read without it.
 */
#include "linux/tests/support/fake_udisks.h"

#include <span>
#include <thread>

namespace quillon_linux::testing {

Value ay(std::string bytes) {
    // The bytes are captured by value because the writer outlives this call and runs again for
    // each listing. The length comes from size(), so NULs inside or at the end are sent too.
    return {"ay", [bytes](BusMessage& m) {
                (void)m.append_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            }};
}

Value str(std::string text) {
    return {"s", [text](BusMessage& m) { (void)m.append_string(text); }};
}

Value obj(std::string path) {
    return {"o", [path](BusMessage& m) { (void)m.append_object_path(path); }};
}

Value u64(std::uint64_t n) {
    return {"t", [n](BusMessage& m) { (void)m.append_uint64(n); }};
}

Value u32(std::uint32_t n) {
    return {"u", [n](BusMessage& m) { (void)m.append_uint32(n); }};
}

Value i32(std::int32_t n) {
    return {"i", [n](BusMessage& m) { (void)m.append_int32(n); }};
}

Value boolean(bool b) {
    return {"b", [b](BusMessage& m) { (void)m.append_bool(b); }};
}

Value aay(std::vector<std::string> list) {
    return {"aay", [list](BusMessage& m) {
                (void)m.open_container('a', "ay");
                for (const std::string& bytes : list) ay(bytes).write(m);
                (void)m.close_container();
            }};
}

Value av(std::vector<Value> list) {
    return {"av", [list](BusMessage& m) {
                (void)m.open_container('a', "v");
                // Each element goes into a variant that names the element's own signature, so
                // av({str("a"), u32(1)}) can hold a string and a number in one array.
                for (const Value& v : list) {
                    (void)m.open_container('v', v.signature);
                    v.write(m);
                    (void)m.close_container();
                }
                (void)m.close_container();
            }};
}

Object block(std::string name, std::string label, std::uint64_t size, std::vector<Interface> more,
             std::vector<std::pair<std::string, Value>> extra) {
    // Device is a byte string that includes its closing NUL. It is added as a one-character
    // std::string because appending the literal "\0" would add nothing.
    std::vector<std::pair<std::string, Value>> props = {
        {"Device", ay("/dev/" + name + std::string(1, '\0'))},
        {"IdLabel", str(label)},
        {"Size", u64(size)},
        {"HintIgnore", boolean(false)},
        {"CryptoBackingDevice", obj("/")},
    };
    // An extra property replaces the default of the same name instead of standing beside it:
    // {"HintIgnore", boolean(true)} removes the false entry first. If extra names a property
    // twice, the later one stays.
    for (auto& p : extra) {
        std::erase_if(props, [&](const auto& q) { return q.first == p.first; });
        props.push_back(std::move(p));
    }
    std::vector<Interface> interfaces = {{std::string(kBlock), std::move(props)}};
    for (auto& i : more) interfaces.push_back(std::move(i));
    return {kDev + name, std::move(interfaces)};
}

Interface filesystem(std::vector<std::string> mount_points) {
    return {std::string(kFs), {{"MountPoints", aay(std::move(mount_points))}}};
}

Interface encrypted(std::string cleartext) {
    return {std::string(kEnc), {{"CleartextDevice", obj(std::move(cleartext))}}};
}

FakeUdisks::FakeUdisks(const std::string& address, std::vector<Object> objects) : objects_(std::move(objects)) {
    auto bus = BusConnection::open_address(address);
    if (!bus) return;
    // A fake of an earlier test on this bus may still hold the name for a moment after
    // it closed: the daemon sees that close in its own time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // With kDoNotQueue a taken name is reported as kExists instead of putting this connection
        // in line for it. That answer alone is worth another try; an error becomes 0 and ends the
        // constructor. Each early return leaves thread_ null, which is how running() tells that
        // the setup failed.
        const auto reply = request_name(*bus, "org.freedesktop.UDisks2", name_flag::kDoNotQueue).value_or(0);
        if (reply == name_reply::kPrimaryOwner) break;
        if (reply != name_reply::kExists || std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto manager = bus->add_object("/org/freedesktop/UDisks2",
                                   [this](BusConnection& b, BusMessage& call) { return manager_call(b, call); });
    if (!manager) return;
    manager->release();
    for (const std::string& path : served_paths()) {
        auto slot = bus->add_object(path, [this](BusConnection& b, BusMessage& call) { return object_call(b, call); });
        if (!slot) return;
        slot->release();
    }
    // The thread starts last, once the name is held and all handlers are registered. The handlers
    // use this object's members; thread_ is declared after those members, so it is let go first on
    // destruction, while they still exist.
    auto thread = BusThread::start(std::move(*bus), "fake-udisks");
    if (thread) thread_ = std::move(*thread);
}

void FakeUdisks::script(const std::string& path, const std::string& member, Reply reply) {
    std::lock_guard lock(mutex_);
    // An object path can't contain a blank, so the joined key is unambiguous. Scripting the same
    // path and member again replaces the earlier answer, which otherwise serves any number of
    // calls.
    replies_[path + " " + member] = std::move(reply);
}

void FakeUdisks::fail_listing(BusError error) {
    std::lock_guard lock(mutex_);
    listing_error_ = std::move(error);
}

std::vector<SeenCall> FakeUdisks::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool FakeUdisks::signal(std::string_view interface, std::string_view member, const std::string& object) {
    if (!thread_) return false;
    bool sent = false;
    const bool properties = interface == "org.freedesktop.DBus.Properties";
    // The message is built and sent on the connection's own thread. The lambda writes to the local
    // sent by reference, which relies on run not returning before the lambda is done; the result
    // is true only if it ran and both send and flush succeeded.
    const bool ran = thread_->run([&](BusConnection& bus) {
        // PropertiesChanged comes from the object itself and names the Filesystem interface in its
        // body. The manager's signals come from the manager's path and carry the object's path as
        // their first argument.
        auto message = bus.new_signal(properties ? object : "/org/freedesktop/UDisks2", interface, member);
        if (!message) return;
        BusMessage& m = *message;
        if (properties) {
            (void)m.append_string(kFs);
            (void)m.open_container('a', "{sv}");
            (void)m.close_container();
            (void)m.open_container('a', "s");
            (void)m.close_container();
        } else {
            (void)m.append_object_path(object);
            if (member == "InterfacesAdded") {
                (void)m.open_container('a', "{sa{sv}}");
                (void)m.close_container();
            } else {
                (void)m.open_container('a', "s");
                (void)m.close_container();
            }
        }
        sent = bus.send(m).has_value() && bus.flush().has_value();
    });
    return ran && sent;
}

std::vector<std::string> FakeUdisks::served_paths() const {
    std::vector<std::string> paths;
    for (const Object& o : objects_) paths.push_back(o.path);
    // An additional path that takes calls but is absent from the listing, for methods on an object
    // the listing never showed.
    paths.push_back(kDev + "scripted");
    return paths;
}

bool FakeUdisks::manager_call(BusConnection& bus, BusMessage& call) {
    if (!call.is_method_call("org.freedesktop.DBus.ObjectManager", "GetManagedObjects")) return false;
    {
        // The call is recorded before the scripted error is looked at, so a failed listing shows
        // up in calls() as well. The error stays in force for later listings.
        std::lock_guard lock(mutex_);
        calls_.push_back({std::string(call.path()), std::string(call.member())});
        if (listing_error_) {
            (void)bus.reply_error(call, *listing_error_);
            return true;
        }
    }
    auto reply = bus.new_method_return(call);
    if (!reply) return false;
    BusMessage& m = *reply;
    (void)m.open_container('a', "{oa{sa{sv}}}");
    for (const Object& o : objects_) {
        (void)m.open_container('e', "oa{sa{sv}}");
        (void)m.append_object_path(o.path);
        (void)m.open_container('a', "{sa{sv}}");
        for (const Interface& i : o.interfaces) {
            (void)m.open_container('e', "sa{sv}");
            (void)m.append_string(i.name);
            (void)m.open_container('a', "{sv}");
            for (const auto& [name, value] : i.properties) {
                (void)m.open_container('e', "sv");
                (void)m.append_string(name);
                (void)m.open_container('v', value.signature);
                value.write(m);
                (void)m.close_container();
                (void)m.close_container();
            }
            (void)m.close_container();
            (void)m.close_container();
        }
        (void)m.close_container();
        (void)m.close_container();
    }
    (void)m.close_container();
    (void)bus.send(m);
    return true;
}

bool FakeUdisks::object_call(BusConnection& bus, BusMessage& call) {
    SeenCall seen{std::string(call.path()),      std::string(call.member()),
                  std::string(call.signature()), call.allows_interactive_authorization(),
                  call.expects_reply(),          call.auto_starts()};
    // Arguments are read in message order: the leading string has to be consumed before the
    // options array can be entered. "!" marks a string that could not be read. Other signatures
    // leave first_string empty.
    if (seen.signature == "sa{sv}") seen.first_string = call.read_string().value_or("!");
    if (call.enter_container('a', "{sv}").value_or(false)) {
        while (call.enter_container('e', "sv").value_or(false)) {
            ++seen.options;
            (void)call.skip("sv");
            (void)call.exit_container();
        }
    }
    std::optional<Reply> reply;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(seen);
        // The reply is copied out so that the lock is free during the delay below, and the test
        // can call script() or calls() while an answer is pending. The call is already recorded by
        // then, even if no answer is scripted for it.
        if (auto it = replies_.find(seen.path + " " + seen.member); it != replies_.end()) reply = it->second;
    }
    if (!reply) return false;
    std::this_thread::sleep_for(reply->delay);
    if (reply->error) {
        (void)bus.reply_error(call, *reply->error);
        return true;
    }
    auto answer = bus.new_method_return(call);
    if (!answer) return false;
    // Mount returns a string and Unlock an object path; a successful answer to any other method
    // has an empty body.
    if (seen.member == "Mount") (void)answer->append_string(reply->value);
    if (seen.member == "Unlock") (void)answer->append_object_path(reply->value);
    (void)bus.send(*answer);
    return true;
}

}  // namespace quillon_linux::testing
