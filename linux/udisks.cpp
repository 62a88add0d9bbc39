/*
 * Talks to UDisks2 over the system bus to build the list of mountable volumes and to mount, unlock
 * and lock block objects. For listing, the GetManagedObjects reply is decoded into property maps,
 * make_block reduces an object with a Block interface to a UdisksBlock, next_visible_volume picks
 * the ones to offer, and list_udisks_disks puts them after the fstab entries. The actions go
 * through udisks_proxy, which checks the names, and new_call, which permits an authorization
 * prompt. The reply readers share the read position inside one BusMessage, so they must follow the
 * order of the signature and leave containers in reverse order of entering. Failures travel as
 * std::expected values.
 */
#include "linux/udisks.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/log.h"
#include "core/utf8.h"

namespace quillon_linux {
namespace {

constexpr std::string_view kLog = "quillon_linux::mountable::disks";
constexpr std::string_view kManagerPath = "/org/freedesktop/UDisks2";
constexpr std::string_view kObjectManager = "org.freedesktop.DBus.ObjectManager";
constexpr std::string_view kBlock = "org.freedesktop.UDisks2.Block";
constexpr std::string_view kLoop = "org.freedesktop.UDisks2.Loop";

// UDisks2 sends paths as byte arrays that end in a NUL, which would otherwise stay part of the
// std::string and spoil comparisons and path use. Only the tail is cut, so a NUL in the middle
// survives.
std::string drop_trailing_nuls(std::string bytes) {
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    return bytes;
}

// Copies by length, not up to a NUL, so the terminator is still there and make_block has to strip
// it.
std::string bytes_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Reads the variant at the position (already entered) into the forms the program uses.
std::expected<PropertyValue, BusError> read_variant_value(BusMessage& m, const std::string& signature) {
    PropertyValue out{signature, PropertyValue::Other{}};
    if (signature == "s") {
        auto v = m.read_string();
        if (!v) return std::unexpected(v.error());
        out.value = std::move(*v);
    } else if (signature == "o") {
        auto v = m.read_object_path();
        if (!v) return std::unexpected(v.error());
        out.value = PropertyValue::ObjectPath{std::move(*v)};
    } else if (signature == "t") {
        auto v = m.read_uint64();
        if (!v) return std::unexpected(v.error());
        out.value = *v;
    } else if (signature == "b") {
        auto v = m.read_bool();
        if (!v) return std::unexpected(v.error());
        out.value = *v;
    } else if (signature == "ay") {
        auto v = m.read_bytes();
        if (!v) return std::unexpected(v.error());
        out.value = bytes_text(*v);
    } else if (signature == "aay") {
        // The array can't be read in one call, so it is entered and its byte arrays are taken one
        // by one. When there is nothing to enter, the list stays empty and exit_container is not
        // called.
        auto entered = m.enter_container('a', "ay");
        if (!entered) return std::unexpected(entered.error());
        std::vector<std::string> list;
        if (*entered) {
            while (!m.at_end()) {
                auto v = m.read_bytes();
                if (!v) return std::unexpected(v.error());
                list.push_back(bytes_text(*v));
            }
            if (auto r = m.exit_container(); !r) return std::unexpected(r.error());
        }
        out.value = std::move(list);
    } else {
        // The value must still be consumed although it is not kept, because the caller next leaves
        // the variant and reads on from there. `out` keeps its initial Other.
        if (auto r = m.skip(signature); !r) return std::unexpected(r.error());
    }
    return out;
}

// a{sv}, at the position.
std::expected<PropertyMap, BusError> read_properties(BusMessage& m) {
    PropertyMap properties;
    auto entered = m.enter_container('a', "{sv}");
    if (!entered) return std::unexpected(entered.error());
    // False means that no container was entered, so there is none to leave and the map is simply
    // empty.
    if (!*entered) return properties;
    while (true) {
        auto entry = m.enter_container('e', "sv");
        if (!entry) return std::unexpected(entry.error());
        // False from entering an entry marks the end of the dictionary; this is the normal way out
        // of the loop.
        if (!*entry) break;
        auto name = m.read_string();
        if (!name) return std::unexpected(name.error());
        // A variant's own signature is known only from the message. It is used twice below: to
        // enter the variant and to choose the reader for its content.
        const auto type = m.peek_type();
        if (!type || type->first != 'v')
            return std::unexpected(BusError{std::string(bus_error::kInvalidArgs), "expected a variant"});
        if (auto r = m.enter_container('v', type->second); !r) return std::unexpected(r.error());
        auto value = read_variant_value(m, type->second);
        if (!value) return std::unexpected(value.error());
        if (auto r = m.exit_container(); !r) return std::unexpected(r.error());  // variant
        if (auto r = m.exit_container(); !r) return std::unexpected(r.error());  // entry
        // If a name occurs twice, the later value wins.
        properties.insert_or_assign(std::move(*name), std::move(*value));
    }
    if (auto r = m.exit_container(); !r) return std::unexpected(r.error());
    return properties;
}

// Null covers both a missing property and one held as another type, so callers just keep their
// default. A "Size" sent as "u", for example, is stored as Other, gives null here, and leaves the
// size at 0.
template <typename T>
const T* property_as(const PropertyMap& properties, std::string_view name) {
    const auto it = properties.find(name);
    return it == properties.end() ? nullptr : std::get_if<T>(&it->second.value);
}

// Flattens the interfaces of one object into a UdisksBlock. The caller must have checked that
// kBlock is among them, since the lookup below is dereferenced without a test.
UdisksBlock make_block(std::string object_path, const std::map<std::string, PropertyMap, std::less<>>& interfaces) {
    UdisksBlock block;
    block.object_path = std::move(object_path);
    const PropertyMap& props = interfaces.find(kBlock)->second;
    // "ay" and "s" share the std::string alternative: the signature tells them apart.
    const auto typed_text = [&](std::string_view name, std::string_view signature) -> const std::string* {
        const auto it = props.find(name);
        if (it == props.end() || it->second.signature != signature) return nullptr;
        return std::get_if<std::string>(&it->second.value);
    };
    if (const auto* device = typed_text("Device", "ay"))
        block.device = quillon::lossy_utf8(drop_trailing_nuls(*device));
    if (const auto* label = typed_text("IdLabel", "s")) block.id_label = *label;
    if (const auto* size = property_as<std::uint64_t>(props, "Size")) block.size = *size;
    if (const auto* hint = property_as<bool>(props, "HintIgnore")) block.hint_ignore = *hint;
    block.crypto_backing_device = object_path_property(props, "CryptoBackingDevice");
    block.is_loop = interfaces.contains(kLoop);
    if (const auto fs = interfaces.find(kUdisksFilesystem); fs != interfaces.end()) {
        // Set before the property is looked at: having the Filesystem interface is what makes the
        // optional present. If MountPoints is missing or of another type, the list is empty and
        // the volume counts as not mounted.
        block.mount_points.emplace();
        if (const auto* points = property_as<std::vector<std::string>>(fs->second, "MountPoints")) {
            // Mount points stay raw bytes, unlike the device name above, because replacing invalid
            // UTF-8 would yield a path that no longer names the directory.
            for (const std::string& point : *points) block.mount_points->push_back(drop_trailing_nuls(point));
        }
    }
    if (const auto enc = interfaces.find(kUdisksEncrypted); enc != interfaces.end()) {
        // UDisks2 reports a closed container with the path "/", which object_path_property turns
        // into nothing, so "/" and a missing property both end up as Locked.
        if (auto cleartext = object_path_property(enc->second, "CleartextDevice")) {
            block.cleartext_state = CleartextState::Unlocked;
            block.cleartext_device = std::move(*cleartext);
        } else {
            block.cleartext_state = CleartextState::Locked;
        }
    }
    return block;
}

std::expected<std::vector<UdisksBlock>, BusError> read_managed_objects(BusMessage& reply) {
    // Checked before anything is entered, so the nested reads below can rely on this exact shape.
    if (reply.signature() != "a{oa{sa{sv}}}") {
        return std::unexpected(BusError{std::string(bus_error::kInvalidArgs),
                                        fmt::format("unexpected reply type '{}'", reply.signature())});
    }
    std::vector<UdisksBlock> blocks;
    auto entered = reply.enter_container('a', "{oa{sa{sv}}}");
    if (!entered) return std::unexpected(entered.error());
    if (!*entered) return blocks;
    while (true) {
        auto object = reply.enter_container('e', "oa{sa{sv}}");
        if (!object) return std::unexpected(object.error());
        if (!*object) break;
        auto path = reply.read_object_path();
        if (!path) return std::unexpected(path.error());
        // Collected in full before the object is judged, because the interfaces come in any order
        // and make_block looks at several of them together.
        std::map<std::string, PropertyMap, std::less<>> interfaces;
        auto list = reply.enter_container('a', "{sa{sv}}");
        if (!list) return std::unexpected(list.error());
        if (*list) {
            while (true) {
                auto entry = reply.enter_container('e', "sa{sv}");
                if (!entry) return std::unexpected(entry.error());
                if (!*entry) break;
                auto name = reply.read_string();
                if (!name) return std::unexpected(name.error());
                auto properties = read_properties(reply);
                if (!properties) return std::unexpected(properties.error());
                interfaces.insert_or_assign(std::move(*name), std::move(*properties));
                if (auto r = reply.exit_container(); !r) return std::unexpected(r.error());
            }
            if (auto r = reply.exit_container(); !r) return std::unexpected(r.error());
        }
        if (auto r = reply.exit_container(); !r) return std::unexpected(r.error());
        // Objects without a Block interface, such as drives, are dropped here. This test is also
        // the precondition of make_block.
        if (interfaces.contains(kBlock)) blocks.push_back(make_block(std::move(*path), interfaces));
    }
    if (auto r = reply.exit_container(); !r) return std::unexpected(r.error());
    return blocks;
}

// "/dev/sda1" gives "sda1"; text without a slash comes back whole.
std::string last_element(std::string_view device) {
    const auto slash = device.rfind('/');
    return std::string(slash == std::string_view::npos ? device : device.substr(slash + 1));
}

// Appends the a{sv} argument, with each value sent as a string variant. An empty map still writes
// an empty array, which the methods need because the argument is part of their signature. After an
// error containers may be left open, so the message must not be sent; the callers return at once.
std::expected<void, BusError> append_options(BusMessage& m, const std::map<std::string, std::string>& options) {
    if (auto r = m.open_container('a', "{sv}"); !r) return r;
    for (const auto& [key, value] : options) {
        if (auto r = m.open_container('e', "sv"); !r) return r;
        if (auto r = m.append_string(key); !r) return r;
        if (auto r = m.open_container('v', "s"); !r) return r;
        if (auto r = m.append_string(value); !r) return r;
        // Closes the variant first, then the entry around it.
        if (auto r = m.close_container(); !r) return r;
        if (auto r = m.close_container(); !r) return r;
    }
    return m.close_container();
}

BusError invalid_object_path() {
    return BusError::from_errno(-EINVAL);
}

bool ends_with(std::string_view text, std::string_view tail) {
    // The length test must come first: with a longer tail the unsigned subtraction would wrap and
    // substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::optional<std::string> object_path_property(const PropertyMap& properties, std::string_view name) {
    const auto* path = property_as<PropertyValue::ObjectPath>(properties, name);
    if (path == nullptr || path->path == "/") return std::nullopt;
    return path->path;
}

std::expected<std::vector<UdisksBlock>, BusError> list_udisks_objects(BusConnection& bus) {
    auto call = bus.new_method_call(kUdisksService, kManagerPath, kObjectManager, "GetManagedObjects");
    if (!call) return std::unexpected(call.error());
    auto reply = bus.call(*call);
    if (!reply) return std::unexpected(reply.error());
    return read_managed_objects(*reply);
}

// Works as a cursor: the caller starts `position` at 0 and passes the same variable until nothing
// is returned.
std::optional<DriveListEntry> next_visible_volume(std::span<const UdisksBlock> blocks, std::size_t& position) {
    while (position < blocks.size()) {
        // Advances before the filters run, so that both a skipped block and a returned one are
        // left behind.
        const UdisksBlock& block = blocks[position++];
        if (block.hint_ignore || block.is_loop) continue;
        DriveListKind kind{};
        if (block.mount_points) {
            // A filesystem that already has a mount point is not offered again.
            if (!block.mount_points->empty()) continue;
            kind = DriveListKind::UnmountedFilesystem;
        } else {
            // Without a filesystem only a locked container is worth listing. An unlocked one is
            // passed over, since its content appears as a block object of its own.
            if (block.cleartext_state != CleartextState::Locked) continue;
            kind = DriveListKind::LockedEncrypted;
        }
        // `source` supplies the label and device shown, while path and size still come from
        // `block`. It remains the block itself when it has a label, has no backing container, or
        // the container is not in `blocks`.
        const UdisksBlock* source = &block;
        if (block.crypto_backing_device && block.id_label.empty()) {
            const auto backing = std::find_if(blocks.begin(), blocks.end(), [&](const UdisksBlock& b) {
                return b.object_path == *block.crypto_backing_device;
            });
            if (backing != blocks.end()) source = &*backing;
        }
        // The block passed this test above, so this catches only an unlabelled cleartext volume
        // whose container is a loop device.
        if (source->is_loop) continue;
        // For an unlabelled cleartext volume of 500,107,862,016 bytes in an unlabelled container
        // /dev/sda2, the name is "sda2" and the detail "/dev/sda2 · 500 GB". The division is by
        // decimal gigabytes and drops the fraction.
        return DriveListEntry{
            .path = block.object_path,
            .name = source->id_label.empty() ? last_element(source->device) : source->id_label,
            .detail = fmt::format("{} \u00b7 {} GB", source->device, block.size / 1'000'000'000),
            .kind = kind,
        };
    }
    return std::nullopt;
}

std::vector<DriveListEntry> list_udisks_disks() {
    return list_udisks_disks(FstabSources{});
}

std::vector<DriveListEntry> list_udisks_disks(const FstabSources& fstab) {
    // Read before the bus is touched, so the network shares are returned even when UDisks2 can't
    // be reached.
    std::vector<DriveListEntry> result = read_fstab(fstab);
    // The lambda folds a failed connection and a failed listing into one error. The connection
    // lives only inside it; the blocks own their strings and outlast it.
    auto blocks = [&]() -> std::expected<std::vector<UdisksBlock>, BusError> {
        auto bus = BusConnection::open_system();
        if (!bus) return std::unexpected(bus.error());
        return list_udisks_objects(*bus);
    }();
    if (!blocks) {
        QLOG_INFO(kLog, "disks: UDisks is not reachable: {}", blocks.error().message);
        return result;
    }
    std::vector<DriveListEntry> volumes;
    std::size_t position = 0;
    while (auto entry = next_visible_volume(*blocks, position)) volumes.push_back(std::move(*entry));
    // std::string compares as unsigned bytes, upper case before lower.
    std::stable_sort(volumes.begin(), volumes.end(), [](const DriveListEntry& a, const DriveListEntry& b) {
        // UDisks2 gives no fixed order, so the object path decides between equal names and keeps
        // the list the same from one call to the next.
        if (a.name != b.name) return a.name < b.name;
        return a.path < b.path;
    });
    result.insert(result.end(), std::make_move_iterator(volumes.begin()), std::make_move_iterator(volumes.end()));
    return result;
}

// Error names are matched by their ending, so the prefix doesn't matter. The reason is filled in
// only for Other.
MountError classify_unlock_error(const BusError& error, bool check_passphrase) {
    if (ends_with(error.name, ".NotAuthorizedDismissed")) return {MountError::Kind::Dismissed, {}};
    // "Failed" is a general error, so only the message text can reveal a wrong passphrase. The
    // search is case-sensitive and accepts the text anywhere in the message. When mounting, the
    // same "Operation not permitted" stays Other and keeps its message.
    if (check_passphrase && ends_with(error.name, ".Failed")) {
        for (std::string_view text :
             {"Operation not permitted", "Incorrect passphrase", "No key available", "incorrect password"}) {
            if (error.message.find(text) != std::string::npos) return {MountError::Kind::WrongPassphrase, {}};
        }
    }
    return {MountError::Kind::Other, error.message};
}

std::expected<BusMessage, BusError> UdisksProxy::new_call(std::string_view member) {
    auto call = bus.new_method_call(kUdisksService, object_path, interface, member);
    if (!call) return call;
    // Has to be set on the message before it is sent. Without this flag the service may refuse a
    // call that needs authorization instead of letting the user be asked.
    call->set_allow_interactive_authorization(true);
    return call;
}

std::expected<UdisksProxy, BusError> udisks_proxy(BusConnection& bus, std::string_view object_path,
                                                  std::string_view interface) {
    // Both names are checked before a message is built from them, and either failure is reported
    // as EINVAL. The proxy then holds its own copies, so the caller's views may end.
    if (!is_valid_object_path(object_path)) return std::unexpected(invalid_object_path());
    if (!is_valid_interface_name(interface)) return std::unexpected(BusError::from_errno(-EINVAL));
    return UdisksProxy{bus, std::string(object_path), std::string(interface)};
}

std::expected<std::string, MountError> mount_filesystem(BusConnection& bus, std::string_view object_path) {
    // A failed listing is deliberately not reported: the code goes on to Mount, whose own error
    // tells more.
    if (auto blocks = list_udisks_objects(bus)) {
        const auto it = std::find_if(blocks->begin(), blocks->end(),
                                     [&](const UdisksBlock& b) { return b.object_path == object_path; });
        // Already mounted: answers the first mount point without sending Mount.
        if (it != blocks->end() && it->mount_points && !it->mount_points->empty()) return it->mount_points->front();
    }
    auto mounted = [&]() -> std::expected<std::string, BusError> {
        auto proxy = udisks_proxy(bus, object_path, kUdisksFilesystem);
        if (!proxy) return std::unexpected(proxy.error());
        auto call = proxy->new_call("Mount");
        if (!call) return std::unexpected(call.error());
        if (auto r = append_options(*call, {}); !r) return std::unexpected(r.error());
        // The reply may wait for the user to answer an authorization prompt, so a normal timeout
        // could give up on a call that still succeeds.
        auto reply = bus.call(*call, BusConnection::kNoTimeout);
        if (!reply) return std::unexpected(reply.error());
        // Turns a reply of another shape into a readable error before read_string is tried.
        if (reply->signature() != "s") {
            return std::unexpected(BusError{std::string(bus_error::kInvalidArgs),
                                            fmt::format("unexpected reply type '{}'", reply->signature())});
        }
        return reply->read_string();
    }();
    // False, because no passphrase is involved in mounting.
    if (!mounted) return std::unexpected(classify_unlock_error(mounted.error(), false));
    return std::move(*mounted);
}

std::expected<std::string, MountError> unlock_encrypted(BusConnection& bus, std::string_view object_path,
                                                        std::string_view passphrase) {
    auto unlocked = [&]() -> std::expected<std::string, BusError> {
        auto proxy = udisks_proxy(bus, object_path, kUdisksEncrypted);
        if (!proxy) return std::unexpected(proxy.error());
        auto call = proxy->new_call("Unlock");
        if (!call) return std::unexpected(call.error());
        // Arguments are positional: Unlock takes the passphrase first and the options second.
        if (auto r = call->append_secret_string(passphrase); !r) return std::unexpected(r.error());
        if (auto r = append_options(*call, {}); !r) return std::unexpected(r.error());
        auto reply = bus.call(*call, BusConnection::kNoTimeout);
        if (!reply) return std::unexpected(reply.error());
        // The answer is the object path of the cleartext device, which can be passed on to
        // mount_filesystem.
        if (reply->signature() != "o") {
            return std::unexpected(BusError{std::string(bus_error::kInvalidArgs),
                                            fmt::format("unexpected reply type '{}'", reply->signature())});
        }
        return reply->read_object_path();
    }();
    // True lets a "Failed" error be recognised as a wrong passphrase, so that the caller can tell
    // it from other failures.
    if (!unlocked) return std::unexpected(classify_unlock_error(unlocked.error(), true));
    return std::move(*unlocked);
}

// Hands back the BusError as it is, without sorting it into a MountError as mounting and unlocking
// do.
std::expected<void, BusError> lock_encrypted(BusConnection& bus, std::string_view object_path,
                                             const std::map<std::string, std::string>& options) {
    auto proxy = udisks_proxy(bus, object_path, kUdisksEncrypted);
    if (!proxy) return std::unexpected(proxy.error());
    auto call = proxy->new_call("Lock");
    if (!call) return std::unexpected(call.error());
    if (auto r = append_options(*call, options); !r) return r;
    auto reply = bus.call(*call, BusConnection::kNoTimeout);
    if (!reply) return std::unexpected(reply.error());
    // Lock answers with no values, so success means an empty signature.
    if (!reply->signature().empty()) {
        return std::unexpected(BusError{std::string(bus_error::kInvalidArgs),
                                        fmt::format("unexpected reply type '{}'", reply->signature())});
    }
    return {};
}

}  // namespace quillon_linux
