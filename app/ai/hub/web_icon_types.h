#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/desktop/fwd.h"

// What the fetch pool of application icons (web_icon.h) is given and gives back, for the
// headers that pass a fetch along without making one.
namespace quillon::app::ai::hub {

// One application whose icon is wanted.
struct AppSite {
    std::string name;  // copied into the result, so the caller can match the icon
    std::string site;  // the address of the application's web site
};

// The picture format by the code the fetcher gives it. Codes 4 to 6 name no format that is
// fetched; a download under a code without a name here is handed on but never cached.
enum class IconImageKind : std::uint8_t { Png = 0, Jpeg = 1, WebP = 2, Gif = 3, Ico = 7 };

// The icon one site gave.
struct FetchedIcon {
    std::string name;
    IconImageKind kind = IconImageKind::Png;
    std::string bytes;  // the picture file as fetched

    friend bool operator==(const FetchedIcon&, const FetchedIcon&) = default;
};

// What is tried on one site: every request goes through `client`; none when the site
// gave no icon. It may run on several threads at once with the same client.
using SiteIconWorker = std::function<std::optional<FetchedIcon>(const desktop::HttpClient& client,
                                                                const std::string& site, const std::string& name)>;

}  // namespace quillon::app::ai::hub
