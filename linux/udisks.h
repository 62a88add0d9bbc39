#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "linux/dbus.h"
#include "linux/fstab.h"

// Local block devices through the UDisks2 service on the system bus: the volumes that
// can be mounted, and mounting, unlocking and locking them.
namespace quillon_linux {

inline constexpr std::string_view kUdisksService = "org.freedesktop.UDisks2";
inline constexpr std::string_view kUdisksFilesystem = "org.freedesktop.UDisks2.Filesystem";
inline constexpr std::string_view kUdisksEncrypted = "org.freedesktop.UDisks2.Encrypted";

// One property value as UDisks2 sent it, reduced to what the program reads. Values of
// any other D-Bus type keep only their signature, so that readers treat them as missing.
struct PropertyValue {
    struct ObjectPath {
        std::string path;
        bool operator==(const ObjectPath&) const = default;
    };
    struct Other {
        bool operator==(const Other&) const = default;
    };
    // "ay" arrives as std::string of raw bytes, "aay" as the list of them; "s" as a
    // string, "o" as ObjectPath, "t" as uint64, "b" as bool.
    using Value = std::variant<Other, bool, std::uint64_t, std::string, ObjectPath, std::vector<std::string>>;

    std::string signature;
    Value value;
};

// The properties of one interface, by name.
using PropertyMap = std::map<std::string, PropertyValue, std::less<>>;

// The property as an object path: nothing when it is missing, not of type "o", or "/"
// (UDisks2's "no such object").
std::optional<std::string> object_path_property(const PropertyMap& properties, std::string_view name);

// Whether an encrypted container is open.
enum class CleartextState : std::uint8_t { NotEncrypted, Locked, Unlocked };

// What the program keeps of one UDisks2 object with a Block interface.
struct UdisksBlock {
    std::string object_path;
    std::string device;  // the device path, as UTF-8 (invalid bytes become U+FFFD)
    std::string id_label;
    // Byte strings; absent without a Filesystem interface, empty when unreadable.
    std::optional<std::vector<std::string>> mount_points;
    std::optional<std::string> crypto_backing_device;
    CleartextState cleartext_state = CleartextState::NotEncrypted;
    std::string cleartext_device;  // the cleartext object, when Unlocked
    std::uint64_t size = 0;
    bool hint_ignore = false;
    bool is_loop = false;

    bool operator==(const UdisksBlock&) const = default;
};

// Every UDisks2 object with a Block interface, from one GetManagedObjects call, in no
// defined order. Properties of another type than expected take their defaults; only a
// failure of the whole call is an error. Blocks until UDisks2 answers.
std::expected<std::vector<UdisksBlock>, BusError> list_udisks_objects(BusConnection& bus);

// The next volume of `blocks` from `position` on that the user can mount and that is
// not mounted, with `position` moved past it; nothing at the end. An unlabelled
// cleartext volume is named after the container that holds it, found in `blocks`.
std::optional<DriveListEntry> next_visible_volume(std::span<const UdisksBlock> blocks, std::size_t& position);

// The drive list: fstab's network shares first, then UDisks2's volumes sorted by name
// and object path. Without UDisks2 it holds the fstab entries alone. Never fails.
std::vector<DriveListEntry> list_udisks_disks();
std::vector<DriveListEntry> list_udisks_disks(const FstabSources& fstab);

// Why mounting or unlocking failed.
struct MountError {
    enum class Kind : std::uint8_t {
        Dismissed,        // the authorization prompt was closed
        WrongPassphrase,  // the container refused the passphrase
        LoginRefused,     // a network share refused the login (made by the network mounts)
        Other,            // anything else, with `reason` shown to the user
    };
    Kind kind = Kind::Other;
    std::string reason;

    bool operator==(const MountError&) const = default;
};

// A failed call as the error the drives code reports; `check_passphrase` for unlocking.
MountError classify_unlock_error(const BusError& error, bool check_passphrase);

// Method calls to one UDisks2 object and interface on a borrowed connection.
struct UdisksProxy {
    BusConnection bus;
    std::string object_path;
    std::string interface;

    // A call to `member`, letting UDisks2 ask the user for authorization.
    std::expected<BusMessage, BusError> new_call(std::string_view member);
};

// Checks the names; sends nothing.
std::expected<UdisksProxy, BusError> udisks_proxy(BusConnection& bus, std::string_view object_path,
                                                  std::string_view interface);

// The mount point of a block object: the first existing one (bytes, unchanged), or
// where UDisks2 mounts it. Waits as long as UDisks2 and its authorization take.
std::expected<std::string, MountError> mount_filesystem(BusConnection& bus, std::string_view object_path);

// Opens an encrypted container; answers the object path of its cleartext device. The
// passphrase is sent only as the call's argument and never kept or logged.
std::expected<std::string, MountError> unlock_encrypted(BusConnection& bus, std::string_view object_path,
                                                        std::string_view passphrase);

// Closes an encrypted container. `options` is appended as a{sv} (empty when not given).
std::expected<void, BusError> lock_encrypted(BusConnection& bus, std::string_view object_path,
                                             const std::map<std::string, std::string>& options = {});

}  // namespace quillon_linux
