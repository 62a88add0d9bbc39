/*
 * Keeps entities in a table of reference-counted slots and keeps listeners in a second table under
 * the id of their emitter. An entity is built in two steps, reserve() and then install(), and
 * lives until release() takes its count to zero or teardown() ends the store. Listeners are owned
 * by the emitter's list, while the registering entity holds weak pointers through which it
 * switches them off when it dies. Broken preconditions end in panic() with the id, and mostly the
 * type name, in the message.
 */
#include "uikit/entity/entity.h"

#include <cxxabi.h>
#include <fmt/core.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/sys/panic.h"

namespace quillon::uikit {

namespace {
// The readable name of a type, for messages about programming errors.
std::string type_name(const std::type_info& type) {
    int status = 0;
    // The demangler returns a malloc'd buffer, hence the `free` deleter. If it fails, the raw name
    // is used.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}
}  // namespace

EntityStore::~EntityStore() {
    teardown();
}

EntityId EntityStore::reserve(const std::type_info& type) {
    // Counting up before use makes the first id 1, so 0 stays free to mean no owner or no
    // particular emitter.
    EntityId id{++next_id_};
    Slot& s = slots_[id.value];
    s.type = &type;
    s.strong = 1;
    return id;
}

void EntityStore::install(EntityId id, void* object, void (*destroy)(void*)) {
    Slot& s = slot(id);
    s.object = object;
    s.destroy = destroy;
}

EntityStore::Slot& EntityStore::slot(EntityId id) {
    auto it = slots_.find(id.value);
    if (it == slots_.end()) panic(fmt::format("entity {} is not alive", id.value));
    return it->second;
}

const EntityStore::Slot* EntityStore::find(EntityId id) const {
    auto it = slots_.find(id.value);
    return it == slots_.end() ? nullptr : &it->second;
}

void EntityStore::retain(EntityId id) {
    if (torn_down_) return;
    ++slot(id).strong;
}

void EntityStore::release(EntityId id) {
    if (torn_down_) return;
    auto it = slots_.find(id.value);
    if (it == slots_.end()) return;
    // With two handles the first release goes from 2 to 1 and stops here; the second reaches 0 and
    // removes the entity.
    if (--it->second.strong > 0) return;

    // The slot leaves the map before anything is destroyed, so a destructor that releases other
    // entities can change the map freely, and a lookup of this id already finds nothing.
    Slot gone = std::move(it->second);
    slots_.erase(it);
    // Listeners go before the object: its destructor may release entities they name.
    auto emitted = listeners_.extract(id.value);
    for (auto& weak : gone.owned)
        if (auto listener = weak.lock()) listener->alive = false;
    if (gone.object) gone.destroy(gone.object);
}

bool EntityStore::is_alive(EntityId id) const {
    const Slot* s = find(id);
    // A reserved slot without its object counts as not alive, so upgrading a weak handle while the
    // entity is being built gives none.
    return s && s->strong > 0 && s->object;
}

bool EntityStore::has_type(EntityId id, const std::type_info& type) const {
    const Slot* s = find(id);
    return s && *s->type == type;
}

void* EntityStore::object(EntityId id, const std::type_info& type) const {
    const Slot* s = find(id);
    if (!s || !s->object) panic(fmt::format("entity {} is not alive", id.value));
    // Callers get a bare `void*`, so this check is what stops a cast to the wrong type.
    if (*s->type != type)
        panic(fmt::format("entity {} is a {}, not a {}", id.value, type_name(*s->type), type_name(type)));
    return s->object;
}

void* EntityStore::object_outside_update(EntityId id, const std::type_info& type) const {
    const Slot* s = find(id);
    if (s && s->updating)
        panic(fmt::format("entity {} ({}) changed in place during its own update", id.value, type_name(*s->type)));
    return object(id, type);
}

void EntityStore::begin_update(EntityId id) {
    Slot& s = slot(id);
    if (s.updating) panic(fmt::format("re-entrant update of entity {} ({})", id.value, type_name(*s.type)));
    s.updating = true;
}

void EntityStore::end_update(EntityId id) {
    auto it = slots_.find(id.value);
    // The entity may have been released during its own update, so a missing slot is accepted here,
    // unlike in begin_update().
    if (it != slots_.end()) it->second.updating = false;
}

std::shared_ptr<detail::Listener> EntityStore::add_listener(EntityId emitter, detail::ListenerKind kind,
                                                            std::type_index key, EntityId owner,
                                                            UniqueFunction<void(const void*)> fn) {
    auto listener = std::make_shared<detail::Listener>(detail::Listener{kind, key, owner, std::move(fn)});
    if (emitter.value != 0 && !slots_.contains(emitter.value)) {
        listener->alive = false;  // the emitter is gone: nothing will ever come
        return listener;
    }
    if (owner.value != 0) slot(owner).owned.push_back(listener);
    listeners_[emitter.value].push_back(listener);
    return listener;
}

std::vector<std::shared_ptr<detail::Listener>> EntityStore::listeners(EntityId emitter, detail::ListenerKind kind,
                                                                      std::type_index key) {
    std::vector<std::shared_ptr<detail::Listener>> out;
    auto it = listeners_.find(emitter.value);
    if (it == listeners_.end()) return out;
    // Dead listeners are erased only here, when someone asks for the emitter's list; until then
    // they stay in it with `alive` false.
    std::erase_if(it->second, [](const auto& listener) { return !listener->alive; });
    for (const auto& listener : it->second)
        if (listener->kind == kind && listener->key == key) out.push_back(listener);
    return out;
}

void EntityStore::teardown() {
    if (torn_down_) return;
    // Set before anything is destroyed: handles inside the closures and objects freed below call
    // release(), which must then return at once.
    torn_down_ = true;
    listeners_.clear();
    // Entities still alive here are held by cycles or by globals' leftovers.
    auto slots = std::move(slots_);
    slots_.clear();
    for (auto& [id, s] : slots)
        if (s.object) s.destroy(s.object);
}

}  // namespace quillon::uikit
