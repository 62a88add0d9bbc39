#include "app/desktop/app_icons.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "app/desktop/desktop_record.h"
#include "app/window/state.h"
#include "linux/app_icon.h"
#include "uikit/assets/assets.h"

namespace quillon::app::desktop {
namespace {

using window::QuillonWindow;

std::shared_ptr<const uikit::Image> icon_picture(const quillon_linux::AppIcon& icon) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(icon.bytes.data());
    std::vector<std::uint8_t> bytes(first, first + icon.bytes.size());
    if (icon.format == quillon_linux::IconFormat::Png) return uikit::Image::encoded(std::move(bytes));
    auto drawn = uikit::svg_image(bytes, {kAppIconSvgSize, kAppIconSvgSize});
    if (!drawn) return nullptr;
    return std::move(*drawn);
}

// Loads `paths` batch by batch, storing each batch before the next begins.
uikit::Task<void> app_icon_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                std::vector<std::string> paths, AppIconLoader loader) {
    for (std::size_t start = 0; start < paths.size(); start += kAppIconBatch) {
        const std::size_t end = std::min(paths.size(), start + kAppIconBatch);
        std::vector<std::string> batch(paths.begin() + static_cast<std::ptrdiff_t>(start),
                                       paths.begin() + static_cast<std::ptrdiff_t>(end));
        // Made outside the co_await: g++ 12 destroys a lambda temporary of a co_await twice.
        auto lookup = acx.background().spawn([loader, batch = std::move(batch)] { return loader(batch); });
        std::vector<LoadedAppIcon> loaded = co_await std::move(lookup);
        const bool stored =
            acx.update(weak,
                       [&](QuillonWindow& w, window::MenuWindowCx& cx) {
                           uikit::ImageCache& images = uikit::image_cache(cx.app());
                           for (LoadedAppIcon& icon : loaded)
                               store_app_icon(w, std::move(icon), [&](std::uint64_t id) { images.evict(id); });
                           w.redraw();
                           cx.notify();
                       })
                .has_value();
        if (!stored) co_return;
    }
}

}  // namespace

std::vector<LoadedAppIcon> load_app_icons(const std::vector<std::string>& paths) {
    std::vector<LoadedAppIcon> out;
    out.reserve(paths.size());
    for (const std::string& path : paths) {
        const auto icon = quillon_linux::find_app_icon(path);
        out.push_back({path, icon ? icon_picture(*icon) : nullptr});
    }
    return out;
}

void request_app_icons(QuillonWindow& w, const std::vector<std::filesystem::path>& paths, window::MenuWindowCx& cx,
                       AppIconLoader loader) {
    std::vector<std::string> to_load;
    for (const std::filesystem::path& path : paths) {
        const std::string& key = path.native();
        if (w.desktop->app_icons.contains(key) || w.desktop->app_icons_pending.contains(key)) continue;
        w.desktop->app_icons_pending.insert(key);
        to_load.push_back(key);
    }
    if (to_load.empty()) return;
    cx.spawn([paths = std::move(to_load), loader = std::move(loader)](uikit::WeakHandle<QuillonWindow> weak,
                                                                      uikit::AsyncCtx acx) {
          return app_icon_task(std::move(weak), acx, paths, loader);
      }).detach();
}

void store_app_icon(QuillonWindow& w, LoadedAppIcon loaded, const std::function<void(std::uint64_t)>& evict) {
    w.desktop->app_icons_pending.erase(loaded.path);
    if (auto found = w.desktop->app_icons.find(loaded.path); found != w.desktop->app_icons.end()) {
        found->second = std::move(loaded.picture);
    } else {
        w.desktop->app_icon_order.push_back(loaded.path);
        w.desktop->app_icons.emplace(std::move(loaded.path), std::move(loaded.picture));
    }
    while (w.desktop->app_icon_order.size() > kAppIconLimit) {
        const auto oldest = w.desktop->app_icons.find(w.desktop->app_icon_order.front());
        if (oldest != w.desktop->app_icons.end()) {
            if (oldest->second) evict(oldest->second->id);
            w.desktop->app_icons.erase(oldest);
        }
        w.desktop->app_icon_order.pop_front();
    }
}

}  // namespace quillon::app::desktop
