/*
 * Compares paths as sequences of components, without touching the file system. A small walker
 * hands out the meaningful components one at a time; equality runs two walkers in step, and the
 * containment checks rest on one function that walks past the folder and joins what remains. A
 * leading slash yields no component, so absolute and relative paths are told apart before walking.
 */
#include "core/path.h"

#include "core/utf8.h"

namespace quillon {
namespace {

// Walks the meaningful components of a path, skipping empty and "." ones.
class Components {
public:
    explicit Components(std::string_view path) : rest_(path) {}

    // The next component, or an empty view at the end.
    std::string_view next() {
        // For "/a//./b/" successive calls give "a", "b" and then the empty end mark, which no
        // returned component can be mistaken for.
        while (!rest_.empty()) {
            const std::size_t slash = rest_.find('/');
            const std::string_view part = rest_.substr(0, slash);
            rest_ = slash == std::string_view::npos ? std::string_view{} : rest_.substr(slash + 1);
            if (!part.empty() && part != ".") return part;
        }
        return {};
    }

private:
    // A view into the caller's text, which must outlive the walker and the components taken from
    // it.
    std::string_view rest_;
};

}  // namespace

bool same_path(std::string_view a, std::string_view b) {
    const bool a_absolute = a.starts_with('/');
    const bool b_absolute = b.starts_with('/');
    if (a_absolute != b_absolute) return false;
    Components ca(a), cb(b);
    for (;;) {
        const std::string_view x = ca.next();
        const std::string_view y = cb.next();
        if (x != y) return false;
        // Both are equal here, so an empty component means that both paths ended together.
        if (x.empty()) return true;
    }
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return same_path(std::string_view(a.native()), std::string_view(b.native()));
}

std::optional<std::string> path_below(std::string_view path, std::string_view folder) {
    if (path.starts_with('/') != folder.starts_with('/')) return std::nullopt;
    Components cp(path), cf(folder);
    for (;;) {
        const std::string_view f = cf.next();
        if (f.empty()) break;
        // A path that runs out before the folder does gives an empty component here, which differs
        // from f.
        if (cp.next() != f) return std::nullopt;
    }
    std::string below;
    for (std::string_view part = cp.next(); !part.empty(); part = cp.next()) {
        if (!below.empty()) below += '/';
        below += part;
    }
    return below;
}

bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    return path_below(path.native(), folder.native()).has_value();
}

bool path_strictly_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::optional<std::string> below = path_below(path.native(), folder.native());
    return below && !below->empty();
}

std::string shown(const std::filesystem::path& path) {
    return lossy_utf8(path.native());
}

std::string_view last_path_name(std::string_view path) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(start, slash - start);
        // For "a/b/./" the parts are "a", "b", "." and "", so "b" is kept.
        if (!part.empty() && part != ".") last = part;
        start = slash + 1;
    }
    return last;
}

}  // namespace quillon
