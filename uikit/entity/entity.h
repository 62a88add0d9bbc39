#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "uikit/base/unique_function.h"

// The entity store: application state lives in entities owned by the store and reached
// through handles. Everything here belongs to the main thread; other threads report
// back through `App::post`, tasks or channels.
namespace quillon::uikit {

// Names one entity; never reused within a run.
struct EntityId {
    std::uint64_t value = 0;
    friend bool operator==(const EntityId&, const EntityId&) = default;
    friend auto operator<=>(const EntityId&, const EntityId&) = default;
};

namespace detail {

enum class ListenerKind { Observe, Event, Global };

struct Listener {
    ListenerKind kind;
    std::type_index key;  // event type (Event) or global type (Global)
    EntityId owner;       // released with this entity (0: none)
    UniqueFunction<void(const void*)> fn;
    bool alive = true;
};

}  // namespace detail

class EntityStore {
public:
    EntityStore() = default;
    EntityStore(const EntityStore&) = delete;
    EntityStore& operator=(const EntityStore&) = delete;
    ~EntityStore();

    // A slot for an entity being built: one strong reference, no object yet.
    EntityId reserve(const std::type_info& type);
    // Gives the reserved slot its object; `destroy` frees it.
    void install(EntityId id, void* object, void (*destroy)(void*));

    void retain(EntityId id);
    // Dropping the last strong reference removes the entity, its listeners and those it
    // registered, then destroys the object (whose fields may release further entities).
    void release(EntityId id);

    bool is_alive(EntityId id) const;
    bool has_type(EntityId id, const std::type_info& type) const;
    // The object of a live entity of this type; a wrong id or type is a programming error.
    void* object(EntityId id, const std::type_info& type) const;
    // The same for a change made in place, outside the entity's updates: asking while one
    // of them runs is a programming error too.
    void* object_outside_update(EntityId id, const std::type_info& type) const;

    // Marks the entity as being updated; a second mark is a programming error.
    void begin_update(EntityId id);
    void end_update(EntityId id);

    std::shared_ptr<detail::Listener> add_listener(EntityId emitter, detail::ListenerKind kind, std::type_index key,
                                                   EntityId owner, UniqueFunction<void(const void*)> fn);
    // The live listeners of one kind and key on `emitter`, in registration order.
    std::vector<std::shared_ptr<detail::Listener>> listeners(EntityId emitter, detail::ListenerKind kind,
                                                             std::type_index key);

    std::size_t live_count() const { return slots_.size(); }
    // Destroys every remaining entity; later releases are ignored.
    void teardown();

private:
    struct Slot {
        const std::type_info* type = nullptr;
        void* object = nullptr;
        void (*destroy)(void*) = nullptr;
        std::size_t strong = 0;
        bool updating = false;
        std::vector<std::weak_ptr<detail::Listener>> owned;  // listeners this entity registered
    };

    Slot& slot(EntityId id);
    const Slot* find(EntityId id) const;

    std::unordered_map<std::uint64_t, Slot> slots_;
    std::unordered_map<std::uint64_t, std::vector<std::shared_ptr<detail::Listener>>> listeners_;
    std::uint64_t next_id_ = 0;
    bool torn_down_ = false;
};

// A strong reference of any type; the entity lives while one exists.
class AnyHandle {
public:
    AnyHandle() = default;
    AnyHandle(EntityStore* store, EntityId id, bool adopt) : store_(store), id_(id) {
        if (!adopt && store_) store_->retain(id_);
    }
    AnyHandle(const AnyHandle& other) : AnyHandle(other.store_, other.id_, false) {}
    AnyHandle(AnyHandle&& other) noexcept
        : store_(std::exchange(other.store_, nullptr)), id_(std::exchange(other.id_, EntityId{})) {}
    AnyHandle& operator=(AnyHandle other) noexcept {
        std::swap(store_, other.store_);
        std::swap(id_, other.id_);
        return *this;
    }
    ~AnyHandle() {
        if (store_) store_->release(id_);
    }

    EntityId id() const { return id_; }
    bool is_valid() const { return store_ != nullptr; }
    EntityStore* store() const { return store_; }
    friend bool operator==(const AnyHandle& a, const AnyHandle& b) { return a.id_ == b.id_; }

private:
    EntityStore* store_ = nullptr;
    EntityId id_;
};

template <typename T>
class WeakHandle;

// A strong, typed reference to an entity; main thread only.
template <typename T>
class Handle : public AnyHandle {
public:
    Handle() = default;
    Handle(EntityStore* store, EntityId id, bool adopt) : AnyHandle(store, id, adopt) {}
    WeakHandle<T> downgrade() const;
};

// A reference that does not keep the entity alive; tasks and listeners hold these.
template <typename T>
class WeakHandle {
public:
    WeakHandle() = default;
    WeakHandle(EntityStore* store, EntityId id) : store_(store), id_(id) {}

    EntityId id() const { return id_; }
    // A strong handle while the entity lives; none after its last handle went.
    std::optional<Handle<T>> upgrade() const {
        if (!store_ || !store_->is_alive(id_)) return std::nullopt;
        return Handle<T>(store_, id_, false);
    }
    friend bool operator==(const WeakHandle& a, const WeakHandle& b) { return a.id_ == b.id_; }

private:
    EntityStore* store_ = nullptr;
    EntityId id_;
};

template <typename T>
WeakHandle<T> Handle<T>::downgrade() const {
    return WeakHandle<T>(store(), id());
}

// Keeps a listener registered while it lives. `detach()` keeps it instead for the life
// of both entities involved.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::weak_ptr<detail::Listener> listener) : listener_(std::move(listener)) {}
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            drop();
            listener_ = std::move(other.listener_);
        }
        return *this;
    }
    ~Subscription() { drop(); }

    void detach() { listener_.reset(); }

private:
    void drop() {
        if (auto listener = listener_.lock()) listener->alive = false;
        listener_.reset();
    }

    std::weak_ptr<detail::Listener> listener_;
};

}  // namespace quillon::uikit
