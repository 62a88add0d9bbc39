/*
 * Finds out which display devices are present and awake, and derives from them the driver filters
 * for the Vulkan loader and the EGL vendor file. detect_gpus does the reading from the DRM folder;
 * driver_globs works only on the resulting list and a flag, without touching the file system.
 * Between them stands the kVendors table, and a device it does not know makes driver_globs give up
 * on choosing.
 */
#include "linux/gpu_driver.h"

#include <dirent.h>

#include <algorithm>
#include <string_view>

#include "core/ascii.h"
#include "core/sys/read_file.h"
#include "core/utf8.h"

namespace quillon_linux {
namespace {

// Several ids may share one `globs` text; driver_globs compares the texts to list each group once.
struct VendorGlobs {
    std::uint32_t vendor_id;
    std::string_view globs;
};

constexpr std::string_view kVirtualGlobs = "*virtio*,*gfxstream*,*lvp*";
constexpr std::string_view kArmGlobs = "*panfrost*,*panvk*,*turnip*,*broadcom*,*v3dv*";
constexpr std::uint32_t kNvidia = 0x10de;

constexpr VendorGlobs kVendors[] = {
    {0x8086, "*intel*"},
    {0x1002, "*radeon*,*amdvlk*,*amd*"},
    {kNvidia, "*nvidia*,*nouveau*,*nvk*"},
    {0x1af4, kVirtualGlobs},
    {0x15ad, kVirtualGlobs},
    {0x106b, "*asahi*"},
    {0x13b5, kArmGlobs},
    {0x14e4, kArmGlobs},
    {0x5143, kArmGlobs},
};

// Must name the same ids that have kVirtualGlobs in kVendors, or a driver could be selected and
// disabled at once.
bool is_virtual(std::uint32_t vendor) {
    return vendor == 0x1af4 || vendor == 0x15ad;
}

// Reads a hexadecimal id with or without "0x". "0x10de\n" is trimmed and runs through 1, 16, 269
// to 4318, which is kNvidia.
std::optional<std::uint32_t> parse_vendor(std::string_view text) {
    text = quillon::trim(text);
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    // Eight hexadecimal digits fill 32 bits exactly, so the sum below cannot overflow.
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Accepts "card0" but not "card" alone, nor connector entries such as "card0-HDMI-A-1".
bool is_card_name(std::string_view name) {
    if (!name.starts_with("card") || name.size() == 4) return false;
    return std::ranges::all_of(name.substr(4), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<GpuDevice> detect_gpus(const std::filesystem::path& drm_folder) {
    std::vector<std::string> cards;
    if (DIR* dir = ::opendir(drm_folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (quillon::is_valid_utf8(name) && is_card_name(name)) cards.emplace_back(name);
        }
        ::closedir(dir);
    }
    // readdir promises no order. Byte order puts "card10" before "card2".
    std::ranges::sort(cards);

    std::vector<GpuDevice> devices;
    for (const std::string& card : cards) {
        const std::filesystem::path device = drm_folder / card / "device";
        const auto vendor_text = quillon::read_file(device / "vendor");
        const auto vendor = vendor_text ? parse_vendor(*vendor_text) : std::nullopt;
        if (!vendor) continue;
        const auto status = quillon::read_file(device / "power/runtime_status");
        // A status that cannot be read counts as awake, so the device still takes part in the
        // choice.
        devices.push_back({*vendor, status && quillon::trim(*status) == "suspended"});
    }
    return devices;
}

GpuDriverChoice driver_globs(const std::vector<GpuDevice>& devices, bool mesa_egl_file_exists) {
    std::vector<std::string_view> groups;
    bool nvidia_awake = false;
    bool virtual_awake = false;
    for (const GpuDevice& device : devices) {
        // Comes before the vendor look-up, so a sleeping device of unknown vendor does not spoil
        // the choice.
        if (device.suspended) continue;
        const auto known = std::ranges::find(kVendors, device.vendor_id, &VendorGlobs::vendor_id);
        // Discards the groups gathered so far too: a filter without this device's driver would
        // hide it from the loader.
        if (known == std::end(kVendors)) return {};
        if (std::ranges::find(groups, known->globs) == groups.end()) groups.push_back(known->globs);
        nvidia_awake = nvidia_awake || device.vendor_id == kNvidia;
        virtual_awake = virtual_awake || is_virtual(device.vendor_id);
    }
    if (groups.empty()) return {};

    // With 0x8086 and 0x10de awake, the selection is "*intel*,*nvidia*,*nouveau*,*nvk*", "*lvp*"
    // is disabled and no EGL file is set.
    GpuDriverChoice choice;
    std::string select;
    for (std::string_view group : groups) {
        if (!select.empty()) select.push_back(',');
        select.append(group);
    }
    choice.select_globs = std::move(select);
    // kVirtualGlobs selects "*lvp*", so it must not be disabled while a virtual device is awake.
    if (!virtual_awake) choice.disable_globs = "*lvp*";
    // Naming Mesa's file alone keeps EGL from loading other vendors' libraries, which an awake
    // kNvidia device may need.
    if (mesa_egl_file_exists && !nvidia_awake) choice.egl_vendor_file = kMesaEglVendorFile;
    return choice;
}

}  // namespace quillon_linux
