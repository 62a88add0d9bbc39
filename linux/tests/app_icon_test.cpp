#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "env_block.h"
#include "linux/app_icon.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using testing::EnvBlock;

class AppIcons : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillon-icons-XXXXXX").native();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        root = pattern;
        data_home = root / "home/.local/share";
        data_dir = root / "usr/share";
        pixmaps = root / "pixmaps";
        for (const fs::path& dir : {data_home, data_dir, pixmaps}) fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    static void write(const fs::path& path, std::string_view text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // A desktop file naming `icon`, under a name of its own so the entry cache never mixes cases.
    fs::path app(std::string_view icon) {
        const fs::path path = root / ("app" + std::to_string(apps++) + ".desktop");
        write(path, "[Desktop Entry]\nType=Application\nName=App\nExec=app\nIcon=" + std::string(icon) + "\n");
        return path;
    }

    fs::path theme(const fs::path& base, std::string_view size, std::string_view file) {
        return base / "icons/hicolor" / size / "apps" / file;
    }

    std::optional<AppIcon> find(const fs::path& desktop_file) const {
        const EnvBlock env{{"HOME", (root / "home").native()}, {"XDG_DATA_DIRS", data_dir.native()}};
        return find_app_icon(desktop_file, env.view(), pixmaps);
    }

    fs::path root, data_home, data_dir, pixmaps;
    int apps = 0;
};

TEST_F(AppIcons, LargestThemeIconWinsOverAnEarlierFolder) {
    write(theme(data_home, "48x48", "viewer.png"), "small");
    write(theme(data_dir, "256x256", "viewer.png"), "large");
    EXPECT_EQ(find(app("viewer")), (AppIcon{IconFormat::Png, "large"}));
}

TEST_F(AppIcons, PngBeatsSvgAndScalableComesLast) {
    write(theme(data_dir, "128x128", "viewer.svg"), "<svg/>");
    write(theme(data_dir, "128x128", "viewer.png"), "png");
    EXPECT_EQ(find(app("viewer")), (AppIcon{IconFormat::Png, "png"}));
    write(theme(data_home, "scalable", "editor.svg"), "<svg/>");
    EXPECT_EQ(find(app("editor")), (AppIcon{IconFormat::Svg, "<svg/>"}));
}

TEST_F(AppIcons, PixmapsAfterTheTheme) {
    write(pixmaps / "legacy.xpm", "xpm");
    EXPECT_EQ(find(app("legacy")), std::nullopt);
    write(pixmaps / "legacy.svg", "<svg/>");
    EXPECT_EQ(find(app("legacy")), (AppIcon{IconFormat::Svg, "<svg/>"}));
    EXPECT_EQ(find_pixmap_icon("legacy", pixmaps), pixmaps / "legacy.svg");
    EXPECT_EQ(find_pixmap_icon("absent", pixmaps), std::nullopt);
}

TEST_F(AppIcons, AbsoluteIconPaths) {
    const fs::path png = root / "opt/app/icon.png";
    write(png, std::string("\x89PNG\r\n\x1a\n", 8));
    write(root / "opt/app/icon.xpm", "xpm");
    EXPECT_EQ(find(app(png.native())), (AppIcon{IconFormat::Png, std::string("\x89PNG\r\n\x1a\n", 8)}));
    EXPECT_EQ(find(app((root / "opt/app/icon.xpm").native())), std::nullopt);
    EXPECT_EQ(find(app((root / "opt/app/missing.png").native())), std::nullopt);
    // An absolute name that is a folder is no icon, and the theme is not searched for it.
    fs::create_directories(root / "opt/dir.png");
    EXPECT_EQ(find(app((root / "opt/dir.png").native())), std::nullopt);
}

TEST_F(AppIcons, NoIconKeyOrNoEntry) {
    const fs::path path = root / "plain.desktop";
    write(path, "[Desktop Entry]\nType=Application\nName=App\nExec=app\n");
    EXPECT_EQ(find(path), std::nullopt);
    EXPECT_EQ(find(root / "missing.desktop"), std::nullopt);
}

}  // namespace
}  // namespace quillon_linux
