#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Which GPU drivers the graphics loaders should consider: the display devices present
// and awake, read from the kernel's DRM class folder.
namespace quillon_linux {

// One DRM card device.
struct GpuDevice {
    std::uint32_t vendor_id = 0;  // PCI vendor id
    bool suspended = false;       // runtime-suspended by the kernel

    bool operator==(const GpuDevice&) const = default;
};

// The loader variables' values; all three absent is "no choice".
struct GpuDriverChoice {
    std::optional<std::string> select_globs;     // VK_LOADER_DRIVERS_SELECT
    std::optional<std::string> disable_globs;    // VK_LOADER_DRIVERS_DISABLE
    std::optional<std::string> egl_vendor_file;  // __EGL_VENDOR_LIBRARY_FILENAMES

    bool operator==(const GpuDriverChoice&) const = default;
};

inline constexpr const char* kMesaEglVendorFile = "/usr/share/glvnd/egl_vendor.d/50_mesa.json";

// The card devices under `drm_folder` ("card" and digits only), in byte order of their
// names; cards whose vendor cannot be read are left out. Never fails.
std::vector<GpuDevice> detect_gpus(const std::filesystem::path& drm_folder = "/sys/class/drm");

// The loader values for the awake devices; no choice when none is awake or one awake
// device's vendor is unknown. `mesa_egl_file_exists` tells whether kMesaEglVendorFile is
// a regular file.
GpuDriverChoice driver_globs(const std::vector<GpuDevice>& devices, bool mesa_egl_file_exists);

}  // namespace quillon_linux
