#include "uikit/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace quillon::uikit::scene {

namespace {

// Painted bounds are filed on a grid of cells this many device px wide, so an insert only
// compares against what lies near it: coarse enough to be cheap for full-window boxes,
// fine enough that a page of text puts only a few glyphs in each cell. A power of two, so
// that dividing by it is exact.
constexpr float cell_size = 32;

Bounds inflate(const Bounds& b, float by) {
    return {{b.origin.x - by, b.origin.y - by}, {b.size.width + 2 * by, b.size.height + 2 * by}};
}

// Buffers a frame keeps between frames give their room back once frames have taken far
// less of it for a while: a page as full as a settings page or a shortcut map, once closed,
// no longer holds its records' worth in every array of a window resting on a few dozen.
// Under this many bytes a buffer keeps its room whatever the frames take; a run of this
// many frames under a quarter of the room cuts it to twice the room the last one took, so
// frames that only scroll never reallocate.
constexpr std::size_t kept_bytes = 16 * 1024;
constexpr std::uint8_t small_frames_before_cut = 8;

template <typename T>
std::size_t kept_items() {
    return std::max<std::size_t>(kept_bytes / sizeof(T), 1);
}

// Empties `items` for the next frame, and cuts its room when the frames it held have long
// been far smaller than it (`run` counts them).
template <typename T>
void empty_for_next_frame(std::vector<T>& items, std::uint8_t& run) {
    const std::size_t used = items.size();
    items.clear();
    if (items.capacity() <= kept_items<T>() || used * 4 >= items.capacity()) {
        run = 0;
        return;
    }
    if (++run < small_frames_before_cut) return;
    run = 0;
    std::vector<T> smaller;
    smaller.reserve(std::max(2 * used, kept_items<T>()));
    items.swap(smaller);
}

// `into` takes the records of `from`, keeping its room unless that is far more than they
// need.
template <typename T>
void copy_records(std::vector<T>& into, const std::vector<T>& from) {
    if (into.capacity() > kept_items<T>() && into.capacity() > 4 * from.size())
        std::vector<T>(from).swap(into);
    else
        into = from;
}

// Gives back all the room past the records held.
template <typename T>
void fit(std::vector<T>& items) {
    if (items.capacity() > items.size()) std::vector<T>(items.begin(), items.end()).swap(items);
}

// A buffer of scratch holding far more room than the frame needs (`needed` records) goes,
// so that the next use makes one of the size needed.
template <typename T>
void drop_if_oversized(std::vector<T>& scratch, std::size_t needed) {
    if (scratch.capacity() > kept_items<T>() && scratch.capacity() > 4 * needed) std::vector<T>().swap(scratch);
}

// The sorting scratch of the thread that builds scenes, for each kind of record: kinds
// sort arrays of sizes far apart each frame, which one buffer shared by them would keep
// dropping and growing again.
template <typename T>
thread_local std::vector<T> sort_buffer;
template <typename T>
thread_local std::vector<std::uint32_t> sort_starts;
template <typename T>
thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> sort_keys;

// Stable by draw order. Most primitives arrive in order already; otherwise each record,
// large as it is, moves once: to its place counted out by order (orders are small numbers,
// at most one per primitive), or by sorted (order, index) pairs when the orders run far
// past the records' count. The records move into a buffer the thread keeps, which then
// trades places with `items`: the scenes of a window's frames pass their buffers round,
// and no frame allocates, or faults in, one of its own.
template <typename T>
void sort_by_order(std::vector<T>& items) {
    if (std::is_sorted(items.begin(), items.end(), [](const T& a, const T& b) { return a.order < b.order; })) return;
    std::uint32_t highest = 0;
    for (const T& item : items) highest = std::max(highest, item.order);
    std::vector<T>& sorted = sort_buffer<T>;
    sorted.clear();
    // A buffer left from a far larger frame would hand its room back to the scene.
    drop_if_oversized(sorted, items.capacity());
    // The array it becomes keeps the room `items` had, or the next frame, a few records
    // larger, would grow it again.
    sorted.reserve(items.capacity());
    if (highest <= 4 * items.size() + 64) {
        std::vector<std::uint32_t>& start = sort_starts<T>;
        drop_if_oversized(start, static_cast<std::size_t>(highest) + 2);
        start.assign(static_cast<std::size_t>(highest) + 2, 0);
        for (const T& item : items) ++start[item.order + 1];
        for (std::size_t o = 1; o < start.size(); ++o) start[o] += start[o - 1];
        sorted.resize(items.size());
        for (T& item : items) sorted[start[item.order]++] = std::move(item);
    } else {
        auto& keys = sort_keys<T>;
        drop_if_oversized(keys, items.size());
        keys.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) keys[i] = {items[i].order, static_cast<std::uint32_t>(i)};
        std::sort(keys.begin(), keys.end());
        sorted.reserve(items.size());
        for (const auto& key : keys) sorted.push_back(std::move(items[key.second]));
    }
    items.swap(sorted);
}

// Change detection, not security: eight bytes at a time, each word multiplied in and its
// high half folded back down.
std::uint64_t hash_bytes(std::uint64_t hash, const void* data, std::size_t size) {
    constexpr std::uint64_t k = 0x9e3779b97f4a7c15ULL;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * k;
        hash ^= hash >> 32;
    }
    if (i < size) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, size - i);
        hash = (hash ^ word) * k;
        hash ^= hash >> 32;
    }
    return hash;
}

// A record's hash without its draw order, which moves whenever something is painted
// before it; the kind goes in first, so that records of two kinds never compare equal.
template <typename T>
std::uint64_t record_hash(PrimitiveKind kind, T record) {
    record.order = 0;
    return hash_bytes(0xcbf29ce484222325ULL + static_cast<std::uint64_t>(kind), &record, sizeof record);
}

bool is_identity(const TransformationMatrix& m) {
    return m.rotation_scale[0] == 1 && m.rotation_scale[1] == 0 && m.rotation_scale[2] == 0 &&
           m.rotation_scale[3] == 1 && m.translation[0] == 0 && m.translation[1] == 0;
}

// Where a primitive's pixels may fall: the area its order was worked out for, with a
// pixel around it for antialiased edges and the half pixel the shaders keep past a mask.
Bounds reach(const Bounds& clipped) {
    return inflate(clipped, 1);
}

Bounds shadow_area(const Shadow& shadow) {
    // The blur spreads the shadow about three radii past its rectangle.
    return inflate(shadow.bounds, 3 * shadow.blur_radius).intersect(shadow.content_mask);
}

Bounds underline_area(const Underline& underline) {
    // Wavy lines swing past their bounds by about their thickness.
    const float swing = underline.wavy ? underline.thickness : 0;
    return inflate(underline.bounds, swing).intersect(underline.content_mask);
}

// A transformed sprite may land anywhere within its mask.
template <typename Sprite>
Bounds sprite_area(const Sprite& sprite) {
    return is_identity(sprite.transformation) ? sprite.bounds.intersect(sprite.content_mask) : sprite.content_mask;
}

bool meets(const Bounds& a, const Bounds& b) {
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

Bounds union_of(const Bounds& a, const Bounds& b) {
    const float left = std::min(a.left(), b.left()), top = std::min(a.top(), b.top());
    const float right = std::max(a.right(), b.right()), bottom = std::max(a.bottom(), b.bottom());
    return {{left, top}, {right - left, bottom - top}};
}

}  // namespace

std::optional<Bounds> changed_area(std::span<const Fingerprint> before, std::span<const Fingerprint> after) {
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    if (head == before.size() && head == after.size()) return std::nullopt;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    std::optional<Bounds> area;
    auto take = [&](std::span<const Fingerprint> prints) {
        for (const Fingerprint& print : prints.subspan(head, prints.size() - head - tail))
            area = area ? union_of(*area, print.bounds) : print.bounds;
    };
    take(before);
    take(after);
    return area;
}

void Scene::clear(Size<float> viewport) {
    viewport_ = viewport;
    columns_ = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(viewport.width / cell_size)));
    rows_ = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(viewport.height / cell_size)));
    // Keep the cells' storage from frame to frame; only their contents go, unless the
    // frames have long filled only a small part of it.
    std::size_t painted_count = 0, painted_room = 0;
    for (const auto& painted : cells_) {
        painted_count += painted.size();
        painted_room += painted.capacity();
    }
    if (painted_room * sizeof(Painted) <= kept_bytes || painted_count * 4 >= painted_room) {
        small_runs_[0] = 0;
    } else if (++small_runs_[0] >= small_frames_before_cut) {
        small_runs_[0] = 0;
        Cells().swap(cells_);
    }
    cells_.resize(static_cast<std::size_t>(columns_) * rows_);
    for (auto& painted : cells_) painted.clear();
    empty_for_next_frame(shadows_, small_runs_[1]);
    empty_for_next_frame(quads_, small_runs_[2]);
    empty_for_next_frame(paths_, small_runs_[3]);
    empty_for_next_frame(path_vertices_, small_runs_[4]);
    empty_for_next_frame(underlines_, small_runs_[5]);
    empty_for_next_frame(monochrome_sprites_, small_runs_[6]);
    empty_for_next_frame(subpixel_sprites_, small_runs_[7]);
    empty_for_next_frame(polychrome_sprites_, small_runs_[8]);
    empty_for_next_frame(batches_, small_runs_[9]);
    empty_for_next_frame(fingerprints_, small_runs_[10]);
}

Scene& Scene::operator=(const Scene& other) {
    if (this == &other) return *this;
    viewport_ = other.viewport_;
    columns_ = other.columns_;
    rows_ = other.rows_;
    cells_ = other.cells_;
    copy_records(shadows_, other.shadows_);
    copy_records(quads_, other.quads_);
    copy_records(paths_, other.paths_);
    copy_records(path_vertices_, other.path_vertices_);
    copy_records(underlines_, other.underlines_);
    copy_records(monochrome_sprites_, other.monochrome_sprites_);
    copy_records(subpixel_sprites_, other.subpixel_sprites_);
    copy_records(polychrome_sprites_, other.polychrome_sprites_);
    copy_records(batches_, other.batches_);
    copy_records(fingerprints_, other.fingerprints_);
    small_runs_ = other.small_runs_;
    return *this;
}

void Scene::release_spare_room() {
    // The cells serve only the inserts of a frame being built.
    Cells().swap(cells_);
    fit(shadows_);
    fit(quads_);
    fit(paths_);
    fit(path_vertices_);
    fit(underlines_);
    fit(monochrome_sprites_);
    fit(subpixel_sprites_);
    fit(polychrome_sprites_);
    fit(batches_);
    fit(fingerprints_);
    small_runs_.fill(0);
}

namespace {

template <typename... Kinds>
void release_sort_buffers_of() {
    ((std::vector<Kinds>().swap(sort_buffer<Kinds>), std::vector<std::uint32_t>().swap(sort_starts<Kinds>),
      std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(sort_keys<Kinds>)),
     ...);
}

template <typename... Kinds>
std::size_t sort_buffer_bytes_of() {
    return ((sort_buffer<Kinds>.capacity() * sizeof(Kinds) + sort_starts<Kinds>.capacity() * sizeof(std::uint32_t) +
             sort_keys<Kinds>.capacity() * sizeof(std::pair<std::uint32_t, std::uint32_t>)) +
            ...);
}

}  // namespace

void Scene::release_sort_buffers() {
    release_sort_buffers_of<Shadow, Quad, Path, Underline, MonochromeSprite, SubpixelSprite, PolychromeSprite>();
}

std::size_t Scene::reserved_bytes() const {
    std::size_t bytes = cells_.capacity() * sizeof(cells_[0]);
    for (const auto& painted : cells_) bytes += painted.capacity() * sizeof(Painted);
    auto add = [&](const auto& items) { bytes += items.capacity() * sizeof(items[0]); };
    add(shadows_);
    add(quads_);
    add(paths_);
    add(path_vertices_);
    add(underlines_);
    add(monochrome_sprites_);
    add(subpixel_sprites_);
    add(polychrome_sprites_);
    add(batches_);
    add(fingerprints_);
    return bytes;
}

std::size_t Scene::sort_buffer_bytes() {
    return sort_buffer_bytes_of<Shadow, Quad, Path, Underline, MonochromeSprite, SubpixelSprite, PolychromeSprite>();
}

std::uint32_t Scene::next_order(const Bounds& clipped) {
    const Bounds visible = clipped.intersect({{0, 0}, viewport_});
    if (visible.size.is_empty()) return 0;
    // A copy, whose cells stayed behind, inserted into without a clear first.
    if (cells_.size() != static_cast<std::size_t>(columns_) * rows_)
        cells_.resize(static_cast<std::size_t>(columns_) * rows_);
    auto cell = [](float cells, std::uint32_t limit) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(cells), 0, limit - 1));
    };
    // The first cell a side starts in, and the last one an end reaches into: an end on a
    // cell's edge does not reach the cell after it.
    const std::uint32_t x0 = cell(std::floor(visible.left() / cell_size), columns_);
    const std::uint32_t x1 = cell(std::ceil(visible.right() / cell_size) - 1, columns_);
    const std::uint32_t y0 = cell(std::floor(visible.top() / cell_size), rows_);
    const std::uint32_t y1 = cell(std::ceil(visible.bottom() / cell_size) - 1, rows_);
    auto overlaps = [&](const Bounds& b) {
        return b.left() < visible.right() && visible.left() < b.right() && b.top() < visible.bottom() &&
               visible.top() < b.bottom();
    };
    // Only primitives whose bounds really overlap stack: glyphs side by side in one cell
    // share an order, so a line of text stays one batch between the boxes around it.
    std::uint32_t highest = 0;
    for (std::uint32_t y = y0; y <= y1; ++y) {
        for (std::uint32_t x = x0; x <= x1; ++x) {
            const auto& painted = cells_[y * columns_ + x];
            // Highest order first: the first overlap is this cell's answer.
            for (auto it = painted.rbegin(); it != painted.rend() && it->order > highest; ++it) {
                if (overlaps(it->bounds)) {
                    highest = it->order;
                    break;
                }
            }
        }
    }
    const std::uint32_t order = highest + 1;
    for (std::uint32_t y = y0; y <= y1; ++y) {
        for (std::uint32_t x = x0; x <= x1; ++x) {
            auto& painted = cells_[y * columns_ + x];
            // Usually the highest order in the cell: it goes last.
            if (painted.empty() || painted.back().order <= order) {
                painted.push_back(Painted{visible, order});
                continue;
            }
            const auto at = std::upper_bound(painted.begin(), painted.end(), order,
                                             [](std::uint32_t o, const Painted& p) { return o < p.order; });
            painted.insert(at, Painted{visible, order});
        }
    }
    return order;
}

std::uint32_t Scene::insert(Quad quad) {
    const Bounds area = quad.bounds.intersect(quad.content_mask);
    quad.order = next_order(area);
    if (!quad.order) return 0;
    quads_.push_back(quad);
    fingerprints_.push_back({record_hash(PrimitiveKind::Quads, quad), reach(area)});
    return quad.order;
}

std::uint32_t Scene::insert(Shadow shadow) {
    const Bounds area = shadow_area(shadow);
    shadow.order = next_order(area);
    if (!shadow.order) return 0;
    shadows_.push_back(shadow);
    fingerprints_.push_back({record_hash(PrimitiveKind::Shadows, shadow), reach(area)});
    return shadow.order;
}

std::uint32_t Scene::insert(Underline underline) {
    const Bounds area = underline_area(underline);
    underline.order = next_order(area);
    if (!underline.order) return 0;
    underlines_.push_back(underline);
    fingerprints_.push_back({record_hash(PrimitiveKind::Underlines, underline), reach(area)});
    return underline.order;
}

std::uint32_t Scene::insert(MonochromeSprite sprite) {
    sprite.order = next_order(sprite.bounds.intersect(sprite.content_mask));
    if (!sprite.order) return 0;
    monochrome_sprites_.push_back(sprite);
    fingerprints_.push_back({record_hash(PrimitiveKind::MonochromeSprites, sprite), reach(sprite_area(sprite))});
    return sprite.order;
}

std::uint32_t Scene::insert(SubpixelSprite sprite) {
    sprite.order = next_order(sprite.bounds.intersect(sprite.content_mask));
    if (!sprite.order) return 0;
    subpixel_sprites_.push_back(sprite);
    fingerprints_.push_back({record_hash(PrimitiveKind::SubpixelSprites, sprite), reach(sprite_area(sprite))});
    return sprite.order;
}

std::uint32_t Scene::insert(PolychromeSprite sprite) {
    const Bounds area = sprite.bounds.intersect(sprite.content_mask);
    sprite.order = next_order(area);
    if (!sprite.order) return 0;
    polychrome_sprites_.push_back(sprite);
    fingerprints_.push_back({record_hash(PrimitiveKind::PolychromeSprites, sprite), reach(area)});
    return sprite.order;
}

std::uint32_t Scene::insert(Path path, std::span<const PathVertex> vertices) {
    if (vertices.size() < 3) return 0;
    const Bounds area = path.bounds.intersect(path.content_mask);
    path.order = next_order(area);
    if (!path.order) return 0;
    path.first_vertex = 0;
    path.vertex_count = static_cast<std::uint32_t>(vertices.size() - vertices.size() % 3);
    const std::uint64_t hash =
        hash_bytes(record_hash(PrimitiveKind::Paths, path), vertices.data(), path.vertex_count * sizeof(PathVertex));
    path.first_vertex = static_cast<std::uint32_t>(path_vertices_.size());
    path_vertices_.insert(path_vertices_.end(), vertices.begin(), vertices.begin() + path.vertex_count);
    paths_.push_back(path);
    fingerprints_.push_back({hash, reach(area)});
    return path.order;
}

std::size_t Scene::primitive_count() const {
    return shadows_.size() + quads_.size() + paths_.size() + underlines_.size() + monochrome_sprites_.size() +
           subpixel_sprites_.size() + polychrome_sprites_.size();
}

void Scene::finish() {
    sort_by_order(shadows_);
    sort_by_order(quads_);
    sort_by_order(paths_);
    sort_by_order(underlines_);
    sort_by_order(monochrome_sprites_);
    sort_by_order(subpixel_sprites_);
    sort_by_order(polychrome_sprites_);
    make_batches();
}

Scene Scene::cut_to(const Bounds& area) const {
    Scene cut;
    cut.viewport_ = viewport_;
    auto keep = [&](const auto& from, auto& into, auto area_of) {
        for (const auto& record : from)
            if (meets(reach(area_of(record)), area)) into.push_back(record);
    };
    auto clipped = [](const auto& r) { return r.bounds.intersect(r.content_mask); };
    keep(shadows_, cut.shadows_, shadow_area);
    keep(quads_, cut.quads_, clipped);
    keep(underlines_, cut.underlines_, underline_area);
    keep(monochrome_sprites_, cut.monochrome_sprites_, sprite_area<MonochromeSprite>);
    keep(subpixel_sprites_, cut.subpixel_sprites_, sprite_area<SubpixelSprite>);
    keep(polychrome_sprites_, cut.polychrome_sprites_, clipped);
    for (Path path : paths_) {
        if (!meets(reach(clipped(path)), area)) continue;
        const auto vertices = path_vertices(path);
        path.first_vertex = static_cast<std::uint32_t>(cut.path_vertices_.size());
        cut.path_vertices_.insert(cut.path_vertices_.end(), vertices.begin(), vertices.end());
        cut.paths_.push_back(path);
    }
    cut.make_batches();
    return cut;
}

void Scene::make_batches() {
    // Merge the kinds by (order, kind): take the kind whose next primitive comes first and
    // extend its batch while its primitives still come before every other kind's next one.
    constexpr std::size_t kinds = 7;
    std::size_t next[kinds] = {};
    const std::size_t sizes[kinds] = {shadows_.size(),
                                      quads_.size(),
                                      paths_.size(),
                                      underlines_.size(),
                                      monochrome_sprites_.size(),
                                      subpixel_sprites_.size(),
                                      polychrome_sprites_.size()};
    auto order_at = [&](std::size_t kind, std::size_t i) -> std::uint32_t {
        switch (kind) {
            case 0:
                return shadows_[i].order;
            case 1:
                return quads_[i].order;
            case 2:
                return paths_[i].order;
            case 3:
                return underlines_[i].order;
            case 4:
                return monochrome_sprites_[i].order;
            case 5:
                return subpixel_sprites_[i].order;
            default:
                return polychrome_sprites_[i].order;
        }
    };
    auto texture_at = [&](std::size_t kind, std::size_t i) -> AtlasTextureId {
        switch (kind) {
            case 4:
                return monochrome_sprites_[i].tile.texture_id;
            case 5:
                return subpixel_sprites_[i].tile.texture_id;
            case 6:
                return polychrome_sprites_[i].tile.texture_id;
            default:
                return {};
        }
    };
    constexpr auto none = std::numeric_limits<std::uint32_t>::max();
    for (;;) {
        std::size_t first = kinds;
        std::tuple<std::uint32_t, std::size_t> first_key{none, kinds};
        for (std::size_t k = 0; k < kinds; ++k) {
            if (next[k] == sizes[k]) continue;
            const std::tuple<std::uint32_t, std::size_t> key{order_at(k, next[k]), k};
            if (key < first_key) {
                first_key = key;
                first = k;
            }
        }
        if (first == kinds) break;
        std::tuple<std::uint32_t, std::size_t> limit{none, kinds};
        for (std::size_t k = 0; k < kinds; ++k)
            if (k != first && next[k] < sizes[k]) limit = std::min(limit, std::tuple{order_at(k, next[k]), k});
        const std::size_t start = next[first];
        const AtlasTextureId texture = texture_at(first, start);
        std::size_t end = start + 1;
        while (end < sizes[first] && std::tuple{order_at(first, end), first} < limit &&
               texture_at(first, end) == texture)
            ++end;
        next[first] = end;
        batches_.push_back({static_cast<PrimitiveKind>(first), static_cast<std::uint32_t>(start),
                            static_cast<std::uint32_t>(end), first >= 4 ? texture : AtlasTextureId{}});
    }
}

float drop_shadow_reach(float blur_radius, float alpha) {
    constexpr float kFull = 3;
    if (!(blur_radius > 0) || !(alpha > 0)) return kFull * std::max(blur_radius, 0.0f);
    // The renderers' blur at a distance of t radii outside the nearest side is at most the
    // Gaussian's tail there, Q(t), times the alpha: the side's other axis adds at most the
    // whole Gaussian, and the four samples of the vertical integral lie where the Gaussian is
    // convex (t >= 1), which a midpoint sum underestimates. 5 % and 3e-4 (the error function
    // approximation's) are added on top.
    constexpr double kUnchanged = 0.25 / 255;
    auto shows = [&](double t) { return alpha * (1.05 * 0.5 * std::erfc(t / std::sqrt(2.0)) + 3e-4) > kUnchanged; };
    if (shows(kFull)) return kFull * blur_radius;
    double low = 1.5, high = kFull;  // not nearer than one and a half radii: the bound needs t >= 1
    if (!shows(low)) return static_cast<float>(low) * blur_radius;
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2;
        (shows(mid) ? low : high) = mid;
    }
    return static_cast<float>(high) * blur_radius;
}

}  // namespace quillon::uikit::scene
