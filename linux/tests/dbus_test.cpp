/*
 * Runs the D-Bus wrapper against a dbus-daemon that belongs to one test at a time, and checks
 * messages, signals, bus names, the bus thread and the lifetime of handlers. The fixture owns the
 * daemon, and connect() opens as many peers on it as a test needs. Where a peer has to answer
 * while the test blocks in call(), its connection is moved into a BusThread; where a test waits
 * for signals, it pumps wait() and process() itself. The address test at the end uses no daemon,
 * just hand-made environment arrays.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bus_support.h"
#include "linux/bus_requests.h"
#include "linux/dbus.h"

namespace quillon_linux {
namespace {

using testing::PrivateBus;
using namespace std::chrono_literals;

class Bus : public ::testing::Test {
protected:
    // A fatal failure in SetUp() makes gtest skip the test body, so no test goes on to open the
    // address of a daemon that is not there.
    void SetUp() override { ASSERT_TRUE(bus.running()) << "dbus-daemon did not start"; }

    // ASSERT_* can't be used in a function that returns a value, so a refused connection is
    // recorded with EXPECT_TRUE and the caller gets a default-constructed BusConnection. The test
    // carries on with that one, and its later failures follow from the first.
    BusConnection connect() {
        auto connection = BusConnection::open_address(bus.address());
        EXPECT_TRUE(connection.has_value()) << (connection ? "" : connection.error().message);
        return connection ? std::move(*connection) : BusConnection();
    }

    // gtest builds a new fixture for each test, so names and rules from one test don't reach the
    // next. As a fixture member it also outlives the connections that are local to a test body.
    PrivateBus bus;
};

// Reads a{sv} into "key=value;" text, values being strings or uint32s.
std::string read_dictionary(BusMessage& m) {
    // An array, key, variant or string that can't be read leaves a mark such as "!array" or "!key"
    // in the text, so a failed comparison shows which step went wrong. A uint32 that can't be read
    // appears as 0.
    std::string out;
    if (!m.enter_container('a', "{sv}").value_or(false)) return "!array";
    // value_or(false) turns an error into the same answer as "no more entries", so both end the
    // loop.
    while (m.enter_container('e', "sv").value_or(false)) {
        out += m.read_string().value_or("!key") + "=";
        const auto type = m.peek_type();
        // peek_type() gives the type letter and the signature of its contents. A variant holding a
        // string is ('v', "s"), and the branches below enter the variant with that same signature.
        if (!type || type->first != 'v') return out + "!variant";
        if (type->second == "s") {
            (void)m.enter_container('v', "s");
            out += m.read_string().value_or("!s");
        } else if (type->second == "u") {
            (void)m.enter_container('v', "u");
            out += std::to_string(m.read_uint32().value_or(0));
        } else {
            (void)m.skip("v");
            out += "?";
            out += ";";
            (void)m.exit_container();
            // skip() has passed over the variant as a whole, so the entry was the one container
            // left to close. Falling through to the two exits below would close the array as well.
            continue;
        }
        (void)m.exit_container();  // variant
        (void)m.exit_container();  // entry
        out += ";";
    }
    (void)m.exit_container();
    return out;
}

TEST_F(Bus, CarriesTypedValuesFlagsAndErrorsBetweenPeers) {
    BusConnection server = connect();
    BusConnection client = connect();
    // Echo answers with one string that spells out everything it read, so the client checks all
    // types with a single comparison. Returning true says that the call has been dealt with.
    auto object = server.add_object("/t", [](BusConnection& bus, BusMessage& call) {
        if (call.member() == "Fail") {
            (void)bus.reply_error(call, {"org.example.Error.Nope", "it says no"});
            return true;
        }
        // Returning false leaves the call unanswered by this handler, and the caller then gets
        // kUnknownMethod, as the "Other" call below expects.
        if (call.member() != "Echo") return false;
        // The reads below have to follow the order of the signature, because each one moves the
        // position on: b, x, d, o, as, ay, then a{sv}.
        std::string text = std::string(call.signature()) + "|";
        text += call.read_bool().value_or(false) ? "true|" : "false|";
        text += std::to_string(call.read_int64().value_or(0)) + "|";
        // std::to_string prints a double with six decimals, so 0.5 becomes "0.500000" in the
        // expected text.
        text += std::to_string(call.read_double().value_or(0)) + "|";
        text += call.read_object_path().value_or("!o") + "|";
        // Each string is followed by a comma, so the empty third string is still visible:
        // "a,café,,".
        for (const std::string& s : call.read_strings().value_or(std::vector<std::string>{"!as"})) text += s + ",";
        text += "|";
        for (std::uint8_t b : call.read_bytes().value_or(std::vector<std::uint8_t>{})) text += std::to_string(b) + ",";
        text += "|" + read_dictionary(call);
        text += call.allows_interactive_authorization() ? "|interactive" : "|plain";
        // A value of another type is refused and leaves the position alone.
        const auto wrong = call.read_string();
        // All arguments have been consumed by now, so this read has to fail, and the name of its
        // error becomes the last field of the answer.
        text += wrong ? "|!read past the end" : "|" + wrong.error().name;
        auto reply = bus.new_method_return(call);
        if (reply && reply->append_string(text)) (void)bus.send(*reply);
        return true;
    });
    ASSERT_TRUE(object);
    // The handler is registered before the connection moves into the thread, so the registration
    // has to survive the move. `served` is declared after `object` and is therefore destroyed
    // before it.
    auto served = BusThread::start(std::move(server), "test-bus");
    ASSERT_TRUE(served);
    // The connection now belongs to the bus thread, so its name is asked for there. The lambda
    // writes to a local variable by reference, which relies on run() returning after the work is
    // done.
    const std::string name = [&] {
        std::string unique;
        (*served)->run([&](BusConnection& bus) { unique = bus.unique_name(); });
        return unique;
    }();
    // The name stays empty if run() refused the work, and the calls below would then have no
    // destination.
    ASSERT_FALSE(name.empty());

    auto call = client.new_method_call(name, "/t", "org.example.Test", "Echo");
    ASSERT_TRUE(call);
    // Values at the edges: a string with a two-byte UTF-8 character, an empty string, and the
    // lowest and highest byte. The byte 255 has to come back as "255", not as a negative number.
    const std::vector<std::string> strings = {"a", "caf\xC3\xA9", ""};
    const std::vector<std::uint8_t> bytes = {0, 255};
    ASSERT_TRUE(call->append_bool(true));
    ASSERT_TRUE(call->append_int64(-5));
    ASSERT_TRUE(call->append_double(0.5));
    ASSERT_TRUE(call->append_object_path("/x/y"));
    ASSERT_TRUE(call->append_strings(strings));
    ASSERT_TRUE(call->append_bytes(bytes));
    // Containers nest as array, entry, variant, and are closed from the inside out. Each entry
    // needs two closes and the array one more at the end: five opened, five closed.
    ASSERT_TRUE(call->open_container('a', "{sv}"));
    ASSERT_TRUE(call->open_container('e', "sv"));
    ASSERT_TRUE(call->append_string("name"));
    ASSERT_TRUE(call->open_container('v', "s"));
    ASSERT_TRUE(call->append_string("disk"));
    ASSERT_TRUE(call->close_container());
    ASSERT_TRUE(call->close_container());
    ASSERT_TRUE(call->open_container('e', "sv"));
    ASSERT_TRUE(call->append_string("size"));
    ASSERT_TRUE(call->open_container('v', "u"));
    ASSERT_TRUE(call->append_uint32(7));
    ASSERT_TRUE(call->close_container());
    ASSERT_TRUE(call->close_container());
    ASSERT_TRUE(call->close_container());
    // This is a flag in the message header and not an argument, so it adds nothing to the
    // signature; the handler reports it as "interactive".
    call->set_allow_interactive_authorization(true);
    // D-Bus strings can't hold a zero byte. The explicit length 3 keeps it in the std::string,
    // which would otherwise end after "a". The refused append must leave the message usable: it is
    // sent next, and its signature shows no further "s".
    EXPECT_FALSE(call->append_string(std::string("a\0b", 3)));  // not representable

    // call() blocks this thread until the answer comes, which works because the server is handled
    // on a thread of its own.
    auto reply = client.call(*call);
    ASSERT_TRUE(reply) << reply.error().name << ": " << reply.error().message;
    EXPECT_EQ(reply->read_string().value_or(""),
              "bxdoasaya{sv}|true|-5|0.500000|/x/y|a,caf\xC3\xA9,,|0,255,|name=disk;size=7;|interactive|"
              "org.freedesktop.DBus.Error.InvalidArgs");

    auto fail = client.new_method_call(name, "/t", "org.example.Test", "Fail");
    ASSERT_TRUE(fail);
    // Both the name and the text given to reply_error() have to arrive unchanged.
    EXPECT_EQ(client.call(*fail).error(), (BusError{"org.example.Error.Nope", "it says no"}));

    auto unknown = client.new_method_call(name, "/t", "org.example.Test", "Other");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(client.call(*unknown).error().name, bus_error::kUnknownMethod);

    // Header flags reach the daemon: without auto-start it does not look for a service file.
    for (const bool auto_start : {true, false}) {
        auto no_peer = client.new_method_call("org.example.Nobody", "/t", "org.example.Test", "Echo");
        ASSERT_TRUE(no_peer);
        no_peer->set_auto_start(auto_start);
        EXPECT_EQ(client.call(*no_peer).error().name, auto_start ? "org.freedesktop.DBus.Error.ServiceUnknown"
                                                                 : "org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

TEST_F(Bus, DeliversMatchedSignalsToAWaitingConnection) {
    BusConnection listener = connect();
    BusConnection emitter = connect();
    // Declared before `match`, so it is still alive when the slot with the handler that refers to
    // it is destroyed.
    std::vector<std::string> seen;
    auto match = listener.add_match("type='signal',interface='org.example.Test',member='Changed'",
                                    [&](BusConnection&, BusMessage& m) {
                                        seen.push_back(std::string(m.member()) + ":" + m.read_string().value_or(""));
                                    });
    ASSERT_TRUE(match);
    // The daemon has the rule once a round trip has passed.
    ASSERT_TRUE(name_owner(listener, "org.freedesktop.DBus"));
    // "Other" goes out first on the same connection. If the rule let it through, it would arrive
    // ahead of "Changed" and appear in `seen`.
    for (const char* member : {"Other", "Changed"}) {
        auto signal = emitter.new_signal("/t", "org.example.Test", member);
        ASSERT_TRUE(signal);
        ASSERT_TRUE(signal->append_string("x"));
        ASSERT_TRUE(emitter.send(*signal));
    }
    // The loop below drives the listener alone, so whatever the emitter still had queued would
    // stay there.
    ASSERT_TRUE(emitter.flush());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (seen.empty() && std::chrono::steady_clock::now() < deadline) {
        // Waiting in slices of 100 ms lets the loop look at the deadline again, so a lost signal
        // ends in a failed comparison after about ten seconds instead of a hang.
        ASSERT_TRUE(listener.wait(100ms));
        // process() is called until it reports nothing more to do, because one wait may cover
        // several messages. An error counts as nothing to do and ends the loop too.
        while (listener.process().value_or(false)) {
        }
    }
    EXPECT_EQ(seen, std::vector<std::string>{"Changed:x"});

    // Dropping the slot ends the delivery.
    match = BusSlot();
    auto again = emitter.new_signal("/t", "org.example.Test", "Changed");
    ASSERT_TRUE(again && again->append_string("y") && emitter.send(*again));
    ASSERT_TRUE(name_owner(listener, "org.freedesktop.DBus"));
    while (listener.process().value_or(false)) {
    }
    EXPECT_EQ(seen.size(), 1u);
}

// The steps build on each other and can't be reordered: `first` owns the name, `second` queues
// behind it, and each release changes what the next request sees.
TEST_F(Bus, RequestsAndReleasesNamesWithTheDaemonsReplyCodes) {
    BusConnection first = connect();
    BusConnection second = connect();
    constexpr std::string_view name = "org.example.Name";
    EXPECT_EQ(request_name(first, name, name_flag::kDoNotQueue), name_reply::kPrimaryOwner);
    EXPECT_EQ(request_name(first, name, name_flag::kDoNotQueue), name_reply::kAlreadyOwner);
    // With kDoNotQueue a taken name gives kExists and leaves no place in the queue, so the same
    // request with no flags is what puts `second` in line.
    EXPECT_EQ(request_name(second, name, name_flag::kDoNotQueue), name_reply::kExists);
    EXPECT_EQ(request_name(second, name, 0), name_reply::kInQueue);
    // The owner comes first, followed by those waiting.
    EXPECT_EQ(queued_owners(first, name), (std::vector<std::string>{first.unique_name(), second.unique_name()}));
    EXPECT_EQ(release_name(first, name), name_reply::kReleased);
    // The release handed the name to the next in the queue without a new request from `second`.
    EXPECT_EQ(name_owner(first, name), second.unique_name());
    // The name still exists but belongs to `second`, hence kNotOwner. Once `second` has released
    // it too, the same kind of call gives kNonExistent.
    EXPECT_EQ(release_name(first, name), name_reply::kNotOwner);
    EXPECT_EQ(release_name(second, name), name_reply::kReleased);
    EXPECT_EQ(release_name(second, name), name_reply::kNonExistent);
    EXPECT_EQ(name_owner(first, name).error().name, bus_error::kNameHasNoOwner);
}

TEST_F(Bus, ThreadRunsHandedWorkAndRefusesItOnceTheConnectionEnded) {
    auto served = BusThread::start(connect(), "test-bus");
    ASSERT_TRUE(served);
    std::atomic<int> runs{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i) {
        // Four threads hand over work at the same moment, and each must be told that its own work
        // ran.
        callers.emplace_back([&] {
            EXPECT_TRUE((*served)->run([&](BusConnection& bus) {
                EXPECT_TRUE((*served)->on_bus_thread());
                // Work handed over from the bus thread itself runs at once.
                EXPECT_TRUE((*served)->run([&](BusConnection&) { ++runs; }));
                // Work on the bus thread may itself make a call on the connection and wait for the
                // answer.
                EXPECT_TRUE(name_owner(bus, "org.freedesktop.DBus"));
            }));
        });
    }
    for (std::thread& caller : callers) caller.join();
    // One inner piece of work for each caller, so a lost or doubled one shows in the count.
    // Joining first makes sure that all of them have finished.
    EXPECT_EQ(runs, 4);
    EXPECT_FALSE((*served)->on_bus_thread());

    // The daemon goes away: the thread ends and hands-over are refused.
    (void)(*served)->run([](BusConnection& bus) { (void)bus.flush(); });
    bus.stop();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool refused = false;
    while (!refused && std::chrono::steady_clock::now() < deadline) {
        // The bus thread needs a moment to notice that the daemon is gone, and until then run()
        // may still accept work. So the test asks again every 20 ms and gives up after ten
        // seconds.
        refused = !(*served)->run([](BusConnection&) {});
        if (!refused) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(refused);
}

// The slot lies outside the fixture, so the check for nullptr needs a process in which nothing has
// stored a connection yet. No other test here stores one.
TEST_F(Bus, SessionSlotKeepsTheFirstConnection) {
    auto first = BusThread::start(connect(), "test-bus-1");
    auto second = BusThread::start(connect(), "test-bus-2");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(session_connection(), nullptr);
    store_session_connection(*first);
    store_session_connection(*second);
    EXPECT_EQ(session_connection(), *first);
}

// Whatever a handler holds is let go when its registration ends, however it ends.
TEST_F(Bus, HandlersEndWithTheirRegistration) {
    // The slot and the connection can end in either order, and the slot can also be released
    // before or after the connection closes.
    enum class End { SlotDropped, Released, ConnectionFirst, ReleasedAfterConnection };
    struct Case {
        const char* name;
        End end;
    };
    const Case cases[] = {{"slot dropped", End::SlotDropped},
                          {"released to the connection", End::Released},
                          {"connection closed first", End::ConnectionFirst},
                          {"released once the connection closed", End::ReleasedAfterConnection}};
    for (const bool object : {true, false}) {
        // `held` lives as long as the handler that captured it.
        auto add = [&](BusConnection& connection, std::string_view what, std::weak_ptr<int>& watch) {
            // The handler captures a copy of `held`, and the local one goes when add() returns.
            // From then on `watch` expires exactly when the last copy of the handler is destroyed.
            auto held = std::make_shared<int>(0);
            watch = held;
            if (object) {
                return connection.add_object(what, [held](BusConnection&, BusMessage&) { return *held != 0; });
            }
            return connection.add_match(what, [held](BusConnection&, BusMessage&) {});
        };
        const std::string_view good = object ? "/t" : "type='signal',interface='org.example.Test'";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(object ? "object, " : "match, ") + c.name);
            // The optional lets a case destroy the connection at a chosen point with reset().
            auto connection = std::make_optional(connect());
            std::weak_ptr<int> watch;
            auto slot = add(*connection, good, watch);
            ASSERT_TRUE(slot);
            // Shows that the registration keeps the handler alive; without this check the later
            // expired() checks could pass for a handler that was dropped at once.
            ASSERT_FALSE(watch.expired());
            switch (c.end) {
                case End::SlotDropped:
                    *slot = BusSlot();
                    EXPECT_TRUE(watch.expired());
                    break;
                case End::Released:
                    // Releasing gives the handler over to the connection, so it lives on without
                    // the slot and ends with the connection.
                    slot->release();
                    EXPECT_FALSE(watch.expired());
                    connection.reset();
                    EXPECT_TRUE(watch.expired());
                    break;
                case End::ConnectionFirst:
                    // The slot still holds the handler after its connection has closed, so
                    // dropping the slot afterwards is what frees it.
                    connection.reset();
                    EXPECT_FALSE(watch.expired());
                    *slot = BusSlot();
                    EXPECT_TRUE(watch.expired());
                    break;
                case End::ReleasedAfterConnection:
                    connection.reset();
                    // No connection is left to take the handler over, so releasing the slot frees
                    // it at once.
                    slot->release();
                    EXPECT_TRUE(watch.expired());
                    break;
            }
        }
        // A refused registration keeps nothing.
        BusConnection connection = connect();
        std::weak_ptr<int> watch;
        // An object path has to begin with "/", and "nonsense" is not a message type, so both
        // registrations are refused. The handler passed in must be gone by then.
        EXPECT_FALSE(add(connection, object ? "no path" : "type='nonsense'", watch));
        EXPECT_TRUE(watch.expired());
    }
}

TEST(BusAddress, FailsWithoutASessionBus) {
    // Environment arrays end with a null pointer, so this one holds no variables at all.
    const char* const empty[] = {nullptr};
    EXPECT_FALSE(BusConnection::open_session(EnvironmentView(empty)));
    // Here an address is given, but no socket exists at that path, so opening fails when
    // connecting rather than for want of an address.
    const char* const nowhere[] = {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus", nullptr};
    EXPECT_FALSE(BusConnection::open_session(EnvironmentView(nowhere)));
}

}  // namespace
}  // namespace quillon_linux
