#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/places/network/servers.h"
#include "app/places/virtual_view.h"
#include "uikit/app.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The main window as the network servers see it, for the length of one update of the
// window: callers of the servers make one from the window and its context.
namespace quillon::app::window::hosts {

class WindowServerHost final : public places::network::ServerHost {
public:
    WindowServerHost(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) : w_(w), cx_(cx) {}

    uikit::App& app() override;
    void notify() override;
    void redraw() override;
    const settings::CopyCatalog& catalog() override;
    void set_echo(std::string text) override;
    void keep_echo(bool keep) override;
    const std::vector<std::string>& recent_servers() override;
    void save_recent_servers(const std::function<void(std::vector<std::string>&)>& change) override;
    void show_prompt(places::network::ConnectServer prompt, bool take_keyboard) override;
    void show_prompt(places::network::NetworkCredentials prompt) override;
    void focus_file_list(uikit::Window& window) override;
    void open_mounted_share(const std::filesystem::path& path) override;
    bool network_view_shown() override;
    void show_virtual_view(const places::VirtualView& view) override;
    places::network::ServerLink link() override;

private:
    QuillonWindow& w_;
    uikit::Ctx<QuillonWindow>& cx_;
};

}  // namespace quillon::app::window::hosts
