#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <absl/strings/string_view.h>
#include <fmt/core.h>

namespace quillon {

class EntryName;

// Text of any kind a name can be read from or compared with: strings, views, literals.
template <typename Text>
concept NameText = std::is_convertible_v<const Text&, std::string_view> && !std::is_same_v<Text, EntryName>;

// An entry's name: the file system's bytes, never converted, in 16 bytes. The bytes sit in
// a block that never changes once made and that every copy of the name shares, counted:
// the block is freed with the last name that reads it, on whichever thread drops it. A
// name made from a string has a block of its own; a folder's scan writes a whole batch of
// names into one block (`EntryNameArena`). The bytes are followed by a zero byte.
//
// Reads are those of `std::string_view`, which the name converts to; a change replaces the
// whole name (`name = "other"`), never the bytes of a block.
class EntryName {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    EntryName() noexcept = default;
    // A block of its own holding a copy of the bytes.
    EntryName(std::string_view bytes);
    template <NameText Text>
    EntryName(const Text& bytes) : EntryName(std::string_view(bytes)) {}

    EntryName(const EntryName& other) noexcept : data_(other.data_), offset_(other.offset_), size_(other.size_) {
        retain();
    }
    EntryName(EntryName&& other) noexcept
        : data_(std::exchange(other.data_, kEmpty)),
          offset_(std::exchange(other.offset_, 0)),
          size_(std::exchange(other.size_, 0)) {}
    EntryName& operator=(const EntryName& other) noexcept {
        EntryName(other).swap(*this);
        return *this;
    }
    EntryName& operator=(EntryName&& other) noexcept {
        EntryName(std::move(other)).swap(*this);
        return *this;
    }
    ~EntryName() { release(); }

    void assign(std::string_view bytes) { *this = EntryName(bytes); }
    void clear() noexcept { EntryName().swap(*this); }
    void swap(EntryName& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(offset_, other.offset_);
        std::swap(size_, other.size_);
    }
    friend void swap(EntryName& a, EntryName& b) noexcept { a.swap(b); }

    std::string_view view() const noexcept { return {data_, size_}; }
    operator std::string_view() const noexcept { return view(); }
    const char* data() const noexcept { return data_; }
    const char* c_str() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t length() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const char* begin() const noexcept { return data_; }
    const char* end() const noexcept { return data_ + size_; }
    char operator[](std::size_t at) const noexcept { return view()[at]; }
    char front() const noexcept { return view().front(); }
    char back() const noexcept { return view().back(); }

    bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
    bool starts_with(char c) const noexcept { return view().starts_with(c); }
    bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }
    bool ends_with(char c) const noexcept { return view().ends_with(c); }
    std::size_t find(std::string_view text, std::size_t from = 0) const noexcept { return view().find(text, from); }
    std::size_t find(char c, std::size_t from = 0) const noexcept { return view().find(c, from); }
    std::size_t rfind(std::string_view text, std::size_t from = npos) const noexcept {
        return view().rfind(text, from);
    }
    std::size_t rfind(char c, std::size_t from = npos) const noexcept { return view().rfind(c, from); }
    std::size_t find_first_of(std::string_view chars, std::size_t from = 0) const noexcept {
        return view().find_first_of(chars, from);
    }
    std::size_t find_first_of(char c, std::size_t from = 0) const noexcept { return view().find_first_of(c, from); }
    std::size_t find_last_of(std::string_view chars, std::size_t from = npos) const noexcept {
        return view().find_last_of(chars, from);
    }
    std::size_t find_last_of(char c, std::size_t from = npos) const noexcept { return view().find_last_of(c, from); }
    // A copy, as a string's part is: it outlives the name.
    std::string substr(std::size_t from = 0, std::size_t count = npos) const {
        return std::string(view().substr(from, count));
    }
    int compare(std::string_view other) const noexcept { return view().compare(other); }

    // Bytes compared as unsigned, as strings compare.
    friend bool operator==(const EntryName& a, const EntryName& b) noexcept {
        return a.size_ == b.size_ && (a.data_ == b.data_ || a.view() == b.view());
    }
    friend std::strong_ordering operator<=>(const EntryName& a, const EntryName& b) noexcept {
        return a.view() <=> b.view();
    }
    template <NameText Text>
    friend bool operator==(const EntryName& a, const Text& b) noexcept {
        return a.view() == std::string_view(b);
    }
    template <NameText Text>
    friend std::strong_ordering operator<=>(const EntryName& a, const Text& b) noexcept {
        return a.view() <=> std::string_view(b);
    }

    // Hashes as its bytes' view does, so lookups by view find it.
    template <typename State>
    friend State AbslHashValue(State state, const EntryName& name) {
        return State::combine(std::move(state), name.view());
    }
    template <typename Traits>
    friend std::basic_ostream<char, Traits>& operator<<(std::basic_ostream<char, Traits>& out, const EntryName& name) {
        return out << name.view();
    }
#ifndef ABSL_USES_STD_STRING_VIEW
    // For the hash containers of strings, whose lookups take Abseil's own view.
    operator absl::string_view() const noexcept {
        return {data_, size_};
    }
#endif

private:
    friend class EntryNameArena;

    // What precedes the bytes of a block: how many names read them.
    struct Block {
        std::atomic<std::uint32_t> names;
    };

    // Takes over one of the block's counted names.
    EntryName(const char* data, std::uint32_t offset, std::uint32_t size) noexcept
        : data_(data), offset_(offset), size_(size) {}

    // An empty name reads no block.
    Block* block() const noexcept {
        return std::launder(reinterpret_cast<Block*>(const_cast<char*>(data_) - offset_ - sizeof(Block)));
    }
    void retain() const noexcept {
        if (size_ != 0) block()->names.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        // The last name's drop comes after every read of the bytes, on any thread.
        if (size_ != 0 && block()->names.fetch_sub(1, std::memory_order_acq_rel) == 1) free_block(block());
    }
    // A block for `count` names whose `bytes` follow its header.
    static char* make_block(std::size_t bytes, std::uint32_t count);
    static void free_block(Block* block) noexcept;

    static constexpr char kEmpty[1] = {};

    const char* data_ = kEmpty;
    std::uint32_t offset_ = 0;  // of the bytes from the end of the block's header
    std::uint32_t size_ = 0;
};

static_assert(sizeof(EntryName) == 16);

// Names written one after another into one block, which they share once made: the names of
// a folder's batch in one allocation instead of one each. Filled on one thread; the names
// it gives may then go anywhere.
class EntryNameArena {
public:
    // Keeps a copy of the bytes, to be the next name `take` gives.
    void add(std::string_view name);
    std::size_t size() const noexcept { return ends_.size(); }
    bool empty() const noexcept { return ends_.empty(); }
    // The names added since the last take, in order, all in one new block; the arena is
    // empty afterwards and keeps its room for the next ones.
    std::vector<EntryName> take();

private:
    std::string bytes_;                // each name followed by a zero byte
    std::vector<std::uint32_t> ends_;  // where each name's bytes end in `bytes_`
};

}  // namespace quillon

template <>
struct std::hash<quillon::EntryName> {
    std::size_t operator()(const quillon::EntryName& name) const noexcept {
        return std::hash<std::string_view>{}(name.view());
    }
};

template <>
struct fmt::formatter<quillon::EntryName> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const quillon::EntryName& name, Context& context) const {
        return fmt::formatter<std::string_view>::format(name.view(), context);
    }
};
